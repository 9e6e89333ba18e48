#include "PluginEditor.h"

MorvekOneAudioProcessorEditor::MorvekOneAudioProcessorEditor(MorvekOneAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), panel(processor)
{
    constexpr int w = MorvekPanel::width, h = MorvekPanel::height;
    addAndMakeVisible(panel);
    setResizable(true, true);
    setResizeLimits(w / 2, h / 2, w * 2, h * 2);
    getConstrainer()->setFixedAspectRatio((double)w / h);
    setSize(w, h);
}

MorvekOneAudioProcessorEditor::~MorvekOneAudioProcessorEditor() = default;

void MorvekOneAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(ui::col::bg);
}

void MorvekOneAudioProcessorEditor::resized()
{
    // The panel keeps its design size and is drawn scaled, so its layout
    // never changes with the window.
    const float scale = (float)getWidth() / MorvekPanel::width;
    panel.setBounds(0, 0, MorvekPanel::width, MorvekPanel::height);
    panel.setTransform(juce::AffineTransform::scale(scale));
}
