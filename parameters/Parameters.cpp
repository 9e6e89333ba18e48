/*
 * Formats a parameter's real value as display text and names its LV2 unit, both chosen by the
 * row's ValueText; rows with nothing of their own fall through to a percentage or to no unit.
 */
#include "parameters/Parameters.h"

namespace morvek
{

namespace
{
// Nearest integer, halves away from zero, in single precision.
int roundAway(float v)
{
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return (int)std::round(v);
}

juce::String signedInt(int n)
{
    // Only positive numbers get a "+"; negatives carry their own minus and zero reads "0".
    return n > 0 ? "+" + juce::String(n) : juce::String(n);
}

juce::String fixed(float v, int decimals)
{
    return juce::String((double)v, decimals);
}
} // namespace

juce::String valueText(const ParamDef& def, float v)
{
    switch (def.text)
    {
        case ValueText::Frequency:
            // Below 1000 the hertz are truncated, so 999.9 reads "999 Hz"; 2200 reads "2.20 kHz".
            return v >= 1000.0f ? fixed(v / 1000.0f, 2) + " kHz" : juce::String((int)v) + " Hz";
        case ValueText::Rate:
            return fixed(v, 2) + " Hz";
        case ValueText::Time:
            // Under one second the value shows as whole milliseconds: 0.35 gives "350 ms", while
            // 1.2 gives "1.20 s".
            return v < 1.0f ? juce::String(roundAway(v * 1000.0f)) + " ms" : fixed(v, 2) + " s";
        case ValueText::Semitones:
            return signedInt(roundAway(v)) + " st";
        case ValueText::Octaves:
            return signedInt(roundAway(v)) + " oct";
        case ValueText::Cents:
            return juce::String(v > 0.0f ? "+" : "") + fixed(v, 1) + " ct";
        case ValueText::Bpm:
            return fixed(v, 1) + " bpm";
        case ValueText::Count:
            return juce::String((int)v);
        case ValueText::SignedPercent:
            return signedInt(roundAway(v * 100.0f)) + " %";
        case ValueText::Percent:
        case ValueText::Label:
            break;
    }
    // Percent and Label rows end here: 0.45 reads "45 %".
    return juce::String(roundAway(v * 100.0f)) + " %";
}

const char* lv2Unit(const ParamDef& def) noexcept
{
    switch (def.text)
    {
        case ValueText::Frequency:
        case ValueText::Rate:
            return "hz";
        case ValueText::Time:
            return "s";
        case ValueText::Semitones:
            return "semitone12TET";
        case ValueText::Octaves:
            return "oct";
        case ValueText::Cents:
            return "cent";
        case ValueText::Bpm:
            return "bpm";
        case ValueText::Percent:
        case ValueText::SignedPercent:
        case ValueText::Count:
        case ValueText::Label:
            break;
    }
    return nullptr;
}

} // namespace morvek
