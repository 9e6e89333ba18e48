#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/voice/Ladder.h"

#include <cstdint>

namespace morvek
{

enum EnvStage : int32_t
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4
};

// Everything a voice needs for one sub-block, filled once per sub-block by the
// engine's control update.
struct VoiceCtx
{
    const SynthParams* params = nullptr;
    float sampleRate = 44100.0f;
    float ampAttack = 0.0f, ampDecay = 0.0f, ampRelease = 0.0f;
    float filtAttack = 0.0f, filtDecay = 0.0f, filtRelease = 0.0f;
    float pitchMul = 1.0f;
    float cutoffOct = 0.0f;
    float ampMul = 1.0f;
    float resAdd = 0.0f;
    float cutoffHz = 2200.0f;
    float resonance = 0.25f;
    float glideCoef = 0.0f;
    int32_t numSamples = 0;
};

// What voiceCoefs derives from the parameters and the context alone: the same
// for every voice of a sub-block, so computed once for all of them. The
// resonance depends on the voice only through its accent, so both variants
// are held.
struct SubBlockCoefs
{
    float r1 = 1.0f, r2 = 1.0f, r3 = 1.0f; // oscillator frequency ratios
    float ceiling = 19000.0f;              // highest cutoff in Hz
    float k[2] = {};                       // ladder feedback gain, without and with accent
    float inGain[2] = {1.0f, 1.0f};        // into the ladder, without and with accent
    float detune = 1.0f;
    float centreWeight = 1.0f, nearWeight = 0.0f, farWeight = 0.0f, unisonNorm = 1.0f;
    float outComp = 1.0f;
};

// Pure; any thread.
SubBlockCoefs subBlockCoefs(const VoiceCtx& ctx) noexcept;

// The shared coefficients last computed, with the values they came from.
struct SubBlockMemo
{
    static constexpr int numInputs = 10;
    float inputs[numInputs] = {};
    bool filled = false;
    SubBlockCoefs coefs;
};

// subBlockCoefs(ctx), computed again only when one of its inputs changed.
// Audio thread only.
const SubBlockCoefs& subBlockCoefs(const VoiceCtx& ctx, SubBlockMemo& memo) noexcept;

// What a voice last derived from its coefficients' inputs, with those inputs:
// while its filter envelope, cutoff and modulation hold still, the voice takes
// its cutoff and ladder coefficient from here instead of its exp2 and exp
// again, and while its pitch holds still, its phase increments instead of
// their divisions.
struct CoefMemo
{
    static constexpr int cutoffInputs = 4, pitchInputs = 7;
    float cutoffKey[cutoffInputs] = {};
    bool cutoffFilled = false;
    float cutoff = 0.0f, g = 0.0f;
    float pitchKey[pitchInputs] = {};
    bool pitchFilled = false;
    float dt1 = 0.0f, dt2 = 0.0f, dt3 = 0.0f, dtSub = 0.0f;
    float dtUp1 = 0.0f, dtDown1 = 0.0f, dtUp2 = 0.0f, dtDown2 = 0.0f;
};

// One sounding note. Note handling starts, retriggers, slides and releases a
// voice by writing these fields; render does everything at audio rate.
// Threads: audio thread only.
struct Voice
{
    bool active = false;
    bool gate = false;
    bool sustained = false;
    bool internal = false;
    bool accent = false;
    int32_t note = 60;
    float velocity = 1.0f;
    uint64_t age = 0;
    float freq = 261.6f;
    float targetFreq = 261.6f;
    float phase1 = 0.0f;
    float uniPhase1[2] = {0.31f, 0.67f};
    float phase2 = 0.0f;
    float uniPhase2[2] = {0.17f, 0.53f};
    float phase3 = 0.0f;
    float subPhase = 0.0f;
    int32_t ampStage = Idle;
    float ampLevel = 0.0f;
    int32_t filtStage = Idle;
    float filtLevel = 0.0f;
    Ladder ladderL;
    Ladder ladderR;
    float glideCoef = 0.0f;
    CoefMemo coefMemo;

    // Renders ctx.numSamples (<= 16) samples and adds them into left and right.
    // Clears the voice when its amplitude envelope has reached Idle.
    void render(float* left, float* right, VoiceCtx& ctx, unsigned& seed) noexcept;
    // The same with shared = subBlockCoefs(ctx), computed once for every voice
    // of the sub-block.
    void render(float* left, float* right, VoiceCtx& ctx, const SubBlockCoefs& shared,
                unsigned& seed) noexcept;

    // Once per render call, before anything else: a slide's own coefficient
    // wins over the sub-block's glide; with neither, the voice jumps to its target.
    void applyGlide(const VoiceCtx& ctx) noexcept;

    // Ends the voice: not sounding, envelopes idle at 0, both ladders in their
    // zero state. Note, frequencies, phases and stamps stay.
    void silence() noexcept;
};

// What a voice holds fixed for one render call, derived from the voice (after
// its glide step) and the sub-block context. Every exp2, exp and pow of the
// voice happens here or in subBlockCoefs, once per call, so the sample loop
// needs none.
struct VoiceCoefs
{
    float cutoffHz = 0.0f;                                  // after the ceiling and the floor
    float g = 0.0f;                                         // ladder one-pole coefficient per sub-step
    float k = 0.0f;                                         // ladder feedback gain
    float dt1 = 0.0f, dt2 = 0.0f, dt3 = 0.0f, dtSub = 0.0f; // cycles per sample
    float detune = 1.0f; // unison copies run at dt * detune and dt / detune
    float dtUp1 = 0.0f, dtDown1 = 0.0f, dtUp2 = 0.0f, dtDown2 = 0.0f; // those of oscillators 1 and 2
    float centreWeight = 1.0f, nearWeight = 0.0f, farWeight = 0.0f, unisonNorm = 1.0f;
    float inGain = 1.0f;  // into the ladder: resonance make-up and drive
    float outComp = 1.0f; // out of the ladder: drive compensation
    float gain = 0.0f;    // accent, velocity and LFO level
};

// Pure; any thread. The second form takes shared = subBlockCoefs(ctx); the
// third gives the same values through memo (the voice's own, on the audio
// thread).
VoiceCoefs voiceCoefs(const Voice& voice, const VoiceCtx& ctx) noexcept;
VoiceCoefs voiceCoefs(const Voice& voice, const VoiceCtx& ctx, const SubBlockCoefs& shared) noexcept;
VoiceCoefs voiceCoefs(const Voice& voice, const VoiceCtx& ctx, const SubBlockCoefs& shared,
                      CoefMemo& memo) noexcept;

} // namespace morvek
