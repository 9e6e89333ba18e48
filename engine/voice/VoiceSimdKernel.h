#pragma once

// The lane renderer: the voices of a sub-block side by side in registers of
// float lanes, one voice per lane, on the formulas of VoiceFormulas.h and
// Ladder.h that Voice::render runs for one voice. Every lane performs the
// per-voice operations in the same order and precision, so it produces the
// same bits.
//
// Included only by the per-instruction-set sources. Their V lives in an
// unnamed namespace (LaneRegisters.h), so every instantiation stays inside its
// source file and code compiled for AVX2 can never stand in for the baseline's.
//
// V provides what VoiceFormulas.h asks of a register, and V::width,
// V::load(const float*), store(float*); V::Int with Int(int32_t), Int::load and
// store; lcgStep(Int), the noise generator's step; noiseBits(Int),
// (float)((seed >> 8) & 0xFFFF) per lane.

#include "engine/voice/Ladder.h"
#include "engine/voice/VoiceFormulas.h"
#include "engine/voice/VoiceSimdLanes.h"

#include <type_traits>

// The sample loops are only fast when everything in them is inlined, which
// the compiler's size limits would otherwise stop short of.
#define MORVEK_LANE_INLINE [[gnu::always_inline]] inline

namespace morvek::lanes
{

// Two registers (or pairs) that every operation acts on together. A ladder of
// pairs steps several independent ladders in lockstep, so that the processor
// finds their long dependency chains interleaved instead of one queued behind
// the other. Named members rather than an array keep the parts in registers.
template <class T> struct Pair
{
    T lo, hi;

    Pair() = default;
    Pair(float x) noexcept : lo(x), hi(x) {}
    Pair(T a, T b) noexcept : lo(a), hi(b) {}
};

template <class T> MORVEK_LANE_INLINE Pair<T> operator+(const Pair<T>& a, const Pair<T>& b) noexcept
{
    return {a.lo + b.lo, a.hi + b.hi};
}

template <class T> MORVEK_LANE_INLINE Pair<T> operator-(const Pair<T>& a, const Pair<T>& b) noexcept
{
    return {a.lo - b.lo, a.hi - b.hi};
}

template <class T> MORVEK_LANE_INLINE Pair<T> operator*(const Pair<T>& a, const Pair<T>& b) noexcept
{
    return {a.lo * b.lo, a.hi * b.hi};
}

template <class T> MORVEK_LANE_INLINE Pair<T> operator/(const Pair<T>& a, const Pair<T>& b) noexcept
{
    return {a.lo / b.lo, a.hi / b.hi};
}

template <class T>
MORVEK_LANE_INLINE Pair<T> clamp(const Pair<T>& x, const Pair<T>& lo, const Pair<T>& hi) noexcept
{
    return {clamp(x.lo, lo.lo, hi.lo), clamp(x.hi, lo.hi, hi.hi)};
}

// C registers of V as one value: V itself, a pair, or a pair of pairs.
template <class V, int C>
using Bundle = std::conditional_t<C == 1, V, std::conditional_t<C == 2, Pair<V>, Pair<Pair<V>>>>;

// The registers of a bundle in order, to and from an array.
template <class V> MORVEK_LANE_INLINE void split(const V& b, V* parts) noexcept
{
    parts[0] = b;
}

template <class V, class T> MORVEK_LANE_INLINE void split(const Pair<T>& b, V* parts) noexcept
{
    split(b.lo, parts);
    split(b.hi, parts + sizeof(T) / sizeof(V));
}

template <class V> MORVEK_LANE_INLINE void join(V& b, const V* parts) noexcept
{
    b = parts[0];
}

template <class V, class T> MORVEK_LANE_INLINE void join(Pair<T>& b, const V* parts) noexcept
{
    join(b.lo, parts);
    join(b.hi, parts + sizeof(T) / sizeof(V));
}

template <class V> struct Ladder
{
    V stage[4], sat[4], prevIn;

    template <class Fill>
    [[gnu::always_inline]] V process(V in, V g, V k, FilterMode mode, Fill&& fill) noexcept
    {
        return ladderStep(stage, sat, prevIn, in, g, k, mode, fill);
    }
};

// The voices of one register: their state and their values for the sub-block,
// all but the ladders.
template <class V> struct LaneGroup
{
    using I = typename V::Int;

    V phase1, up1Phase, down1Phase, phase2, up2Phase, down2Phase, phase3, subPhase;
    I ampStage, filtStage, seed;
    V ampLevel, filtLevel;
    V g, k, dt1, dt2, dt3, dtSub, dtUp1, dtDown1, dtUp2, dtDown2;
    V centreWeight, nearWeight, farWeight, unisonNorm, inGain, outComp, gain;
    V o1, o2, up1, down1, left1, left2, right1, right2; // between the parts of a sample

    void load(const VoiceLanes& s, int base) noexcept
    {
        phase1 = V::load(s.phase1 + base);
        up1Phase = V::load(s.up1Phase + base);
        down1Phase = V::load(s.down1Phase + base);
        phase2 = V::load(s.phase2 + base);
        up2Phase = V::load(s.up2Phase + base);
        down2Phase = V::load(s.down2Phase + base);
        phase3 = V::load(s.phase3 + base);
        subPhase = V::load(s.subPhase + base);
        ampStage = I::load(s.ampStage + base);
        filtStage = I::load(s.filtStage + base);
        seed = I::load(reinterpret_cast<const int32_t*>(s.seed + base));
        ampLevel = V::load(s.ampLevel + base);
        filtLevel = V::load(s.filtLevel + base);
        g = V::load(s.g + base);
        k = V::load(s.k + base);
        dt1 = V::load(s.dt1 + base);
        dt2 = V::load(s.dt2 + base);
        dt3 = V::load(s.dt3 + base);
        dtSub = V::load(s.dtSub + base);
        dtUp1 = V::load(s.dtUp1 + base);
        dtDown1 = V::load(s.dtDown1 + base);
        dtUp2 = V::load(s.dtUp2 + base);
        dtDown2 = V::load(s.dtDown2 + base);
        centreWeight = V::load(s.centreWeight + base);
        nearWeight = V::load(s.nearWeight + base);
        farWeight = V::load(s.farWeight + base);
        unisonNorm = V::load(s.unisonNorm + base);
        inGain = V::load(s.inGain + base);
        outComp = V::load(s.outComp + base);
        gain = V::load(s.gain + base);
    }

    // The state only (the ladders travel on their own); the sub-block's values
    // are not changed by rendering.
    void store(VoiceLanes& s, int base) const noexcept
    {
        phase1.store(s.phase1 + base);
        up1Phase.store(s.up1Phase + base);
        down1Phase.store(s.down1Phase + base);
        phase2.store(s.phase2 + base);
        up2Phase.store(s.up2Phase + base);
        down2Phase.store(s.down2Phase + base);
        phase3.store(s.phase3 + base);
        subPhase.store(s.subPhase + base);
        ampStage.store(s.ampStage + base);
        filtStage.store(s.filtStage + base);
        seed.store(reinterpret_cast<int32_t*>(s.seed + base));
        ampLevel.store(s.ampLevel + base);
        filtLevel.store(s.filtLevel + base);
    }

    // Oscillator 3, the sub and the noise, the same in both channels.
    [[gnu::always_inline]] V extras(const LaneParams& p) noexcept
    {
        const V x3 = p.osc3On ? V(p.osc3Level) * oscWave(p.osc3Wave, phase3, dt3, p.pulseWidth) : V(0.0f);
        const V xs = p.subOn ? V(p.subLevel) * subOscillator(subPhase) : V(0.0f);
        V xn(0.0f);
        if (p.noiseOn)
        {
            seed = lcgStep(seed);
            xn = V(p.noiseLevel) * noiseValue(noiseBits(seed));
        }
        return x3 + xs + xn;
    }

    // Everything of one sample before the filters (the ladders' inputs and the
    // output level), in four parts so that it can run between the links of the
    // previous sample's filter chain. The parts run in order; the per-voice
    // path's order of independent steps does not matter to the results.
    [[gnu::always_inline]] void preparePart(int part, const LaneParams& p, V& inL, V& inR, V& level) noexcept
    {
        switch (part)
        {
            case 0:
                stepEnvelope(filtStage, filtLevel, p.filt);
                stepEnvelope(ampStage, ampLevel, p.amp);
                level = ampLevel * gain;
                advancePhase(phase1, dt1);
                advancePhase(phase2, dt2);
                advancePhase(phase3, dt3);
                advancePhase(subPhase, dtSub);
                break;
            case 1:
                o1 = oscWave(p.osc1Wave, phase1, dt1, p.pulseWidth);
                o2 = oscWave(p.osc2Wave, phase2, dt2, p.pulseWidth);
                if (p.unison)
                {
                    advancePhase(up1Phase, dtUp1);
                    advancePhase(down1Phase, dtDown1);
                    up1 = oscWave(p.osc1Wave, up1Phase, dtUp1, p.pulseWidth);
                    down1 = oscWave(p.osc1Wave, down1Phase, dtDown1, p.pulseWidth);
                }
                break;
            case 2:
                if (p.unison)
                {
                    // The copy detuned up leans left, the one detuned down leans right.
                    advancePhase(up2Phase, dtUp2);
                    advancePhase(down2Phase, dtDown2);
                    const V up2 = oscWave(p.osc2Wave, up2Phase, dtUp2, p.pulseWidth);
                    const V down2 = oscWave(p.osc2Wave, down2Phase, dtDown2, p.pulseWidth);
                    left1 = unisonMix(o1, up1, down1, centreWeight, nearWeight, farWeight, unisonNorm);
                    left2 = unisonMix(o2, up2, down2, centreWeight, nearWeight, farWeight, unisonNorm);
                    right1 = unisonMix(o1, up1, down1, centreWeight, farWeight, nearWeight, unisonNorm);
                    right2 = unisonMix(o2, up2, down2, centreWeight, farWeight, nearWeight, unisonNorm);
                }
                else
                {
                    left1 = right1 = o1;
                    left2 = right2 = o2;
                }
                break;
            default:
            {
                const V e = extras(p);
                const V level1(p.osc1Level), level2(p.osc2Level);
                inL = ladderInput(left1, left2, e, level1, level2, inGain);
                inR = p.unison ? ladderInput(right1, right2, e, level1, level2, inGain) : inL;
            }
        }
    }
};

template <class V> void loadLadder(Ladder<V>& to, const LadderLanes& from, int base) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        to.stage[i] = V::load(from.stage[i] + base);
        to.sat[i] = V::load(from.sat[i] + base);
    }
    to.prevIn = V::load(from.prevIn + base);
}

template <class V> void storeLadder(const Ladder<V>& from, LadderLanes& to, int base) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        from.stage[i].store(to.stage[i] + base);
        from.sat[i].store(to.sat[i] + base);
    }
    from.prevIn.store(to.prevIn + base);
}

// Bundle part c is the left ladder of group c, or, past the groups, the right
// ladder of group c - Groups; each holds lanes [j * width, (j + 1) * width).
template <class V, int Groups, class B> void loadLadders(Ladder<B>& to, const VoiceLanes& lanes) noexcept
{
    constexpr int C = sizeof(B) / sizeof(V);
    Ladder<V> parts[C];
    for (int c = 0; c < C; ++c)
        loadLadder(parts[c], c < Groups ? lanes.ladderL : lanes.ladderR, (c % Groups) * V::width);
    V x[C];
    for (int i = 0; i < 4; ++i)
    {
        for (int c = 0; c < C; ++c)
            x[c] = parts[c].stage[i];
        join(to.stage[i], x);
        for (int c = 0; c < C; ++c)
            x[c] = parts[c].sat[i];
        join(to.sat[i], x);
    }
    for (int c = 0; c < C; ++c)
        x[c] = parts[c].prevIn;
    join(to.prevIn, x);
}

template <class V, int Groups, class B> void storeLadders(const Ladder<B>& from, VoiceLanes& lanes) noexcept
{
    constexpr int C = sizeof(B) / sizeof(V);
    Ladder<V> parts[C];
    V x[C];
    for (int i = 0; i < 4; ++i)
    {
        split(from.stage[i], x);
        for (int c = 0; c < C; ++c)
            parts[c].stage[i] = x[c];
        split(from.sat[i], x);
        for (int c = 0; c < C; ++c)
            parts[c].sat[i] = x[c];
    }
    split(from.prevIn, x);
    for (int c = 0; c < C; ++c)
    {
        parts[c].prevIn = x[c];
        storeLadder(parts[c], c < Groups ? lanes.ladderL : lanes.ladderR, (c % Groups) * V::width);
    }
}

// What one sample feeds the filters of every group: their inputs and the
// output level.
template <class V, int Groups> struct FilterFeed
{
    V inL[Groups], inR[Groups], level[Groups];

    MORVEK_LANE_INLINE void preparePart(LaneGroup<V> (&group)[Groups], const LaneParams& p, int part) noexcept
    {
        for (int j = 0; j < Groups; ++j)
            group[j].preparePart(part, p, inL[j], inR[j], level[j]);
    }
};

// Every lane of `Groups` registers. All ladders are stepped together (the left
// ones of every group, and the right ones too when unison runs them; ladders
// that do not run keep their state, as in the per-voice path). Their chains
// wait on every result and leave most of the processor idle, so the next
// sample's oscillators are computed in between and fill that time.
template <class V, int Groups, bool Stereo>
void renderSamples(VoiceLanes& lanes, LaneGroup<V> (&group)[Groups], const LaneParams& p,
                   int numSamples) noexcept
{
    constexpr int C = Stereo ? 2 * Groups : Groups;
    constexpr int W = V::width;
    using B = Bundle<V, C>;
    Ladder<B> ladder;
    loadLadders<V, Groups>(ladder, lanes);
    B g, k, outComp;
    V x[C];
    for (int c = 0; c < C; ++c)
        x[c] = group[c % Groups].g;
    join(g, x);
    for (int c = 0; c < C; ++c)
        x[c] = group[c % Groups].k;
    join(k, x);
    for (int c = 0; c < C; ++c)
        x[c] = group[c % Groups].outComp;
    join(outComp, x);

    FilterFeed<V, Groups> feed;
    for (int part = 0; part < 4; ++part)
        feed.preparePart(group, p, part);
    FilterFeed<V, Groups> next = feed;
    for (int i = 0; i < numSamples; ++i)
    {
        const bool more = i + 1 < numSamples;
        auto prepareNext = [&](int part) __attribute__((always_inline))
        {
            if (more)
                next.preparePart(group, p, part);
        };
        for (int c = 0; c < C; ++c)
            x[c] = c < Groups ? feed.inL[c] : feed.inR[c - Groups];
        B in;
        join(in, x);
        split(ladder.process(in, g, k, p.filterMode, prepareNext) * outComp, x);
        for (int j = 0; j < Groups; ++j)
        {
            (x[j] * feed.level[j]).store(lanes.outL[i] + j * W);
            (x[Stereo ? Groups + j : j] * feed.level[j]).store(lanes.outR[i] + j * W);
        }
        feed = next;
    }
    storeLadders<V, Groups>(ladder, lanes);
}

template <class V, int Groups> void render(VoiceLanes& lanes, const LaneParams& p, int numSamples) noexcept
{
    LaneGroup<V> group[Groups];
    for (int j = 0; j < Groups; ++j)
        group[j].load(lanes, j * V::width);
    if (p.unison && !p.foldedStereo)
        renderSamples<V, Groups, true>(lanes, group, p, numSamples);
    else
        renderSamples<V, Groups, false>(lanes, group, p, numSamples);
    for (int j = 0; j < Groups; ++j)
        group[j].store(lanes, j * V::width);
}

} // namespace morvek::lanes

#undef MORVEK_LANE_INLINE
