#include "tests/editor/EditorTestSupport.h"

#include "editor/PatternButtons.h"
#include "processor/PluginProcessor.h"

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
using View = PatternButtons::View;
using Light = PatternButtons::Light;

// The lights as one letter a button: "P" playing, "Q" queued, "." off.
std::string lightsText(const std::array<Light, PatternSet::numPatterns>& lights)
{
    std::string text;
    for (const auto light : lights)
        text += light == Light::Playing ? 'P' : light == Light::Queued ? 'Q' : '.';
    return text;
}

View viewOf(bool running, int playing, int selected, bool chain, int position, const char* letters)
{
    View view;
    view.running = running;
    view.playing = playing;
    view.selected = selected;
    view.chain = chain;
    view.chainPosition = position;
    view.chainLetters = letters;
    return view;
}

// Pattern buttons on a processor's parameters, looking at a view the test sets.
struct ButtonsRig
{
    MorvekOneAudioProcessor processor;
    View view = viewOf(true, 0, 0, false, -1, "A");
    PatternButtons buttons{*processor.apvts.getParameter("ptn_select"),
                           {"A", "B", "C", "D", "E", "F", "G", "H"},
                           *processor.apvts.getParameter("ptn_chain"),
                           *processor.apvts.getParameter("arp_on"),
                           [this] { return view; }};

    ButtonsRig() { buttons.setBounds(0, 0, 160, 22); }

    void set(const char* id, float value)
    {
        auto& p = *processor.apvts.getParameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }

    // The line's side as the processor would tell it, the parameters' side
    // through the parameters.
    void show(const View& shown)
    {
        view = shown;
        set("ptn_select", (float)shown.selected);
        set("ptn_chain", shown.chain ? 1.0f : 0.0f);
        set("arp_on", shown.running ? 1.0f : 0.0f);
        buttons.refresh();
    }

    std::string shown() const
    {
        std::array<Light, PatternSet::numPatterns> lights{};
        for (int i = 0; i < PatternSet::numPatterns; ++i)
            lights[(size_t)i] = buttons.lightOf(i);
        return lightsText(lights);
    }
};
} // namespace

TEST(PatternButtons, PlayingIsLitAndWhatFollowsItIsQueued)
{
    struct Case
    {
        View view;
        const char* lights;
        bool movesAlone;
    };
    const Case cases[] = {
        // The arpeggiator off: nothing plays, nothing is queued, nothing to watch.
        {viewOf(false, 2, 5, false, -1, "A"), "........", false},
        {viewOf(false, 0, 0, true, 0, "AB"), "........", false},
        // A selection waits for the end of the playing pattern's cycle.
        {viewOf(true, 0, 0, false, -1, "A"), "P.......", false},
        {viewOf(true, 0, 3, false, -1, "A"), "P..Q....", true},
        {viewOf(true, 7, 0, false, -1, "AB"), "Q......P", true},
        // With the chain on, the next entry follows, whatever is selected.
        {viewOf(true, 0, 5, true, 0, "AABACCAD"), "P.......", true},
        {viewOf(true, 0, 5, true, 1, "AABACCAD"), "PQ......", true},
        {viewOf(true, 3, 5, true, 7, "AABACCAD"), "Q..P....", true},
        // A chain switched on mid-line starts from its first entry.
        {viewOf(true, 4, 4, true, -1, "CA"), "..Q.P...", true},
        // A chain of one pattern, playing: nothing can change on its own.
        {viewOf(true, 2, 0, true, 3, "CCCC"), "..P.....", false},
        {viewOf(true, 1, 0, true, -1, "CCCC"), ".PQ.....", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(lightsText(PatternButtons::lightsOf(c.view)), c.lights) << c.lights;
        EXPECT_EQ(PatternButtons::movesAlone(c.view), c.movesAlone) << c.lights;

        // The component shows what the readout says, and looks again only
        // while the line may move on its own.
        ButtonsRig rig;
        rig.show(c.view);
        EXPECT_EQ(rig.shown(), c.lights);
        EXPECT_EQ(rig.buttons.isLooking(), c.movesAlone) << c.lights;
    }
}

TEST(PatternButtons, ParameterChangesMakeThemLookAgainAndStopLooking)
{
    ButtonsRig rig;
    rig.show(viewOf(true, 0, 0, false, -1, "A"));
    EXPECT_EQ(rig.shown(), "P.......");
    EXPECT_FALSE(rig.buttons.isLooking());

    // Selecting D while A plays: D queued, and the buttons watch for the switch.
    rig.set("ptn_select", 3.0f);
    EXPECT_EQ(rig.shown(), "P..Q....");
    EXPECT_TRUE(rig.buttons.isLooking());

    // The line switched at the end of the cycle: the next look sees it and stops.
    rig.view.playing = 3;
    rig.buttons.refresh();
    EXPECT_EQ(rig.shown(), "...P....");
    EXPECT_FALSE(rig.buttons.isLooking());

    // The chain on: its first entry follows.
    rig.view.chainLetters = "AB";
    rig.set("ptn_chain", 1.0f);
    EXPECT_EQ(rig.shown(), "Q..P....");
    EXPECT_TRUE(rig.buttons.isLooking());

    // Turning the arpeggiator off darkens them all and stops the looking.
    rig.set("arp_on", 0.0f);
    EXPECT_EQ(rig.shown(), "........");
    EXPECT_FALSE(rig.buttons.isLooking());
}

TEST(PatternButtons, LampsAtTheFootShowPlayingAndQueued)
{
    ButtonsRig rig;
    rig.show(viewOf(true, 1, 6, false, -1, "A"));
    const auto image = render(rig.buttons);
    // The foot of a button 20 pixels wide: the lamp's middle.
    const auto lampOf = [&](int i) { return pixel(image, (float)i * 20.0f + 10.0f, 19.5f); };
    EXPECT_LT(distance(lampOf(1), col::red), 0x10);
    EXPECT_EQ(distance(lampOf(6), col::amber) < 0x10, rig.buttons.blinkIsLit());
    for (const int dark : {0, 2, 3, 4, 5, 7})
        EXPECT_GT(distance(lampOf(dark), col::red), 0x40) << dark;
}
