#include "standalone/JackBridgeProcessor.h"

namespace morvek::standalone
{

JackBridgeProcessor::JackBridgeProcessor(JackCycle& cycleToRead)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      cycle(cycleToRead)
{
}

void JackBridgeProcessor::setInstrument(juce::AudioProcessor* newInstrument)
{
    const juce::ScopedLock lock(getCallbackLock());
    instrument = newInstrument;
}

void JackBridgeProcessor::prepareToPlay(double sampleRate, int blockSize)
{
    if (instrument == nullptr)
        return;
    instrument->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instrument->prepareToPlay(sampleRate, blockSize);
}

void JackBridgeProcessor::releaseResources()
{
    if (instrument != nullptr)
        instrument->releaseResources();
}

void JackBridgeProcessor::takeCycleMidi(juce::MidiBuffer& midi, int numSamples)
{
    blockStart = cycle.framesTaken;
    midi.addEvents(cycle.midi, blockStart, numSamples, -blockStart);
    cycle.framesTaken += numSamples;
}

void JackBridgeProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const bool inJackCycle = cycle.running.load(std::memory_order_relaxed);
    if (inJackCycle)
        takeCycleMidi(midi, buffer.getNumSamples());
    if (instrument == nullptr)
    {
        buffer.clear();
        return;
    }
    const juce::ScopedLock lock(instrument->getCallbackLock());
    // Set for the block alone, as JUCE's player sets its own: nothing outside
    // the block reads a play head that is gone by then.
    instrument->setPlayHead(inJackCycle && cycle.position.has_value() ? this : getPlayHead());
    if (instrument->isSuspended())
        buffer.clear();
    else
        instrument->processBlock(buffer, midi);
    instrument->setPlayHead(nullptr);
    if (inJackCycle)
        cycle.midiOut.addEvents(midi, 0, buffer.getNumSamples(), blockStart);
}

// The master's position at the cycle's start, moved on to the block's first
// frame when the player splits the cycle.
juce::Optional<juce::AudioPlayHead::PositionInfo> JackBridgeProcessor::getPosition() const
{
    auto info = *cycle.position;
    if (blockStart == 0 || !info.getIsPlaying())
        return info;
    const double seconds = blockStart / getSampleRate();
    info.setPpqPosition(*info.getPpqPosition() + seconds * *info.getBpm() / 60.0);
    info.setTimeInSamples(*info.getTimeInSamples() + blockStart);
    return info;
}

} // namespace morvek::standalone
