#include "engine/voice/Ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace morvek;

namespace
{
constexpr double pi = 3.14159265358979323846;
// The modes by number: the tests loop over them, out-of-range ones too, and index results by them.
enum ModeNumber : int
{
    LP24 = (int)FilterMode::LP24,
    LP12 = (int)FilterMode::LP12,
    BP = (int)FilterMode::BP,
    HP = (int)FilterMode::HP
};
const int allModes[] = {LP24, LP12, BP, HP, 7, -1};

float coefFor(double fc, double fs)
{
    return (float)(1.0 - std::exp(-2.0 * pi * fc / (2.0 * fs)));
}

bool sameState(const Ladder& a, const Ladder& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.stage[i] != b.stage[i] || a.sat[i] != b.sat[i])
            return false;
    return a.prevIn == b.prevIn;
}

// Amplitude of the steady-state sine at `freq` in `x` by quadrature over a
// whole number of cycles.
double amplitudeAt(const std::vector<float>& x, double freq, double fs)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        re += x[n] * std::cos(2.0 * pi * freq * (double)n / fs);
        im += x[n] * std::sin(2.0 * pi * freq * (double)n / fs);
    }
    return 2.0 * std::hypot(re, im) / (double)x.size();
}
} // namespace

TEST(Ladder, SilenceInGivesExactSilenceOut)
{
    for (int mode : allModes)
        for (float g : {0.05f, 0.5f, 0.95f})
            for (float k : {0.0f, 2.0f, 3.96f})
            {
                Ladder ladder;
                for (int n = 0; n < 64; ++n)
                    ASSERT_EQ(ladder.process(0.0f, g, k, static_cast<FilterMode>(mode)), 0.0f)
                        << "mode " << mode;
                EXPECT_TRUE(sameState(ladder, Ladder{})) << "mode " << mode;
            }
}

TEST(Ladder, LowpassesPassDcAtUnityWithoutFeedback)
{
    for (float x : {0.001f, 0.5f, -1.2f, 1.5f})
        for (int mode : {LP24, LP12})
        {
            Ladder ladder;
            float y = 0.0f;
            for (int n = 0; n < 4000; ++n)
                y = ladder.process(x, 0.2f, 0.0f, static_cast<FilterMode>(mode));
            EXPECT_NEAR(y, x, 1e-5f * std::abs(x)) << "input " << x << " mode " << mode;
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(ladder.stage[i], x, 1e-5f * std::abs(x));
        }

    // Beyond the saturation range every stage creeps up on the clip point and
    // never passes it.
    Ladder ladder;
    for (int n = 0; n < 20000; ++n)
        ladder.process(-50.0f, 0.5f, 0.0f, static_cast<FilterMode>(LP24));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(ladder.stage[i], -3.0f);
        EXPECT_LT(ladder.stage[i], -2.9f);
    }
}

TEST(Ladder, ModesAreViewsOfOneState)
{
    // One ladder per mode, all fed the same loud, resonant signal: the state must
    // not depend on the mode, and BP and HP must be the stated combinations.
    Ladder byMode[6];
    Ladder lp24, lp12;
    for (int n = 0; n < 2000; ++n)
    {
        const float in = 1.7f * std::sin(0.05f * (float)n) + ((n % 97) == 0 ? 2.0f : 0.0f);
        float out[6];
        for (int m = 0; m < 6; ++m)
            out[m] = byMode[m].process(in, 0.3f, 3.2f, static_cast<FilterMode>(allModes[m]));
        const float low24 = lp24.process(in, 0.3f, 3.2f, static_cast<FilterMode>(LP24));
        const float low12 = lp12.process(in, 0.3f, 3.2f, static_cast<FilterMode>(LP12));

        ASSERT_EQ(out[0], low24);
        ASSERT_EQ(out[1], low12);
        ASSERT_EQ(out[2], 2.0f * (low12 - low24));
        ASSERT_EQ(out[4], out[3]) << "mode 7 is HP";
        ASSERT_EQ(out[5], out[3]) << "mode -1 is HP";
        for (int m = 1; m < 6; ++m)
            ASSERT_TRUE(sameState(byMode[m], byMode[0]));
    }
}

// At small signal the ladder is linear: four one-pole sections s += g (x - s)
// at 2 fs, whose input x is the filter input minus k times the last stage one
// sub-step earlier. The filter input is linearly interpolated to 2 fs (the
// half-sample sub-step sees the mean of two inputs), which passes a tone at θ
// per sub-step with (1 + cos θ)/2 and its image at θ + π with (1 − cos θ)/2;
// reading every second sub-step folds both back onto the tone.
TEST(Ladder, SmallSignalResponseMatchesFourPolesAtTwiceTheRate)
{
    using cd = std::complex<double>;
    const double fs = 48000.0;
    const double fc = 2000.0;
    const float g = coefFor(fc, fs);
    const float topResonance = 3.96f * (1.0f - std::pow(0.015f, 2.2f));
    const auto response = [g](int mode, double k, double phi)
    {
        const cd h = (double)g / (1.0 - (1.0 - (double)g) * std::polar(1.0, -phi));
        const cd x = 1.0 / (1.0 + k * std::polar(1.0, -phi) * std::pow(h, 4));
        switch (mode)
        {
            case LP24:
                return std::pow(h, 4) * x;
            case LP12:
                return std::pow(h, 2) * x;
            case BP:
                return 2.0 * (std::pow(h, 2) - std::pow(h, 4)) * x;
            default:
                return std::pow(1.0 - h, 4) * x;
        }
    };
    for (int mode : {LP24, LP12, BP, HP})
        for (float k : {0.0f, 2.0f, topResonance})
            for (double f : {500.0, 1000.0, 2000.0, 2140.0, 5000.0, 12000.0})
            {
                const double theta = pi * f / fs;
                const cd h = 0.5 * (1.0 + std::cos(theta)) * response(mode, k, theta) +
                             0.5 * (1.0 - std::cos(theta)) * response(mode, k, theta + pi);
                const double expectedDb = 20.0 * std::log10(std::abs(h));

                const float amp = 1e-4f;
                Ladder ladder;
                const int settle = 9600, measure = 4800; // whole cycles at every test frequency
                std::vector<float> out;
                for (int n = 0; n < settle + measure; ++n)
                {
                    const float y = ladder.process(amp * (float)std::sin(2.0 * pi * f * n / fs), g, k,
                                                   static_cast<FilterMode>(mode));
                    if (n >= settle)
                        out.push_back(y);
                }
                const double measuredDb = 20.0 * std::log10(amplitudeAt(out, f, fs) / amp);
                EXPECT_NEAR(measuredDb, expectedDb, 0.05)
                    << "mode " << mode << ", k " << k << ", " << f << " Hz";
            }
}

// The discrete loop needs a feedback gain above 4 to run away on its own, so
// the top of the range rings hard without oscillating; loud input there must
// stay inside the clip points.
TEST(Ladder, TopResonanceStaysBounded)
{
    const float topResonance = 3.96f * (1.0f - std::pow(0.015f, 2.2f));
    for (float fc : {30.0f, 200.0f, 2000.0f, 19000.0f})
        for (float level : {0.01f, 3.0f, 100.0f})
        {
            Ladder byMode[4];
            const float g = coefFor(fc, 48000.0);
            for (int n = 0; n < 24000; ++n)
            {
                const float in = n < 12000 ? level * (((n / 60) % 2) ? 1.0f : -1.0f) : 0.0f;
                float out[4];
                for (int m = 0; m < 4; ++m)
                    out[m] = byMode[m].process(in, g, topResonance, static_cast<FilterMode>(m));
                ASSERT_LE(std::abs(out[LP24]), 3.0f);
                ASSERT_LE(std::abs(out[LP12]), 3.0f);
                ASSERT_LE(std::abs(out[BP]), 12.0f);
                ASSERT_LE(std::abs(out[HP]), 49.0f);
                for (int i = 0; i < 4; ++i)
                    ASSERT_LE(std::abs(byMode[0].stage[i]), 3.0f);
            }
        }
}
