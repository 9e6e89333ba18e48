// morvek-bare-window: what JUCE itself spends on an idle window of the
// panel's size holding only its on-screen keyboard, the yardstick that
// scripts/bench-editor measures the panel against. The window is titled
// "morvek bare" so the bench finds it; it runs until killed.

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{

class BareWindow : public juce::DocumentWindow
{
public:
    BareWindow()
        : juce::DocumentWindow("morvek bare", juce::Colours::black, juce::DocumentWindow::allButtons),
          keyboard(state, juce::MidiKeyboardComponent::horizontalKeyboard)
    {
        keyboard.setSize(1200, 730);
        // JUCE's own title bar, as the standalone's window has: a native one
        // asks the window manager for hints a bare X server does not have.
        setContentNonOwned(&keyboard, true);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

private:
    juce::MidiKeyboardState state;
    juce::MidiKeyboardComponent keyboard;
};

} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    BareWindow window;
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
