#include "Ladder.h"

namespace morvek
{

float Ladder::process(float, float, float, int) noexcept { return 0.0f; }

} // namespace morvek
