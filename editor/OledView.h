#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The orange OLED screen of the header: the current preset, the arpeggiator's
// state and a scope of the last 160 output samples. Its timer also notices
// when the current program changes, whatever changed it, and tells the panel,
// and, in the standalone application, whether any audio device plays: until
// one does, the scope shows where to choose one.
// Message thread only; what it reads from the audio thread are atomics.
class OledView : public juce::Component, public juce::Timer
{
public:
    explicit OledView(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    // "FACTORY 001/100  [BASS]" or "USER U007/100".
    static juce::String presetLine(const morvek::PresetManager& presets);

    // "ARP U/D 1/16"; out-of-range values are held at the ends of the lists.
    static juce::String arpLine(float mode, float rate);

    std::function<void()> onProgramChange;

private:
    void paintScope(juce::Graphics& g) const;
    void paintTrace(juce::Graphics& g) const;

    MorvekOneAudioProcessor* processor;
    int lastProgram = -1;
    bool noAudioOutput = false;
};
