#pragma once

#include "standalone/JackCycle.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvek::standalone
{

// Stands between the standalone's player and the instrument: it adds the MIDI
// of the JACK cycle being played to the block's events at their frames, hands
// the MIDI the instrument sends back to the cycle at its frames, and
// gives the instrument the JACK transport as its host's play head while a
// timebase master reports a position (otherwise the player's own play head,
// as before). Outside a JACK cycle it passes every block through unchanged.
// setInstrument runs on the message thread; the rest is the player's.
class JackBridgeProcessor : public juce::AudioProcessor, private juce::AudioPlayHead
{
public:
    explicit JackBridgeProcessor(JackCycle& cycle);

    void setInstrument(juce::AudioProcessor* instrument);
    juce::AudioProcessor* getInstrument() const { return instrument; }

    const juce::String getName() const override { return "JACK bridge"; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    juce::Optional<PositionInfo> getPosition() const override;
    void takeCycleMidi(juce::MidiBuffer& midi, int numSamples);

    JackCycle& cycle;
    juce::AudioProcessor* instrument = nullptr;
    // Where the block being played starts in the JACK cycle; audio thread.
    int blockStart = 0;
};

} // namespace morvek::standalone
