#pragma once

#include "editor/ChoiceStrip.h"
#include "engine/sequencer/StepPattern.h"

#include <array>
#include <functional>
#include <string>

namespace morvek::ui
{

// The eight pattern buttons A to H: a strip bound to "Pattern" (a click
// selects the pattern to edit and to play next), with the pattern playing lit
// and the one queued to follow it blinking. The line switches patterns on the
// audio thread, which tells nobody, so the buttons look while the line may
// move on its own (the arpeggiator on, and something queued or a chain of
// more than one pattern to walk); otherwise no timer runs and only a change
// of "Pattern", "Chain" or "Arp On" makes them look again. They repaint only
// the buttons whose light changed. Message thread only.
class PatternButtons : public ChoiceStrip, private juce::Timer
{
public:
    // What the buttons show: `look` reads the line's side (playing, chain
    // position and letters) from the processor, the buttons fill in the
    // parameters' side themselves.
    struct View
    {
        bool running = false;   // the arpeggiator on
        int playing = 0;        // the pattern playing
        int selected = 0;       // "Pattern"
        bool chain = false;     // "Chain"
        int chainPosition = -1; // the chain entry playing, -1 while the chain does not play
        std::string chainLetters = "A";
    };

    enum class Light
    {
        Off,
        Playing,
        Queued
    };

    PatternButtons(juce::RangedAudioParameter& select, juce::StringArray labels,
                   juce::RangedAudioParameter& chain, juce::RangedAudioParameter& arpOn,
                   std::function<View()> look);
    ~PatternButtons() override;

    // The pattern that follows the playing one at the end of its cycle when
    // it is another, else -1: the next chain entry with the chain on (its
    // first while the chain has not started), else the selected pattern.
    // Nothing is queued while the arpeggiator is off.
    static int queuedPattern(const View& view);
    static std::array<Light, PatternSet::numPatterns> lightsOf(const View& view);
    // True while the playing pattern may change without a parameter changing.
    static bool movesAlone(const View& view);

    // Reads the view again and repaints the buttons whose light changed; the
    // timer and every parameter change call it.
    void refresh();

    // What the buttons show now, and whether a queued button is in its lit
    // half of the blink.
    Light lightOf(int index) const { return lights[(size_t)index]; }
    bool blinkIsLit() const { return blinkLit; }
    bool isLooking() const { return isTimerRunning(); }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override { refresh(); }
    void selectionChanged() override { refresh(); }
    static bool blinkPhase();

    std::function<View()> look;
    std::array<Light, PatternSet::numPatterns> lights{};
    bool blinkLit = true;
    bool chainOn = false;
    bool running = false;
    juce::ParameterAttachment chainAttachment;
    juce::ParameterAttachment arpAttachment;
};

} // namespace morvek::ui
