#pragma once

// Hardware controllers moving parameters ("MIDI learn"): which controller
// moves which parameter, learning a controller for a parameter, and the
// hand-off of controller values from the audio thread to the message thread,
// where the parameters are set the way a host's automation sets them.
//
// Controllers 0..119 can be mapped, except 1 (modulation wheel) and 64
// (sustain), which keep their meaning; a mapping listens on every channel.
// Each controller moves at most one parameter and each parameter is moved by
// at most one controller.
//
// Threads: filter() on the audio thread only; it reads a fixed table of
// atomics and writes into a lock-free single-reader single-writer queue,
// without allocating or locking. Everything else on the message thread.

#include "presets/FileResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace morvek
{

class MidiLearn : private juce::Timer
{
public:
    static constexpr int numControllers = 128;
    static constexpr int noParameter = -1;
    // Tag of the element that holds the mappings, in a state and in the file.
    static constexpr const char* xmlTag = "MIDI_MAPPINGS";

    // Binds the mappings to the parameters of `parameters`, one per entry of
    // the parameter table, in its order. When a message loop exists, a timer
    // drains the queue while a mapping or a learning can fill it (an instance
    // with no mapping wakes nobody); without a loop, call dispatchPending().
    explicit MidiLearn(juce::AudioProcessorValueTreeState& parameters);
    ~MidiLearn() override;

    // True for a controller number a mapping may use. Any thread.
    static bool isLearnable(int controller) noexcept;

    // "CC 74 ch any". Any thread.
    static juce::String describe(int controller);

    // Audio thread. Takes the learnable controllers that are mapped, or the
    // first one while a parameter is learning, out of `midi` and queues their
    // values for the message thread; everything else stays in the buffer.
    void filter(juce::MidiBuffer& midi) noexcept;

    // Message thread: learning.
    void startLearning(const juce::String& parameterId);
    void stopLearning() noexcept;
    // The parameter waiting for a controller, or an empty string.
    juce::String learningParameter() const;

    // Message thread: the table.
    // Maps `controller` to `parameterId`; false (nothing changed) for a
    // controller that cannot be learned or an unknown parameter.
    bool map(int controller, const juce::String& parameterId);
    // The controller moving `parameterId`, or -1.
    int controllerFor(const juce::String& parameterId) const;
    // The parameter `controller` moves, or an empty string.
    juce::String parameterFor(int controller) const;
    void forget(const juce::String& parameterId);
    void forgetAll();
    bool hasMappings() const noexcept;

    // Message thread: applies what the audio thread queued (learned
    // controllers and values), informing the host of every parameter it
    // moves. The timer calls it; tests and hosts without a loop may too.
    void dispatchPending();
    // True while the timer drains the queue.
    bool isDraining() const noexcept { return isTimerRunning(); }

    // Message thread: the mappings as an element <MIDI_MAPPINGS> holding one
    // <MAP cc="74" param="cutoff"/> per mapping, in controller order.
    std::unique_ptr<juce::XmlElement> toXml() const;
    // Replaces the mappings with the "MAP" children of `element` (a tree the
    // hardened reader built); an invalid tree clears them. Entries with a controller that cannot be
    // learned or a parameter this version does not have are ignored; of two
    // entries for one controller or one parameter the later wins.
    void fromTree(const juce::ValueTree& element);

    // Message thread: the mappings file, read as a regular file of bounded
    // size through the hardened reader, and written whole or not at all.
    // Reading a missing or unreadable file clears the mappings and says why.
    FileResult readFile(const juce::File& file);
    FileResult writeFile(const juce::File& file) const;

    // Called on the message thread after every change of the table.
    std::function<void()> onMappingsChanged;

    // Called on the message thread with true before a controller moves a
    // parameter (a gesture, as the host sees it) and with false after.
    std::function<void(bool moving)> onMoving;

private:
    struct Pending
    {
        int16_t parameter = noParameter;
        uint8_t controller = 0;
        uint8_t value = 0;
        bool learned = false;
    };
    static constexpr int queueSize = 1024;
    static constexpr int scratchBytes = 1 << 18;

    void timerCallback() override;
    void drainWhileNeeded();

    int indexOf(const juce::String& parameterId) const;
    bool holdsController(const juce::MidiBuffer& midi) const noexcept;
    void consume(int controller, int value) noexcept;
    void push(const Pending& pending) noexcept;
    void applyValue(int parameter, int value);
    void applyLearned(int controller, int parameter);
    void applyLatest();
    void setEntry(int controller, int parameter);
    void changed();

    std::vector<juce::RangedAudioParameter*> parameters;
    std::array<std::atomic<int16_t>, numControllers> table;
    // The last value of each controller, for catching up after an overflow.
    std::array<std::atomic<int8_t>, numControllers> latest;
    std::atomic<int> learning{noParameter};
    std::atomic<bool> overflowed{false};

    juce::AbstractFifo fifo{queueSize};
    std::array<Pending, queueSize> queue;
    // Room for the records of the events a block keeps.
    juce::Array<juce::uint8> kept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearn)
};

} // namespace morvek
