/*
 * Provides an overlay for generating a step pattern. Its scale, range and keep button rows, its
 * density, accent, slide and length knobs and its seed field all edit one generator::Settings
 * value, current, which write hands to the panel service. Controls write into current through
 * their callbacks. showSettings copies current back onto every control without notifications, so
 * setting a control from code does not run its callback. open fits the length to the pattern being
 * edited and takes keyboard focus, so Return writes and Escape closes; close hands focus back to
 * the parent. Unless the seed is locked, each write draws a fresh seed first.
 */
#include "editor/PatternGeneratorView.h"

#include "editor/Theme.h"

namespace morvek::ui
{

namespace
{
// The same dark fill as the panel's tempo readout box.
const juce::Colour wellColour{0xFF1C0804};

// A toggled-on button shows red with cream text; a button that is off shows dim text.
void styleChoice(juce::TextButton& button)
{
    button.setColour(juce::TextButton::buttonOnColourId, col::red);
    button.setColour(juce::TextButton::textColourOnId, col::cream);
    button.setColour(juce::TextButton::textColourOffId, col::dim);
}

// The scale buttons' texts, in the order of generator::Scale.
const juce::StringArray scaleTexts{"CHROMA", "MAJOR", "MINOR", "HARM MIN",
                                   "DORIAN", "PHRYG", "PENTA", "BLUES"};
// Tooltips by index, matching scaleTexts one for one.
const juce::StringArray scaleTips{"Chromatic", "Major",    "Natural minor",    "Harmonic minor",
                                  "Dorian",    "Phrygian", "Minor pentatonic", "Blues"};

// Rows and columns of the layout, in the view's own pixels.
constexpr int labelX = 14;
// The choice rows start here, leaving labelX to choiceX (14 to 70) for the row labels painted in
// paint.
constexpr int choiceX = 70;
constexpr int rowScale = 28;
constexpr int rowRangeKeep = 58;
constexpr int knobY = 92;
constexpr int knobSize = 42;
// The knobs sit at x 24, 108, 192 and 276, so the last one ends at 318, well before the seed field
// at 380.
constexpr int knobPitch = 84;
} // namespace

// A rotary slider together with the caption and value text that paint draws beneath it.
struct PatternGeneratorView::Knob
{
    juce::Slider slider{juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox};
    juce::String caption;
    std::function<juce::String(double)> valueText;
};

PatternGeneratorView::PatternGeneratorView(PanelService& panelService, std::function<int()> patternLength)
    : service(panelService), lengthOfPattern(std::move(patternLength)), lockButton("LOCK"),
      newSeedButton("NEW"), writeButton("WRITE"), closeButton("X")
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // nextInt can return negative values; the cast to uint32_t wraps them, so any 32-bit seed can
    // come up.
    drawSeed = [] { return (uint32_t)juce::Random::getSystemRandom().nextInt(); };

    // Each row has its own radio group id (1, 2 and 3), so exactly one button per row is toggled.
    // The index passed to pick is the button's place in its row.
    addChoiceRow(scaleButtons, scaleTexts, 1, [this](int i) { current.scale = (generator::Scale)i; });
    for (int i = 0; i < (int)scaleButtons.size(); ++i)
        scaleButtons[(size_t)i]->setTooltip(scaleTips[i]);
    // Button 0 means one octave, button 1 means two.
    addChoiceRow(rangeButtons, {"1 OCT", "2 OCT"}, 2, [this](int i) { current.octaves = i + 1; });
    rangeButtons[0]->setTooltip("The root up to its octave (0 to +12)");
    rangeButtons[1]->setTooltip("An octave either side of the root (-12 to +12)");
    addChoiceRow(keepButtons, {"NEW ALL", "KEEP RHYTHM", "KEEP NOTES"}, 3,
                 [this](int i) { current.keep = (generator::Keep)i; });
    keepButtons[1]->setTooltip("Keep on, accent and slide; write new notes");
    keepButtons[2]->setTooltip("Keep the notes; write a new rhythm");

    // Density moves in steps of 1/16. The knobs are created in this order, which showSettings
    // relies on when it fills them.
    addKnob("DENSITY", 0.0, 1.0, 0.0625, [this](double v) { current.density = v; });
    addKnob("ACCENT", 0.0, 1.0, 0.05, [this](double v) { current.accent = v; });
    addKnob("SLIDE", 0.0, 1.0, 0.05, [this](double v) { current.slide = v; });
    addKnob("LENGTH", 1.0, 16.0, 1.0, [this](double v) { current.length = (int)v; });
    const auto percent = [](double v) { return juce::String(juce::roundToInt(v * 100.0)) + " %"; };
    // The first three knobs show percentages, so 0.35 reads "35 %"; the length knob reads, for
    // example, "8 STEPS".
    for (int i = 0; i < 3; ++i)
        knobs[(size_t)i]->valueText = percent;
    knobs[3]->valueText = [](double v) { return juce::String((int)v) + " STEPS"; };

    seedField.setFont(mono(15.0f));
    seedField.setJustification(juce::Justification::centred);
    // Only digits, at most 10 of them. That admits 4294967295, the largest seed, but also larger
    // numbers, which takeSeedText then rejects.
    seedField.setInputRestrictions(10, "0123456789");
    seedField.setColour(juce::TextEditor::backgroundColourId, wellColour);
    seedField.setColour(juce::TextEditor::textColourId, col::amber);
    seedField.setColour(juce::TextEditor::outlineColourId, alpha(col::orange, 0xB2));
    seedField.setColour(juce::TextEditor::focusedOutlineColourId, col::orange);
    seedField.setColour(juce::TextEditor::highlightColourId, alpha(col::red, 0x80));
    seedField.setTooltip("The seed: the same settings and seed always write the same pattern");
    // Typed text reaches current only on Return or when the field loses focus.
    seedField.onReturnKey = [this] { takeSeedText(); };
    seedField.onFocusLost = [this] { takeSeedText(); };
    seedField.onEscapeKey = [this] { close(); };
    addAndMakeVisible(seedField);

    styleChoice(lockButton);
    lockButton.setClickingTogglesState(true);
    lockButton.setTooltip("Keep this seed for every WRITE");
    lockButton.onClick = [this] { locked = lockButton.getToggleState(); };
    addAndMakeVisible(lockButton);
    newSeedButton.setTooltip("A new seed");
    newSeedButton.onClick = [this] { newSeed(); };
    addAndMakeVisible(newSeedButton);
    writeButton.setColour(juce::TextButton::buttonColourId, col::red);
    writeButton.setTooltip("Write the edited pattern (one undo step)");
    writeButton.onClick = [this] { write(); };
    addAndMakeVisible(writeButton);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible(closeButton);

    // Fills every control from current's initial values; it must come after all controls exist.
    showSettings();
}

PatternGeneratorView::~PatternGeneratorView() = default;

void PatternGeneratorView::addChoiceRow(std::vector<std::unique_ptr<juce::TextButton>>& row,
                                        const juce::StringArray& names, int group,
                                        const std::function<void(int)>& pick)
{
    for (int i = 0; i < names.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton>(names[i]);
        styleChoice(*button);
        button->setClickingTogglesState(true);
        button->setRadioGroupId(group);
        // pick is captured by value, so it outlives this call. The repaint refreshes the hint
        // line, which depends on the keep mode.
        button->onClick = [this, pick, i]
        {
            pick(i);
            repaint();
        };
        addAndMakeVisible(*button);
        row.push_back(std::move(button));
    }
}

void PatternGeneratorView::addKnob(const char* name, double lo, double hi, double step,
                                   const std::function<void(double)>& set)
{
    auto knob = std::make_unique<Knob>();
    knob->caption = name;
    auto& slider = knob->slider;
    slider.setName(name);
    slider.setRange(lo, hi, step);
    // The arc runs from 1.2π to 2.8π: clockwise from about seven o'clock to about five o'clock, a
    // 288° sweep. The true argument stops the knob at either end.
    slider.setRotaryParameters(1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi,
                               true);
    // Dragging 160 px covers the knob's whole range.
    slider.setMouseDragSensitivity(160);
    // The captured slider reference stays valid because each Knob lives on the heap; moving its
    // unique_ptr into knobs does not move the Knob.
    slider.onValueChange = [this, set, &slider]
    {
        set(slider.getValue());
        repaint();
    };
    addAndMakeVisible(slider);
    knobs.push_back(std::move(knob));
}

void PatternGeneratorView::open()
{
    // A reported length of 0 becomes 1, and anything above Pattern::numSteps becomes numSteps.
    current.length = juce::jlimit(1, Pattern::numSteps, lengthOfPattern());
    showSettings();
    setVisible(true);
    // toFront(false) does not take focus, so focus is then grabbed explicitly so that keyPressed
    // receives Return and Escape.
    toFront(false);
    grabKeyboardFocus();
}

void PatternGeneratorView::close()
{
    setVisible(false);
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();
}

void PatternGeneratorView::setSettings(const generator::Settings& settings)
{
    current = generator::clamped(settings);
    showSettings();
}

void PatternGeneratorView::setSeedLocked(bool lock)
{
    locked = lock;
    // No notification is sent, so onClick does not run; locked is set directly instead.
    lockButton.setToggleState(lock, juce::dontSendNotification);
}

void PatternGeneratorView::newSeed()
{
    current.seed = drawSeed();
    showSettings();
}

void PatternGeneratorView::write()
{
    // A typed seed that has not yet been confirmed is taken first. Without the lock, newSeed then
    // replaces it, so a typed seed survives a write only while locked.
    takeSeedText();
    if (!locked)
        newSeed();
    service.generatePattern(current);
}

void PatternGeneratorView::takeSeedText()
{
    const juce::String text = seedField.getText();
    // An empty field, or a value above 4294967295 such as 9999999999, leaves the seed unchanged.
    // showSettings then rewrites the field with the seed that is kept.
    const juce::uint64 value = (juce::uint64)text.getLargeIntValue();
    if (text.isNotEmpty() && value <= 0xFFFFFFFFull)
        current.seed = (uint32_t)value;
    showSettings();
}

void PatternGeneratorView::showSettings()
{
    for (int i = 0; i < (int)scaleButtons.size(); ++i)
        scaleButtons[(size_t)i]->setToggleState(i == (int)current.scale, juce::dontSendNotification);
    for (int i = 0; i < (int)rangeButtons.size(); ++i)
        rangeButtons[(size_t)i]->setToggleState(i + 1 == current.octaves, juce::dontSendNotification);
    for (int i = 0; i < (int)keepButtons.size(); ++i)
        keepButtons[(size_t)i]->setToggleState(i == (int)current.keep, juce::dontSendNotification);
    // The values are in the knobs' creation order: density, accent, slide, length.
    const double values[] = {current.density, current.accent, current.slide, (double)current.length};
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->slider.setValue(values[i], juce::dontSendNotification);
    seedField.setText(juce::String(current.seed), false);
    lockButton.setToggleState(locked, juce::dontSendNotification);
    repaint();
}

bool PatternGeneratorView::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        write();
        return true;
    }
    // Other keys are left for the parent to handle.
    return false;
}

void PatternGeneratorView::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    paintOverlayFrame(g, area, "PATTERN GENERATOR");

    g.setFont(font(9.5f));
    g.setColour(alpha(col::cream, 0xE6));
    g.drawText("SCALE", labelX, rowScale, choiceX - labelX, 22, juce::Justification::centredLeft, false);
    g.drawText("RANGE", labelX, rowRangeKeep, choiceX - labelX, 22, juce::Justification::centredLeft, false);
    g.drawText("SEED", 380, knobY - 2, 60, 14, juce::Justification::centredLeft, false);
    for (const auto& knob : knobs)
    {
        const auto b = knob->slider.getBounds();
        g.setColour(alpha(col::cream, 0xE6));
        g.setFont(font(9.5f));
        // The caption box extends 20 px past each side of the 42 px knob, so wider words such as
        // "DENSITY" fit.
        g.drawText(knob->caption, b.getX() - 20, b.getBottom(), b.getWidth() + 40, 13,
                   juce::Justification::centred, false);
        g.setColour(col::amber);
        g.setFont(mono(11.0f));
        g.drawText(knob->valueText(knob->slider.getValue()), b.getX() - 20, b.getBottom() + 13,
                   b.getWidth() + 40, 13, juce::Justification::centred, false);
    }

    g.setColour(col::dim);
    g.setFont(font(9.0f, false));
    // With the rhythm kept, no step count is shown, since the kept pattern decides which steps are
    // on. Otherwise stepsOn gives the count for the current density and length.
    const juce::String rhythm = current.keep == generator::Keep::Rhythm
                                    ? juce::String("Rhythm kept, new notes")
                                    : juce::String(generator::stepsOn(current.density, current.length)) +
                                          " of " + juce::String(current.length) + " steps on";
    // The width stops short of the WRITE button at getWidth() - 150; text that is too long ends in
    // an ellipsis.
    g.drawText(
        rhythm + "; notes from the held key. WRITE replaces the edited pattern as one undo step; Esc closes.",
        labelX, getHeight() - 22, getWidth() - 180, 14, juce::Justification::centredLeft, true);
}

void PatternGeneratorView::resized()
{
    closeButton.setBounds(getWidth() - 44, 4, 22, 18);
    int x = choiceX;
    for (auto& button : scaleButtons)
    {
        // Eight 72 px buttons at a 76 px pitch span x 70 to 674.
        button->setBounds(x, rowScale, 72, 22);
        x += 76;
    }
    x = choiceX;
    for (auto& button : rangeButtons)
    {
        button->setBounds(x, rowRangeKeep, 58, 22);
        x += 62;
    }
    // The range buttons leave x at 194; adding 30 places the keep buttons at 224, 324 and 424,
    // ending at 520.
    x += 30;
    for (auto& button : keepButtons)
    {
        button->setBounds(x, rowRangeKeep, 96, 22);
        x += 100;
    }
    x = 24;
    for (auto& knob : knobs)
    {
        knob->slider.setBounds(x, knobY, knobSize, knobSize);
        x += knobPitch;
    }
    // Seed field 380 to 500, lock 506 to 562, new seed 566 to 622, all at y 106, under the SEED
    // label painted at y 90.
    seedField.setBounds(380, knobY + 14, 120, 26);
    lockButton.setBounds(506, knobY + 14, 56, 26);
    newSeedButton.setBounds(566, knobY + 14, 56, 26);
    writeButton.setBounds(getWidth() - 150, getHeight() - 48, 136, 34);
}

} // namespace morvek::ui
