#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/voice/Voice.h"

#include <cstdint>

namespace morvek
{

// Per-block coefficients the engine computes once before its sub-block loop.
struct BlockCoefs
{
    float ampAttack = 0.0f, ampDecay = 0.0f, ampRelease = 0.0f;
    float filtAttack = 0.0f, filtDecay = 0.0f, filtRelease = 0.0f;
    float glide = 0.0f; // per 16-sample sub-block, 0 when glide is off
    float slide = 0.0f; // fixed ~19 ms slide per 16-sample sub-block
};

// What moves the voices together from sub-block to sub-block: the two LFOs,
// the vibrato, the pitch bend of MIDI and of the panel's wheels, and the
// smoothed cutoff and resonance.
//
// Threads: the audio thread only (the engine's prepare and process).
class Modulation
{
public:
    // The LFOs and the vibrato start again and the smoothing restarts at the
    // next block's values; the MIDI bend is centred. The MIDI mod wheel stays
    // where it was, as the controller itself does.
    void prepare() noexcept;

    // The smoothed cutoff and resonance start at the block's values the first
    // time after prepare. Once a block, before its sub-blocks.
    void startBlock(const SynthParams& params) noexcept;
    // Advances by one sub-block of len samples and fills ctx for the voices.
    void update(VoiceCtx& ctx, int len, float fs, const SynthParams& params,
                const BlockCoefs& coefs) noexcept;

    // The MIDI pitch bend (-1 to 1) and mod wheel (0 to 1), as events bring them.
    void setMidiBend(float bend) noexcept { midiBend = bend; }
    void setMidiMod(float mod) noexcept { midiMod = mod; }
    // The panel's wheels, taken once a block.
    void setWheels(float bend, float mod) noexcept
    {
        wheelBend = bend;
        wheelMod = mod;
    }

    // What tests read and set up.
    struct Lfo
    {
        float phase = 0.0f;
        float hold = 0.0f; // the sample-and-hold value
        uint32_t seed = 12345;
    };
    const Lfo& lfo(int which) const noexcept { return which == 1 ? lfo1 : lfo2; }
    void setLfoPhase(int which, float phase) noexcept { (which == 1 ? lfo1 : lfo2).phase = phase; }
    float cutoff() const noexcept { return smoothCutoff; }
    float resonance() const noexcept { return smoothRes; }
    void setSmoothed(float cutoffHz, float resonance) noexcept
    {
        smoothCutoff = cutoffHz;
        smoothRes = resonance;
    }
    float midiBendValue() const noexcept { return midiBend; }
    float midiModValue() const noexcept { return midiMod; }

private:
    float midiBend = 0.0f;
    float midiMod = 0.0f;
    float wheelBend = 0.0f;
    float wheelMod = 0.0f;
    float vibratoPhase = 0.0f;
    float smoothCutoff = -1.0f; // below zero: not started
    float smoothRes = 0.0f;
    Lfo lfo1, lfo2;
};

} // namespace morvek
