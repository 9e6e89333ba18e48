/*
 * Keeps a copy of the arpeggiator's keys that another thread can read without the audio thread
 * ever waiting. publish records the tempo and sample rate, follows the block's note-ons and
 * note-offs in keysDown, and picks the keys to shelve. Only when they differ from the shelved copy
 * does store write them under a sequence lock: version goes odd, then the arrays and count are
 * written, then version goes even. read copies the arrays between two equal even versions and
 * retries otherwise.
 */
#include "engine/sequencer/ArpKeyShelf.h"

#include <algorithm>
#include <thread>

namespace morvek
{

ArpKeyShelf::ArpKeyShelf()
{
    // Reserving maxKeys keeps trackKeysDown's push_back and store's assign from allocating on the
    // audio thread, since neither ever holds more than maxKeys.
    keysDown.reserve(maxKeys);
    shelved.reserve(maxKeys);
}

void ArpKeyShelf::publish(const SynthParams& params, const Transport& transport,
                          const std::vector<NoteEvent>& in, const Arpeggiator& arp) noexcept
{
    hostBpm.store(transport.hasBpm ? transport.bpm : 0.0, std::memory_order_relaxed);
    sampleRate.store(arp.sampleRate, std::memory_order_relaxed);
    trackKeysDown(in);
    const auto& keys = params.arpOn ? arp.heldNotes : keysDown;
    if (!keys.empty() && differsFromShelf(keys))
        store(keys);
}

void ArpKeyShelf::trackKeysDown(const std::vector<NoteEvent>& in) noexcept
{
    for (const NoteEvent& e : in)
    {
        // A key pressed again is removed first, so it moves to the end and never has two entries.
        if (e.type == NoteOn || e.type == NoteOff)
            keysDown.erase(std::remove_if(keysDown.begin(), keysDown.end(),
                                          [&e](const Arpeggiator::Held& h) { return h.note == e.note; }),
                           keysDown.end());
        // Keys beyond maxKeys are dropped; none already held is pushed out.
        if (e.type == NoteOn && keysDown.size() < (size_t)maxKeys)
            keysDown.push_back({e.note, e.value});
        if (e.type == AllNotesOff)
            keysDown.clear();
    }
}

bool ArpKeyShelf::differsFromShelf(const std::vector<Arpeggiator::Held>& keys) const noexcept
{
    // The four-iterator form also compares sizes, so one key more or less counts as a change, as
    // does a new velocity.
    return !std::equal(keys.begin(), keys.end(), shelved.begin(), shelved.end(),
                       [](const Arpeggiator::Held& a, const Arpeggiator::Held& b)
                       { return a.note == b.note && a.velocity == b.velocity; });
}

void ArpKeyShelf::store(const std::vector<Arpeggiator::Held>& keys) noexcept
{
    const size_t n = std::min(keys.size(), (size_t)maxKeys);
    shelved.assign(keys.begin(), keys.begin() + (std::ptrdiff_t)n); // within the reserved room

    // Only publish writes version, so a relaxed load suffices; the odd v + 1 and the release fence
    // come before any array store.
    const uint32_t v = version.load(std::memory_order_relaxed);
    version.store(v + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < n; ++i)
    {
        notes[i].store(keys[i].note, std::memory_order_relaxed);
        velocities[i].store(keys[i].velocity, std::memory_order_relaxed);
    }
    count.store((int32_t)n, std::memory_order_relaxed);
    // Storing the even v + 2 with release makes the arrays and count visible to a reader that
    // acquires it.
    version.store(v + 2, std::memory_order_release);
}

ArpKeyShelf::Contents ArpKeyShelf::read() const
{
    Contents contents;
    contents.keys.reserve(maxKeys);
    for (;;)
    {
        const uint32_t before = version.load(std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            // The clamp keeps the index in range even if count belongs to a write that is still
            // going on, whose copy the version check then discards.
            const int n = std::clamp(count.load(std::memory_order_relaxed), 0, maxKeys);
            contents.keys.clear();
            for (int i = 0; i < n; ++i)
                contents.keys.push_back({notes[(size_t)i].load(std::memory_order_relaxed),
                                         velocities[(size_t)i].load(std::memory_order_relaxed)});
            // This fence keeps the relaxed array loads ahead of the second version load, so a
            // write begun during the copy shows up as a changed version.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (version.load(std::memory_order_relaxed) == before)
                break;
        }
        std::this_thread::yield(); // publish is a few hundred stores away from done
    }
    // These two are read outside the lock and may come from a later publish than the keys.
    contents.hostBpm = hostBpm.load(std::memory_order_relaxed);
    contents.sampleRate = sampleRate.load(std::memory_order_relaxed);
    return contents;
}

} // namespace morvek
