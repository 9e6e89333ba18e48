/*
 * Checks the synth panel against a table that gives each parameter's control kind, caption and
 * pixel bounds. rowsOf filters that table by kind so that each test walks one kind of control.
 * Each test builds a PanelRig, finds controls by component ID, and drives them two ways: through
 * the parameter (setReal, setValueNotifyingHost) and through the control (setValue, mouse events).
 * That covers both directions of every binding. Later tests cover the editor's scaling and
 * centring, the arpeggiator readout, the name field's limit, the program and slot shown on a fresh
 * panel, and where the pattern tools sit.
 */
#include "tests/editor/PanelTestSupport.h"

#include "editor/PluginEditor.h"
#include "parameters/Parameters.h"

#include <set>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;
using namespace paneltest;

namespace
{
// The control class each kind must resolve to: Knob to juce::Slider, Strip to ui::ChoiceStrip and
// Switch to juce::ToggleButton, as the lookup in the first test shows.
enum Type
{
    Knob,
    Strip,
    Switch
};

// id is matched against both the panel child's component ID and the parameter id. x, y, w and h
// are bounds in panel coordinates. label is empty for strips, and for switches it is compared with
// the button text.
struct Row
{
    Type type;
    const char* id;
    const char* label;
    int x, y, w, h;
};

// The panel's layout: every parameter, its control, caption and bounds.
const Row layout[] = {
    {Knob, "master_vol", "MASTER", 936, 30, 56, 56},
    {Knob, "tube_drive", "TUBE DRIVE", 1012, 38, 44, 44},
    {Knob, "tube_warmth", "WARMTH", 1076, 38, 44, 44},
    {Strip, "osc1_wave", "", 22, 176, 100, 20},
    {Knob, "osc1_oct", "OCT", 22, 202, 40, 40},
    {Knob, "osc1_level", "LEVEL", 74, 202, 40, 40},
    {Knob, "pulse_width", "PW", 22, 262, 40, 40},
    {Knob, "uni_detune", "UNISON", 74, 262, 40, 40},
    {Strip, "osc2_wave", "", 136, 176, 100, 20},
    {Knob, "osc2_semi", "SEMI", 136, 202, 40, 40},
    {Knob, "osc2_level", "LEVEL", 188, 202, 40, 40},
    {Knob, "osc2_fine", "FINE", 136, 262, 40, 40},
    {Strip, "osc3_wave", "", 250, 176, 100, 20},
    {Knob, "osc3_semi", "SEMI", 250, 202, 40, 40},
    {Knob, "osc3_level", "LEVEL", 302, 202, 40, 40},
    {Knob, "osc3_fine", "FINE", 250, 262, 40, 40},
    {Switch, "mono", "MONO", 366, 176, 60, 20},
    {Knob, "sub_level", "SUB", 364, 202, 40, 40},
    {Knob, "noise_level", "NOISE", 416, 202, 40, 40},
    {Knob, "glide", "GLIDE", 364, 262, 40, 40},
    {Knob, "vel_sens", "VEL", 416, 262, 40, 40},
    {Strip, "filter_mode", "", 500, 178, 48, 80},
    {Knob, "cutoff", "CUTOFF", 556, 176, 58, 58},
    {Knob, "resonance", "RESO", 634, 176, 44, 44},
    {Knob, "key_track", "KEY", 500, 260, 38, 38},
    {Knob, "filter_drive", "DRIVE", 562, 260, 38, 38},
    {Knob, "env_amt", "CONTOUR", 634, 248, 44, 44},
    {Knob, "f_attack", "A", 732, 186, 38, 38},
    {Knob, "f_decay", "D", 784, 186, 38, 38},
    {Knob, "f_sustain", "S", 836, 186, 38, 38},
    {Knob, "f_release", "R", 888, 186, 38, 38},
    {Knob, "a_attack", "A", 732, 254, 38, 38},
    {Knob, "a_decay", "D", 784, 254, 38, 38},
    {Knob, "a_sustain", "S", 836, 254, 38, 38},
    {Knob, "a_release", "R", 888, 254, 38, 38},
    {Strip, "lfo1_shape", "", 952, 182, 125, 20},
    {Strip, "lfo1_dest", "", 952, 206, 125, 18},
    {Knob, "lfo1_rate", "RATE", 1086, 180, 34, 34},
    {Knob, "lfo1_depth", "DEPTH", 1136, 180, 34, 34},
    {Strip, "lfo2_shape", "", 952, 252, 125, 20},
    {Strip, "lfo2_dest", "", 952, 276, 125, 18},
    {Knob, "lfo2_rate", "RATE", 1086, 250, 34, 34},
    {Knob, "lfo2_depth", "DEPTH", 1136, 250, 34, 34},
    {Strip, "arp_mode", "", 22, 370, 262, 20},
    {Strip, "arp_rate", "", 22, 406, 262, 20},
    {Switch, "arp_on", "ARP ON", 22, 432, 66, 22},
    {Switch, "arp_latch", "LATCH", 92, 432, 58, 22},
    {Switch, "arp_sync", "HOST", 154, 432, 56, 22},
    {Switch, "arp_pattern", "ACID PTN", 214, 432, 76, 22},
    {Strip, "ptn_select", "", 400, 432, 156, 22},
    {Switch, "ptn_chain", "CHAIN", 562, 432, 62, 22},
    {Switch, "midi_out", "MIDI OUT", 630, 432, 92, 22},
    {Knob, "arp_oct", "OCT", 312, 360, 40, 40},
    {Knob, "arp_gate", "GATE", 372, 360, 40, 40},
    {Knob, "arp_swing", "SWING", 432, 360, 40, 40},
    {Knob, "arp_bpm", "BPM", 492, 360, 40, 40},
    {Switch, "fx_od_on", "OVERDRIVE", 750, 364, 82, 20},
    {Knob, "fx_od_drive", "DRIVE", 766, 396, 44, 44},
    {Knob, "fx_od_tone", "TONE", 766, 464, 44, 44},
    {Switch, "fx_fuzz_on", "FUZZ", 846, 364, 82, 20},
    {Knob, "fx_fuzz_gain", "GAIN", 862, 396, 44, 44},
    {Knob, "fx_fuzz_level", "LEVEL", 862, 464, 44, 44},
    {Switch, "fx_dly_on", "DELAY", 942, 364, 124, 20},
    {Knob, "fx_dly_time", "TIME", 946, 396, 42, 42},
    {Knob, "fx_dly_mix", "MIX", 1002, 396, 42, 42},
    {Knob, "fx_dly_fb", "FDBK", 946, 464, 42, 42},
    {Strip, "fx_dly_sync", "", 1036, 452, 30, 84},
    {Switch, "fx_rev_on", "REVERB", 1086, 364, 92, 20},
    {Knob, "fx_rev_size", "SIZE", 1086, 396, 42, 42},
    {Knob, "fx_rev_mix", "MIX", 1134, 396, 42, 42},
    {Knob, "fx_rev_damp", "DAMP", 1086, 464, 42, 42},
};

// Returns pointers into the static layout array, so they stay valid for the whole run, and keeps
// the table's order.
template <Type type> std::vector<const Row*> rowsOf()
{
    std::vector<const Row*> rows;
    for (const auto& row : layout)
        if (row.type == type)
            rows.push_back(&row);
    return rows;
}

juce::Rectangle<int> boundsOf(const Row& row)
{
    return {row.x, row.y, row.w, row.h};
}

// The caption under a knob: 8 pixels wider on each side, 13 high.
juce::Rectangle<int> captionOf(const Row& row)
{
    // For example, master_vol at (936, 30, 56, 56) gives a caption at (928, 86, 72, 13), directly
    // under the knob.
    return {row.x - 8, row.y + row.h, row.w + 16, 13};
}

// The fill expected at the top-left of a selected ChoiceStrip segment. It is compared exactly, so
// a change to the strip's selected colour must be made here too.
const juce::Colour selectedFill{0xFF3A1A12};
} // namespace

// Both the table and the panel's children must hold 48 knobs, 12 strips and 11 switches. Every
// table id must then resolve to a visible control of its kind at exactly its bounds. Finally, the
// table's ids must equal the processor's parameter ids, so a parameter added without a row, or a
// row without a parameter, fails here.
TEST(Panel, EveryParameterHasOneControlOfTheLayout)
{
    PanelRig rig;
    EXPECT_EQ(rowsOf<Knob>().size(), 48u);
    EXPECT_EQ(rowsOf<Strip>().size(), 12u);
    EXPECT_EQ(rowsOf<Switch>().size(), 11u);
    EXPECT_EQ(rig.all<juce::Slider>().size(), 48u);
    EXPECT_EQ(rig.all<ui::ChoiceStrip>().size(), 12u);
    EXPECT_EQ(rig.all<juce::ToggleButton>().size(), 11u);

    std::set<std::string> ids;
    for (const auto& row : layout)
    {
        ids.insert(row.id);
        // Each branch is cast to Component* so that the three lookups share one type. A child of
        // the wrong class makes bound return nullptr, which the ASSERT below catches before the
        // pointer is dereferenced.
        juce::Component* control = row.type == Knob ? (juce::Component*)rig.bound<juce::Slider>(row.id)
                                   : row.type == Strip
                                       ? (juce::Component*)rig.bound<ui::ChoiceStrip>(row.id)
                                       : (juce::Component*)rig.bound<juce::ToggleButton>(row.id);
        ASSERT_NE(control, nullptr) << row.id;
        EXPECT_EQ(control->getBounds(), boundsOf(row)) << row.id;
        EXPECT_TRUE(control->isVisible()) << row.id;
    }
    std::set<std::string> parameterIds;
    for (const auto& def : morvek::allParams())
        parameterIds.insert(def.id);
    EXPECT_EQ(ids, parameterIds);
}

// Each knob needs a juce::Label at captionOf's bounds with its row's text. Its rotary sweep must
// run from 1.2π to 2.8π, a span of 1.6π, with stopAtEnd set so that a drag halts at the ends.
TEST(Panel, KnobsCarryTheirCaptionsAndSweep)
{
    PanelRig rig;
    const auto labels = rig.all<juce::Label>();
    for (const auto* row : rowsOf<Knob>())
    {
        const bool captioned =
            std::any_of(labels.begin(), labels.end(),
                        [&](juce::Label* label)
                        { return label->getBounds() == captionOf(*row) && label->getText() == row->label; });
        EXPECT_TRUE(captioned) << row->id;
        const auto rotary = rig.bound<juce::Slider>(row->id)->getRotaryParameters();
        EXPECT_FLOAT_EQ(rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi) << row->id;
        EXPECT_FLOAT_EQ(rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi) << row->id;
        EXPECT_TRUE(rotary.stopAtEnd) << row->id;
    }
    for (const auto* row : rowsOf<Switch>())
        EXPECT_EQ(rig.bound<juce::ToggleButton>(row->id)->getButtonText(), row->label) << row->id;
}

// Setting the parameter to normalized 0.25 must move the slider to the same real value. Setting
// the slider to 80% of its length with a synchronous notification must move the parameter, which
// is then only checked to lie in the upper half of its normalized range.
TEST(Panel, KnobsAndParametersMoveEachOther)
{
    PanelRig rig;
    for (const auto* row : rowsOf<Knob>())
    {
        auto& slider = *rig.bound<juce::Slider>(row->id);
        auto& parameter = rig.parameter(row->id);

        parameter.setValueNotifyingHost(0.25f);
        EXPECT_NEAR(slider.getValue(), rig.realValue(row->id), 1e-4) << row->id;

        slider.setValue(slider.proportionOfLengthToValue(0.8), juce::sendNotificationSync);
        EXPECT_NEAR(rig.realValue(row->id), slider.getValue(), 1e-4) << row->id;
        EXPECT_GT(parameter.getValue(), 0.5f) << row->id;
    }
}

// Walks the parameter list and skips ids with no slider, which leaves only the knobs. Each knob is
// pushed to the far side of its default: a default in the lower half of the slider's length sends
// it to 90%, otherwise to 10%. For example, a default at proportion 0.3 goes to 0.9. The ASSERT
// confirms that the value really left the default before the double click is tested.
TEST(Panel, DoubleClickReturnsAKnobToItsDefault)
{
    PanelRig rig;
    for (const auto& def : morvek::allParams())
    {
        auto* slider = rig.bound<juce::Slider>(def.id);
        if (slider == nullptr)
            continue;
        slider->setValue(slider->proportionOfLengthToValue(
                             slider->valueToProportionOfLength(def.defaultValue) < 0.5 ? 0.9 : 0.1),
                         juce::sendNotificationSync);
        ASSERT_NE(rig.realValue(def.id), def.defaultValue) << def.id;

        slider->mouseDoubleClick(mouseAt(*slider, slider->getLocalBounds().getCentre().toFloat(),
                                         juce::ModifierKeys::leftButtonModifier, 2));
        // The tolerance scales with the parameter's range, so wide ranges such as a cutoff are not
        // held to an absolute 1e-4.
        EXPECT_NEAR(rig.realValue(def.id), def.defaultValue, 1e-4f * (def.maxValue - def.minValue)) << def.id;
    }
}

// last is the highest choice index. A strip counts as vertical when it is taller than wide, as
// filter_mode (48×80) and fx_dly_sync (30×84) are.
TEST(Panel, StripsAndParametersMoveEachOther)
{
    PanelRig rig;
    for (const auto* row : rowsOf<Strip>())
    {
        auto& strip = *rig.bound<ui::ChoiceStrip>(row->id);
        const int last = rig.parameter(row->id).getNumSteps() - 1;
        const bool vertical = row->h > row->w;
        // Top-left inside the segment's inner rectangle, clear of its text.
        const auto fillAt = [&](int i)
        {
            // The strip's long side is split evenly among the choices. For example, a horizontal
            // strip 100 wide with 4 choices gives a step of 25, so segment 3 is sampled at (78.5,
            // 2.5). Each sample renders the strip afresh, so it reflects the current state.
            const float step = (float)(vertical ? row->h : row->w) / (float)(last + 1);
            const float x = vertical ? 3.5f : (float)i * step + 3.5f;
            const float y = vertical ? (float)i * step + 2.5f : 2.5f;
            return pixel(render(strip), x, y);
        };

        // Setting the parameter to the last choice must paint that segment selected and leave
        // segment 0 unselected. Then a click at (2, 2), which lies inside segment 0 in either
        // orientation, must set the parameter to 0 and move the fill there.
        rig.setReal(row->id, (float)last);
        EXPECT_EQ(fillAt(last), selectedFill) << row->id;
        EXPECT_NE(fillAt(0), selectedFill) << row->id;

        strip.mouseDown(mouseAt(strip, {2.0f, 2.0f}));
        EXPECT_EQ(rig.realValue(row->id), 0.0f) << row->id;
        EXPECT_EQ(fillAt(0), selectedFill) << row->id;
    }
}

TEST(Panel, SwitchesAndParametersMoveEachOther)
{
    PanelRig rig;
    for (const auto* row : rowsOf<Switch>())
    {
        auto& button = *rig.bound<juce::ToggleButton>(row->id);
        // Clicking must toggle the button. For each state, the parameter drives the button first,
        // and then flipping the button must drive the parameter to the opposite value.
        EXPECT_TRUE(button.getClickingTogglesState()) << row->id;
        for (const bool on : {true, false})
        {
            rig.setReal(row->id, on ? 1.0f : 0.0f);
            EXPECT_EQ(button.getToggleState(), on) << row->id;
            button.setToggleState(!on, juce::sendNotificationSync);
            EXPECT_EQ(rig.realValue(row->id), on ? 0.0f : 1.0f) << row->id;
        }
    }
}

// The editor opens at 1200×730 and is resizable. The panel itself stays 1200×730 and is only
// scaled by a transform.
TEST(Panel, EditorKeepsTheShapeFromHalfToDoubleSize)
{
    PanelRig rig;
    MorvekOneAudioProcessorEditor editor(rig.processor);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 1200, 730));
    EXPECT_TRUE(editor.isResizable());
    auto& panel = *dynamic_cast<MorvekPanel*>(editor.getChildComponent(0));

    struct Case
    {
        int requested, expected;
    };
    // Requested widths are clamped to the range 600 to 2400: 300 becomes 600 and 3000 becomes
    // 2400. The height follows the 1200:730 ratio whatever height was requested; for example, a
    // width of 900 gives 547.5, checked to within 1 pixel.
    for (const auto c :
         {Case{300, 600}, {600, 600}, {900, 900}, {1200, 1200}, {1800, 1800}, {2400, 2400}, {3000, 2400}})
    {
        // The last two flags stretch the bottom and the right edge while the top-left stays fixed,
        // as when dragging the bottom-right corner.
        editor.getConstrainer()->setBoundsForComponent(&editor, {0, 0, c.requested, c.requested / 2}, false,
                                                       false, true, true);
        EXPECT_EQ(editor.getWidth(), c.expected);
        EXPECT_NEAR(editor.getHeight(), c.expected * 730.0 / 1200.0, 1.0) << c.requested;
        EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 1200, 730));
        EXPECT_EQ(panel.getTransform(), juce::AffineTransform::scale((float)c.expected / 1200.0f));
    }
}

// A host that gives the editor another shape than the one it asked for (jalv
// resizing its own window) sees the whole panel, as large as fits, centred.
TEST(Panel, EditorOfAnotherShapeShowsTheWholePanelCentred)
{
    PanelRig rig;
    MorvekOneAudioProcessorEditor editor(rig.processor);
    auto& panel = *dynamic_cast<MorvekPanel*>(editor.getChildComponent(0));
    for (const auto size : {juce::Point<int>(1300, 775), {1200, 600}, {900, 700}, {600, 600}})
    {
        // setBounds goes around the constrainer, so the editor really takes a shape of a different
        // ratio.
        editor.setBounds(0, 0, size.x, size.y);
        // getBoundsInParent applies the panel's transform, whereas getBounds stays at 1200×730.
        // For example, at 1200×600 the height limits the scale to 600/730, which gives a width of
        // about 986 centred near x 600.
        const auto shown = panel.getBoundsInParent();
        EXPECT_TRUE(editor.getLocalBounds().contains(shown)) << size.toString() << " " << shown.toString();
        EXPECT_TRUE(shown.getWidth() >= size.x - 1 || shown.getHeight() >= size.y - 1) << size.toString();
        EXPECT_LE(std::abs(shown.getCentreX() - size.x / 2), 1) << size.toString();
        EXPECT_LE(std::abs(shown.getCentreY() - size.y / 2), 1) << size.toString();
    }
}

TEST(Panel, HalfSizeEditorDrawsThePanelAtHalfScale)
{
    PanelRig rig;
    MorvekOneAudioProcessorEditor editor(rig.processor);
    // 600×365 is exactly half the design size. Colours are matched within a distance of 0x20 to
    // allow for smoothing when the image is scaled.
    editor.setSize(600, 365);
    const auto image = render(editor);
    // The red save button at (744, 102, 62, 22) and the middle of the
    // eleventh white key, each at half its design position.
    EXPECT_LT(distance(pixel(image, 775 / 2.0f, 104 / 2.0f), ui::col::red), 0x20);
    EXPECT_LT(distance(pixel(image, 415 / 2.0f, 690 / 2.0f), juce::Colour(0xFFECE7DC)), 0x20);
}

// readoutLines is static and takes raw values. A sync of 0.5 still reads INT while a pattern of
// 0.6 reads ACID, and the BPM is rounded to one decimal, so 133.26 shows as 133.3. The lines are
// joined with "|" so that a failure prints all three at once.
TEST(Panel, ReadoutLines)
{
    struct Case
    {
        float sync, bpm, pattern;
        juce::StringArray lines;
    };
    const Case cases[] = {
        {0.0f, 50.0f, 0.0f, {"SYNC:INT", "50.0 BPM", "PTN:OFF"}},
        {1.0f, 128.0f, 1.0f, {"SYNC:HOST", "128.0 BPM", "PTN:ACID"}},
        {0.5f, 133.26f, 0.6f, {"SYNC:INT", "133.3 BPM", "PTN:ACID"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MorvekPanel::readoutLines(c.sync, c.bpm, c.pattern).joinIntoString("|"),
                  c.lines.joinIntoString("|"));
}

// Only the readout rectangle is compared. Changing arp_bpm from 50 to 180 must change its pixels,
// so the readout has to read the parameters at paint time.
TEST(Panel, ReadoutFollowsTheParametersWhenThePanelRepaints)
{
    PanelRig rig;
    const juce::Rectangle<int> readout{642, 364, 76, 62};
    rig.setReal("arp_bpm", 50.0f);
    // createCopy gives each snapshot its own pixels, because a clipped image shares its data with
    // its source.
    const auto before = render(rig.panel).getClippedImage(readout).createCopy();
    rig.setReal("arp_bpm", 180.0f);
    const auto after = render(rig.panel).getClippedImage(readout).createCopy();
    EXPECT_FALSE(sameImage(before, after));

    // More than 20 pixels near the amber colour (distance under 0x30) show that the text is drawn
    // in amber.
    int amber = 0;
    for (int y = 0; y < readout.getHeight(); ++y)
        for (int x = 0; x < readout.getWidth(); ++x)
            amber += distance(after.getPixelAt(x, y), ui::col::amber) < 0x30 ? 1 : 0;
    EXPECT_GT(amber, 20);
}

TEST(Panel, NameFieldRefusesTheTwentyThirdCharacter)
{
    PanelRig rig;
    auto& field = rig.only<juce::TextEditor>();
    field.setText({}, false);
    // insertTextAtCaret enters text the way typing does, so the field's length limit applies: of
    // 26 letters, only the first 22 are kept.
    field.insertTextAtCaret("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(field.getText(), "ABCDEFGHIJKLMNOPQRSTUV");
}

TEST(Panel, FreshPanelShowsTheCurrentProgram)
{
    // Each case builds its own bank folder, processor and panel, so the panel is constructed after
    // the program is set. The cases fit slot = program − 99 for 106 and 199, and slot 1 for 0 and
    // 57.
    struct Case
    {
        int program, slot;
    };
    for (const auto c : {Case{0, 1}, {57, 1}, {106, 7}, {199, 100}})
    {
        // Declared before the processor so that it is destroyed after it.
        TempBankFolder bank;
        MorvekOneAudioProcessor processor;
        processor.setCurrentProgram(c.program);
        MorvekPanel panel(processor);
        juce::String name;
        int slot = 0;
        for (auto* child : panel.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*>(child))
                name = field->getText();
            if (auto* box = dynamic_cast<juce::ComboBox*>(child))
                slot = box->getSelectedId();
        }
        EXPECT_EQ(name, juce::String(processor.presets.program(c.program).name)) << c.program;
        EXPECT_EQ(slot, c.slot) << c.program;
    }
}

TEST(Panel, SlotSelectorListsTheHundredUserSlots)
{
    PanelRig rig;
    auto& box = rig.only<juce::ComboBox>();
    // Item ids run from 1 to 100 so that they match the slot numbers, and the text pads them to
    // three digits.
    ASSERT_EQ(box.getNumItems(), 100);
    EXPECT_EQ(box.getItemText(0), "USER 001");
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemText(99), "USER 100");
    EXPECT_EQ(box.getItemId(99), 100);
}

// The pattern tools in the right part of the row under the step grid; the
// row's left part is kept free.
TEST(Panel, PatternToolsSitInTheirPartOfTheRow)
{
    // Expected bounds in panel coordinates. All of them lie within the row rectangle that runs
    // from x 300 to 722.
    struct Place
    {
        const char* id;
        int x, y, w, h;
    };
    const Place places[] = {
        {"ptn_len", 300, 554, 56, 22},         {"ptn_copy", 362, 554, 44, 22},
        {"ptn_paste", 408, 554, 46, 22},       {"ptn_shift_left", 462, 554, 24, 22},
        {"ptn_shift_right", 486, 554, 24, 22}, {"ptn_rotate", 514, 554, 36, 22},
        {"ptn_chain_text", 558, 554, 164, 22},
    };
    PanelRig rig;
    auto& tools = rig.only<PatternTools>();
    const juce::Rectangle<int> row{300, 554, 422, 22};
    for (const auto& place : places)
    {
        auto* control = tools.findChildWithID(place.id);
        ASSERT_NE(control, nullptr) << place.id;
        // The tools are children of PatternTools rather than of the panel, so their bounds are
        // converted into the panel's space before they are compared.
        const auto bounds = rig.panel.getLocalArea(control, control->getLocalBounds());
        EXPECT_EQ(bounds, juce::Rectangle<int>(place.x, place.y, place.w, place.h)) << place.id;
        EXPECT_TRUE(row.contains(bounds)) << place.id;
        EXPECT_TRUE(control->isVisible()) << place.id;
    }
    // The rest of the row holds the other sequencer keys: nothing may overlap.
    juce::Array<juce::Component*> inRow;
    // Children that cover the whole panel are skipped, since they would intersect everything. The
    // row checked here is wider than the tools' part, so any control placed in the left part is
    // also tested for overlap.
    for (auto* child : rig.panel.getChildren())
        if (child->isVisible() && child->getBounds() != rig.panel.getLocalBounds() &&
            child->getBounds().intersects(juce::Rectangle<int>(12, 554, 720, 22)))
            inRow.add(child);
    for (int i = 0; i < inRow.size(); ++i)
        for (int j = i + 1; j < inRow.size(); ++j)
            EXPECT_FALSE(inRow[i]->getBounds().intersects(inRow[j]->getBounds()))
                << inRow[i]->getComponentID() << " overlaps " << inRow[j]->getComponentID();
    EXPECT_FALSE(rig.only<ChainEditor>().isVisible()) << "the chain's editor opens on a click";
}
