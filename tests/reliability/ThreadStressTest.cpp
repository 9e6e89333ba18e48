// Three threads at once for a fixed time, as in a host: the audio thread
// renders a phrase; the message thread loads programs, stores user slots,
// saves and restores the state, edits the pattern, moves the wheels, plays
// the on-screen keyboard, exports the arpeggio and reads what the editor displays; a host's
// automation thread sets parameters. scripts/tsan-tests builds this with
// ThreadSanitizer, where any report fails it; every build checks that the
// work got done and the output stayed finite.

#include "processor/ArpMidiExport.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/reliability/Driving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

using namespace morvek;

using namespace reliability;

namespace
{
constexpr auto runTime = std::chrono::seconds(3);

// A chord held for 200 blocks and released for 100, over and over.
void renderUntilStopped(MorvekOneAudioProcessor& processor, const std::atomic<bool>& running,
                        std::atomic<int64_t>& blocks, Output& output)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int64_t block = 0; running; ++block)
    {
        midi.clear();
        if (block % 300 == 0)
            midi = chord(true);
        else if (block % 300 == 200)
            midi = chord(false);
        processor.processBlock(buffer, midi);
        output.scan(buffer);
        ++blocks;
    }
}

void automateUntilStopped(MorvekOneAudioProcessor& processor, const std::atomic<bool>& running,
                          std::atomic<int64_t>& changes)
{
    juce::Random random(3);
    const auto& params = processor.getParameters();
    while (running)
    {
        auto* param = params[random.nextInt(params.size())];
        param->beginChangeGesture();
        param->setValueNotifyingHost(random.nextFloat());
        param->endChangeGesture();
        ++changes;
        // A host's automation comes in bursts per block, not in a busy loop.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// One of the message thread's jobs, picked at random.
void messageThreadJob(MorvekOneAudioProcessor& processor, juce::MemoryBlock& state, juce::Random& random)
{
    switch (random.nextInt(9))
    {
        case 0:
            processor.setCurrentProgram(random.nextInt(morvek::PresetManager::numPrograms));
            break;
        case 1:
            processor.presets.storeUser(1 + random.nextInt(morvek::PresetManager::numUser), "STRESS");
            break;
        case 2:
            processor.getStateInformation(state);
            break;
        case 3:
            processor.setStateInformation(state.getData(), (int)state.getSize());
            break;
        case 4:
        {
            const auto step = (size_t)random.nextInt(morvek::Pattern::numSteps);
            editPattern(processor.patterns, 0,
                        [&](morvek::Pattern& e)
                        {
                            e.flags[step] = (uint8_t)random.nextInt(8);
                            e.notes[step] = (int8_t)(random.nextInt(49) - 24);
                        });
            break;
        }
        case 5:
            processor.pitchWheel.store(random.nextFloat() * 2.0f - 1.0f);
            processor.modWheel.store(random.nextFloat());
            break;
        case 6:
            if (random.nextBool())
                processor.keyboardState.noteOn(1, 72 + random.nextInt(12), 0.8f);
            else
                processor.keyboardState.allNotesOff(1);
            break;
        case 7:
        {
            // The MIDI tile's export, from the keys the audio thread publishes.
            const int bars = 1 + random.nextInt(2);
            const auto exported = morvek::exportArpeggio(processor, bars);
            EXPECT_EQ(exported.file.getLastTimestamp(), bars * 4 * 960.0);
            break;
        }
        default:
        {
            // What the editor's timers read.
            const auto& engine = processor.engine;
            const float shown =
                engine.readout().tubeHeat.load() + engine.readout().outLevel.load() +
                engine.readout().scope[(size_t)random.nextInt(morvek::SynthEngine::scopeSize)].load();
            EXPECT_TRUE(std::isfinite(shown));
            EXPECT_LT(engine.readout().arpStep.load(), morvek::Pattern::numSteps);
            EXPECT_LT(engine.readout().scopeWrite.load(), morvek::SynthEngine::scopeSize);
            break;
        }
    }
}

TEST(ThreadStress, AudioMessageAndAutomationThreadsTogether)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    processor.prepareToPlay(sampleRate, blockSize);
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    std::atomic<bool> running{true};
    std::atomic<int64_t> blocks{0}, changes{0};
    Output output;
    std::thread audio([&] { renderUntilStopped(processor, running, blocks, output); });
    std::thread automation([&] { automateUntilStopped(processor, running, changes); });

    juce::Random random(8);
    int jobs = 0;
    for (const auto end = std::chrono::steady_clock::now() + runTime; std::chrono::steady_clock::now() < end;
         ++jobs)
        messageThreadJob(processor, state, random);
    running = false;
    audio.join();
    automation.join();

    EXPECT_TRUE(output.finite);
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(changes.load(), 100);
    EXPECT_GT(jobs, 100);
    std::cout << blocks << " blocks, " << changes << " automation changes, " << jobs
              << " message-thread jobs\n";
}
} // namespace
