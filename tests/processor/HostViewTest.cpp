#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace morvek;

namespace
{

// The values as JUCE 7.0.5's VST3 wrapper keeps them for the host, in its edit
// controller: each parameter's default and the program the instance had when
// the wrapper began to listen; then a value told on the message thread, and
// the current program when told that it changed. Hosts read their values
// there (Qtractor before saving a session, to apply them again after
// restoring it).
struct HostView : juce::AudioProcessorListener
{
    explicit HostView(juce::AudioProcessor& p) : processor(p), program(p.getCurrentProgram())
    {
        for (auto* parameter : p.getParameters())
            values.push_back(parameter->getDefaultValue());
        p.addListener(this);
    }
    ~HostView() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            values[(size_t)index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            program = processor.getCurrentProgram();
    }

    // The parameters whose value the host holds wrongly, by ID. A program
    // load tells the value it sets, which the parameter may keep rounded in
    // its last bit.
    juce::StringArray wrongValues() const
    {
        juce::StringArray wrong;
        for (auto* parameter : processor.getParameters())
            if (std::abs(values[(size_t)parameter->getParameterIndex()] - parameter->getValue()) > 1.0e-6f)
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                    wrong.add(ranged->getParameterID());
        return wrong;
    }

    juce::AudioProcessor& processor;
    std::vector<float> values;
    int program;
};

std::unique_ptr<MorvekOneAudioProcessor> vst3Instance()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<MorvekOneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

void playBlock(MorvekOneAudioProcessor& p, juce::MidiBuffer midi = {})
{
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    p.processBlock(buffer, midi);
}

} // namespace

// Whatever the instance changes by itself reaches the host's view of the
// values, the program included.
TEST(HostView, HoldsTheValuesAndProgramThatPlay)
{
    const juce::ScopedJuceInitialiser_GUI loop;
    const TempBankFolder bank;
    const int bassProgram = 25;
    struct Case
    {
        const char* what;
        bool running; // played and the waiting news delivered first
        std::function<void(MorvekOneAudioProcessor&, HostView&)> act;
    };
    const std::vector<Case> cases = {
        {"a new instance, once it plays", false,
         [](MorvekOneAudioProcessor& p, HostView&)
         {
             playBlock(p);
             p.deliverWaiting();
         }},
        {"a program the host chose", true,
         [&](MorvekOneAudioProcessor& p, HostView& view)
         {
             // The host moves the wrapper's program parameter itself.
             view.program = bassProgram;
             p.setCurrentProgram(bassProgram);
         }},
        {"a program loaded from the panel", true,
         [&](MorvekOneAudioProcessor& p, HostView&) { p.panelService.loadProgram(bassProgram); }},
        {"a panel load undone", true,
         [&](MorvekOneAudioProcessor& p, HostView&)
         {
             p.panelService.loadProgram(bassProgram);
             p.panelService.loadProgram(bassProgram + 1);
             ASSERT_TRUE(p.panelService.undo());
         }},
        {"a panel load redone", true,
         [&](MorvekOneAudioProcessor& p, HostView&)
         {
             p.panelService.loadProgram(bassProgram);
             ASSERT_TRUE(p.panelService.undo());
             ASSERT_TRUE(p.panelService.redo());
         }},
        {"a MIDI-learned move", true,
         [](MorvekOneAudioProcessor& p, HostView&)
         {
             ASSERT_TRUE(p.midiLearn.map(74, "cutoff"));
             juce::MidiBuffer midi;
             midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, 17), 0);
             playBlock(p, midi);
             p.midiLearn.dispatchPending();
         }},
    };
    for (const auto& c : cases)
    {
        auto p = vst3Instance();
        HostView view(*p);
        if (c.running)
        {
            playBlock(*p);
            p->deliverWaiting();
        }
        c.act(*p, view);
        EXPECT_EQ(view.wrongValues().joinIntoString(" "), "") << c.what;
        EXPECT_EQ(view.program, p->getCurrentProgram()) << c.what;
    }
}

// A VST3 host reopening a session (Ardour) chooses its remembered program and
// restores the state before the instance plays: the restored values stay, and
// no value of the program nor of the instance's first program reaches the
// host, which would play it back over the restored state.
TEST(HostView, NothingIsToldAheadOfARestoreBeforePlaying)
{
    const juce::ScopedJuceInitialiser_GUI loop;
    const TempBankFolder bank;
    auto edited = vst3Instance();
    edited->presets.load(25);
    setReal(*edited, "cutoff", 300.0f);
    const auto saved = save(*edited);

    auto reopened = vst3Instance();
    int told = 0;
    struct Counter : juce::AudioProcessorListener
    {
        int& count;
        explicit Counter(int& c) : count(c) {}
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter(told);
    reopened->setCurrentProgram(25);
    restore(*reopened, saved);
    reopened->addListener(&counter);
    playBlock(*reopened);
    reopened->deliverWaiting();
    reopened->removeListener(&counter);
    EXPECT_EQ(told, 0);
    EXPECT_NEAR(real(*reopened, "cutoff"), 300.0f, 0.01f);
}
