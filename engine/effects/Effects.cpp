#include "engine/effects/EffectsChain.h"

#include "engine/dsp/CpuFeatures.h"
#include "engine/dsp/LaneVectors.h"
#include "engine/dsp/SoftClip.h"
#include "engine/effects/LimiterLanes.h"
#include "engine/effects/Reverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace morvek
{

namespace
{
// A left/right pair. Every stage of the chain treats both lanes alike, so the
// chain reads as one signal, written once for two pair types: this one, the
// reference, and four SSE2 lanes that take half the instructions.
struct Stereo
{
    float l = 0.0f, r = 0.0f;

    static Stereo of(float l, float r) noexcept { return {l, r}; }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }
    Stereo swapped() const noexcept { return {r, l}; }

    friend Stereo operator+(Stereo a, Stereo b) noexcept { return {a.l + b.l, a.r + b.r}; }
    friend Stereo operator-(Stereo a, Stereo b) noexcept { return {a.l - b.l, a.r - b.r}; }
    friend Stereo operator+(Stereo a, float k) noexcept { return {a.l + k, a.r + k}; }
    friend Stereo operator-(Stereo a, float k) noexcept { return {a.l - k, a.r - k}; }
    friend Stereo operator*(Stereo a, float k) noexcept { return {a.l * k, a.r * k}; }
    friend Stereo operator*(float k, Stereo a) noexcept { return {k * a.l, k * a.r}; }
};

using morvek::clamp;
using morvek::softClip;
inline Stereo softClip(Stereo a) noexcept
{
    return {softClip(a.l), softClip(a.r)};
}
inline Stereo clamp(Stereo a, float lo, float hi) noexcept
{
    return {std::clamp(a.l, lo, hi), std::clamp(a.r, lo, hi)};
}

#ifdef __SSE2__
// Four float lanes: a pair in lanes 0 (left) and 1 (right), whose lanes 2 and
// 3 stay zero and are never read, or four samples of one channel side by side
// for the stages that keep no state. Its operations are the lane vectors' (the
// scalar ones, lane by lane), so SoftClip.h's curve serves it as written.
struct Lanes4
{
    using F = simd::Lanes<4>::F;
    F v{};

    Lanes4() = default;
    Lanes4(F x) noexcept : v(x) {}
    Lanes4(float x) noexcept : v(simd::splat<F>(x)) {}

    static Lanes4 of(float l, float r) noexcept { return F{l, r, 0.0f, 0.0f}; }
    float left() const noexcept { return v[0]; }
    float right() const noexcept { return v[1]; }
    Lanes4 swapped() const noexcept { return F{v[1], v[0], v[2], v[3]}; }

    friend Lanes4 operator+(Lanes4 a, Lanes4 b) noexcept { return a.v + b.v; }
    friend Lanes4 operator-(Lanes4 a, Lanes4 b) noexcept { return a.v - b.v; }
    friend Lanes4 operator*(Lanes4 a, Lanes4 b) noexcept { return a.v * b.v; }
    friend Lanes4 operator/(Lanes4 a, Lanes4 b) noexcept { return a.v / b.v; }
};

inline Lanes4 clamp(Lanes4 x, Lanes4 lo, Lanes4 hi) noexcept
{
    return simd::clamp(x.v, lo.v, hi.v);
}

using LanePair = Lanes4;
#else
using LanePair = Stereo; // no lanes here: the reference stands in
#endif

constexpr float dcPole = 0.9955f;
constexpr float fuzzBias = 0.35f;
constexpr float fuzzBiasOffset = 0.337794691f; // softClip(fuzzBias)
constexpr float delayGlide = 0.0006f;
constexpr float delayModHz = 0.45f;
constexpr float delayModDepth = 0.0005f; // seconds
constexpr float delayFbCoef = 0.42f;
constexpr float masterGlide = 0.01f;
constexpr float limiterKnee = limiter::knee;
constexpr float limiterRange = limiter::range;

// What the chain holds fixed for one block.
struct EffectConstants
{
    float tubeGain, bias1, bias2, biasOffset1, biasOffset2, warmGain, tubeTrim;
    float odGain, odTone;
    float fuzzGain, fuzzLevel;
    float masterTarget;
    float delayTarget, delayModStep, delayFb, delayMix;
    float fs;
};

EffectConstants effectConstants(const SynthParams& p, const Transport& t, float fs) noexcept
{
    const float w = p.tubeWarmth;
    const float d = p.tubeDrive;
    EffectConstants k;
    k.tubeGain = 1.0f + 5.5f * d;
    k.bias1 = 0.3f * w;
    k.bias2 = 0.12f * w;
    k.biasOffset1 = softClip(k.bias1);
    k.biasOffset2 = softClip(k.bias2);
    k.warmGain = 1.0f + 1.3f * w;
    k.tubeTrim = 1.0f / (1.0f + 0.35f * d);
    k.odGain = 1.0f + 14.0f * p.odDrive;
    k.odTone = 0.04f + 0.75f * (p.odTone * p.odTone);
    k.fuzzGain = 1.0f + 28.0f * p.fuzzGain;
    k.fuzzLevel = 0.35f + 0.9f * p.fuzzLevel;
    k.masterTarget = 1.4f * p.masterVol;
    k.delayTarget = EffectsChain::delayTargetSeconds(p, t);
    k.delayModStep = delayModHz / fs;
    k.delayFb = p.dlyFb;
    k.delayMix = p.dlyMix;
    k.fs = fs;
    return k;
}

// The chain's filters and the delay's tap, from block to block in the form
// the chain runs on.
template <class P> struct ChainState
{
    P dc1In{}, dc1Out{}, od{}, dc2In{}, dc2Out{}, delayFb{};
    float delayTime = 0.3f;
    float delayPhase = 0.0f;
    int32_t delayWrite = 0;
};

// The same state in the other pair type.
template <class To, class From> ChainState<To> convert(const ChainState<From>& s) noexcept
{
    const auto pair = [](From x) { return To::of(x.left(), x.right()); };
    ChainState<To> t;
    t.dc1In = pair(s.dc1In);
    t.dc1Out = pair(s.dc1Out);
    t.od = pair(s.od);
    t.dc2In = pair(s.dc2In);
    t.dc2Out = pair(s.dc2Out);
    t.delayFb = pair(s.delayFb);
    t.delayTime = s.delayTime;
    t.delayPhase = s.delayPhase;
    t.delayWrite = s.delayWrite;
    return t;
}

using DelayLines = EffectsChain::DelayLines;

template <class P> P dcBlock(P x, P& in, P& out) noexcept
{
    const P y = (x - in) + dcPole * out;
    in = x;
    out = y;
    return y;
}

// The tube's two clippers, before its DC blocker. The bias offsets cancel the
// biases for a silent input, so silence stays exactly silence while the
// biases make the curve asymmetric.
template <class P> P tubeShape(P x, const EffectConstants& k) noexcept
{
    P a = softClip(x * k.tubeGain + k.bias1) - k.biasOffset1;
    a = a * k.warmGain - k.bias2;
    return softClip(a) + k.biasOffset2;
}

template <class P> P tubeOut(P shaped, const EffectConstants& k, ChainState<P>& s) noexcept
{
    return dcBlock(shaped, s.dc1In, s.dc1Out) * k.tubeTrim;
}

// The overdrive's clipper; the one-pole after it is the tone control.
template <class P> P overdriveShape(P t, const EffectConstants& k) noexcept
{
    return 0.85f * softClip(t * k.odGain);
}

template <class P> P overdriveTone(P shaped, const EffectConstants& k, ChainState<P>& s) noexcept
{
    s.od = s.od + (shaped - s.od) * k.odTone;
    return s.od;
}

// The uneven clip limits keep the fuzz asymmetric after its bias is removed.
template <class P> P fuzz(P r, const EffectConstants& k) noexcept
{
    const P f = clamp((softClip(r * k.fuzzGain + fuzzBias) - fuzzBiasOffset) * 1.15f, -0.7f, 0.85f);
    return f * k.fuzzLevel;
}

// Stages without state from sample to sample run over a stretch of samples,
// one channel at a time: four samples side by side where the pair type has
// lanes, one by one for the reference. Each sample takes the same operations.
constexpr int stretchLength = 64;

template <class P, class Stage> void acrossSamples(float* x, int n, Stage&& stage) noexcept
{
    int i = 0;
    if constexpr (!std::is_same_v<P, Stereo>)
        for (; i + 4 <= n; i += 4)
            simd::storeTo(x + i, stage(P(simd::loadFrom<typename P::F>(x + i))).v);
    for (; i < n; ++i)
        x[i] = stage(x[i]);
}

// x[i] = stage(x[i], y[i]), the same way.
template <class P, class Stage>
void acrossSamplesWith(float* x, const float* y, int n, Stage&& stage) noexcept
{
    int i = 0;
    if constexpr (!std::is_same_v<P, Stereo>)
        for (; i + 4 <= n; i += 4)
        {
            using F = typename P::F;
            simd::storeTo(x + i, stage(P(simd::loadFrom<F>(x + i)), P(simd::loadFrom<F>(y + i))).v);
        }
    for (; i < n; ++i)
        x[i] = stage(x[i], y[i]);
}

template <class P, class Stage> void acrossSamples(float* l, float* r, int n, Stage&& stage) noexcept
{
    acrossSamples<P>(l, n, stage);
    acrossSamples<P>(r, n, stage);
}

bool sameBits(float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Distances to the read tap in samples for n samples: the smoothed time with
// a slow wobble.
template <class P>
void delayDistances(const EffectConstants& k, ChainState<P>& s, int32_t len, float* distance, int n) noexcept
{
    // A time that the glide's step no longer moves stays where it is.
    const bool settled = sameBits(s.delayTime + (k.delayTarget - s.delayTime) * delayGlide, s.delayTime);
    for (int i = 0; i < n; ++i)
    {
        if (!settled)
            s.delayTime = s.delayTime + (k.delayTarget - s.delayTime) * delayGlide;
        s.delayPhase = s.delayPhase + k.delayModStep;
        if (s.delayPhase >= 1.0f)
            s.delayPhase = s.delayPhase - 1.0f;
        const float wobble =
            std::sin(juce::MathConstants<float>::twoPi * s.delayPhase) * delayModDepth * k.fs;
        const float d = s.delayTime * k.fs + wobble;
        distance[i] = std::max(std::min(d, (float)(len - 3)), 1.0f);
    }
}

template <class P> P readDelay(const DelayLines& lines, int32_t write, float distance) noexcept
{
    const float len = (float)lines.length;
    float p = (float)write - distance;
    if (p < 0.0f)
        p = p + len;
    // A tiny negative position plus the length can round up to the length
    // itself, one past the end of the line; that point is the line's start.
    if (p >= len)
        p = p - len;
    const int32_t i0 = (int32_t)p;
    const float frac = p - (float)i0;
    const int32_t i1 = i0 + 1 == lines.length ? 0 : i0 + 1;
    const P a = P::of(lines.l[i0], lines.r[i0]);
    const P b = P::of(lines.l[i1], lines.r[i1]);
    return a * (1.0f - frac) + b * frac;
}

int32_t nextWrite(int32_t write, int32_t len) noexcept
{
    return write + 1 == len ? 0 : write + 1;
}

// Ping-pong: each line's feedback comes from the other line's output.
template <class P>
P pingPongDelay(P s, float distance, const EffectConstants& k, ChainState<P>& st,
                const DelayLines& lines) noexcept
{
    const P e = readDelay<P>(lines, st.delayWrite, distance);
    st.delayFb = st.delayFb + (e.swapped() - st.delayFb) * delayFbCoef;
    const P w = softClip(st.delayFb * k.delayFb + s);
    lines.l[st.delayWrite] = w.left();
    lines.r[st.delayWrite] = w.right();
    st.delayWrite = nextWrite(st.delayWrite, lines.length);
    return s + k.delayMix * e;
}

// The echoes of a stretch of n samples whose reads all lie more than n + 1
// samples back, so that none of them sees what the stretch writes: the reads
// come first, the feedback filters run with the chain's other filters, and the
// clipper, the writes and the mix follow over the whole stretch.
struct StretchEchoes
{
    float l[stretchLength], r[stretchLength];         // what the lines return
    float feedL[stretchLength], feedR[stretchLength]; // the feedback filters' outputs
};

template <class P>
void readEchoes(StretchEchoes& echoes, const float* distance, int n, const ChainState<P>& st,
                const DelayLines& lines) noexcept
{
    int32_t write = st.delayWrite;
    for (int i = 0; i < n; ++i)
    {
        const P e = readDelay<P>(lines, write, distance[i]);
        echoes.l[i] = e.left();
        echoes.r[i] = e.right();
        write = nextWrite(write, lines.length);
    }
}

// Ping-pong: each line's feedback comes from the other line's echo.
inline void feedBack(StretchEchoes& echoes, int i, float& fbL, float& fbR) noexcept
{
    fbL = fbL + (echoes.r[i] - fbL) * delayFbCoef;
    fbR = fbR + (echoes.l[i] - fbR) * delayFbCoef;
    echoes.feedL[i] = fbL;
    echoes.feedR[i] = fbR;
}

template <class P>
void writeEchoes(float* l, float* r, int n, StretchEchoes& echoes, const EffectConstants& k,
                 ChainState<P>& st, const DelayLines& lines) noexcept
{
    const auto clip = [&k](auto feed, auto in) { return softClip(feed * k.delayFb + in); };
    acrossSamplesWith<P>(echoes.feedL, l, n, clip);
    acrossSamplesWith<P>(echoes.feedR, r, n, clip);
    for (int done = 0; done < n;)
    {
        const int32_t upToEnd = std::min<int32_t>(n - done, lines.length - st.delayWrite);
        std::copy_n(echoes.feedL + done, upToEnd, lines.l + st.delayWrite);
        std::copy_n(echoes.feedR + done, upToEnd, lines.r + st.delayWrite);
        st.delayWrite = st.delayWrite + upToEnd == lines.length ? 0 : st.delayWrite + upToEnd;
        done += upToEnd;
    }
    const auto mix = [&k](auto in, auto echo) { return in + k.delayMix * echo; };
    acrossSamplesWith<P>(l, echoes.l, n, mix);
    acrossSamplesWith<P>(r, echoes.r, n, mix);
}

// While the delay is off its lines are overwritten with silence, so switching
// it on again brings back no old echo. The feedback filter follows the lines'
// silent output too: holding its last value would write a fragment of the old
// echo back into the lines at the switch-on.
template <class P> void clearDelay(ChainState<P>& st, const DelayLines& lines, int n) noexcept
{
    st.delayFb = P::of(0.0f, 0.0f);
    while (n > 0)
    {
        const int32_t upToEnd = std::min<int32_t>(n, lines.length - st.delayWrite);
        std::fill_n(lines.l + st.delayWrite, upToEnd, 0.0f);
        std::fill_n(lines.r + st.delayWrite, upToEnd, 0.0f);
        st.delayWrite = st.delayWrite + upToEnd == lines.length ? 0 : st.delayWrite + upToEnd;
        n -= upToEnd;
    }
}

// Stages with state, sample by sample in pairs: x = step(x) for each sample.
template <class P, class Step> void sampleBySample(float* l, float* r, int n, Step&& step) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const P x = step(P::of(l[i], r[i]));
        l[i] = x.left();
        r[i] = x.right();
    }
}

// Tube, overdrive, fuzz, second DC blocker and delay, stretch by stretch, from
// the mix buffers into outL/outR. Returns the block's tube peak (left).
template <class P>
float runChain(const float* inL, const float* inR, float* outL, float* outR, int n, const SynthParams& p,
               const EffectConstants& k, ChainState<P>& st, const DelayLines& lines) noexcept
{
    // Before the first prepare the lines are empty and the delay is bypassed.
    const bool haveLines = lines.length > 3;
    float tubePeak = 0.0f;
    for (int start = 0; start < n; start += stretchLength)
    {
        const int len = std::min(stretchLength, n - start);
        float* l = outL + start;
        float* r = outR + start;
        // A mono output's right chain works in place, in the mix buffer.
        if (l != inL + start)
            std::copy_n(inL + start, len, l);
        if (r != inR + start)
            std::copy_n(inR + start, len, r);

        acrossSamples<P>(l, r, len, [&k](auto x) { return tubeShape(x, k); });

        // The delay's read distances first: their glide and wobble (a sine per
        // sample) depend on nothing the audio does. Mostly its reads lie far
        // enough back to come first as well.
        const bool delay = haveLines && p.dlyOn;
        float distance[stretchLength];
        StretchEchoes echoes;
        bool echoesFirst = false;
        if (delay)
        {
            delayDistances(k, st, lines.length, distance, len);
            echoesFirst = *std::min_element(distance, distance + len) > (float)(len + 1);
            if (echoesFirst)
                readEchoes(echoes, distance, len, st, lines);
        }

        // Every filter of the chain in one pass, so that their chains of
        // dependent steps overlap.
        const bool secondBlocker = p.odOn || p.fuzzOn;
        float fbL = st.delayFb.left(), fbR = st.delayFb.right();
        int i = 0;
        sampleBySample<P>(l, r, len,
                          [&](P x)
                          {
                              const P t = tubeOut(x, k, st);
                              tubePeak = std::max(tubePeak, std::abs(t.left()));
                              P y = t;
                              if (p.odOn)
                                  y = overdriveTone(overdriveShape(y, k), k, st);
                              if (p.fuzzOn)
                                  y = fuzz(y, k);
                              if (secondBlocker)
                                  y = dcBlock(y, st.dc2In, st.dc2Out);
                              if (echoesFirst)
                                  feedBack(echoes, i++, fbL, fbR);
                              return y;
                          });

        if (echoesFirst)
        {
            st.delayFb = P::of(fbL, fbR);
            writeEchoes(l, r, len, echoes, k, st, lines);
        }
        else if (delay)
        {
            i = 0;
            sampleBySample<P>(l, r, len, [&](P x) { return pingPongDelay(x, distance[i++], k, st, lines); });
        }
        else if (haveLines)
            clearDelay(st, lines, len);
    }
    return tubePeak;
}

juce::Reverb::Parameters reverbParameters(const SynthParams& p) noexcept
{
    juce::Reverb::Parameters rp;
    rp.roomSize = 0.25f + 0.7f * p.revSize;
    rp.damping = p.revDamp;
    rp.wetLevel = 0.33f * p.revMix;
    rp.dryLevel = 0.5f;
    rp.width = 1.0f;
    rp.freezeMode = 0.0f;
    return rp;
}

bool sameParameters(const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept
{
    return a.roomSize == b.roomSize && a.damping == b.damping && a.wetLevel == b.wetLevel &&
           a.dryLevel == b.dryLevel && a.width == b.width && a.freezeMode == b.freezeMode;
}

} // namespace

// Everything the chain carries from block to block. The pair state is held in
// both pair types, and only the one in use is current: setLanes converts.
struct EffectsChain::State
{
    ChainState<LanePair> lanes;
    ChainState<Stereo> reference;
    bool useLanes = true;
    bool avx2 = true;
    double sampleRate = 44100.0;
    std::vector<float> delayL, delayR;
    Reverb reverb;
    // What the reverb was last given: handing it the same again changes
    // nothing, so a block with the same knobs skips it.
    juce::Reverb::Parameters reverbSet;
    bool reverbSetOnce = false;
    float masterGain = -1.0f;

    void runReverb(const SynthParams& p, float* left, float* right, int n) noexcept
    {
        const juce::Reverb::Parameters rp = reverbParameters(p);
        if (!reverbSetOnce || !sameParameters(rp, reverbSet))
        {
            reverb.setParameters(rp);
            reverbSet = rp;
            reverbSetOnce = true;
        }
        reverb.avx2 = avx2;
        reverb.processStereo(left, right, n);
    }

    DelayLines lines() noexcept
    {
        return {delayL.data(), delayR.data(), (int32_t)std::min(delayL.size(), delayR.size())};
    }
};

EffectsChain::EffectsChain() : state(std::make_unique<State>()) {}

EffectsChain::~EffectsChain() = default;

void EffectsChain::prepare(double sampleRate)
{
    State& s = *state;
    s.sampleRate = sampleRate;
    const size_t delaySize = (size_t)(int)(sampleRate * 2.6);
    s.delayL.assign(delaySize, 0.0f);
    s.delayR.assign(delaySize, 0.0f);
    s.reverb.setSampleRate(sampleRate);
    clear();
}

namespace
{
template <class P> void clearChain(ChainState<P>& st) noexcept
{
    st.dc1In = st.dc1Out = st.dc2In = st.dc2Out = P::of(0.0f, 0.0f);
    st.delayWrite = 0;
}
} // namespace

void EffectsChain::clear() noexcept
{
    State& s = *state;
    std::fill(s.delayL.begin(), s.delayL.end(), 0.0f);
    std::fill(s.delayR.begin(), s.delayR.end(), 0.0f);
    s.reverb.reset();
    clearChain(s.lanes);
    clearChain(s.reference);
    s.masterGain = -1.0f;
}

void EffectsChain::setLanes(bool lanes, bool avx2)
{
    State& s = *state;
    if (lanes != s.useLanes)
    {
        if (lanes)
            s.lanes = convert<LanePair>(s.reference);
        else
            s.reference = convert<Stereo>(s.lanes);
    }
    s.useLanes = lanes;
    s.avx2 = avx2;
}

float EffectsChain::delayTargetSeconds(const SynthParams& p, const Transport& t) noexcept
{
    const float bpm = p.arpSync && t.hasBpm ? (float)t.bpm : p.arpBpm;
    float seconds = p.dlyTime;
    switch (p.dlySync)
    {
        case DelaySync::Eighth:
            seconds = 0.5f * 60.0f / bpm;
            break;
        case DelaySync::DottedEighth:
            seconds = 0.75f * 60.0f / bpm;
            break;
        case DelaySync::Quarter:
            seconds = 60.0f / bpm;
            break;
        case DelaySync::Sixteenth:
            seconds = 0.25f * 60.0f / bpm;
            break;
        default:
            break;
    }
    return std::max(std::min(seconds, 2.4f), 0.01f);
}

float EffectsChain::limitSample(float y) noexcept
{
    const float a = std::abs(y);
    if (a > limiterKnee)
        return std::copysign(limiterKnee + limiterRange * std::tanh((a - limiterKnee) / limiterRange), y);
    return y;
}

namespace
{

// How the limiter runs: AVX2 or SSE2 lanes, or sample by sample (the
// reference).
enum class LimiterLanes
{
    Avx2,
    Sse2,
    None
};

// x[i] = limitSample(gains[i] * x[i]) for n samples of each channel x; right
// may be null. Eight samples at a time with AVX2, four with SSE2, the rest one
// by one.
void limitRun(float* left, float* right, const float* gains, int n, LimiterLanes lanes) noexcept
{
    int i = 0;
#ifdef MORVEK_VOICE_LANES
    if (lanes == LimiterLanes::Avx2)
        i = limitGroupsAvx2(left, right, gains, n);
#endif
#ifdef __SSE2__
    if (lanes == LimiterLanes::Sse2)
        i = limiter::limitGroups<4>(left, right, gains, n);
#endif
    for (; i < n; ++i)
    {
        left[i] = EffectsChain::limitSample(gains[i] * left[i]);
        if (right != nullptr)
            right[i] = EffectsChain::limitSample(gains[i] * right[i]);
    }
}

// Smoothed gain and soft limiter over n samples of left and right (may be
// null); returns the gain where it ends.
float runMaster(float* left, float* right, int n, float gain, float target, LimiterLanes lanes) noexcept
{
    // The gain glides sample by sample; the limiter then takes a stretch of
    // samples at a time.
    constexpr int stretch = 64;
    float gains[stretch];
    for (int start = 0; start < n; start += stretch)
    {
        const int len = std::min(stretch, n - start);
        // A gain that the glide's step no longer moves stays where it is.
        if (sameBits(gain + (target - gain) * masterGlide, gain))
            std::fill_n(gains, len, gain);
        else
            for (int i = 0; i < len; ++i)
            {
                gain = gain + (target - gain) * masterGlide;
                gains[i] = gain;
            }
        limitRun(left + start, right != nullptr ? right + start : nullptr, gains, len, lanes);
    }
    return gain;
}
} // namespace

float EffectsChain::process(const float* inL, const float* inR, float* outL, float* outR, bool stereo, int n,
                            const SynthParams& params, const Transport& transport) noexcept
{
    // An empty block covers no time.
    if (n <= 0)
        return 0.0f;
    State& s = *state;
    const EffectConstants k = effectConstants(params, transport, (float)s.sampleRate);
    if (s.masterGain < 0.0f)
        s.masterGain = k.masterTarget;

    const float tubePeak = s.useLanes ? runChain(inL, inR, outL, outR, n, params, k, s.lanes, s.lines())
                                      : runChain(inL, inR, outL, outR, n, params, k, s.reference, s.lines());

    if (params.revOn && stereo)
        s.runReverb(params, outL, outR, n);

    const LimiterLanes lanes = !s.useLanes              ? LimiterLanes::None
                               : s.avx2 && avx2Usable() ? LimiterLanes::Avx2
                                                        : LimiterLanes::Sse2;
    s.masterGain = runMaster(outL, stereo ? outR : nullptr, n, s.masterGain, k.masterTarget, lanes);
    return tubePeak;
}

EffectsChain::DelayLines EffectsChain::delayLines() noexcept
{
    return state->lines();
}

namespace
{
template <class P> EffectsChain::DelayTap tapOf(const ChainState<P>& st) noexcept
{
    return {st.delayWrite, st.delayTime, st.delayPhase};
}

template <class P> void setTap(ChainState<P>& st, const EffectsChain::DelayTap& tap) noexcept
{
    st.delayWrite = tap.write;
    st.delayTime = tap.time;
    st.delayPhase = tap.phase;
}

template <class P> EffectsChain::FilterMemory memoryOf(const ChainState<P>& st) noexcept
{
    const ChainState<Stereo> s = convert<Stereo>(st);
    return {{s.dc1In.l, s.dc1In.r}, {s.dc1Out.l, s.dc1Out.r}, {s.od.l, s.od.r},
            {s.dc2In.l, s.dc2In.r}, {s.dc2Out.l, s.dc2Out.r}, {s.delayFb.l, s.delayFb.r}};
}
} // namespace

EffectsChain::DelayTap EffectsChain::delayTap() const noexcept
{
    return state->useLanes ? tapOf(state->lanes) : tapOf(state->reference);
}

void EffectsChain::setDelayTap(const DelayTap& tap) noexcept
{
    setTap(state->lanes, tap);
    setTap(state->reference, tap);
}

float EffectsChain::masterGain() const noexcept
{
    return state->masterGain;
}

EffectsChain::FilterMemory EffectsChain::filterMemory() const noexcept
{
    return state->useLanes ? memoryOf(state->lanes) : memoryOf(state->reference);
}

} // namespace morvek
