#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/Transport.h"
#include "engine/sequencer/Arpeggiator.h"
#include "engine/sequencer/StepPattern.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace morvek
{

// The keys the arpeggiator plays from, the host's tempo and the sample rate,
// published by the audio thread so that the message thread can compute the arpeggio offline.
// What is kept: the arpeggiator's keys (the held keys, with latch the latched
// ones) while it is on, the keys held down while it is off; a change to no key
// at all is not published, so the last keys stay on the shelf.
// Threads: publish runs on the audio thread only and never allocates, locks or
// waits; read may run on any other thread, at any time.
class ArpKeyShelf
{
public:
    static constexpr int maxKeys = 128;

    struct Contents
    {
        std::vector<Arpeggiator::Held> keys; // in the order they were pressed
        double hostBpm = 0.0;                // 0 while the host reports no tempo
        double sampleRate = 0.0;             // 0 before the first block
    };

    ArpKeyShelf();

    // After the arpeggiator's block: `in` is the block's converted MIDI.
    void publish(const SynthParams& params, const Transport& transport, const std::vector<NoteEvent>& in,
                 const Arpeggiator& arp) noexcept;

    // A consistent copy of the last published keys and tempo.
    Contents read() const;

private:
    void trackKeysDown(const std::vector<NoteEvent>& in) noexcept;
    bool differsFromShelf(const std::vector<Arpeggiator::Held>& keys) const noexcept;
    void store(const std::vector<Arpeggiator::Held>& keys) noexcept;

    // Audio thread only: the keys down, and a copy of what the shelf holds.
    std::vector<Arpeggiator::Held> keysDown;
    std::vector<Arpeggiator::Held> shelved;

    // A sequence lock: odd while publish writes, readers retry until they see
    // the same even count before and after their copy.
    std::atomic<uint32_t> version{0};
    std::atomic<int32_t> count{0};
    std::array<std::atomic<int32_t>, maxKeys> notes{};
    std::array<std::atomic<float>, maxKeys> velocities{};
    std::atomic<double> hostBpm{0.0};
    std::atomic<double> sampleRate{0.0};
};

} // namespace morvek
