#include "Ladder.h"

#include "SoftClip.h"

namespace morvek
{

float Ladder::process(float in, float g, float k, FilterMode mode) noexcept
{
    // First sub-step: the input half way between the previous sample and this one.
    const float x = softClip((prevIn + in) / 2.0f - k * stage[3]);
    const float a0 = stage[0] + g * (x - sat[0]);
    const float ta0 = softClip(a0);
    const float a1 = stage[1] + g * (ta0 - sat[1]);
    const float ta1 = softClip(a1);
    const float a2 = stage[2] + g * (ta1 - sat[2]);
    const float ta2 = softClip(a2);
    const float a3 = stage[3] + g * (ta2 - sat[3]);

    // Second sub-step: the input at this sample, feedback from the first sub-step.
    const float y = softClip(in - k * a3);
    const float b0 = a0 + g * (y - ta0);
    const float tb0 = softClip(b0);
    const float b1 = a1 + g * (tb0 - ta1);
    const float tb1 = softClip(b1);
    const float b2 = a2 + g * (tb1 - ta2);
    const float tb2 = softClip(b2);
    const float b3 = a3 + g * (tb2 - softClip(a3));

    stage[0] = b0;
    stage[1] = b1;
    stage[2] = b2;
    stage[3] = b3;
    sat[0] = tb0;
    sat[1] = tb1;
    sat[2] = tb2;
    sat[3] = softClip(b3);
    prevIn = in;

    switch (mode)
    {
        case FilterMode::LP24:
            return b3;
        case FilterMode::LP12:
            return b1;
        case FilterMode::BP:
            return 2.0f * (b1 - b3);
        default:
            return y - 4.0f * b0 + 6.0f * b1 - 4.0f * b2 + b3;
    }
}

} // namespace morvek
