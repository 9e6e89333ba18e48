#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace morvek::ui
{

// The orange OLED screen of the header: the current preset, the arpeggiator's
// state and a scope of the last 160 output samples. Its timer also notices,
// in the standalone application, whether any audio device plays: until one
// does, the scope shows where to choose one.
// A tick repaints only the lines of text and the scope band that changed.
// Message thread only; what it reads from the audio thread are atomics.
class OledView : public juce::Component, public juce::Timer
{
public:
    explicit OledView(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& event) override;

    // Called when the preset line (number and category) is clicked; the
    // name above it is where the panel renames.
    std::function<void()> onPresetLineClick;

    // "FACTORY 001/100  [BASS]" or "USER U007/100".
    static juce::String presetLine(const PresetManager& presets);

    // "ARP U/D 1/16"; out-of-range values are held at the ends of the lists.
    static juce::String arpLine(float mode, float rate);

    // Reads the preset, the arpeggiator's settings and the scope; returns the
    // local area whose pixels change with them since the last call (empty
    // when nothing does). The scope shows the trace read here.
    juce::RectangleList<int> advance();

    static constexpr int traceLength = 160;
    using Trace = std::array<float, traceLength>;

private:
    // The heights of the scope's trace, oldest sample first.
    Trace traceHeights() const;
    juce::String arpText() const;
    bool arpOn() const;
    juce::Rectangle<float> arpBox() const;
    juce::Path tracePath(const Trace& heights) const;
    juce::Rectangle<int> traceArea(const Trace& heights) const;
    void paintScope(juce::Graphics& g) const;
    void paintTrace(juce::Graphics& g) const;

    MorvekOneAudioProcessor* processor;
    juce::String shownPreset;
    juce::String shownArp;
    bool shownArpOn = false;
    Trace shownTrace;
    bool noAudioOutput = false;
};

} // namespace morvek::ui
