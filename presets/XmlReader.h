#pragma once

// The one reader of XML that comes from outside: plug-in state blocks from
// hosts and shared files, the user bank on disk and the factory bank's data.
// The bytes go through libexpat, which checks the UTF-8, keeps no recursion
// and expands no entities beyond the predefined ones here, because a
// document type declaration is refused. The caller's handler sees each
// element as it starts and ends and builds its own record from it; text is
// not reported, since nothing read here carries any.
// Everything is pure: any thread may read, each with its own handler.

#include <cstddef>
#include <optional>
#include <string_view>

namespace morvek
{
namespace xml
{

struct Limits
{
    size_t maxBytes = 1 << 20;
    int maxDepth = 32;
    int maxElements = 4096;
    int maxAttributes = 256;
};

// One attribute of an element being read; the views live until the handler
// returns.
struct Attribute
{
    std::string_view name;
    std::string_view value;
};

class Handler
{
public:
    virtual ~Handler() = default;

    // An element opens at `depth` (the root at 0) with `count` attributes in
    // document order, each name unique. Returning false refuses the document.
    virtual bool startElement(std::string_view tag, const Attribute* attributes, int count, int depth) = 0;

    virtual void endElement(int /*depth*/) {}
};

// Reads the document in `data`, up to its first zero byte, telling
// `handler` of each element. True when it is well-formed XML in UTF-8 (a
// byte-order mark allowed) within `limits`, with no DOCTYPE, and the handler
// took every element. Whatever follows the root element is not read. On
// false the handler may have seen part of the document: build into a
// scratch record and keep it only on true.
bool read(const void* data, size_t size, Handler& handler, const Limits& limits = {});

// The number `text` spells, with white space allowed around it: a decimal
// with optional sign, fraction and exponent, or inf/infinity; magnitudes
// beyond a double's range read as infinity or zero. Empty when the text is
// anything else, not-a-number included.
std::optional<double> number(std::string_view text) noexcept;

// A whole number in `text` (white space allowed around it), saturated to the
// int range; empty when the text is anything else.
std::optional<int> integer(std::string_view text) noexcept;

// `value` narrowed to float, magnitudes beyond float's range becoming its
// largest finite value, so a later clamp into a parameter's range always has
// something to clamp.
float finiteFloat(double value) noexcept;

} // namespace xml
} // namespace morvek
