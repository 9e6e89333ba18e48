#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

namespace morvek::standalone
{

// What the JACK device hands the processor for the cycle it runs: the events of
// its MIDI input at their frames, and the transport's position while a
// timebase master reports one; and what the processor hands back: the MIDI it
// sends, at its frames in the cycle. The device fills it on the JACK process thread
// right before it calls the audio callback, and the processor reads it inside
// that call on the same thread; `running` tells the processor, on any audio
// thread, whether the block it plays belongs to such a cycle at all.
struct JackCycle
{
    // Message thread, before the device starts.
    void reserve()
    {
        midi.ensureSize(8192);
        midiOut.ensureSize(8192);
    }

    juce::MidiBuffer midi;
    juce::MidiBuffer midiOut;
    std::optional<juce::AudioPlayHead::PositionInfo> position;
    // How many frames of the cycle the processor has played: a callback that
    // splits the cycle into blocks takes each block's events in turn.
    int framesTaken = 0;
    std::atomic<bool> running{false};
};

} // namespace morvek::standalone
