#pragma once

#include "editor/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvek::ui
{

// A row or column of segments, one per choice of a parameter; a click selects
// that choice and the selected segment is lit. Bound to its parameter for its
// whole life, so changes from anywhere (host, presets) show at once.
// Message thread only.
class ChoiceStrip : public juce::Component
{
public:
    enum class Kind
    {
        Text = 0,
        OscWave = 1,
        LfoShape = 2
    };

    ChoiceStrip(juce::RangedAudioParameter& parameter, Kind kind, bool vertical, juce::StringArray labels);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    // The segment under a point, or -1; a boundary belongs to the later segment.
    int segmentAt(juce::Point<float> point) const;

protected:
    juce::Rectangle<float> slice(int index) const;
    int selectedSegment() const { return selected; }
    // Told, after the repaint it asks for, whenever the parameter's value arrives.
    virtual void selectionChanged() {}

private:
    void paintGlyph(juce::Graphics& g, int index, juce::Rectangle<float> inner) const;

    Kind kind;
    bool vertical;
    juce::StringArray labels;
    int numItems = 0;
    int selected = 0;
    juce::ParameterAttachment attachment;
};

} // namespace morvek::ui
