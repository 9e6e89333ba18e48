/*
 * Runs the shared ladder step on one float ladder, with no interleaved work.
 */
#include "engine/voice/Ladder.h"

namespace morvek
{

float Ladder::process(float in, float g, float k, FilterMode mode) noexcept
{
    return ladderStep(stage, sat, prevIn, in, g, k, mode, [](int) {});
}

} // namespace morvek
