// morvek-bare-window: what JUCE itself spends on an idle window of the
// panel's size holding only its on-screen keyboard, the yardstick that
// scripts/bench-editor measures the panel against. The window is titled
// "morvek bare" so the bench finds it; it runs until killed.

#include <juce_audio_utils/juce_audio_utils.h>

#include <X11/Xlib.h>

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

// The window-manager atoms JUCE only looks up, made to exist: on a bare
// virtual X server nothing else has made them, and JUCE would then set a
// property named by no atom. The connection stays open so they last.
Display* makeWindowManagerAtoms()
{
    Display* display = XOpenDisplay(nullptr);
    if (display != nullptr)
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, name, False);
    return display;
}

int main()
{
    Display* atoms = makeWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI messageThread;
    BareWindow window;
    juce::MessageManager::getInstance()->runDispatchLoop();
    if (atoms != nullptr)
        XCloseDisplay(atoms);
    return 0;
}
