// The panel draws the same pixels with its layers kept as with every layer
// rendered afresh, at every scale, and the widgets' ticks repaint every pixel
// that changes: a screen patched only where the ticks asked is the panel
// drawn whole.

#include "tests/editor/PanelTestSupport.h"

#include "editor/CachedLayer.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;
using namespace paneltest;

namespace
{
// One step of a session: what changes, when the widgets' next tick comes,
// and which bound controls repaint themselves for it.
struct State
{
    const char* name;
    double seconds;
    std::function<void(PanelRig&)> apply;
    std::vector<const char*> controls;
};

void fillScope(MorvekOneAudioProcessor& p, float amplitude, float phase)
{
    auto& engine = p.engine;
    for (int i = 0; i < morvek::SynthEngine::scopeSize; ++i)
        engine.readout().scope[(size_t)i].store(amplitude * std::sin(0.19f * (float)i + phase));
    engine.readout().scopeWrite.store((engine.readout().scopeWrite.load() + 37) %
                                      morvek::SynthEngine::scopeSize);
}

void play(PanelRig& rig, float level, int step, float phase)
{
    rig.processor.engine.readout().outLevel.store(level);
    rig.processor.engine.readout().arpStep.store(step);
    fillScope(rig.processor, level, phase);
}

const State session[] = {
    {"idle, valves warming", 1.0, [](PanelRig&) {}, {}},
    {"idle, warm", 4.0, [](PanelRig&) {}, {}},
    {"idle, a tick later", 4.033, [](PanelRig&) {}, {}},
    {"playing the first step", 4.066, [](PanelRig& rig) { play(rig, 0.8f, 0, 0.0f); }, {}},
    {"the next step, meter falling", 4.1, [](PanelRig& rig) { play(rig, 0.3f, 1, 1.3f); }, {}},
    {"a step playing, tube hot",
     4.133,
     [](PanelRig& rig)
     {
         rig.processor.engine.readout().tubeHeat.store(1.0f);
         play(rig, 1.0f, 7, 2.1f);
     },
     {}},
    {"pattern edited: step off, accent, slide, note",
     4.166,
     [](PanelRig& rig)
     {
         auto& patterns = rig.processor.patterns;
         editPattern(patterns, 0,
                     [](morvek::Pattern& e)
                     {
                         e.flags[3] ^= morvek::StepOn;
                         e.flags[9] ^= morvek::StepAccent | morvek::StepSlide;
                         e.notes[12] = -7;
                     });
     },
     {}},
    {"tube cooling, silence",
     5.0,
     [](PanelRig& rig)
     {
         rig.processor.engine.readout().tubeHeat.store(0.2f);
         play(rig, 0.0f, 8, 0.0f);
     },
     {}},
    {"arpeggiator off, mode and rate changed",
     5.033,
     [](PanelRig& rig)
     {
         rig.setReal("arp_on", 0.0f);
         rig.setReal("arp_mode", 2.0f);
         rig.setReal("arp_rate", 1.0f);
     },
     // The pattern buttons light the playing pattern while the arpeggiator is on.
     {"arp_on", "arp_mode", "arp_rate", "ptn_select"}},
    {"arpeggiator on again",
     5.066,
     [](PanelRig& rig) { rig.setReal("arp_on", 1.0f); },
     {"arp_on", "ptn_select"}},
};

// A pixel of `region` with a neighbour outside it.
bool onInnerEdge(const juce::RectangleList<int>& region, int x, int y)
{
    return region.containsPoint({x, y}) &&
           !(region.containsPoint({x - 1, y}) && region.containsPoint({x + 1, y}) &&
             region.containsPoint({x, y - 1}) && region.containsPoint({x, y + 1}));
}

// Empty when two same-sized images are pixel-identical, otherwise the
// smallest rectangle holding every pixel where they differ. Pixels on the
// inner edge of `seams` may differ by up to two levels: JUCE's software
// renderer blends the last pixel of an anti-aliased span cut by the clip with
// 255/256 of its cover, so a repaint of part of a gradient differs there from
// a drawing of all of it.
std::string differences(const juce::Image& a, const juce::Image& b,
                        const juce::RectangleList<int>& seams = {})
{
    juce::Rectangle<int> area;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y),
                        (size_t)(a.getWidth() * da.pixelStride)) != 0)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto pa = a.getPixelAt(x, y), pb = b.getPixelAt(x, y);
                if (pa != pb && !(distance(pa, pb) <= 2 && onInnerEdge(seams, x, y)))
                    area = area.getUnion({x, y, 1, 1});
            }
    return area.isEmpty() ? std::string() : "pixels differ in " + area.toString().toStdString();
}

// The panel drawn whole at a scale, as the window's software renderer does.
juce::Image drawWhole(MorvekPanel& panel, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(MorvekPanel::width * scale),
                      juce::roundToInt(MorvekPanel::height * scale), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    g.addTransform(juce::AffineTransform::scale(scale));
    panel.paintEntireComponent(g, false);
    return image;
}

juce::Image drawFresh(MorvekPanel& panel, float scale)
{
    ui::CachedLayer::setCaching(false);
    auto image = drawWhole(panel, scale);
    ui::CachedLayer::setCaching(true);
    return image;
}

// Draws the panel into `screen` only where `dirty` (panel coordinates) lies.
void repaintInto(juce::Image& screen, MorvekPanel& panel, const juce::RectangleList<int>& dirty, float scale)
{
    juce::Graphics g(screen);
    g.addTransform(juce::AffineTransform::scale(scale));
    if (g.reduceClipRegion(dirty))
        panel.paintEntireComponent(g, false);
}

template <class Widget>
void addArea(juce::RectangleList<int>& dirty, Widget& widget, juce::RectangleList<int> area)
{
    area.offsetAll(widget.getPosition());
    dirty.add(area);
}

// One tick of every widget timer of the panel; the panel areas they repaint.
juce::RectangleList<int> tick(PanelRig& rig, double seconds)
{
    juce::RectangleList<int> dirty;
    auto& bay = rig.only<TubeBay>();
    addArea(dirty, bay, bay.advance(seconds));
    auto& oled = rig.only<OledView>();
    addArea(dirty, oled, oled.advance());
    auto& meter = rig.only<LevelMeter>();
    addArea(dirty, meter, meter.advance());
    auto& grid = rig.only<ui::StepGrid>();
    addArea(dirty, grid, grid.advance());
    return dirty;
}
} // namespace

TEST(PanelRepaint, KeptLayersDrawWhatFreshOnesDoAtEveryScale)
{
    PanelRig rig;
    std::vector<State> states(std::begin(session), std::end(session));
    states.push_back({"after a program change",
                      6.0,
                      [](PanelRig& r)
                      {
                          r.processor.presets.load(42);
                          r.processor.panelService.noticeProgramChange();
                          r.only<OledView>().timerCallback();
                      },
                      {}});
    for (const auto& state : states)
    {
        state.apply(rig);
        tick(rig, state.seconds);
        // Changing scale between draws re-renders the kept layers, as a
        // resized window does; coming back to a scale does it again.
        for (const float scale : {1.0f, 1.5f, 2.0f, 1.0f})
        {
            const auto kept = drawWhole(rig.panel, scale);
            EXPECT_EQ(differences(kept, drawFresh(rig.panel, scale)), "")
                << state.name << " at scale " << scale;
        }
    }
}

TEST(PanelRepaint, TicksRepaintEveryPixelThatChanges)
{
    for (const float scale : {1.0f, 2.0f})
    {
        PanelRig rig;
        tick(rig, 0.5);
        for (const auto& state : session)
        {
            auto screen = drawWhole(rig.panel, scale);
            state.apply(rig);
            auto dirty = tick(rig, state.seconds);
            for (const auto* id : state.controls)
                dirty.add(rig.panel.findChildWithID(id)->getBounds());
            repaintInto(screen, rig.panel, dirty, scale);

            juce::RectangleList<int> seams;
            for (const auto& area : dirty)
                seams.add((area.toFloat() * scale).getSmallestIntegerContainer());
            EXPECT_EQ(differences(screen, drawWhole(rig.panel, scale), seams), "")
                << state.name << " at scale " << scale;
        }
    }
}

TEST(PanelRepaint, ATickWithNothingNewRepaintsNothing)
{
    // A fully driven valve at full glow, a held trace (no audio device after
    // sound), a lit step and a dark meter.
    PanelRig rig;
    rig.processor.engine.readout().tubeHeat.store(1.0f);
    rig.processor.engine.readout().arpStep.store(4);
    fillScope(rig.processor, 0.6f, 0.7f);
    ASSERT_EQ(TubeBay::heat(1.0f, 3.0), 1.0f);
    ASSERT_EQ(TubeBay::heat(1.0f, 3.033), 1.0f);
    EXPECT_FALSE(tick(rig, 3.0).isEmpty());
    EXPECT_TRUE(tick(rig, 3.033).isEmpty());
}
