/*
 * Renders a juce::AudioProcessor offline. The constructor prepares it once with the options' rate
 * and block size and, when there is a host tempo, attaches a RenderPlayHead. render walks the
 * requested sample count in blocks of at most blockSize. For each block it fills the shared midi
 * buffer from the phrase with collectBlockEvents, moves the play head to the block start, times
 * processBlock and hands the block to the sink. Every block views the one buffer allocated in the
 * constructor, so a sink must use or copy it before the next block overwrites it. The destructor
 * releases the processor and detaches the play head.
 */
#include "tools/OfflineHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace morvek::render
{

namespace
{
// Thread CPU time, so that other work on the machine does not count against
// the processor.
double threadCpuSeconds() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1.0e-9;
}

std::optional<RenderPlayHead> playHeadFor(const RenderOptions& options)
{
    // Neither --bpm nor --play gives no tempo, so the processor is handed no play head at all.
    const auto bpm = hostTempo(options);
    if (!bpm)
        return std::nullopt;
    // Bars are four beats in 4/4 and counted from 1, so bar 1 starts at beat 0 and --play-from 3
    // starts at beat 8.
    return RenderPlayHead(*bpm, options.play, options.sampleRate,
                          4.0 * (options.playFromBar.value_or(1) - 1));
}

int outputChannels(juce::AudioProcessor& processor)
{
    // processBlock takes one buffer for both input and output, so it needs the larger of the two
    // channel counts.
    return std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}
} // namespace

void RenderStats::addBlock(double blockSeconds, int numSamples, double sampleRate) noexcept
{
    // For example, 512 samples at 48000 Hz last about 10.67 ms; a block that took 5.33 ms of clock
    // time raises worstBlockShare to 0.5.
    const double duration = numSamples / sampleRate;
    samples += numSamples;
    blocks += 1;
    audioSeconds += duration;
    worstBlockShare = std::max(worstBlockShare, blockSeconds / duration);
}

RenderPlayHead::RenderPlayHead(double bpmToUse, bool isPlaying, double rate, double firstBeat)
    : bpm(bpmToUse), playing(isPlaying), sampleRate(rate), startBeat(firstBeat)
{
}

void RenderPlayHead::moveTo(int64_t sample) noexcept
{
    // A stopped transport stays at sample 0, so every block reports the same start position.
    position = playing ? sample : 0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    // Worked through: at 120 BPM with startBeat 8, startSeconds is 4; at position 24000 and 48000
    // Hz, seconds is 4.5, ppq is 9, bar is floor(2.25) = 2 and the last bar started at ppq 8.
    const double startSeconds = startBeat * 60.0 / bpm;
    const double seconds = startSeconds + (double)position / sampleRate;
    const double ppq = seconds * bpm / 60.0;
    const double bar = std::floor(ppq / 4.0);
    PositionInfo info;
    info.setBpm(bpm);
    info.setTimeSignature(TimeSignature{4, 4});
    info.setIsPlaying(playing);
    // The sample time includes the start offset: 4 s at 48000 Hz adds 192000 samples to the
    // position.
    info.setTimeInSamples(position + (int64_t)std::llround(startSeconds * sampleRate));
    info.setTimeInSeconds(seconds);
    info.setPpqPosition(ppq);
    info.setPpqPositionOfLastBarStart(bar * 4.0);
    info.setBarCount((int64_t)bar);
    return info;
}

void collectBlockEvents(const juce::MidiMessageSequence& events, int& next, int64_t start, int numSamples,
                        double sampleRate, juce::MidiBuffer& midi)
{
    // `next` is kept between calls, so each event is placed exactly once. The loop stops at the
    // first event at or past the block end, which relies on the sequence being sorted by time.
    for (; next < events.getNumEvents(); ++next)
    {
        const auto& message = events.getEventPointer(next)->message;
        // Rounding to the nearest sample means a time stamp of 0.01 s at 48000 Hz lands on sample
        // 480.
        const int64_t sample = std::llround(message.getTimeStamp() * sampleRate);
        if (sample >= start + numSamples)
            break;
        midi.addEvent(message, (int)std::max<int64_t>(0, sample - start));
    }
}

OfflineHost::OfflineHost(juce::AudioProcessor& processorToHost, const RenderOptions& options)
    : processor(processorToHost), sampleRate(options.sampleRate), blockSize(options.blockSize),
      playHead(playHeadFor(options))
{
    // Buses are enabled before prepareToPlay and before the buffer is sized, so the channel count
    // read below covers every bus.
    processor.enableAllBuses();
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.setNonRealtime(true);
    processor.setPlayHead(playHead ? &*playHead : nullptr);
    processor.prepareToPlay(sampleRate, blockSize);
    buffer.setSize(outputChannels(processor), blockSize);
}

OfflineHost::~OfflineHost()
{
    // The play head lives inside this host, so the processor's pointer to it is cleared here.
    processor.releaseResources();
    processor.setPlayHead(nullptr);
}

double OfflineHost::processTimed(juce::AudioBuffer<float>& block)
{
    // The callback lock is held as an audio thread would hold it. The clock starts only after the
    // lock is taken, so waiting for the lock is not counted.
    const juce::ScopedLock lock(processor.getCallbackLock());
    const auto before = std::chrono::steady_clock::now();
    processor.processBlock(block, midi);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
}

RenderStats OfflineHost::render(const Phrase& phrase, int64_t numSamples, const BlockSink& sink,
                                const Progress& progress)
{
    RenderStats stats;
    int next = 0;
    const double cpuBefore = threadCpuSeconds();
    // For example, 1200 samples in blocks of 512 render as 512, 512 and 176. Zero samples render
    // no block and return empty stats.
    for (int64_t start = 0; start < numSamples; start += blockSize)
    {
        const int n = (int)std::min<int64_t>(blockSize, numSamples - start);
        // This block is a view onto the channel pointers of the shared buffer, trimmed to n
        // samples, so no block allocates memory.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        // The buffer is cleared each block, so events placed in the last block are not sent again.
        midi.clear();
        collectBlockEvents(phrase.events, next, start, n, sampleRate, midi);
        if (playHead)
            playHead->moveTo(start);

        stats.addBlock(processTimed(block), n, sampleRate);
        sink(block);
        // The last block reports exactly 1.0.
        progress((double)(start + n) / (double)numSamples);
    }
    // The thread's CPU time is read once before the loop and once after it.
    stats.cpuSeconds = threadCpuSeconds() - cpuBefore;
    return stats;
}

} // namespace morvek::render
