#pragma once

#include "engine/SynthParams.h"
#include "engine/Transport.h"

#include <cstdint>
#include <memory>

namespace morvek
{

// The effects after the voices, in block order: the tube, the overdrive, the
// fuzz, their DC blocker, the ping-pong delay, the reverb, the master gain and
// the soft limiter. It owns every line, filter and gain it carries from block
// to block; they stay in the form the chain runs on.
//
// Threads: the constructor, prepare and setLanes allocate or convert the state,
// so they run where the engine's prepare does, never during process; clear and
// process on the audio thread; the static functions are pure, any thread.
class EffectsChain
{
public:
    EffectsChain();
    ~EffectsChain();
    EffectsChain(const EffectsChain&) = delete;
    EffectsChain& operator=(const EffectsChain&) = delete;

    // Sizes the delay lines and the reverb for the sample rate, and clears.
    void prepare(double sampleRate);
    // Silences the delay lines, the reverb and the DC blockers and puts the
    // delay's write back at the lines' start; the master gain starts at its
    // next target, without a fade-in. The overdrive's tone, the delay's
    // feedback filter, its time and its wobble carry on: what they hold fades
    // or glides out by itself.
    void clear() noexcept;

    // n samples of the voices' mix inL/inR through the chain into outL/outR.
    // Without stereo, outR may be inR itself: the right chain then runs in
    // place and ends after the delay (no reverb; the limiter takes the left
    // only). Returns the tube stage's peak (left), for its meter.
    float process(const float* inL, const float* inR, float* outL, float* outR, bool stereo, int n,
                  const SynthParams& params, const Transport& transport) noexcept;

    // Whether the chain runs its two channels in lanes where the build has
    // them (false runs the per-channel reference), and whether its lanes may
    // be AVX2 registers where the processor has them. Same bits every way;
    // tests and benchmarks set them to compare.
    void setLanes(bool lanes, bool avx2);

    // The delay's target time in seconds: synced to the host or internal tempo,
    // or the free time; between 0.01 and 2.4 s.
    static float delayTargetSeconds(const SynthParams& params, const Transport& transport) noexcept;
    // The master soft limiter: untouched up to 0.7, bending toward 1 above.
    static float limitSample(float y) noexcept;

    // What tests look at and set up: the delay's lines and tap, the master
    // gain, and every filter's memory as (left, right) pairs.
    struct DelayLines
    {
        float* l;
        float* r;
        int32_t length;
    };
    struct DelayTap
    {
        int32_t write;
        float time;  // seconds, gliding toward the target
        float phase; // of the wobble, 0 to 1
    };
    struct FilterMemory
    {
        float dc1In[2], dc1Out[2], overdrive[2], dc2In[2], dc2Out[2], delayFeedback[2];
    };
    DelayLines delayLines() noexcept;
    DelayTap delayTap() const noexcept;
    void setDelayTap(const DelayTap& tap) noexcept;
    float masterGain() const noexcept;
    FilterMemory filterMemory() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace morvek
