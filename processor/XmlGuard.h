#pragma once

// Gate for XML that comes from outside: plug-in state blocks from hosts and
// shared files, and the user bank on disk. The framework's parser trusts its
// input (invalid UTF-8 makes it read past the end of its buffer, deep nesting
// exhausts the stack, self-expanding entities recurse without end), so every
// byte sequence goes through isSafeXml first and is refused when it fails.
// All functions are pure and may be called from any thread.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace morvek
{

struct XmlLimits
{
    size_t maxBytes = 1 << 20;
    int maxDepth = 32;
    int maxElements = 4096;
    int maxAttributes = 256;
};

// True when `data` is valid UTF-8 and, up to its first zero byte, a
// well-formed document of the plain kind this system writes: an optional
// declaration, processing instructions and comments, then one root element
// with uniquely named, quoted attributes, text, comments and CDATA; only the
// five predefined entities and numeric references to real characters; no
// DOCTYPE. Whatever follows the root element is not examined. The limits
// bound the work the parser and the tree builders do afterwards.
bool isSafeXml(const void* data, size_t size, const XmlLimits& limits = {});

// The leading integer of `text` as C's atoi reads it (white space, an
// optional sign, digits; 0 when there are none), saturated to the int range
// instead of overflowing.
int leadingInt(const juce::String& text) noexcept;

// The number at the start of `text`, as the framework reads it (0 when there
// is none), without the framework's one overflow: an exponent of ten digits
// or more overflows its int. Such an exponent means infinity or zero, so it
// is shortened before the framework reads the text.
double readNumber(const juce::String& text);

// A number read from text, narrowed to float: not-a-number becomes 0 and
// magnitudes beyond float's range become its largest finite value, so the
// later clamp into a parameter's range always has something to clamp.
float finiteFloat(double value) noexcept;

} // namespace morvek
