#pragma once

#include "tools/DemoPhrase.h"
#include "tools/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace morvek::render
{

// The host transport of a render in 4/4: a tempo and, while playing, a
// position that runs from `startBeat` with the samples rendered.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead(double bpm, bool playing, double sampleRate, double startBeat = 0.0);

    void moveTo(int64_t sample) noexcept;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm;
    bool playing;
    double sampleRate;
    double startBeat;
    int64_t position = 0;
};

// Puts the events of the time-sorted `events` whose sample (time stamp times
// the rate, rounded) lies in [start, start + numSamples) into `midi`, at their
// offset in the block; events before the start go to the block's first sample.
// `next` is the index of the first event not yet placed and moves past them.
void collectBlockEvents(const juce::MidiMessageSequence& events, int& next, int64_t start, int numSamples,
                        double sampleRate, juce::MidiBuffer& midi);

// What rendering cost. The thread's CPU time is read once before the first
// block and once after the last: reading it is a system call (over a
// microsecond on a virtual machine), which read around every block would add
// a few per cent to a fast processor's figure. Each block is timed by the
// monotonic clock instead, which costs nanoseconds and also counts any time
// the thread was kept waiting, as a real-time deadline would.
struct RenderStats
{
    int64_t samples = 0;
    int64_t blocks = 0;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;      // the rendering thread's CPU time over all blocks
    double worstBlockShare = 0.0; // the largest share of its own duration one block took

    void addBlock(double blockSeconds, int numSamples, double sampleRate) noexcept;
    double realtimeFactor() const noexcept { return audioSeconds / cpuSeconds; }
    double meanBlockShare() const noexcept { return cpuSeconds / audioSeconds; }
};

// Hosts the processor offline as a plug-in host would: buses enabled, rate and
// block size set, non-realtime, prepared; the play head of --bpm and --play.
class OfflineHost
{
public:
    using BlockSink = std::function<void(const juce::AudioBuffer<float>& block)>;
    using Progress = std::function<void(double fraction)>;

    OfflineHost(juce::AudioProcessor& processor, const RenderOptions& options);
    ~OfflineHost();

    int numOutputChannels() const noexcept { return buffer.getNumChannels(); }

    // Plays `phrase` for numSamples samples block by block, handing every
    // rendered block to `sink` and the share done to `progress`.
    RenderStats render(const Phrase& phrase, int64_t numSamples, const BlockSink& sink,
                       const Progress& progress);

private:
    double processTimed(juce::AudioBuffer<float>& block);

    juce::AudioProcessor& processor;
    double sampleRate;
    int blockSize;
    std::optional<RenderPlayHead> playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

} // namespace morvek::render
