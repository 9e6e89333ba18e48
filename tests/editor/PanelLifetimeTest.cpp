// Run under AddressSanitizer by scripts/sanitizer-tests: a use after free or a
// leak of the editor fails the run there.

#include "editor/PluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/TempBankFolder.h"

#include <atomic>
#include <thread>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
// The audio device's thread: blocks back to back until stopped, with a held
// chord so that voices, meters and the scope are busy.
class AudioThread
{
public:
    explicit AudioThread(MorvekOneAudioProcessor& p) : processor(p)
    {
        processor.prepareToPlay(48000.0, blockSize);
        thread = std::thread([this] { run(); });
        while (done.load() == 0)
            std::this_thread::yield();
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    static constexpr int blockSize = 256;

    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        while (running)
        {
            processor.processBlock(buffer, midi);
            ++done;
        }
    }

    MorvekOneAudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> done{0};
    std::thread thread;
};

// A stranger among the panel's children that notes whether the panel took
// its look-and-feel away while its controls still existed.
struct DetachWitness : juce::Component
{
    void lookAndFeelChanged() override
    {
        auto* panel = getParentComponent();
        const bool ours = dynamic_cast<ui::MorvekLookAndFeel*>(&getLookAndFeel()) != nullptr;
        if (panel != nullptr && !ours && panel->findChildWithID("cutoff") != nullptr)
            detachedBeforeControls = true;
    }

    bool detachedBeforeControls = false;
};
} // namespace

TEST(PanelLifetime, OpeningAndClosingTwentyTimesWhileAudioRuns)
{
    TempBankFolder bank;
    // The panel the plug-in's entry point gives the processor (plugin/).
    MorvekOneAudioProcessor processor([](MorvekOneAudioProcessor& p) -> juce::AudioProcessorEditor*
                                      { return new MorvekOneAudioProcessorEditor(p); });
    processor.keyboardState.noteOn(1, 36, 1.0f);
    processor.keyboardState.noteOn(1, 43, 0.8f);
    const AudioThread audio(processor);

    for (int i = 0; i < 20; ++i)
    {
        DetachWitness witness;
        juce::WeakReference<juce::LookAndFeel> lookAndFeel;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            auto& panel = *editor->getChildComponent(0);
            lookAndFeel = &panel.getLookAndFeel();
            ASSERT_NE(dynamic_cast<ui::MorvekLookAndFeel*>(lookAndFeel.get()), nullptr);
            panel.addAndMakeVisible(witness);

            editor->setSize(600, 365);
            EXPECT_TRUE(render(*editor).isValid());
            processor.editorBeingDeleted(editor.get());
        }
        EXPECT_TRUE(witness.detachedBeforeControls) << i;
        EXPECT_EQ(lookAndFeel.get(), nullptr) << i;
        EXPECT_EQ(witness.getParentComponent(), nullptr) << i;
        EXPECT_EQ(processor.getActiveEditor(), nullptr) << i;
    }
}
