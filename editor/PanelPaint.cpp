/*
 * Draws the synth panel's face. paint copies a fixed background from a cache and then draws only
 * the arpeggio readout over it, because the readout's text follows live parameter values.
 * paintBackground builds that background in layers: the tiled panel texture, the red outer frame
 * and its corner marks, then the header, the labelled sections with the effect bays, and the
 * keyboard bed. section gives every labelled area the same framed and shaded look. The text
 * helpers set colour and font before each call, so no text picks up colour or font left over from
 * earlier drawing.
 */
#include "editor/MorvekPanel.h"

namespace morvek::ui
{

namespace
{
juce::Colour black(int a)
{
    return alpha(juce::Colours::black, a);
}
juce::Colour white(int a)
{
    return alpha(juce::Colours::white, a);
}

// The tile is anchored at the origin (0, 0) at scale 1, the same as the full-panel fill in
// paintBackground, so a texture laid into a smaller area lines up with the texture around it.
void fillTexture(juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setTiledImageFill(ui::img::panel(), 0, 0, 1.0f);
    g.fillRoundedRectangle(area, corner);
}

void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box,
          juce::Justification justification)
{
    // Text too long for its box is clipped, not shortened with an ellipsis.
    g.drawText(s, box, justification, false);
}

void subTitle(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box,
              juce::Justification justification)
{
    g.setColour(ui::col::orange);
    g.setFont(ui::font(9.5f));
    text(g, s, box, justification);
}

void caption(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box, float size,
             juce::Justification justification)
{
    g.setColour(ui::col::dim);
    g.setFont(ui::font(size));
    text(g, s, box, justification);
}
} // namespace

void MorvekPanel::paint(juce::Graphics& g)
{
    // Everything but the readout is fixed, and the widgets' timers repaint
    // parts of the panel 30 times a second: the fixed part is drawn once per
    // pixel scale and then copied.
    background.draw(g, width, height);
    // Drawn last so that it sits over the cached copy; it is not part of the cache because its
    // text changes.
    paintReadout(g);
}

void MorvekPanel::paintBackground(juce::Graphics& g) const
{
    g.setTiledImageFill(ui::img::panel(), 0, 0, 1.0f);
    g.fillAll();

    g.setColour(alpha(ui::col::red, 0xD9));
    // The frame spans x 5 to 1195 and y 5 to 725.
    g.drawRoundedRectangle(5.0f, 5.0f, 1190.0f, 720.0f, 10.0f, 1.8f);
    g.setColour(ui::col::red);
    // Each mark is a 3 by 28 bar. Those at x 1192 end at 1195, on the frame's right edge, and
    // those at y 697 end at 725, on its bottom edge.
    const juce::Point<int> cornerMarks[] = {{5, 5}, {1192, 5}, {5, 697}, {1192, 697}};
    for (const auto& mark : cornerMarks)
        g.fillRect(mark.x, mark.y, 3, 28);

    paintHeader(g);
    paintSections(g);
    paintKeyboardBed(g);
}

void MorvekPanel::paintHeader(juce::Graphics& g) const
{
    const juce::Rectangle<float> bed{12.0f, 12.0f, 1176.0f, 128.0f};
    g.setColour(black(0x73));
    g.fillRoundedRectangle(bed, 6.0f);
    g.setColour(alpha(ui::col::red, 0x8C));
    g.drawRoundedRectangle(bed, 6.0f, 1.0f);

    g.setColour(black(0x8C));
    // This box sits 0.5 px right and 2 px lower than the plaque drawn over it, and is 2 px wider,
    // so it shows as a shadow below and to the right.
    g.fillRoundedRectangle(28.5f, 26.0f, 270.0f, 109.0f, 8.0f);
    // The plaque image is scaled into a 268 by 107 box, so the smoother resampling is needed. If
    // the image is invalid, only the shadow box is drawn.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    if (ui::img::plaque().isValid())
        g.drawImage(ui::img::plaque(), {28.0f, 24.0f, 268.0f, 107.0f});

    // The bay behind the master and tube knobs and the meter.
    const juce::Rectangle<float> bay{912.0f, 20.0f, 264.0f, 112.0f};
    fillTexture(g, bay, 5.0f);
    g.setColour(black(0x40));
    g.fillRoundedRectangle(bay, 5.0f);
    g.setColour(alpha(ui::col::red, 0xCC));
    // Offset half a pixel in and one pixel smaller, so the outline lies just inside the bay's
    // filled edge.
    g.drawRoundedRectangle(912.5f, 20.5f, 263.0f, 111.0f, 5.0f, 1.2f);
    caption(g, "OUTPUT", {1140, 122, 44, 10}, 8.5f, juce::Justification::centred);
}

void MorvekPanel::paintSections(juce::Graphics& g) const
{
    using J = juce::Justification;
    // The top row runs 12 to 482, 490 to 714, 722 to 934 and 942 to 1188, leaving an 8 px gap
    // between sections. The same gap separates the header (ending at y 140) from these sections
    // (starting at 148), and the lower row (ending at 584) from the keyboard bed (starting at
    // 592).
    section(g, {12, 148, 470, 178}, "OSCILLATORS", ui::col::red);
    // The oscillator columns repeat every 114 px: 22, 136, 250 and 364.
    subTitle(g, "OSC 1", {22, 165, 100, 11}, J::centred);
    subTitle(g, "OSC 2", {136, 165, 100, 11}, J::centred);
    subTitle(g, "OSC 3", {250, 165, 100, 11}, J::centred);
    subTitle(g, "SUB / NOISE", {364, 165, 70, 11}, J::centredLeft);

    section(g, {490, 148, 224, 178}, "LADDER FILTER", ui::col::orange);

    section(g, {722, 148, 212, 178}, "ENVELOPES", ui::col::red);
    subTitle(g, "FILTER ENV", {730, 169, 120, 11}, J::centredLeft);
    subTitle(g, "AMP ENV", {730, 237, 120, 11}, J::centredLeft);

    section(g, {942, 148, 246, 178}, "MODULATION", ui::col::orange);
    subTitle(g, "LFO 1", {952, 169, 60, 11}, J::centredLeft);
    subTitle(g, "LFO 2", {952, 239, 60, 11}, J::centredLeft);

    section(g, {12, 334, 720, 250}, "80S ACID SEQUENCER / ARPEGGIATOR", ui::col::red);
    caption(g, "MODE", {22, 358, 60, 11}, 8.5f, J::centredLeft);
    caption(g, "RATE", {22, 394, 60, 11}, 8.5f, J::centredLeft);

    section(g, {740, 334, 448, 250}, "EFFECTS RACK", ui::col::red);
    // Overdrive, fuzz, delay and reverb bays.
    const juce::Rectangle<float> bays[] = {
        {748, 358, 92, 220}, {844, 358, 92, 220}, {940, 358, 140, 220}, {1084, 358, 98, 220}};
    // The bays run 748 to 840, 844 to 936, 940 to 1080 and 1084 to 1182, with 4 px between them,
    // inside the rack's 740 to 1188.
    for (const auto& bay : bays)
    {
        g.setColour(black(0x6B));
        g.fillRoundedRectangle(bay, 4.0f);
        g.setColour(alpha(ui::col::orange, 0x8C));
        g.drawRoundedRectangle(bay, 4.0f, 1.0f);
    }
}

juce::StringArray MorvekPanel::readoutLines(float sync, float bpm, float pattern)
{
    // Raw values above 0.5 count as on. The tempo keeps one decimal, so 120 becomes "120.0 BPM".
    return {sync > 0.5f ? "SYNC:HOST" : "SYNC:INT", juce::String(bpm, 1) + " BPM",
            pattern > 0.5f ? "PTN:ACID" : "PTN:OFF"};
}

void MorvekPanel::paintReadout(juce::Graphics& g) const
{
    // Spans x 642 to 718 and y 364 to 426, inside the sequencer section.
    const juce::Rectangle<float> box{642.0f, 364.0f, 76.0f, 62.0f};
    // The widgets' timers repaint other parts of the panel all the time.
    if (!g.clipRegionIntersects(box.getSmallestIntegerContainer()))
        return;
    g.setColour(juce::Colour(0xFF1C0804));
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(alpha(ui::col::orange, 0xB2));
    g.drawRoundedRectangle(box, 4.0f, 1.0f);

    // Read at paint time; the panel repaints whenever the program changes.
    const auto& state = processor.apvts;
    // Locked to a host that gives its tempo, the arpeggio runs at that tempo.
    const float sync = state.getRawParameterValue("arp_sync")->load();
    const double hostTempo = processor.hostTempo();
    // The host tempo is used only when sync is on and the host reports a positive tempo. With sync
    // on but a host tempo of 0, the readout falls back to "arp_bpm".
    const float tempo =
        sync > 0.5f && hostTempo > 0.0 ? (float)hostTempo : state.getRawParameterValue("arp_bpm")->load();
    const auto lines = readoutLines(sync, tempo, state.getRawParameterValue("arp_pattern")->load());
    g.setColour(ui::col::amber);
    g.setFont(ui::mono(10.0f));
    // Three 14 px rows at y 370, 388 and 406; the last ends at 420, inside the box's bottom edge
    // at 426.
    for (int i = 0; i < lines.size(); ++i)
        text(g, lines[i], {642, 370 + 18 * i, 76, 14}, juce::Justification::centred);
}

void MorvekPanel::paintKeyboardBed(juce::Graphics& g) const
{
    const juce::Rectangle<float> bed{12.0f, 592.0f, 1176.0f, 128.0f};
    g.setColour(black(0xB2));
    g.fillRoundedRectangle(bed, 6.0f);
    g.setColour(juce::Colour(0xFF2F3238));
    g.drawRoundedRectangle(bed, 6.0f, 1.0f);
    caption(g, "PITCH", {20, 712, 42, 10}, 8.0f, juce::Justification::centred);
    caption(g, "MOD", {58, 712, 42, 10}, 8.0f, juce::Justification::centred);
}

// Paints one labelled section in layers: texture, shading, outlines, accent ticks, title and
// rivets, each over the one before.
void MorvekPanel::section(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                          juce::Colour accent)
{
    constexpr float corner = 5.0f;
    fillTexture(g, area, corner);
    // The gradient runs from a faint white at the top edge to a darker black at the bottom edge,
    // shading the section from top to bottom.
    g.setGradientFill(
        juce::ColourGradient::vertical(white(0x0D), area.getY(), black(0x47), area.getBottom()));
    g.fillRoundedRectangle(area, corner);

    g.setColour(alpha(accent, 0xCC));
    g.drawRoundedRectangle(area, corner, 1.2f);
    g.setColour(white(0x0D));
    // A thin inner highlight, inset 1.5 px inside the accent outline.
    g.drawRoundedRectangle(area.reduced(1.5f), 4.0f, 0.8f);

    g.setColour(accent);
    // Two 10 px accent ticks, 8 px below the top edge: one 10 px in from the left, one 10 px in
    // from the right.
    g.fillRect(area.getX() + 10.0f, area.getY() + 8.0f, 10.0f, 1.6f);
    g.fillRect(area.getRight() - 20.0f, area.getY() + 8.0f, 10.0f, 1.6f);

    g.setColour(ui::col::cream);
    g.setFont(ui::font(10.5f));
    // The title is centred in a 17 px band along the top of the section.
    g.drawText(title, juce::Rectangle<float>(area.getX(), area.getY() + 1.0f, area.getWidth(), 17.0f),
               juce::Justification::centred, false);

    g.setColour(juce::Colour(0xFF0C0D0F));
    constexpr float rivet = 1.8f;
    // Two dots 3.6 px across, each centred 5 px in from a bottom corner.
    for (const float x : {area.getX() + 5.0f, area.getRight() - 5.0f})
        g.fillEllipse(x - rivet, area.getBottom() - 5.0f - rivet, 2.0f * rivet, 2.0f * rivet);
}

} // namespace morvek::ui
