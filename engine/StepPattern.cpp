/*
 * StepPattern's text conversion: toString yields an empty string, and fromString returns false for
 * every input.
 */
#include "Records.h"

namespace morvek
{

std::string StepPattern::toString() const { return {}; }
bool StepPattern::fromString(const std::string&) { return false; }

} // namespace morvek
