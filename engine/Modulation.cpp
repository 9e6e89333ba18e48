#include "engine/Modulation.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace morvek
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float smoothingStep = 0.25f;
constexpr float vibratoHz = 5.4f;
constexpr float vibratoDepth = 0.55f; // semitones at full mod wheel
constexpr float bendRange = 2.0f;     // semitones
constexpr float minLfoDepth = 0.001f;

// What the LFOs, bend and vibrato add up to for one sub-block.
struct ModSums
{
    float pitch = 0.0f; // semitones
    float cutoffOct = 0.0f;
    float resAdd = 0.0f;
    float ampMul = 1.0f;
};

// Advances one LFO by len samples and draws a new sample-and-hold value each
// time its phase wraps, whatever the shape, so S&H changes once per cycle.
void advanceLfo(Modulation::Lfo& lfo, float rate, int len, float fs) noexcept
{
    lfo.phase = lfo.phase + rate * (float)len / fs;
    if (lfo.phase >= 1.0f)
    {
        lfo.seed = lfo.seed * 1664525u + 1013904223u;
        lfo.hold = (float)((lfo.seed >> 8) & 0xFFFFu) / 32768.0f - 1.0f;
        lfo.phase = lfo.phase - 1.0f;
    }
}

float lfoValue(LfoShape shape, float p, float hold) noexcept
{
    switch (shape)
    {
        case LfoShape::Sine:
            return std::sin(twoPi * p);
        case LfoShape::Triangle:
            return 4.0f * std::abs(p - 0.5f) - 1.0f;
        case LfoShape::Saw:
            return 1.0f - 2.0f * p;
        case LfoShape::Square:
            return p < 0.5f ? 1.0f : -1.0f;
        default:
            return hold;
    }
}

// Amplitude LFOs multiply their factors; the other destinations add.
void applyLfo(ModSums& sums, LfoDest dest, float l, float d) noexcept
{
    if (d < minLfoDepth)
        return;
    switch (dest)
    {
        case LfoDest::Cutoff:
            sums.cutoffOct = sums.cutoffOct + 3.0f * l * d;
            break;
        case LfoDest::Pitch:
            sums.pitch = sums.pitch + 2.0f * l * (d * d);
            break;
        case LfoDest::Amp:
            sums.ampMul = sums.ampMul * (1.0f - d * (0.5f - 0.5f * l));
            break;
        case LfoDest::Resonance:
            sums.resAdd = sums.resAdd + 0.4f * l * d;
            break;
        default:
            break;
    }
}
} // namespace

void Modulation::prepare() noexcept
{
    lfo1 = lfo2 = Lfo{};
    vibratoPhase = 0.0f;
    smoothCutoff = -1.0f;
    midiBend = 0.0f;
}

void Modulation::startBlock(const SynthParams& params) noexcept
{
    if (smoothCutoff < 0.0f)
    {
        smoothCutoff = params.cutoff;
        smoothRes = params.resonance;
    }
}

void Modulation::update(VoiceCtx& ctx, int len, float fs, const SynthParams& params,
                        const BlockCoefs& coefs) noexcept
{
    // Per sub-block, not per sample: the smoothing speed follows the number of
    // sub-blocks, so an event-split 1-sample sub-block still takes a full step.
    smoothCutoff = smoothCutoff + (params.cutoff - smoothCutoff) * smoothingStep;
    smoothRes = smoothRes + (params.resonance - smoothRes) * smoothingStep;

    // The MIDI bend and the editor's wheel share one ±2 semitone range.
    const float bend = std::min(midiBend + wheelBend, 1.0f);

    vibratoPhase = vibratoPhase + vibratoHz * (float)len / fs;
    if (vibratoPhase >= 1.0f)
        vibratoPhase = vibratoPhase - 1.0f;

    // Without the mod wheel the vibrato is a zero, whose sign can reach only
    // exp2 below, where both zeros give 1: its sine is not needed.
    const float m = std::max(wheelMod, midiMod);
    const float vib = m != 0.0f ? vibratoDepth * m * std::sin(twoPi * vibratoPhase) : 0.0f;

    advanceLfo(lfo1, params.lfo1Rate, len, fs);
    const float l1 = lfoValue(params.lfo1Shape, lfo1.phase, lfo1.hold);
    advanceLfo(lfo2, params.lfo2Rate, len, fs);
    const float l2 = lfoValue(params.lfo2Shape, lfo2.phase, lfo2.hold);

    ModSums sums;
    sums.pitch = bendRange * std::max(bend, -1.0f) + vib;
    applyLfo(sums, params.lfo1Dest, l1, params.lfo1Depth);
    applyLfo(sums, params.lfo2Dest, l2, params.lfo2Depth);

    ctx.params = &params;
    ctx.sampleRate = fs;
    ctx.ampAttack = coefs.ampAttack;
    ctx.ampDecay = coefs.ampDecay;
    ctx.ampRelease = coefs.ampRelease;
    ctx.filtAttack = coefs.filtAttack;
    ctx.filtDecay = coefs.filtDecay;
    ctx.filtRelease = coefs.filtRelease;
    ctx.pitchMul = std::exp2(sums.pitch / 12.0f);
    ctx.cutoffOct = sums.cutoffOct;
    ctx.ampMul = sums.ampMul;
    ctx.resAdd = sums.resAdd;
    ctx.cutoffHz = smoothCutoff;
    ctx.resonance = smoothRes;
    ctx.glideCoef = coefs.glide;
    ctx.numSamples = len;
}

} // namespace morvek
