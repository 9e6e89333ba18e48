/*
 * Runs Expat over a byte range with one Session as its user data, passing each element's tag,
 * attributes and depth to the caller's Handler while counting depth, elements and attributes
 * against Limits. A refusal from a limit, a DOCTYPE or the handler stops the parser. Closing the
 * root stops it too, so trailing bytes are never parsed, and read weighs these flags against
 * Expat's status. The number helpers trim white space, drop one plus sign and parse with
 * from_chars, saturating values out of range instead of rejecting them.
 */
#include "presets/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace morvek
{
namespace xml
{

namespace
{

// Per-parse state shared by the callbacks; `attributes` is reused for each element, so its views
// are valid only during the handler call.
struct Session
{
    XML_Parser parser;
    Handler& handler;
    const Limits& limits;
    std::vector<Attribute> attributes{};
    int depth = 0;
    int elements = 0;
    // Either flag turns later callbacks into no-ops; read tells the two apart, since only
    // `refused` means failure.
    bool refused = false;
    bool rootClosed = false;
};

void refuse(Session& s)
{
    s.refused = true;
    XML_StopParser(s.parser, XML_FALSE);
}

// Expat may still deliver a call-back after being stopped; it is ignored.
bool stopped(const Session& s)
{
    return s.refused || s.rootClosed;
}

void XMLCALL onStart(void* user, const XML_Char* tag, const XML_Char** pairs)
{
    auto& s = *static_cast<Session*>(user);
    if (stopped(s))
        return;
    // The depth test comes first, so a too-deep element is refused without being counted; maxDepth
    // 32 allows depths 0 through 31.
    if (s.depth >= s.limits.maxDepth || ++s.elements > s.limits.maxElements)
        return refuse(s);
    s.attributes.clear();
    // Expat passes a null-terminated array of alternating name and value pointers.
    for (int i = 0; pairs[i] != nullptr; i += 2)
    {
        if ((int)s.attributes.size() >= s.limits.maxAttributes)
            return refuse(s);
        s.attributes.push_back({pairs[i], pairs[i + 1]});
    }
    if (!s.handler.startElement(tag, s.attributes.data(), (int)s.attributes.size(), s.depth))
        return refuse(s);
    // Raised only after the handler accepts, so the handler sees the root at depth 0.
    ++s.depth;
}

void XMLCALL onEnd(void* user, const XML_Char*)
{
    auto& s = *static_cast<Session*>(user);
    if (stopped(s))
        return;
    // The handler is told the depth at which the closing element opened.
    --s.depth;
    s.handler.endElement(s.depth);
    // Closing the root ends the document; stopping here also skips anything after it, which Expat
    // would otherwise report as junk after the document element.
    if (s.depth == 0)
    {
        s.rootClosed = true;
        XML_StopParser(s.parser, XML_FALSE);
    }
}

// Nothing this system writes declares a document type, and only such a
// declaration could define entities.
void XMLCALL onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuse(*static_cast<Session*>(user));
}

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text without one leading '+', which from_chars does not take; empty
// when that leaves a second sign or nothing.
std::optional<std::string_view> unsignedPlus(std::string_view text) noexcept
{
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
    }
    return text;
}

// A well-formed decimal whose value lies beyond a double's range: infinity
// when its first significant digit stands above the units, zero otherwise.
double beyondRange(std::string_view text) noexcept
{
    const bool negative = text.front() == '-';
    long long scale = 0;
    bool point = false;
    bool significant = false;
    size_t i = negative ? 1 : 0;
    // scale counts places before the first significant digit. Each digit before the point adds one
    // once significance is reached, and each leading zero after the point subtracts one. Traced:
    // 0.001e-400 gives scale -2 plus exponent -400, which is -402, so zero; 1e400 gives 1 + 400,
    // so infinity.
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i)
    {
        if (text[i] == '.')
            point = true;
        else if (!significant && text[i] == '0')
            scale -= point ? 1 : 0;
        else
        {
            significant = true;
            scale += point ? 0 : 1;
        }
    }
    long long exponent = 0;
    if (i < text.size())
    {
        const bool down = i + 1 < text.size() && text[i + 1] == '-';
        for (size_t k = i + 1; k < text.size(); ++k)
            if (text[k] >= '0' && text[k] <= '9')
                exponent = std::min(exponent * 10 + (text[k] - '0'), 1000000000LL);
        exponent = down ? -exponent : exponent;
    }
    const double magnitude = scale + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

bool read(const void* data, size_t size, Handler& handler, const Limits& limits)
{
    if (data == nullptr || size == 0 || size > limits.maxBytes || size > (size_t)INT_MAX)
        return false;
    const auto* text = static_cast<const char*>(data);
    // A state block ends in a zero byte; the document ends at the first one.
    if (const void* zero = std::memchr(text, 0, size))
        size = (size_t)(static_cast<const char*>(zero) - text);
    if (size == 0)
        return false;

    // UTF-8 whatever the declaration says: this system writes nothing else.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false;
    Session session{parser, handler, limits};
    XML_SetUserData(parser, &session);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    // One call with isFinal true parses everything; a stop from a callback makes it return an
    // error status.
    const XML_Status status = XML_Parse(parser, text, (int)size, XML_TRUE);
    XML_ParserFree(parser);
    // A closed root counts as success despite that error status; otherwise Expat's own verdict
    // decides, and a refusal always means false.
    return !session.refused && (session.rootClosed || status == XML_STATUS_OK);
}

std::optional<double> number(std::string_view text) noexcept
{
    const auto digits = unsignedPlus(trimmed(text));
    if (!digits || digits->empty())
        return std::nullopt;
    const char* first = digits->data();
    const char* last = first + digits->size();
    double value = 0.0;
    // The general format accepts decimals, exponents, inf and nan, but no leading plus, which
    // unsignedPlus has already removed.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Trailing characters, as in "1.5x", reject the whole text.
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return beyondRange(*digits);
    if (error != std::errc() || std::isnan(value))
        return std::nullopt;
    return value;
}

std::optional<int> integer(std::string_view text) noexcept
{
    const auto digits = unsignedPlus(trimmed(text));
    if (!digits || digits->empty())
        return std::nullopt;
    const char* first = digits->data();
    const char* last = first + digits->size();
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last)
        return std::nullopt;
    // On overflow the sign is read from the text: "-9999999999999999999" gives INT_MIN.
    if (error == std::errc::result_out_of_range)
        return digits->front() == '-' ? INT_MIN : INT_MAX;
    if (error != std::errc())
        return std::nullopt;
    // Values that fit a long long but not an int saturate too: 3000000000 gives INT_MAX.
    return (int)std::clamp<long long>(value, INT_MIN, INT_MAX);
}

float finiteFloat(double value) noexcept
{
    const double largest = std::numeric_limits<float>::max();
    // The clamp happens in double before the cast, so infinity and 1e300 both become the largest
    // finite float, about 3.4e38.
    return (float)std::clamp(value, -largest, largest);
}

} // namespace xml
} // namespace morvek
