#include "engine/SynthEngine.h"
#include "engine/dsp/CpuFeatures.h"
#include "engine/dsp/LaneRegisters.h"
#include "engine/dsp/SoftClip.h"
#include "engine/effects/LimiterLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace morvek
{

namespace
{
// A left/right pair. Every stage of the chain treats both lanes alike, so the
// chain reads as one signal, written once for two pair types: this one, the
// reference, and a two-lane SSE2 register that takes half the instructions.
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
using LanePair = StereoLanes;
#else
using LanePair = Stereo; // no lanes here: the reference stands in
#endif

template <class P> P load(const float (&v)[2]) noexcept
{
    return P::of(v[0], v[1]);
}
template <class P> void store(float (&v)[2], P a) noexcept
{
    v[0] = a.left();
    v[1] = a.right();
}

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
    k.delayTarget = SynthEngine::delayTargetSeconds(p, t);
    k.delayModStep = delayModHz / fs;
    k.delayFb = p.dlyFb;
    k.delayMix = p.dlyMix;
    k.fs = fs;
    return k;
}

// The chain's filter and delay state, held in locals for the length of a block.
template <class P> struct ChainState
{
    P dc1In, dc1Out, od, dc2In, dc2Out, delayFb;
    float delayTime = 0.0f;
    float delayPhase = 0.0f;
    int32_t delayWrite = 0;
};

struct DelayLines
{
    float* l;
    float* r;
    int32_t len;
};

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
#ifdef __SSE2__
    if constexpr (std::is_same_v<P, StereoLanes>)
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(x + i, stage(Float4(_mm_loadu_ps(x + i))).v);
#endif
    for (; i < n; ++i)
        x[i] = stage(x[i]);
}

// x[i] = stage(x[i], y[i]), the same way.
template <class P, class Stage>
void acrossSamplesWith(float* x, const float* y, int n, Stage&& stage) noexcept
{
    int i = 0;
#ifdef __SSE2__
    if constexpr (std::is_same_v<P, StereoLanes>)
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(x + i, stage(Float4(_mm_loadu_ps(x + i)), Float4(_mm_loadu_ps(y + i))).v);
#endif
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
    const float len = (float)lines.len;
    float p = (float)write - distance;
    if (p < 0.0f)
        p = p + len;
    // A tiny negative position plus the length can round up to the length
    // itself, one past the end of the line; that point is the line's start.
    if (p >= len)
        p = p - len;
    const int32_t i0 = (int32_t)p;
    const float frac = p - (float)i0;
    const int32_t i1 = i0 + 1 == lines.len ? 0 : i0 + 1;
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
    st.delayWrite = nextWrite(st.delayWrite, lines.len);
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
        write = nextWrite(write, lines.len);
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
        const int32_t upToEnd = std::min<int32_t>(n - done, lines.len - st.delayWrite);
        std::copy_n(echoes.feedL + done, upToEnd, lines.l + st.delayWrite);
        std::copy_n(echoes.feedR + done, upToEnd, lines.r + st.delayWrite);
        st.delayWrite = st.delayWrite + upToEnd == lines.len ? 0 : st.delayWrite + upToEnd;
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
        const int32_t upToEnd = std::min<int32_t>(n, lines.len - st.delayWrite);
        std::fill_n(lines.l + st.delayWrite, upToEnd, 0.0f);
        std::fill_n(lines.r + st.delayWrite, upToEnd, 0.0f);
        st.delayWrite = st.delayWrite + upToEnd == lines.len ? 0 : st.delayWrite + upToEnd;
        n -= upToEnd;
    }
}

template <class P> ChainState<P> loadChainState(const SynthEngine& e) noexcept
{
    ChainState<P> s;
    s.dc1In = load<P>(e.dc1In);
    s.dc1Out = load<P>(e.dc1Out);
    s.od = load<P>(e.odState);
    s.dc2In = load<P>(e.dc2In);
    s.dc2Out = load<P>(e.dc2Out);
    s.delayFb = load<P>(e.delayFbState);
    s.delayTime = e.delayTimeSmooth;
    s.delayPhase = e.delayModPhase;
    s.delayWrite = e.delayWrite;
    return s;
}

template <class P> void storeChainState(SynthEngine& e, const ChainState<P>& s) noexcept
{
    store(e.dc1In, s.dc1In);
    store(e.dc1Out, s.dc1Out);
    store(e.odState, s.od);
    store(e.dc2In, s.dc2In);
    store(e.dc2Out, s.dc2Out);
    store(e.delayFbState, s.delayFb);
    e.delayTimeSmooth = s.delayTime;
    e.delayModPhase = s.delayPhase;
    e.delayWrite = s.delayWrite;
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
    const bool haveLines = lines.len > 3;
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
            delayDistances(k, st, lines.len, distance, len);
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

// One block of the chain with the pair type P, from the engine's state back
// into it.
template <class P>
float runChainWith(SynthEngine& e, float* left, float* right, int n, const SynthParams& p,
                   const EffectConstants& k) noexcept
{
    ChainState<P> st = loadChainState<P>(e);
    const DelayLines lines{e.delayL.data(), e.delayR.data(),
                           (int32_t)std::min(e.delayL.size(), e.delayR.size())};
    const float tubePeak = runChain(e.mixL.data(), e.mixR.data(), left, right, n, p, k, st, lines);
    storeChainState(e, st);
    return tubePeak;
}
} // namespace

float SynthEngine::delayTargetSeconds(const SynthParams& p, const Transport& t) noexcept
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

float SynthEngine::limitSample(float y) noexcept
{
    const float a = std::abs(y);
    if (a > limiterKnee)
        return std::copysign(limiterKnee + limiterRange * std::tanh((a - limiterKnee) / limiterRange), y);
    return y;
}

void SynthEngine::runReverb(const SynthParams& p, float* left, float* right, int n) noexcept
{
    juce::Reverb::Parameters rp;
    rp.roomSize = 0.25f + 0.7f * p.revSize;
    rp.damping = p.revDamp;
    rp.wetLevel = 0.33f * p.revMix;
    rp.dryLevel = 0.5f;
    rp.width = 1.0f;
    rp.freezeMode = 0.0f;
    reverb.setParameters(rp);
    reverb.processStereo(left, right, n);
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
        left[i] = SynthEngine::limitSample(gains[i] * left[i]);
        if (right != nullptr)
            right[i] = SynthEngine::limitSample(gains[i] * right[i]);
    }
}

} // namespace

// Smoothed gain and soft limiter; feeds the scope ring with the left output.
// Returns the block's output peak (left).
float SynthEngine::runMaster(float* left, float* right, int n, float target) noexcept
{
    // The gain glides sample by sample; the limiter then takes a stretch of
    // samples at a time.
    constexpr int stretch = 64;
    float gains[stretch];
    const LimiterLanes lanes = !effectLanes                  ? LimiterLanes::None
                               : effectsAvx2 && avx2Usable() ? LimiterLanes::Avx2
                                                             : LimiterLanes::Sse2;
    float gain = masterGain;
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
    masterGain = gain;
    return publishScope(left, n);
}

float SynthEngine::publishScope(const float* left, int n) noexcept
{
    int32_t write = scopeWrite.load(std::memory_order_relaxed);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        scope[(size_t)write].store(left[i], std::memory_order_relaxed);
        write = (write + 1) % scopeSize;
        // Release: a reader that sees the new index also sees the sample before it.
        scopeWrite.store(write, std::memory_order_release);
        peak = std::max(peak, std::abs(left[i]));
    }
    return peak;
}

void SynthEngine::publishMeters(float tubePeak, float outPeak, float tubeDrive) noexcept
{
    const float heat = tubeHeat.load(std::memory_order_relaxed);
    tubeHeat.store(0.85f * heat + 0.15f * std::min(1.0f, (0.35f + 0.65f * tubeDrive) * tubePeak),
                   std::memory_order_relaxed);
    const float level = outLevel.load(std::memory_order_relaxed);
    outLevel.store(std::max(0.92f * level, outPeak), std::memory_order_relaxed);
}

void SynthEngine::processEffects(juce::AudioBuffer<float>& buffer, int numSamples, const SynthParams& params,
                                 const Transport& transport) noexcept
{
    // An empty block covers no time: nothing to write and no meter decay.
    if (numSamples <= 0)
        return;
    const EffectConstants k = effectConstants(params, transport, (float)sampleRate);
    if (masterGain < 0.0f)
        masterGain = k.masterTarget;

    const bool stereo = buffer.getNumChannels() > 1;
    float* left = buffer.getWritePointer(0);
    // A mono output drops the right chain; its results land back in mixR.
    float* right = stereo ? buffer.getWritePointer(1) : mixR.data();

    const float tubePeak = effectLanes ? runChainWith<LanePair>(*this, left, right, numSamples, params, k)
                                       : runChainWith<Stereo>(*this, left, right, numSamples, params, k);

    if (params.revOn && stereo)
    {
        reverb.avx2 = effectsAvx2;
        runReverb(params, left, right, numSamples);
    }

    const float outPeak = runMaster(left, stereo ? right : nullptr, numSamples, k.masterTarget);
    publishMeters(tubePeak, outPeak, params.tubeDrive);
}

} // namespace morvek
