/*
 * Tests xml::read, which reports each element to an xml::Handler: startElement receives the tag,
 * the decoded attributes and the depth, and endElement receives the depth. Recorder flattens those
 * calls into one string, so a whole parse is compared in one assertion. A handler that returns
 * false from startElement makes the read fail. The tests cover inputs that must be accepted, a
 * list of malformed, unsafe or oversized documents that must be refused, the Limits bounds, and
 * the number, integer and finiteFloat helpers.
 */
#include "presets/XmlReader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

using namespace morvek;
using namespace std::string_literals;

namespace
{

// Records the elements it sees as "tag(depth)[name=value,...]".
struct Recorder : xml::Handler
{
    bool startElement(std::string_view tag, const xml::Attribute* attributes, int count, int depth) override
    {
        seen += std::string(tag) + "(" + std::to_string(depth) + ")[";
        for (int i = 0; i < count; ++i)
            seen += std::string(attributes[i].name) + "=" + std::string(attributes[i].value) + ",";
        seen += "]";
        // Refusing the tag "refuse" lets a test check that a handler's refusal fails the whole
        // read.
        return tag != "refuse";
    }

    void endElement(int depth) override { seen += "/" + std::to_string(depth); }

    std::string seen;
};

bool reads(const std::string& text, const xml::Limits& limits = {})
{
    Recorder recorder;
    return xml::read(text.data(), text.size(), recorder, limits);
}

// Each level adds one open tag; nested(2) gives "<a><a></a></a>", whose deepest element has depth
// 1.
std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

} // namespace

TEST(XmlReader, ElementsAndAttributesInDocumentOrder)
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made by hand -->\n"
        "<r b='1' a = \"x &amp; &lt;&#65;&#x20AC;\">text<c/><?pi?><d e=\"caf\xc3\xa9\"><![CDATA[<f/>]]>"
        "</d></r >";
    Recorder recorder;
    ASSERT_TRUE(xml::read(text.data(), text.size(), recorder));
    // Text, the declaration, the comment, the processing instruction and the CDATA section produce
    // no calls. Entities and character references arrive decoded, attributes keep document order
    // (b before a), and the root has depth 0.
    EXPECT_EQ(recorder.seen, "r(0)[b=1,a=x & <A\xe2\x82\xac,]c(1)[]/1d(1)[e=caf\xc3\xa9,]/1/0");
}

TEST(XmlReader, AcceptsWhatThisSystemAndOthersWrite)
{
    // The s suffix keeps the embedded zero byte in the string; the entry shows that reading stops
    // once the root element closes.
    const std::string accepted[] = {
        "<a/>",
        "\xef\xbb\xbf<a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"\xc3\xa9\"/>",
        "<a/>trailing bytes are not read <<<",
        "<a/>\0<<<"s,
        nested(32),
    };
    for (const auto& text : accepted)
    {
        EXPECT_TRUE(reads(text)) << text;
    }
}

TEST(XmlReader, RefusesMalformedAndOversizedDocuments)
{
    std::string manyAttributes = "<a";
    for (int i = 0; i < 257; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"\"";
    manyAttributes += "/>";
    std::string manyElements = "<a>";
    // With the root, these 4096 children make 4097 elements.
    for (int i = 0; i < 4096; ++i)
        manyElements += "<b/>";
    manyElements += "</a>";
    const std::pair<const char*, std::string> refused[] = {
        {"empty", ""},
        {"text only", "text"},
        {"unclosed", "<a>"},
        {"wrong end tag", "<a></b>"},
        {"unquoted value", "<a x=1/>"},
        {"< in a value", "<a x=\"<\"/>"},
        {"duplicate attribute", "<a x=\"1\" y=\"2\" x=\"3\"/>"},
        {"unknown entity", "<a>&unknown;</a>"},
        {"unterminated reference", "<a>&amp</a>"},
        {"reference beyond Unicode", "<a>&#x110000;</a>"},
        {"reference to a surrogate", "<a x=\"&#xD800;\"/>"},
        {"reference to nothing", "<a x=\"&#0;\"/>"},
        {"document type", "<!DOCTYPE a><a/>"},
        {"entity definitions", "<!DOCTYPE a [<!ENTITY e \"<b>&e;</b>\">]><a>&e;</a>"},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"},
        {"open comment", "<a><!-- open</a>"},
        {"open CDATA", "<a><![CDATA[open</a>"},
        {"space before the tag", "< a/>"},
        {"stray byte", "<a>\x80</a>"},
        {"overlong form", "<a>\xc1\xbf</a>"},
        {"surrogate", "<a>\xed\xa0\x80</a>"},
        {"beyond Unicode", "<a>\xf4\x90\x80\x80</a>"},
        {"five-byte form", "<a>\xf8\x88\x80\x80\x80</a>"},
        {"cut character", "<a x=\"\xe2\x82\"/>"},
        {"zero byte first", "\0<a/>"s},
        {"33 levels", nested(33)},
        {"257 attributes", manyAttributes},
        {"4097 elements", manyElements},
        {"refused by the handler", "<a><refuse/></a>"},
    };
    for (const auto& [what, text] : refused)
    {
        EXPECT_FALSE(reads(text)) << what;
    }
    Recorder recorder;
    // A null pointer with a nonzero length is refused.
    EXPECT_FALSE(xml::read(nullptr, 10, recorder));
    // The first field, 3, is the byte cap, and "<a/>" is 4 bytes.
    EXPECT_FALSE(reads("<a/>", xml::Limits{3, 32, 4096, 256})) << "more bytes than the limit";
}

TEST(XmlReader, Numbers)
{
    // Overflowing exponents and 400-digit mantissas give infinity, underflow gives 0, and long
    // zero-padded exponents still parse.
    const std::pair<std::string, double> numbers[] = {
        {"0.5", 0.5},
        {" -2200.0\n", -2200.0},
        {"+5", 5.0},
        {"1e3", 1000.0},
        {".25", 0.25},
        {"1e00000000003", 1e3},
        {"inf", INFINITY},
        {"-Infinity", -INFINITY},
        {"1e9999999999", INFINITY},
        {"-1E+99999999999", -INFINITY},
        {"7e-1234567890", 0.0},
        {"1" + std::string(400, '0'), INFINITY},
        {"0." + std::string(400, '0') + "1", 0.0},
    };
    for (const auto& [text, value] : numbers)
    {
        const auto read = xml::number(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(*read, value) << text;
    }
    // "nan", hexadecimal, a comma decimal, inner spaces and trailing letters are all refused,
    // although "inf" is accepted.
    for (const char* text : {"", " ", "abc", "1e3x", "nan", "- 3", "+-1", "++1", "1,5", "0x10", "1 2"})
    {
        EXPECT_FALSE(xml::number(text).has_value()) << text;
    }

    // Values out of int range are clamped to INT_MAX or INT_MIN rather than refused.
    const std::pair<const char*, int> integers[] = {{"7", 7},
                                                    {" -1 ", -1},
                                                    {"+5", 5},
                                                    {"99999999999", INT_MAX},
                                                    {"-99999999999", INT_MIN},
                                                    {"-2147483648", INT_MIN},
                                                    {"2147483647", INT_MAX}};
    for (const auto& [text, value] : integers)
    {
        EXPECT_EQ(xml::integer(text), std::optional<int>(value)) << text;
    }
    for (const char* text : {"", "7abc", "abc", "- 3", "1.5", "1e3"})
    {
        EXPECT_FALSE(xml::integer(text).has_value()) << text;
    }

    // Infinite or out-of-range doubles are clamped to ±FLT_MAX; in-range values simply narrow to
    // float.
    EXPECT_EQ(xml::finiteFloat(INFINITY), FLT_MAX);
    EXPECT_EQ(xml::finiteFloat(-1e300), -FLT_MAX);
    EXPECT_EQ(xml::finiteFloat(0.8), 0.8f);
}
