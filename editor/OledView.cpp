/*
 * Draws the header screen by polling. Each 33 ms tick calls advance, which reads the preset, the
 * arpeggiator parameters, the scope samples and the audio-output state, compares them with what
 * was last shown and repaints only the regions that differ. advance stores what it read, and paint
 * draws the trace from that stored copy while reading the text afresh. Layout is in fixed pixels:
 * text rows at y 36, the scope band from y 54 to 88, and 12-pixel side margins.
 */
#include "editor/OledView.h"

#include "editor/AudioOutputStatus.h"
#include "editor/Theme.h"

namespace morvek::ui
{

namespace
{
const juce::StringArray arpModes = juce::StringArray::fromTokens(choiceLabels("arp_mode"), "|", "");
const juce::StringArray arpRates = juce::StringArray::fromTokens(choiceLabels("arp_rate"), "|", "");

// The middle of the scope band drawn at y 54 with height 34 (54 + 17), where paintScope also draws
// its centre line.
constexpr float scopeCentre = 71.0f;
// Full scale fills 46 % of the 34-pixel scope.
constexpr float scopeScale = 15.64f;

// The trace is drawn three times, the widest stroke under the others.
const juce::PathStrokeType widestStroke{6.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt};
const juce::Rectangle<float> presetBox{12.0f, 36.0f, 200.0f, 14.0f};

// Text boxes are repainted with a margin for glyphs that overhang them.
juce::Rectangle<int> textArea(juce::Rectangle<float> box)
{
    // For example, the preset box (12, 36, 200 x 14) becomes (10, 34, 204 x 18).
    return box.getSmallestIntegerContainer().expanded(2);
}

juce::String threeDigits(int n)
{
    // Pads to at least three digits, so 7 gives "007"; longer numbers are not cut.
    return juce::String(n).paddedLeft('0', 3);
}
} // namespace

OledView::OledView(MorvekOneAudioProcessor& p) : processor(&p), shownTrace(traceHeights())
{
    startTimer(33);
}

void OledView::timerCallback()
{
    for (const auto& area : advance())
        repaint(area);
}

juce::RectangleList<int> OledView::advance()
{
    juce::RectangleList<int> changed;
    const bool silent = standaloneLacksAudioOutput(*processor);
    // A change in audio-output state swaps the scope between the message and the trace, so the
    // whole screen is repainted.
    if (silent != noAudioOutput)
        changed.addWithoutMerging(getLocalBounds());
    noAudioOutput = silent;
    const auto preset = presetLine(processor->presets);
    if (preset != shownPreset)
        changed.addWithoutMerging(textArea(presetBox));
    const auto arp = arpText();
    const bool on = arpOn();
    if (arp != shownArp || on != shownArpOn)
        changed.addWithoutMerging(textArea(arpBox()));
    const auto trace = traceHeights();
    if (trace != shownTrace)
    {
        // The old trace's region is repainted so its strokes are erased, and the new one's so the
        // fresh trace appears.
        changed.addWithoutMerging(traceArea(shownTrace));
        changed.addWithoutMerging(traceArea(trace));
    }
    // Stored only after all comparisons: these are what the next call compares against and, for
    // the trace, what paintTrace draws.
    shownPreset = preset;
    shownArp = arp;
    shownArpOn = on;
    shownTrace = trace;
    // Stroke outlines and widened text boxes can reach past the edges; clipping keeps the result
    // within the local bounds.
    changed.clipTo(getLocalBounds());
    return changed;
}

bool OledView::arpOn() const
{
    return processor->apvts.getRawParameterValue("arp_on")->load() > 0.5f;
}

juce::String OledView::arpText() const
{
    auto& apvts = processor->apvts;
    return arpOn() ? arpLine(apvts.getRawParameterValue("arp_mode")->load(),
                             apvts.getRawParameterValue("arp_rate")->load())
                   : juce::String("ARP OFF");
}

juce::Rectangle<float> OledView::arpBox() const
{
    // Starts 140 pixels from the right edge and, being 128 wide, ends 12 pixels from it, mirroring
    // the preset box's left margin.
    return {(float)getWidth() - 140.0f, 36.0f, 128.0f, 14.0f};
}

juce::Rectangle<int> OledView::traceArea(const Trace& heights) const
{
    juce::Path outline;
    // The outline of the widest of the three strokes also bounds the two narrower ones.
    widestStroke.createStrokedPath(outline, tracePath(heights));
    // A margin for the anti-aliased edge.
    return outline.getBounds().getSmallestIntegerContainer().expanded(2);
}

void OledView::mouseUp(const juce::MouseEvent& event)
{
    if (onPresetLineClick && textArea(presetBox).contains(event.getPosition()))
        onPresetLineClick();
}

juce::String OledView::presetLine(const PresetManager& presets)
{
    const int p = presets.current;
    if (const int slot = PanelService::userSlot(p); slot > 0)
        return "USER U" + threeDigits(slot) + "/100";
    // A negative index is clamped to 0 for the lookup, and an index past the factory list leaves
    // the category empty instead of reading out of range.
    const auto index = (size_t)juce::jmax(p, 0);
    const auto category =
        index < presets.factory.size() ? juce::String(presets.factory[index].category) : juce::String();
    return "FACTORY " + threeDigits(p + 1) + "/100  [" + category + "]";
}

juce::String OledView::arpLine(float mode, float rate)
{
    // Rounds to nearest before clamping: mode 2.6 gives 3, while -3.0 gives (int)-2.5 = -2, which
    // is held at 0.
    const int m = juce::jlimit(0, arpModes.size() - 1, (int)(mode + 0.5f));
    const int r = juce::jlimit(0, arpRates.size() - 1, (int)(rate + 0.5f));
    return juce::String("ARP ") + arpModes[m] + " " + arpRates[r];
}

void OledView::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xFF2A0C06), 0.0f, 0.0f, juce::Colour(0xFF150504), 0.0f, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 5.0f);
    g.setColour(ui::col::red);
    g.drawRoundedRectangle(0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f), 5.0f, 1.4f);

    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x2E));
    // One-pixel scanlines every 3 pixels from y 2, inset 3 pixels at each side; the guard skips
    // them when the screen is too small for the inset.
    if (h >= 3.0f && w - 3.0f > 3.0f)
        for (float y = 2.0f; y < h; y += 3.0f)
            g.fillRect(3.0f, (float)(int)y, w - 6.0f, 1.0f);

    g.setFont(ui::mono(10.5f));
    g.setColour(ui::col::amber.withAlpha((juce::uint8)0xD9));
    g.drawText(presetLine(processor->presets), presetBox, juce::Justification::centredLeft, false);

    g.setColour(arpOn() ? ui::col::amber : ui::col::dim.withAlpha((juce::uint8)0x99));
    g.drawText(arpText(), arpBox(), juce::Justification::centredRight, false);

    paintScope(g);
    if (noAudioOutput)
    {
        g.setFont(ui::mono(10.5f));
        g.setColour(ui::col::amber);
        g.drawText(noAudioOutputLine(), juce::Rectangle<float>(12.0f, 64.0f, w - 24.0f, 14.0f),
                   juce::Justification::centred, false);
    }
    else
        paintTrace(g);

    juce::Path glass;
    glass.startNewSubPath(2.0f, 2.0f);
    glass.lineTo(0.62f * w, 2.0f);
    glass.lineTo(0.38f * w, h - 2.0f);
    glass.lineTo(2.0f, h - 2.0f);
    glass.closeSubPath();
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha((juce::uint8)0x12), 0.0f, 0.0f,
                                           juce::Colours::white.withAlpha((juce::uint8)0), w / 2.0f, h / 2.0f,
                                           false));
    g.fillPath(glass);

    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x99));
    g.drawRoundedRectangle(1.5f, 1.5f, juce::jmax(0.0f, w - 3.0f), juce::jmax(0.0f, h - 3.0f), 4.5f, 2.0f);
}

void OledView::paintScope(juce::Graphics& g) const
{
    const auto w = (float)getWidth();
    g.setColour(juce::Colour(0xFF3A1209));
    g.drawRect(juce::Rectangle<float>(12.0f, 54.0f, w - 24.0f, 34.0f), 1.0f);

    g.setColour(juce::Colour(0x387A2410));
    for (float x = 16.0f; x < w - 12.0f; x += 6.0f)
        g.fillRect((float)(int)x, 55.0f, 1.0f, 32.0f);
    if (w - 12.0f > 12.0f)
        g.fillRect(12.0f, 71.0f, w - 24.0f, 1.0f);
}

OledView::Trace OledView::traceHeights() const
{
    const int write = processor->scopeWrite();
    Trace heights;
    for (int j = 0; j < traceLength; ++j)
    {
        const float sample = processor->scopeSample(write - traceLength + j);
        // Clamped to ±1 and inverted for screen coordinates: 1 maps to 71 - 15.64 = 55.36 and -1
        // to 86.64, both inside the band.
        heights[(size_t)j] = scopeCentre - scopeScale * juce::jlimit(-1.0f, 1.0f, sample);
    }
    return heights;
}

juce::Path OledView::tracePath(const Trace& heights) const
{
    // Spreads the 160 points between x 12 and width - 12; at width 300 the step is 276 / 159 ≈
    // 1.74 pixels.
    const float step = ((float)getWidth() - 24.0f) / (float)(traceLength - 1);
    juce::Path trace;
    for (int j = 0; j < traceLength; ++j)
    {
        const juce::Point<float> point{12.0f + (float)j * step, heights[(size_t)j]};
        if (j == 0)
            trace.startNewSubPath(point);
        else
            trace.lineTo(point);
    }
    return trace;
}

void OledView::paintTrace(juce::Graphics& g) const
{
    // The trace the last tick took in, so that it lies in the area that tick
    // repainted.
    const auto trace = tracePath(shownTrace);
    const juce::PathStrokeType::JointStyle mitred = juce::PathStrokeType::mitered;
    g.setColour(juce::Colour(0x2EFF6B35));
    // The widest and faintest stroke goes first, then narrower, brighter ones over it, so a thin
    // core sits in a glow.
    g.strokePath(trace, widestStroke);
    g.setColour(juce::Colour(0x4CFF6B35));
    g.strokePath(trace, juce::PathStrokeType(3.5f, mitred, juce::PathStrokeType::butt));
    g.setColour(juce::Colour(0xFFFF9A5A));
    g.strokePath(trace, juce::PathStrokeType(1.4f, mitred, juce::PathStrokeType::butt));
}

} // namespace morvek::ui
