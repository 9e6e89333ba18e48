#include "tests/editor/EditorTestSupport.h"

#include "editor/LevelMeter.h"
#include "editor/Theme.h"
#include "editor/TubeBay.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
juce::Image renderAt(TubeBay& bay, double seconds)
{
    juce::Image image(juce::Image::ARGB, bay.getWidth(), bay.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    bay.paintAt(g, seconds);
    return image;
}

float flicker(double seconds)
{
    const auto t = (float)seconds;
    return 1.0f + 0.022f * std::sin(6.9f * t) + 0.014f * std::sin(17.3f * t + 1.3f) +
           0.008f * std::sin(41.0f * t);
}
} // namespace

TEST(TubeBay, HeatWarmsUpThenFollowsTheDrive)
{
    EXPECT_EQ(TubeBay::heat(0.0f, 0.0), 0.0f);
    EXPECT_EQ(TubeBay::heat(1.0f, 0.0), 0.0f);
    EXPECT_LT(TubeBay::heat(1.0f, 0.5), 0.3f);
    for (double t = 2.2; t < 8.0; t += 0.37)
    {
        EXPECT_NEAR(TubeBay::heat(0.0f, t), 0.42f * flicker(t), 1e-5f) << t;
        EXPECT_NEAR(TubeBay::heat(0.0f, t), 0.42f, 0.42f * 0.044f + 1e-5f) << t;
        EXPECT_EQ(TubeBay::heat(-3.0f, t), TubeBay::heat(0.0f, t));
        EXPECT_NEAR(TubeBay::heat(0.5f, t), juce::jmin(1.0f, 0.71f * flicker(t)), 1e-5f) << t;
        EXPECT_EQ(TubeBay::heat(7.0f, t), TubeBay::heat(1.0f, t));
        EXPECT_LE(TubeBay::heat(7.0f, t), 1.0f);
    }
}

TEST(TubeBay, ColdAtFirstThenTheHotPictureFadesIn)
{
    MorvekOneAudioProcessor processor;
    TubeBay bay(processor);
    bay.setBounds(310, 20, 252, 112);

    // At t = 0 only the cold picture shows: the bay's centre, where no glow
    // and no vignette reach, is the cold picture's centre.
    juce::Image cold(juce::Image::ARGB, 252, 112, true);
    {
        juce::Graphics g(cold);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(ui::img::tubesCold(), cold.getBounds().toFloat());
    }
    const auto start = renderAt(bay, 0.0);
    EXPECT_LE(distance(pixel(start, 126.0f, 56.0f), pixel(cold, 126.0f, 56.0f)), 1);

    // Outside every painted glow (above the filaments, and left of the first
    // valve's bulb) each pixel is the cold picture plus h times what the hot
    // one adds: h = 1 with full drive at 3 s (flicker above 1 there), h = 0.42
    // x flicker at rest.
    const double t = 3.0;
    ASSERT_GT(flicker(t), 1.0f);
    processor.engine.readout().tubeHeat.store(2.0f);
    const auto hot = renderAt(bay, t);
    processor.engine.readout().tubeHeat.store(0.0f);
    const auto idle = renderAt(bay, t);
    const float h = 0.42f * flicker(t);

    int compared = 0;
    const auto compare = [&](juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const int c = start.getPixelAt(x, y).getRed();
                const int added = hot.getPixelAt(x, y).getRed() - c;
                if (added < 12)
                    continue;
                EXPECT_NEAR(idle.getPixelAt(x, y).getRed(), c + h * (float)added, 2.5f) << x << "," << y;
                ++compared;
            }
    };
    compare({4, 10, 244, 12});
    compare({4, 22, 42, 86});
    EXPECT_GT(compared, 20);
}

namespace
{
juce::Image drawn(TubeBay& bay, float scale, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::RGB, juce::roundToInt((float)bay.getWidth() * scale),
                      juce::roundToInt((float)bay.getHeight() * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return image;
}

// How many pixels differ, and where the first one is.
std::string differences(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    int count = 0;
    juce::String first;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp(da.getPixelPointer(x, y), db.getPixelPointer(x, y), (size_t)da.pixelStride) != 0)
                if (count++ == 0)
                    first = " pixels, the first at " + juce::String(x) + "," + juce::String(y);
    return count == 0 ? std::string() : (juce::String(count) + first).toStdString();
}
} // namespace

// A frame is kept for the hot picture's opacity and the bulbs' light, but the
// filaments' light follows the exact glow. A screen painted again only where
// each tick says the bay changed must show, tick after tick, what drawing the
// whole bay afresh shows, also on ticks that keep the frame.
TEST(TubeBay, RepaintedTicksShowWhatDrawingAfreshDraws)
{
    struct Run
    {
        const char* name;
        float tubeHeat;
        double from;
    };
    const Run runs[] = {
        {"warming up", 0.0f, 0.0},
        {"at rest", 0.0f, 4.0},
        {"no heat published", -1.0f, 9.5},
        {"half drive", 0.5f, 7.3},
        // The flicker takes the glow above 1 and back: clamped ticks repeat it.
        {"full drive", 1.0f, 11.0},
    };
    constexpr int ticks = 30;
    for (const float scale : {1.0f, 2.0f})
        for (const auto& run : runs)
        {
            MorvekOneAudioProcessor processor;
            processor.engine.readout().tubeHeat.store(run.tubeHeat);
            TubeBay bay(processor);
            bay.setBounds(310, 20, 252, 112);
            // What shows in the rounded corners differs from pixel to pixel.
            bay.paintBackdrop = [](juce::Graphics& g)
            {
                g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF203040), 0.0f, 0.0f,
                                                       juce::Colour(0xFFC0A080), 252.0f, 112.0f, false));
                g.fillAll();
            };
            auto screen = drawn(bay, scale, [&bay](juce::Graphics& g) { bay.paint(g); });
            int frameKeptGlowChanged = 0;
            for (int tick = 0; tick < ticks; ++tick)
            {
                const double seconds = run.from + 0.033 * tick;
                const auto changed = bay.advance(seconds);
                if (!changed.isEmpty() && !changed.containsRectangle(bay.getLocalBounds()))
                    ++frameKeptGlowChanged;
                {
                    juce::Graphics g(screen);
                    g.addTransform(juce::AffineTransform::scale(scale));
                    if (g.reduceClipRegion(changed))
                        bay.paint(g);
                }
                CachedLayer::setCaching(false);
                const auto fresh = drawn(bay, scale, [&bay](juce::Graphics& g) { bay.paintAfresh(g); });
                CachedLayer::setCaching(true);
                EXPECT_EQ(differences(screen, fresh), "")
                    << run.name << " at " << seconds << " s, scale " << scale;
            }
            EXPECT_GT(frameKeptGlowChanged, 0) << run.name;
        }
}

TEST(TubeBay, FrameIsDrawnOverThePicture)
{
    MorvekOneAudioProcessor processor;
    TubeBay bay(processor);
    bay.setBounds(0, 0, 252, 112);
    const auto frame = pixel(renderAt(bay, 0.0), 126.0f, 0.0f);
    EXPECT_GT(frame.getRed(), 0x90);
    EXPECT_LT(frame.getGreen(), 0x60);
}

namespace
{
struct MeterFixture
{
    MorvekOneAudioProcessor processor;
    LevelMeter meter{processor};
    MeterFixture() { meter.setBounds(1150, 30, 24, 92); }

    void tick(float published)
    {
        processor.engine.readout().outLevel.store(published);
        meter.timerCallback();
    }

    // Segment 1 is the bottom one.
    juce::Colour segment(int i)
    {
        const float q = 92.0f / 14.0f;
        return pixel(render(meter), 12.0f, 92.0f - (float)i * q + q / 2.0f);
    }

    int litSegments()
    {
        int lit = 0;
        for (int i = 1; i <= 14; ++i)
            lit += segment(i) != juce::Colour(0xFF2A2518) ? 1 : 0;
        return lit;
    }
};
} // namespace

TEST(LevelMeter, SegmentThresholds)
{
    struct Row
    {
        float level;
        int lit;
    };
    const Row table[] = {
        {0.0f, 0},
        {1e-6f, 1},
        {0.5f / 14.0f / 1.15f, 1},
        {1.5f / 14.0f / 1.15f, 2},
        {6.5f / 14.0f / 1.15f, 7},
        {0.807f, 13},
        {0.8076f, 14},
        {1.0f, 14},
        {7.0f, 14},
    };
    for (const auto& row : table)
    {
        MeterFixture fixture;
        fixture.tick(row.level);
        EXPECT_EQ(fixture.litSegments(), row.lit) << row.level;
    }
}

TEST(LevelMeter, SegmentColoursByZone)
{
    MeterFixture fixture;
    fixture.tick(1.0f);
    for (int i = 1; i <= 14; ++i)
    {
        const auto expected = juce::Colour(i <= 9 ? 0xFFE8D040 : i <= 12 ? 0xFFFFA030 : 0xFFFF3A2A);
        EXPECT_EQ(fixture.segment(i), expected) << i;
    }
}

TEST(LevelMeter, RisesAtOnceAndDecaysFifteenPercentPerTick)
{
    MeterFixture fixture;
    fixture.tick(1.0f / 1.15f);
    EXPECT_EQ(fixture.litSegments(), 14);
    // From full scale, 0.85^16 = 0.074 still lights two segments, 0.85^17 = 0.063 one.
    for (int i = 0; i < 16; ++i)
        fixture.tick(0.0f);
    EXPECT_EQ(fixture.litSegments(), 2);
    fixture.tick(0.0f);
    EXPECT_EQ(fixture.litSegments(), 1);
    // The bottom segment stays lit while anything is left.
    for (int i = 0; i < 100; ++i)
        fixture.tick(0.0f);
    EXPECT_EQ(fixture.litSegments(), 1);
    // A higher published level shows at the next tick.
    fixture.tick(0.5f);
    EXPECT_EQ(fixture.litSegments(), 9);
}
