#pragma once

#include "engine/sequencer/StepRecorder.h"
#include "processor/PanelService.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <optional>

namespace morvek
{

// Step recording, the panel's REC: a mode of the running instance, not a
// parameter, so a host neither stores nor automates it. While it is on the
// audio thread hands each note-on, note-off and sustain press it receives
// (keyboard, on-screen keys or host) over a lock-free queue, and the message
// thread writes them into the pattern selected when REC went on. The take
// ends at the pattern's length, with REC off or with a program load, and is
// one undo step.
// Threads: collect on the audio thread only (it never waits or allocates);
// recording on any thread; everything else on the message thread.
class StepRecordSession : private juce::Timer, private PanelService::Listener
{
public:
    StepRecordSession(LivePatterns& patterns, PanelService& service);
    ~StepRecordSession() override;

    void start();
    void stop();
    bool recording() const noexcept { return active.load(std::memory_order_acquire); }

    // A silent step, as the sustain pedal enters one.
    void rest();

    // The step the next note writes, -1 while not recording.
    int cursor() const;

    // Writes what the audio thread handed over; the timer calls it while
    // recording, public so that a test can tick it.
    void takeWaiting();

    void collect(const juce::MidiBuffer& midi) noexcept;

private:
    enum Kind : uint8_t
    {
        On,
        Off,
        Pedal
    };
    struct Event
    {
        Kind kind = On;
        uint8_t note = 0;
        uint8_t velocity = 0;
    };
    static constexpr int queueSize = 512;

    void push(const Event& event) noexcept;
    void drain();
    void apply(const Event& event);
    void finishIfDone();
    void timerCallback() override { takeWaiting(); }
    void programChanged() override { stop(); }

    LivePatterns& patterns;
    PanelService& service;
    juce::AbstractFifo fifo{queueSize};
    std::array<Event, queueSize> queue{};
    std::atomic<bool> active{false};
    bool pedalDown = false; // audio thread
    std::optional<StepRecorder> take;
    int patternIndex = 0;
};

} // namespace morvek
