#pragma once

#include "editor/Theme.h"
#include "processor/PanelService.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace morvek::ui
{

// The row of pattern tools under the step grid, for the pattern "Pattern"
// selects: its length (LEN, dragged up or down, turned with the wheel, or
// clicked for a menu of 1 to 16), COPY and PASTE between patterns, shift
// left and right of its played steps, rotation of its notes (ROT), and the
// chain shown as letters, a click on which opens the chain's editor. Every
// edit goes through the panel service as one undo step. Message thread only.
class PatternTools : public juce::Component
{
public:
    PatternTools(PanelService& service, const LivePatterns& patterns, juce::RangedAudioParameter& select);
    ~PatternTools() override;

    // Reads the edited pattern's length, the chain and the copy again,
    // repainting what changed; call after anything that may change them.
    void refresh();

    // Told when the chain's display is clicked.
    std::function<void()> onOpenChain;

    // What the row shows: "LEN 16", the chain as letters.
    juce::String lengthText() const { return "LEN " + juce::String(length); }
    juce::String chainText() const { return chain; }

    // The value display of LEN: a vertical drag changes the length by one
    // every dragStepPixels (up is longer) as one undo step at the release.
    static constexpr int dragStepPixels = 6;
    static int draggedLength(int startLength, int pixelsUp);

    void resized() override;

private:
    class LengthDisplay;
    class ChainDisplay;

    PanelService& service;
    const LivePatterns& patterns;
    int edited = 0;
    int length = Pattern::numSteps;
    juce::String chain = "A";
    std::unique_ptr<LengthDisplay> lengthDisplay;
    juce::TextButton copyButton{"COPY"};
    juce::TextButton pasteButton{"PASTE"};
    juce::TextButton shiftLeftButton;
    juce::TextButton shiftRightButton;
    juce::TextButton rotateButton{"ROT"};
    std::unique_ptr<ChainDisplay> chainDisplay;
    juce::ParameterAttachment selectAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatternTools)
};

} // namespace morvek::ui
