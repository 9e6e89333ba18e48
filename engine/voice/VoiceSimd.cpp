#include "engine/voice/VoiceSimd.h"

#include "engine/dsp/CpuFeatures.h"
#include "engine/voice/VoiceFormulas.h"
#include "engine/voice/VoiceSimdLanes.h"

#include <algorithm>

namespace morvek
{

namespace
{
using voiceLevels::silentLevel;
using voiceLevels::unisonThreshold;

// The build defines MORVEK_VOICE_LANES where it compiles the x86-64 kernels.
#ifdef MORVEK_VOICE_LANES
constexpr bool lanesBuilt = true;
#else
constexpr bool lanesBuilt = false;
#endif

VoicePath runnable(VoicePath path) noexcept
{
    return path == VoicePath::Auto || !voicePathAvailable(path) ? bestVoicePath() : path;
}

void loadLadder(LadderLanes& l, int lane, const Ladder& ladder) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        l.stage[i][lane] = ladder.stage[i];
        l.sat[i][lane] = ladder.sat[i];
    }
    l.prevIn[lane] = ladder.prevIn;
}

void storeLadder(const LadderLanes& l, int lane, Ladder& ladder) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        ladder.stage[i] = l.stage[i][lane];
        ladder.sat[i] = l.sat[i][lane];
    }
    ladder.prevIn = l.prevIn[lane];
}

void loadLane(VoiceLanes& s, int lane, const Voice& v, const VoiceCoefs& c) noexcept
{
    s.phase1[lane] = v.phase1;
    s.up1Phase[lane] = v.uniPhase1[0];
    s.down1Phase[lane] = v.uniPhase1[1];
    s.phase2[lane] = v.phase2;
    s.up2Phase[lane] = v.uniPhase2[0];
    s.down2Phase[lane] = v.uniPhase2[1];
    s.phase3[lane] = v.phase3;
    s.subPhase[lane] = v.subPhase;
    s.ampStage[lane] = v.ampStage;
    s.filtStage[lane] = v.filtStage;
    s.ampLevel[lane] = v.ampLevel;
    s.filtLevel[lane] = v.filtLevel;
    loadLadder(s.ladderL, lane, v.ladderL);
    loadLadder(s.ladderR, lane, v.ladderR);

    s.g[lane] = c.g;
    s.k[lane] = c.k;
    s.dt1[lane] = c.dt1;
    s.dt2[lane] = c.dt2;
    s.dt3[lane] = c.dt3;
    s.dtSub[lane] = c.dtSub;
    s.dtUp1[lane] = c.dtUp1;
    s.dtDown1[lane] = c.dtDown1;
    s.dtUp2[lane] = c.dtUp2;
    s.dtDown2[lane] = c.dtDown2;
    s.centreWeight[lane] = c.centreWeight;
    s.nearWeight[lane] = c.nearWeight;
    s.farWeight[lane] = c.farWeight;
    s.unisonNorm[lane] = c.unisonNorm;
    s.inGain[lane] = c.inGain;
    s.outComp[lane] = c.outComp;
    s.gain[lane] = c.gain;
}

void storeLane(const VoiceLanes& s, int lane, Voice& v) noexcept
{
    v.phase1 = s.phase1[lane];
    v.uniPhase1[0] = s.up1Phase[lane];
    v.uniPhase1[1] = s.down1Phase[lane];
    v.phase2 = s.phase2[lane];
    v.uniPhase2[0] = s.up2Phase[lane];
    v.uniPhase2[1] = s.down2Phase[lane];
    v.phase3 = s.phase3[lane];
    v.subPhase = s.subPhase[lane];
    v.ampStage = s.ampStage[lane];
    v.filtStage = s.filtStage[lane];
    v.ampLevel = s.ampLevel[lane];
    v.filtLevel = s.filtLevel[lane];
    storeLadder(s.ladderL, lane, v.ladderL);
    storeLadder(s.ladderR, lane, v.ladderR);
}

LaneParams laneParams(const VoiceCtx& ctx) noexcept
{
    const SynthParams& p = *ctx.params;
    LaneParams lp;
    lp.osc1Wave = p.osc1Wave;
    lp.osc2Wave = p.osc2Wave;
    lp.osc3Wave = p.osc3Wave;
    lp.filterMode = p.filterMode;
    lp.osc1Level = p.osc1Level;
    lp.osc2Level = p.osc2Level;
    lp.osc3Level = p.osc3Level;
    lp.subLevel = p.subLevel;
    lp.noiseLevel = p.noiseLevel;
    lp.pulseWidth = p.pulseWidth;
    lp.unison = p.uniDetune > unisonThreshold;
    lp.osc3On = p.osc3Level > silentLevel;
    lp.subOn = p.subLevel > silentLevel;
    lp.noiseOn = p.noiseLevel > silentLevel;
    lp.foldedStereo = false;
    lp.amp = {ctx.ampAttack, ctx.ampDecay, ctx.ampRelease, p.aSustain};
    lp.filt = {ctx.filtAttack, ctx.filtDecay, ctx.filtRelease, p.fSustain};
    return lp;
}

// The noise generator x -> 1664525 x + 1013904223 (mod 2^32) composed n times,
// itself of the form x -> mul x + add: a voice's first draw lies as many draws
// ahead as the noisy voices before it take in the sub-block.
struct LcgJump
{
    unsigned mul = 1, add = 0;

    explicit LcgJump(int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            mul *= 1664525u;
            add = add * 1664525u + 1013904223u;
        }
    }

    unsigned operator()(unsigned x) const noexcept { return mul * x + add; }
};

// The right channel of a voice as a lane of its own: the unison copies
// change sides and the right ladder filters.
void loadRightLane(VoiceLanes& s, int lane, const Voice& v, const VoiceCoefs& c) noexcept
{
    loadLane(s, lane, v, c);
    s.nearWeight[lane] = c.farWeight;
    s.farWeight[lane] = c.nearWeight;
    loadLadder(s.ladderL, lane, v.ladderR);
}

// Up to maxLanes active voices, in index order, through one kernel call.
void renderBatch(Voice* const* batch, int count, float* left, float* right, VoiceCtx& ctx,
                 const SubBlockCoefs& shared, unsigned& seed, VoicePath path) noexcept
{
    const int n = ctx.numSamples;
    LaneParams params = laneParams(ctx);
    // Where one register has room for both channels of every voice, one
    // ladder chain costs much less than two.
    const int registerLanes = path == VoicePath::Avx2 ? 8 : 4;
    params.foldedStereo = params.unison && 2 * count <= registerLanes;
    const int used = params.foldedStereo ? 2 * count : count; // lanes
    alignas(32) VoiceLanes lanes;

    VoiceCoefs first;
    for (int j = 0; j < count; ++j)
    {
        batch[j]->applyGlide(ctx);
        const VoiceCoefs c = voiceCoefs(*batch[j], ctx, shared, batch[j]->coefMemo);
        loadLane(lanes, j, *batch[j], c);
        if (params.foldedStereo && count + j < maxLanes)
            loadRightLane(lanes, count + j, *batch[j], c);
        if (j == 0)
            first = c;
    }
    for (int j = used; j < maxLanes; ++j)
        loadLane(lanes, j, *batch[0], first);

    // Both channels of a voice draw the same noise.
    const LcgJump jump(params.noiseOn ? n : 0);
    for (int j = 0; j < maxLanes; ++j)
    {
        lanes.seed[j] = seed;
        if (j < count)
            seed = jump(seed);
    }
    for (int j = 0; params.foldedStereo && count + j < maxLanes && j < count; ++j)
        lanes.seed[count + j] = lanes.seed[j];

    // An empty call renders nothing, yet the glide above and the clearing
    // below still apply, as in Voice::render.
    if constexpr (lanesBuilt)
    {
        if (n > 0 && path == VoicePath::Avx2)
            renderLanesAvx2(lanes, params, n);
        else if (n > 0)
            renderLanesSse2(lanes, params, n, used > 4 ? 2 : 1);
    }

    // Every mix sample adds the voices in index order, as one voice after the
    // other would.
    const int rightLane = params.foldedStereo ? count : 0;
    for (int i = 0; i < n; ++i)
    {
        float l = left[i], r = right[i];
        for (int j = 0; j < count; ++j)
        {
            l += lanes.outL[i][j];
            r += lanes.outR[i][rightLane + j];
        }
        left[i] = l;
        right[i] = r;
    }
    for (int j = 0; j < count; ++j)
    {
        storeLane(lanes, j, *batch[j]);
        if (params.foldedStereo && count + j < maxLanes)
            storeLadder(lanes.ladderL, count + j, batch[j]->ladderR);
        if (batch[j]->ampStage == Idle)
            batch[j]->silence();
    }
}
} // namespace

bool voicePathAvailable(VoicePath path) noexcept
{
    switch (path)
    {
        case VoicePath::Sse2:
            return lanesBuilt;
        case VoicePath::Avx2:
            return avx2Usable();
        default:
            return true;
    }
}

VoicePath bestVoicePath() noexcept
{
    if (avx2Usable())
        return VoicePath::Avx2;
    return voicePathAvailable(VoicePath::Sse2) ? VoicePath::Sse2 : VoicePath::Scalar;
}

void renderVoices(Voice* voices, int count, float* left, float* right, VoiceCtx& ctx, unsigned& seed,
                  VoicePath path) noexcept
{
    SubBlockMemo memo;
    renderVoices(voices, count, left, right, ctx, seed, path, memo);
}

void renderVoices(Voice* voices, int count, float* left, float* right, VoiceCtx& ctx, unsigned& seed,
                  VoicePath path, SubBlockMemo& memo) noexcept
{
    // A silent sub-block costs nothing, not even the shared coefficients.
    if (std::none_of(voices, voices + count, [](const Voice& v) { return v.active; }))
        return;
    const SubBlockCoefs& shared = subBlockCoefs(ctx, memo);
    const VoicePath run = runnable(path);
    // The lanes hold one engine sub-block; a longer call takes the per-voice path.
    if (run == VoicePath::Scalar || ctx.numSamples > maxLaneSamples)
    {
        for (int i = 0; i < count; ++i)
            if (voices[i].active)
                voices[i].render(left, right, ctx, shared, seed);
        return;
    }

    Voice* batch[maxLanes];
    int inBatch = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!voices[i].active)
            continue;
        batch[inBatch++] = &voices[i];
        if (inBatch == maxLanes)
        {
            renderBatch(batch, inBatch, left, right, ctx, shared, seed, run);
            inBatch = 0;
        }
    }
    if (inBatch > 0)
        renderBatch(batch, inBatch, left, right, ctx, shared, seed, run);
}

} // namespace morvek
