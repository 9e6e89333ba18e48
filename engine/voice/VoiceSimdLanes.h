#pragma once

// What the lane renderer and its per-instruction-set kernels exchange: the
// voices of one batch laid out lane by lane, and the values all lanes share.
// Plain data only, so that a kernel compiled for a wider instruction set shares
// no inline code with the rest of the engine.

#include <cstdint>

namespace morvek
{

constexpr int maxLanes = 8;        // voices rendered side by side at most
constexpr int maxLaneSamples = 16; // samples of one sub-block at most

struct alignas(32) LadderLanes
{
    float stage[4][maxLanes];
    float sat[4][maxLanes];
    float prevIn[maxLanes];
};

// One batch of voices, lane j holding the j-th (and, folded, lane count + j
// its right channel); lanes past those in use repeat lane 0 so that they
// compute ordinary numbers, and nobody reads them back.
struct alignas(32) VoiceLanes
{
    // Voice state, copied in before the kernel and back after it.
    float phase1[maxLanes], up1Phase[maxLanes], down1Phase[maxLanes];
    float phase2[maxLanes], up2Phase[maxLanes], down2Phase[maxLanes];
    float phase3[maxLanes], subPhase[maxLanes];
    int32_t ampStage[maxLanes], filtStage[maxLanes];
    float ampLevel[maxLanes], filtLevel[maxLanes];
    LadderLanes ladderL, ladderR;
    uint32_t seed[maxLanes]; // each lane's own noise generator, jumped ahead

    // The voice's values for this sub-block (VoiceCoefs and what render
    // derives from them).
    float g[maxLanes], k[maxLanes];
    float dt1[maxLanes], dt2[maxLanes], dt3[maxLanes], dtSub[maxLanes];
    float dtUp1[maxLanes], dtDown1[maxLanes], dtUp2[maxLanes], dtDown2[maxLanes];
    float centreWeight[maxLanes], nearWeight[maxLanes], farWeight[maxLanes], unisonNorm[maxLanes];
    float inGain[maxLanes], outComp[maxLanes], gain[maxLanes];

    // Each lane's contribution to the mix, sample by sample.
    float outL[maxLaneSamples][maxLanes];
    float outR[maxLaneSamples][maxLanes];
};

struct LaneEnvelope
{
    float attack, decay, release, sustain;
};

// Values of the sub-block that every voice shares.
struct LaneParams
{
    Waveform osc1Wave, osc2Wave, osc3Wave;
    FilterMode filterMode;
    float osc1Level, osc2Level, osc3Level, subLevel, noiseLevel, pulseWidth;
    bool unison, osc3On, subOn, noiseOn;
    // With unison, few voices may each take two lanes: lane j the left channel
    // and lane count + j, a copy with near and far weights swapped and the
    // right ladder, the right channel. Then every lane runs one ladder.
    bool foldedStereo;
    LaneEnvelope amp, filt;
};

// The kernels: numSamples (1 to maxLaneSamples) samples of every lane. SSE2
// runs groups of four lanes (one or two, interleaved); AVX2 runs all eight at
// once. Audio thread only.
void renderLanesSse2(VoiceLanes& lanes, const LaneParams& params, int numSamples, int numGroups) noexcept;
void renderLanesAvx2(VoiceLanes& lanes, const LaneParams& params, int numSamples) noexcept;

} // namespace morvek
