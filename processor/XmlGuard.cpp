/*
 * Decides whether a block of outside bytes may reach the framework's XML parser, and parses
 * numbers read from that XML without overflow. isSafeXml rejects null, empty and oversized input,
 * checks UTF-8 over every byte, cuts the text at its first zero byte, then runs Scanner over the
 * rest. Scanner makes one pass: the prolog, the root start tag, then content until the root's end
 * tag closes. While it reads, it keeps a stack of open element names for matching end tags, a
 * count of elements across the whole document, and each tag's attribute names for a duplicate
 * check. leadingInt, readNumber and finiteFloat turn text into numbers that stay in range.
 */
#include "XmlGuard.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace morvek
{

namespace
{

// Each sequence's length comes from the lead byte's high bits: 0xxxxxxx is one byte, 110xxxxx two,
// 1110xxxx three and 11110xxx four. Any other lead fails, including a stray continuation byte. For
// example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and so is accepted. C0 80
// decodes to 0, which is below 0x80, so it is refused.
bool isValidUtf8(const unsigned char* p, size_t size) noexcept
{
    size_t i = 0;
    while (i < size)
    {
        const uint32_t lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t code = 0;
        // The lowest code point that needs this many bytes; a smaller value means an overlong
        // encoding.
        uint32_t smallest = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            code = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            code = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        }
        else
            return false;
        // size - i counts the bytes from the lead on, and the sequence needs extra + 1 of them.
        // Since i < size here, the subtraction cannot wrap.
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const uint32_t next = p[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and code points beyond Unicode are what
        // the framework's decoder turns into characters it cannot write back.
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// ASCII only. A name stops at the first byte that is not listed here, and the next check then
// finds neither '=', '>' nor "/>", so names with non-ASCII bytes are refused.
bool isNameChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-';
}

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// -1 marks a byte that is not a digit; the letters a to f count only when hex is set.
int digitValue(char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A view into the checked buffer, not a copy; it is valid only while isSafeXml runs.
struct Name
{
    const char* start;
    size_t length;
};

// A single forward pass over the text; it never recurses, so its own stack
// use does not grow with the input.
class Scanner
{
public:
    Scanner(const char* text, const char* textEnd, const XmlLimits& limits)
        : p(text), end(textEnd), lim(limits)
    {
        // std::max keeps a negative limit from turning into a huge size_t. The checks in startTag
        // keep each vector within its limit, so pushes never reallocate.
        open.reserve((size_t)std::max(0, limits.maxDepth));
        attributeNames.reserve((size_t)std::max(0, limits.maxAttributes));
    }

    bool document()
    {
        // After the prolog, "<!" can only be a DOCTYPE or stray markup, and both are refused. A
        // self-closing root is the whole document.
        if (!prolog() || !startsWith("<") || startsWith("<!") || startsWith("</"))
            return false;
        bool selfClosing = false;
        if (!startTag(selfClosing))
            return false;
        return selfClosing || content();
    }

private:
    bool startsWith(const char* s) const noexcept
    {
        const size_t n = std::strlen(s);
        // Compares lengths first, so memcmp never reads past end.
        return (size_t)(end - p) >= n && std::memcmp(p, s, n) == 0;
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace(*p))
            ++p;
    }

    // Moves past the next `terminator`; false when there is none.
    bool skipPast(const char* terminator) noexcept
    {
        // On failure, p is left at end.
        while (p < end)
        {
            if (startsWith(terminator))
            {
                p += std::strlen(terminator);
                return true;
            }
            ++p;
        }
        return false;
    }

    // The declaration and processing instructions share the "<?...?>" form and are skipped without
    // looking inside.
    bool prolog() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<?"))
            {
                p += 2;
                if (!skipPast("?>"))
                    return false;
            }
            else if (startsWith("<!--"))
            {
                p += 4;
                if (!skipPast("-->"))
                    return false;
            }
            else
                return true;
        }
    }

    bool name(Name& result) noexcept
    {
        result.start = p;
        while (p < end && isNameChar(*p))
            ++p;
        result.length = (size_t)(p - result.start);
        return result.length > 0;
    }

    // Entered at '&'. Besides the five named entities, only numeric references pass. For example,
    // "&#x41;" reads the digits 4 and 1 as hex, giving 0x41, which is accepted.
    bool reference() noexcept
    {
        ++p;
        for (const char* entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        {
            if (startsWith(entity))
            {
                p += std::strlen(entity);
                return true;
            }
        }
        if (p == end || *p != '#')
            return false;
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        // The framework reads at most 8 hex or 12 decimal digits.
        const int maxDigits = hex ? 8 : 12;
        uint32_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p)
        {
            const int d = digitValue(*p, hex);
            if (d < 0 || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16u : 10u) + (uint32_t)d;
            // Checking after every digit keeps code below 0x10ffff * 16 + 15, so the uint32_t
            // never wraps.
            if (code > 0x10ffff)
                return false;
        }
        if (p == end || digits == 0)
            return false;
        ++p;
        // The ';' is consumed. NUL and surrogate halves are refused even when their syntax is
        // valid.
        return code != 0 && !(code >= 0xd800 && code <= 0xdfff);
    }

    bool attributeValue() noexcept
    {
        // Entered at the opening quote; only the same quote character ends the value.
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            // A raw '<' inside a value is refused.
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                if (!reference())
                    return false;
            }
            else
                ++p;
        }
        if (p == end)
            return false;
        ++p;
        return true;
    }

    bool attribute()
    {
        Name attributeName;
        // startTag has already seen a name character here, so name() cannot come back empty. The
        // name is recorded before its value is checked.
        name(attributeName);
        attributeNames.push_back(attributeName);
        skipSpace();
        if (p == end || *p != '=')
            return false;
        ++p;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        return attributeValue();
    }

    // The parser keeps both of two attributes with one name, while the tree
    // built from them and the text written back keep only one: a restored
    // sound would not be the one saved next.
    bool attributeNamesUnique()
    {
        // Sorting by length, then by bytes, puts equal names side by side, so a single
        // adjacent_find catches every duplicate.
        std::sort(attributeNames.begin(), attributeNames.end(),
                  [](const Name& a, const Name& b) {
                      return a.length != b.length ? a.length < b.length
                                                  : std::memcmp(a.start, b.start, a.length) < 0;
                  });
        return std::adjacent_find(attributeNames.begin(), attributeNames.end(),
                                  [](const Name& a, const Name& b) {
                                      return a.length == b.length &&
                                             std::memcmp(a.start, b.start, a.length) == 0;
                                  }) == attributeNames.end();
    }

    // At "<name"; pushes the element unless it closes itself.
    bool startTag(bool& selfClosing)
    {
        // The depth test comes first, so elements is counted only for tags that pass it.
        // Self-closing tags count too: with maxElements at 4096, the 4097th start tag in the
        // document fails.
        if ((int)open.size() >= lim.maxDepth || ++elements > lim.maxElements)
            return false;
        ++p;
        Name tag;
        if (!name(tag))
            return false;
        attributeNames.clear();
        // attributes counts those already read. When it reaches maxAttributes, one more name fails
        // before attribute() pushes it.
        for (int attributes = 0;; ++attributes)
        {
            skipSpace();
            if (startsWith("/>") || startsWith(">"))
            {
                selfClosing = *p == '/';
                p += selfClosing ? 2 : 1;
                if (!selfClosing)
                    open.push_back(tag);
                // Duplicates are checked once the tag is complete, whether or not it closed
                // itself.
                return attributeNamesUnique();
            }
            // The end test comes first, so *p is never read at end.
            if (p == end || !isNameChar(*p) || attributes >= lim.maxAttributes || !attribute())
                return false;
        }
    }

    bool endTag() noexcept
    {
        p += 2;
        Name tag;
        if (!name(tag))
            return false;
        // content runs only while the root is open and returns as soon as the stack empties, so
        // back() always has an element. Space may come before '>' but not between "</" and the
        // name.
        const Name& expected = open.back();
        if (tag.length != expected.length || std::memcmp(tag.start, expected.start, tag.length) != 0)
            return false;
        skipSpace();
        if (p == end || *p != '>')
            return false;
        ++p;
        open.pop_back();
        return true;
    }

    // Everything inside the root element, through its end tag. Processing
    // instructions are refused here: before text, the parser skips one, backs
    // up to it again and loops for ever.
    bool content()
    {
        // Text bytes are stepped over one at a time; '&' must start a valid reference. A "<?"
        // reaches startTag, where '?' is not a name character, and that is how processing
        // instructions are refused. Any other "<!" form is refused. Running out of input before
        // the root closes returns false.
        while (p < end)
        {
            bool ok = true;
            if (*p == '&')
                ok = reference();
            else if (*p != '<')
                ++p;
            else if (startsWith("</"))
            {
                ok = endTag();
                if (ok && open.empty())
                    return true;
            }
            else if (startsWith("<!--"))
            {
                p += 4;
                ok = skipPast("-->");
            }
            else if (startsWith("<![CDATA["))
            {
                p += 9;
                ok = skipPast("]]>");
            }
            else if (startsWith("<!"))
                ok = false;
            else
            {
                bool selfClosing = false;
                ok = startTag(selfClosing);
            }
            if (!ok)
                return false;
        }
        return false;
    }

    const char* p;
    const char* end;
    const XmlLimits& lim;
    // Names of elements opened and not yet closed, innermost last.
    std::vector<Name> open;
    // The names of the tag being read; cleared at each start tag.
    std::vector<Name> attributeNames;
    // Start tags seen so far in the whole document.
    int elements = 0;
};

} // namespace

bool isSafeXml(const void* data, size_t size, const XmlLimits& limits)
{
    // The size limit applies to the full buffer, including any bytes after a zero.
    if (data == nullptr || size == 0 || size > limits.maxBytes)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    // UTF-8 is checked over all size bytes, not just up to the first zero.
    if (!isValidUtf8(reinterpret_cast<const unsigned char*>(bytes), size))
        return false;
    // The parser stops at the first zero byte, so the document ends there.
    const auto* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    return Scanner(bytes, zero != nullptr ? zero : bytes + size, limits).document();
}

int leadingInt(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    // Skips spaces and the control characters tab through carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Saturating at INT_MAX + 1 keeps the int64_t from overflowing, and lets "-2147483648" come
    // out exactly as INT_MIN. "99999999999" saturates at 2147483648 and clamps to INT_MAX.
    const int64_t beyond = (int64_t)INT_MAX + 1;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min(beyond, magnitude * 10 + (int64_t)(*p - '0'));
    const int64_t value = negative ? -magnitude : magnitude;
    return (int)std::clamp<int64_t>(value, INT_MIN, INT_MAX);
}

// Every 'e' or 'E' is treated as a possible exponent. After an optional sign and any zeros, a run
// of more than five digits becomes "99999". For example, "1e-0000012345678" turns into
// "1e-000099999". The sign and zeros stay, so the value still overflows or underflows the same
// way.
double readNumber(const juce::String& text)
{
    std::string bytes = text.toStdString();
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != 'e' && bytes[i] != 'E')
            continue;
        size_t first = i + 1;
        if (first < bytes.size() && (bytes[first] == '+' || bytes[first] == '-'))
            ++first;
        // Leading zeros do not count: the framework skips them.
        while (first < bytes.size() && bytes[first] == '0')
            ++first;
        size_t last = first;
        while (last < bytes.size() && bytes[last] >= '0' && bytes[last] <= '9')
            ++last;
        // An exponent of 99999 is far outside double's range in either direction, yet fits in an
        // int.
        if (last - first > 5)
            bytes.replace(first, last - first, "99999");
    }
    return juce::String(bytes).getDoubleValue();
}

float finiteFloat(double value) noexcept
{
    // Tested first: every comparison with NaN is false, so std::clamp would hand NaN back
    // unchanged.
    if (std::isnan(value))
        return 0.0f;
    const double largest = std::numeric_limits<float>::max();
    // Infinities become ±FLT_MAX.
    return (float)std::clamp(value, -largest, largest);
}

} // namespace morvek
