/*
 * Checks the OLED readout, both its text lines and its scope trace. `OledFixture` places an
 * `OledView` at fixed bounds of 330 × 112, and its `show` advances one tick before rendering. That
 * tick lets values written into the engine's scope ring reach the image. The text tests call the
 * static `presetLine` and `arpLine` directly. The pixel tests look for the amber arp line only
 * while the arpeggiator is on, for clamping of a trace beyond ±1 inside the scope frame, and for
 * the newest samples drawn at the right end.
 */
#include "tests/editor/EditorTestSupport.h"
#include "tests/processor/RealValues.h"

#include "editor/OledView.h"
#include "editor/Theme.h"

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
void fillScope(MorvekOneAudioProcessor& p, float value)
{
    // Every slot of the ring gets the same value, so the trace is flat wherever the write position
    // stands.
    for (auto& sample : p.engine.readout().scope)
        sample.store(value);
}

struct OledFixture
{
    MorvekOneAudioProcessor processor;
    OledView oled{processor};
    // Pixel positions in the tests are local to this 330 × 112 size; for example, the arp strip
    // starts at 330 − 140 = 190.
    OledFixture() { oled.setBounds(572, 20, 330, 112); }

    // The screen after a tick has taken in the scope.
    juce::Image show()
    {
        oled.advance();
        return render(oled);
    }
};
} // namespace

TEST(OledView, PresetLineNamesFactoryAndUserPrograms)
{
    MorvekOneAudioProcessor processor;
    auto& presets = processor.presets;
    const auto category = [&](int i) { return juce::String(presets.factory[(size_t)i].category); };
    presets.current = 0;
    // Programs 0–99 show as FACTORY, numbered from 1 out of 100 with their category. Programs
    // 100–199 show as USER; for example, 106 − 100 + 1 = 7 gives U007.
    EXPECT_EQ(OledView::presetLine(presets), "FACTORY 001/100  [" + category(0) + "]");
    presets.current = 99;
    EXPECT_EQ(OledView::presetLine(presets), "FACTORY 100/100  [" + category(99) + "]");
    presets.current = 100;
    EXPECT_EQ(OledView::presetLine(presets), "USER U001/100");
    presets.current = 106;
    EXPECT_EQ(OledView::presetLine(presets), "USER U007/100");
    presets.current = 199;
    EXPECT_EQ(OledView::presetLine(presets), "USER U100/100");
}

TEST(OledView, ArpLineRoundsAndHoldsAtTheEnds)
{
    // Both arguments are rounded and clamped. 6.4 rounds to 6 (CHORD) and 4.4 to 4 (1/16T); 5.5
    // also lands on CHORD. 40 clamps to CHORD and 9 to 1/32, while −3 clamps to UP and −1 to 1/4.
    EXPECT_EQ(OledView::arpLine(2.0f, 3.0f), "ARP U/D 1/16");
    EXPECT_EQ(OledView::arpLine(6.4f, 0.0f), "ARP CHORD 1/4");
    EXPECT_EQ(OledView::arpLine(5.5f, 4.4f), "ARP CHORD 1/16T");
    EXPECT_EQ(OledView::arpLine(40.0f, 9.0f), "ARP CHORD 1/32");
    EXPECT_EQ(OledView::arpLine(-3.0f, -1.0f), "ARP UP 1/4");
}

TEST(OledView, ArpLineIsDrawnOnlyWhileTheArpeggiatorIsOn)
{
    OledFixture fixture;
    // The arp text strip is 128 × 14 pixels at (190, 36).
    const juce::Rectangle<int> arpArea{330 - 140, 36, 128, 14};
    const auto amberPixels = [&]
    {
        const auto image = render(fixture.oled);
        int count = 0;
        for (int y = arpArea.getY(); y < arpArea.getBottom(); ++y)
            for (int x = arpArea.getX(); x < arpArea.getRight(); ++x)
                count += distance(image.getPixelAt(x, y), ui::col::amber) < 0x30 ? 1 : 0;
        return count;
    };
    setReal(fixture.processor, "arp_on", 0.0f);
    // No `advance` runs between the parameter changes, so the line's presence follows `arp_on` on
    // a plain render.
    EXPECT_EQ(amberPixels(), 0);
    setReal(fixture.processor, "arp_on", 1.0f);
    EXPECT_GT(amberPixels(), 20);
}

TEST(OledView, TraceBeyondFullScaleStaysInTheScope)
{
    for (const float full : {1.0f, -1.0f})
    {
        OledFixture fixture;
        fillScope(fixture.processor, full);
        const auto atFullScale = fixture.show();
        // Five times full scale must render identically to full scale, so the trace clamps at ±1.
        fillScope(fixture.processor, 5.0f * full);
        const auto beyond = fixture.show();
        EXPECT_TRUE(sameImage(atFullScale, beyond));

        // The bright core runs along the edge of the trace area, 15.64 pixels
        // from the centre line at 71.
        const float edge = 71.0f - 15.64f * full;
        // x = 165 is the horizontal middle of the 330-pixel view.
        EXPECT_GT(pixel(beyond, 165.0f, edge).getRed(), 0xC0);
        fillScope(fixture.processor, 0.0f);
        const auto silent = fixture.show();
        // Nothing of the trace, glow included, reaches beyond the scope frame.
        for (int x = 10; x < 320; x += 7)
        {
            // Rows 51 and 91 lie just outside the 55.36–86.64 span. They must match the silent
            // render, so no glow spills past the frame.
            EXPECT_EQ(pixel(beyond, (float)x, 51.0f), pixel(silent, (float)x, 51.0f)) << x;
            EXPECT_EQ(pixel(beyond, (float)x, 91.0f), pixel(silent, (float)x, 91.0f)) << x;
        }
    }
}

TEST(OledView, TraceShowsTheLatestSamplesOldestFirst)
{
    OledFixture fixture;
    fillScope(fixture.processor, 0.0f);
    // The newest sample sits just before the write position; it is drawn at the right end.
    fixture.processor.engine.readout().scopeWrite.store(3);
    for (int k = 0; k < 20; ++k)
        fixture.processor.engine.readout().scope[(size_t)((3 - 1 - k + 512) % 512)].store(1.0f);
    const auto image = fixture.show();
    // The ones are the newest samples, so the right end near x = 316 is bright. The left end at x
    // = 14 shows older zeros and stays dark.
    EXPECT_GT(pixel(image, 330.0f - 14.0f, 55.5f).getRed(), 0xC0);
    EXPECT_LT(pixel(image, 14.0f, 55.5f).getRed(), 0x80);
}
