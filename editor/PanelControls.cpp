/*
 * Builds the panel's bound controls from two constant tables, each row giving a parameter ID, a
 * caption or segment labels and a rectangle in design pixels. add turns a row into a knob, a
 * choice strip or a toggle. Each control takes the parameter ID as component ID, opens the learn
 * overlay's menu for itself and is owned through a unique pointer in one of the panel's vectors.
 * Rows are added in table order, so later controls sit above earlier ones among the panel's
 * children.
 */
#include "editor/MorvekPanel.h"

#include <string_view>

namespace morvek::ui
{

using Kind = ChoiceStrip::Kind;

// One table row in design pixels; kind and vertical matter only for strips, and for knobs only w
// is read, as the size.
struct PanelControl
{
    enum Type
    {
        Knob,
        Strip,
        Switch
    };

    Type type;
    const char* id;
    // The caption; for a strip its segment texts joined by "|", empty for icons.
    const char* label;
    int x, y, w, h;
    Kind kind = Kind::Text;
    bool vertical = false;
};

namespace
{
using Control = PanelControl;

// A knob's box is square, so w and h both carry size.
constexpr Control knob(const char* id, const char* label, int x, int y, int size)
{
    return {Control::Knob, id, label, x, y, size, size};
}

// A text strip shows its parameter's choice labels; the others draw icons.
constexpr Control strip(const char* id, Kind kind, bool vertical, int x, int y, int w, int h)
{
    // Icon strips get an empty label, which add splits into no segment texts.
    return {Control::Strip, id, kind == Kind::Text ? choiceLabels(id) : "", x, y, w, h, kind, vertical};
}

constexpr Control toggle(const char* id, const char* label, int x, int y, int w, int h)
{
    return {Control::Switch, id, label, x, y, w, h};
}

// Every bound control of the panel in creation order, up to the arpeggiator.
const Control soundControls[] = {
    knob("master_vol", "MASTER", 936, 30, 56),
    knob("tube_drive", "TUBE DRIVE", 1012, 38, 44),
    knob("tube_warmth", "WARMTH", 1076, 38, 44),
    strip("osc1_wave", Kind::OscWave, false, 22, 176, 100, 20),
    knob("osc1_oct", "OCT", 22, 202, 40),
    knob("osc1_level", "LEVEL", 74, 202, 40),
    knob("pulse_width", "PW", 22, 262, 40),
    knob("uni_detune", "UNISON", 74, 262, 40),
    strip("osc2_wave", Kind::OscWave, false, 136, 176, 100, 20),
    knob("osc2_semi", "SEMI", 136, 202, 40),
    knob("osc2_level", "LEVEL", 188, 202, 40),
    knob("osc2_fine", "FINE", 136, 262, 40),
    strip("osc3_wave", Kind::OscWave, false, 250, 176, 100, 20),
    knob("osc3_semi", "SEMI", 250, 202, 40),
    knob("osc3_level", "LEVEL", 302, 202, 40),
    knob("osc3_fine", "FINE", 250, 262, 40),
    toggle("mono", "MONO", 366, 176, 60, 20),
    knob("sub_level", "SUB", 364, 202, 40),
    knob("noise_level", "NOISE", 416, 202, 40),
    knob("glide", "GLIDE", 364, 262, 40),
    knob("vel_sens", "VEL", 416, 262, 40),
    strip("filter_mode", Kind::Text, true, 500, 178, 48, 80),
    knob("cutoff", "CUTOFF", 556, 176, 58),
    knob("resonance", "RESO", 634, 176, 44),
    knob("key_track", "KEY", 500, 260, 38),
    knob("filter_drive", "DRIVE", 562, 260, 38),
    knob("env_amt", "CONTOUR", 634, 248, 44),
    knob("f_attack", "A", 732, 186, 38),
    knob("f_decay", "D", 784, 186, 38),
    knob("f_sustain", "S", 836, 186, 38),
    knob("f_release", "R", 888, 186, 38),
    knob("a_attack", "A", 732, 254, 38),
    knob("a_decay", "D", 784, 254, 38),
    knob("a_sustain", "S", 836, 254, 38),
    knob("a_release", "R", 888, 254, 38),
    strip("lfo1_shape", Kind::LfoShape, false, 952, 182, 125, 20),
    strip("lfo1_dest", Kind::Text, false, 952, 206, 125, 18),
    knob("lfo1_rate", "RATE", 1086, 180, 34),
    knob("lfo1_depth", "DEPTH", 1136, 180, 34),
    strip("lfo2_shape", Kind::LfoShape, false, 952, 252, 125, 20),
    strip("lfo2_dest", Kind::Text, false, 952, 276, 125, 18),
    knob("lfo2_rate", "RATE", 1086, 250, 34),
    knob("lfo2_depth", "DEPTH", 1136, 250, 34),
    strip("arp_mode", Kind::Text, false, 22, 370, 262, 20),
    strip("arp_rate", Kind::Text, false, 22, 406, 262, 20),
    toggle("arp_on", "ARP ON", 22, 432, 66, 22),
    toggle("arp_latch", "LATCH", 92, 432, 58, 22),
    toggle("arp_sync", "HOST", 154, 432, 56, 22),
    toggle("arp_pattern", "ACID PTN", 214, 432, 76, 22),
    knob("arp_oct", "OCT", 312, 360, 40),
    knob("arp_gate", "GATE", 372, 360, 40),
    knob("arp_swing", "SWING", 432, 360, 40),
    knob("arp_bpm", "BPM", 492, 360, 40),
    strip("ptn_select", Kind::Text, false, 400, 432, 156, 22),
    toggle("ptn_chain", "CHAIN", 562, 432, 62, 22),
    toggle("midi_out", "MIDI OUT", 630, 432, 92, 22),
};

// The effects rack, created after the pattern buttons.
const Control effectsControls[] = {
    toggle("fx_od_on", "OVERDRIVE", 750, 364, 82, 20),
    knob("fx_od_drive", "DRIVE", 766, 396, 44),
    knob("fx_od_tone", "TONE", 766, 464, 44),
    toggle("fx_fuzz_on", "FUZZ", 846, 364, 82, 20),
    knob("fx_fuzz_gain", "GAIN", 862, 396, 44),
    knob("fx_fuzz_level", "LEVEL", 862, 464, 44),
    toggle("fx_dly_on", "DELAY", 942, 364, 124, 20),
    knob("fx_dly_time", "TIME", 946, 396, 42),
    knob("fx_dly_mix", "MIX", 1002, 396, 42),
    knob("fx_dly_fb", "FDBK", 946, 464, 42),
    strip("fx_dly_sync", Kind::Text, true, 1036, 452, 30, 84),
    toggle("fx_rev_on", "REVERB", 1086, 364, 92, 20),
    knob("fx_rev_size", "SIZE", 1086, 396, 42),
    knob("fx_rev_mix", "MIX", 1134, 396, 42),
    knob("fx_rev_damp", "DAMP", 1086, 464, 42),
};

// A knob sweeps from about 7 to 5 o'clock; 160 pixels of drag cover it.
constexpr float sweepStart = 1.2f * juce::MathConstants<float>::pi;
// The sweep spans 2.8π - 1.2π = 1.6π radians, or 288 degrees; addKnob passes stop-at-end so the
// pointer halts at both ends.
constexpr float sweepEnd = 2.8f * juce::MathConstants<float>::pi;
// Given as the drag sensitivity: the pixels of drag that cover the full range.
constexpr int dragPixels = 160;
} // namespace

void MorvekPanel::addSoundControls()
{
    for (const auto& control : soundControls)
        add(control);
}

void MorvekPanel::addEffectsControls()
{
    for (const auto& control : effectsControls)
        add(control);
}

// Dispatches one row; a strip's label is split at "|", so "A|B|C" yields three segment texts.
void MorvekPanel::add(const PanelControl& c)
{
    const juce::Rectangle<int> bounds{c.x, c.y, c.w, c.h};
    switch (c.type)
    {
        case Control::Knob:
            addKnob(c.id, c.label, c.x, c.y, c.w);
            break;
        case Control::Strip:
            addStrip(c.id, c.kind, c.vertical, bounds, juce::StringArray::fromTokens(c.label, "|", ""));
            break;
        case Control::Switch:
            addToggle(c.id, c.label, bounds);
            break;
    }
}

void MorvekPanel::addKnob(const char* id, const juce::String& label, int x, int y, int size)
{
    // Units are heap-allocated so the slider's address stays fixed when the vector grows; the
    // learn-menu lambda below holds a reference to it.
    auto unit = std::make_unique<KnobUnit>();
    auto& slider = unit->slider;
    slider.setComponentID(id);
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setRotaryParameters(sweepStart, sweepEnd, true);
    slider.setMouseDragSensitivity(dragPixels);
    // Shows the value popup on drag and on hover, parented to the panel, with a 2000 ms hover
    // timeout.
    slider.setPopupDisplayEnabled(true, true, this, 2000);
    slider.setBounds(x, y, size, size);
    slider.onLearnMenu = [this, &slider] { learnOverlay.showMenu(slider); };
    addAndMakeVisible(slider);

    auto& caption = unit->label;
    caption.setText(label, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(ui::font(9.5f));
    caption.setColour(juce::Label::textColourId, ui::col::cream.withAlpha((juce::uint8)0xE6));
    // The caption sits under the knob, 8 pixels wider on each side: a 40-pixel knob at (22, 202)
    // gets a 56 x 13 caption at (14, 242). It ignores the mouse so that the overhang takes no
    // clicks from neighbours.
    caption.setInterceptsMouseClicks(false, false);
    caption.setBounds(x - 8, y + size, size + 16, 13);
    addAndMakeVisible(caption);

    // The attachment gives the slider the parameter's range, skew and value
    // text; an unknown ID leaves a knob that moves but changes nothing.
    if (auto* parameter = processor.apvts.getParameter(id))
    {
        unit->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            processor.apvts, id, slider);
        // Double-click restores the default, converted from the normalised 0..1 value into the
        // real range the attachment has just given the slider.
        slider.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
    }
    knobs.push_back(std::move(unit));
}

void MorvekPanel::addStrip(const char* id, ChoiceStrip::Kind kind, bool vertical, juce::Rectangle<int> bounds,
                           juce::StringArray labels)
{
    // There is no check here: every strip row's ID must name a parameter in the processor's tree.
    auto& parameter = *processor.apvts.getParameter(id);
    // Hooks a new strip's learn menu to the overlay, capturing the strip by reference, and hands
    // it back as a ChoiceStrip pointer for the vector.
    const auto learnable = [this](auto made) -> std::unique_ptr<ChoiceStrip>
    {
        made->onLearnMenu = [this, &strip = *made] { learnOverlay.showMenu(strip); };
        return made;
    };
    // The pattern strip also shows which pattern plays and which follows.
    auto choiceStrip = std::string_view(id) == "ptn_select"
                           ? learnable(std::make_unique<Learnable<PatternButtons>>(
                                 parameter, labels, *processor.apvts.getParameter("ptn_chain"),
                                 *processor.apvts.getParameter("arp_on"), [this] { return sequencerView(); }))
                           : learnable(std::make_unique<Learnable<ChoiceStrip>>(parameter, kind, vertical,
                                                                                std::move(labels)));
    choiceStrip->setComponentID(id);
    choiceStrip->setBounds(bounds);
    addAndMakeVisible(*choiceStrip);
    // Ownership moves to the vector; the references taken above stay valid because the object
    // lives on the heap.
    strips.push_back(std::move(choiceStrip));
}

void MorvekPanel::addToggle(const char* id, const juce::String& label, juce::Rectangle<int> bounds)
{
    auto unit = std::make_unique<ToggleUnit>();
    auto& button = unit->button;
    button.setComponentID(id);
    button.setButtonText(label);
    button.setBounds(bounds);
    button.setClickingTogglesState(true);
    button.onLearnMenu = [this, &button] { learnOverlay.showMenu(button); };
    addAndMakeVisible(button);
    // Unlike addKnob, this makes the attachment without checking the parameter, so every switch
    // row must name an existing one.
    unit->attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.apvts, id, button);
    toggles.push_back(std::move(unit));
}

} // namespace morvek::ui
