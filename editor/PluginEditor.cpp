#include "editor/PluginEditor.h"

namespace morvek::ui
{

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
    // never changes with the window. A host may give a window of another
    // shape than the one asked for (jalv's does when its own window is
    // resized): the whole panel is then drawn as large as fits, centred.
    constexpr float w = MorvekPanel::width, h = MorvekPanel::height;
    const float byWidth = (float)getWidth() / w;
    const float scale = byWidth * h <= (float)getHeight() + 1.0f ? byWidth : (float)getHeight() / h;
    const int x = juce::roundToInt(((float)getWidth() - scale * w) / 2.0f);
    const int y = juce::roundToInt(((float)getHeight() - scale * h) / 2.0f);
    panel.setBounds(0, 0, MorvekPanel::width, MorvekPanel::height);
    panel.setTransform(juce::AffineTransform::scale(scale).translated((float)x, (float)y));
}

} // namespace morvek::ui
