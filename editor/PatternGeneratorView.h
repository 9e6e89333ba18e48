#pragma once

#include "engine/sequencer/PatternGenerator.h"
#include "processor/PanelService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace morvek::ui
{

// The pattern generator laid over the panel: the scale, the range, the keep
// choice, density, accent, slide and length knobs, and the seed with its lock
// and a new-seed action. WRITE writes the edited pattern through the panel
// service, one undo step; while the seed is unlocked each WRITE draws a new
// one first, so every press brings a new line, and the lock holds a seed
// while the other settings are tried on it. The settings stay while the
// panel is open. Escape closes. No timer: it repaints when clicked.
// Message thread only.
class PatternGeneratorView : public juce::Component
{
public:
    // `patternLength` gives the edited pattern's length, which the length
    // knob takes on each open.
    PatternGeneratorView(PanelService& service, std::function<int()> patternLength);
    ~PatternGeneratorView() override;

    void open();
    void close();

    const generator::Settings& settings() const { return current; }
    void setSettings(const generator::Settings& settings);
    bool seedLocked() const { return locked; }
    void setSeedLocked(bool lock);

    // Draws a new seed and shows it, without writing.
    void newSeed();
    // Writes the edited pattern (a new seed first unless locked).
    void write();

    // Where new seeds come from; tests fix it.
    std::function<uint32_t()> drawSeed;

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    struct Knob;

    void addChoiceRow(std::vector<std::unique_ptr<juce::TextButton>>& row, const juce::StringArray& names,
                      int group, const std::function<void(int)>& pick);
    void addKnob(const char* name, double lo, double hi, double step, const std::function<void(double)>& set);
    void showSettings();
    void takeSeedText();

    PanelService& service;
    std::function<int()> lengthOfPattern;
    generator::Settings current;
    bool locked = false;
    std::vector<std::unique_ptr<juce::TextButton>> scaleButtons;
    std::vector<std::unique_ptr<juce::TextButton>> rangeButtons;
    std::vector<std::unique_ptr<juce::TextButton>> keepButtons;
    std::vector<std::unique_ptr<Knob>> knobs;
    juce::TextEditor seedField;
    juce::TextButton lockButton;
    juce::TextButton newSeedButton;
    juce::TextButton writeButton;
    juce::TextButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatternGeneratorView)
};

} // namespace morvek::ui
