#pragma once

// The acid pattern: a plain value of 16 steps with its text form, and the
// live copy the audio thread plays while the message thread edits it.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace morvek
{

// Bits of a step's flags byte.
enum StepFlag : uint8_t
{
    StepOn = 1,
    StepAccent = 2,
    StepSlide = 4
};

// What varies a step from cycle to cycle. All at their defaults, the step
// plays in every cycle as one note. Threads: a plain value, any thread.
struct StepOptions
{
    static constexpr int maxRatchet = 4;

    uint8_t chance = 100; // percent: 100, 75, 50 or 25
    uint8_t cycle = 0;    // plays in the cycle-th of every `of` cycles, 1..of
    uint8_t of = 0;       // 2..4; 0 (with cycle 0) plays in every cycle
    uint8_t ratchet = 1;  // notes in the step's time, 1..4

    bool isDefault() const { return *this == StepOptions{}; }
    bool hasCondition() const { return of != 0; }

    // The next value of each, as a click on the panel steps through them,
    // wrapping to the default after the last.
    void nextChance();
    void nextCondition();
    void nextRatchet();

    bool operator==(const StepOptions& o) const
    {
        return chance == o.chance && cycle == o.cycle && of == o.of && ratchet == o.ratchet;
    }
    bool operator!=(const StepOptions& o) const { return !(*this == o); }
};

// One pattern of the sequencer. Threads: a plain value, any thread.
struct Pattern
{
    static constexpr int numSteps = 16;

    std::array<uint8_t, numSteps> flags{};
    std::array<int8_t, numSteps> notes{};
    std::array<StepOptions, numSteps> options{};
    // Draws the chances; 0 is the seed of a pattern that never had a new one
    // and is never written.
    uint32_t seed = 0;

    // Text form: 16 "flags:note" items joined by ";". An item gains fields
    // only for the options its step has, each ":" and one of
    //   c75 c50 c25   chance in percent (c100 is the default)
    //   A/B           plays in the A-th of every B cycles (B 2..4, A 1..B)
    //   r2 r3 r4      notes in the step's time (r1 is the default)
    // written in that order ("5:3:c50:1/2:r3"), and the text ends in "#N"
    // when the seed N is not 0. A pattern without options or seed writes
    // the text it always did.
    std::string toString() const;

    // Reads the text form: 16 items, flags kept to their three bits and
    // notes to -24..24, option fields only as listed above. Items past the
    // 16th are never looked at, so a longer text still reads. Nothing for a
    // text that is no pattern.
    static std::optional<Pattern> fromString(std::string_view text);

    // Reads the items of a text of any count over the first steps of an
    // empty pattern and counts them all (only the first 16 are read and
    // checked). Nothing for a text of no items or a malformed one.
    static std::optional<Pattern> fromItems(std::string_view text, int& count);

    // Whether the step plays in the pattern's cycle (counted from 0): its
    // condition, then its chance, drawn from the seed, cycle and step alone
    // so that the same cycle always draws the same.
    bool stepPlays(int step, int64_t cycle) const noexcept;

    bool operator==(const Pattern& other) const
    {
        return flags == other.flags && notes == other.notes && options == other.options && seed == other.seed;
    }
    bool operator!=(const Pattern& other) const { return !(*this == other); }
};

// The eight patterns of a sound, A to H, each playing its first 1 to 16 steps
// (the steps past its length are kept but not played), and the chain of up
// to 16 entries that plays them in turn. Threads: a plain value, any thread.
struct PatternSet
{
    static constexpr int numPatterns = 8;
    static constexpr int maxChain = 16;

    std::array<Pattern, numPatterns> patterns{};
    std::array<uint8_t, numPatterns> lengths{16, 16, 16, 16, 16, 16, 16, 16};
    std::array<uint8_t, maxChain> chain{};
    uint8_t chainLength = 1;

    // All eight as copies of `a` at full length, chained as "A": how a sound
    // stored before there were eight reads, so a switch sounds the same.
    static PatternSet copiesOf(const Pattern& a);

    // True when the set is copiesOf(its A), which a file need not say more of.
    bool isPlain() const { return *this == copiesOf(patterns[0]); }

    // Always within range, whatever the fields hold.
    int lengthOf(int index) const noexcept;
    int chainSize() const noexcept;
    int chainEntry(int position) const noexcept;

    // The eight as "length=items", joined by "|" in the order A to H; reading
    // takes the whole text or nothing.
    std::string patternsText() const;
    bool readPatternsText(std::string_view text);

    // The chain as letters ("AABACCAD"); reading takes 1 to 16 letters A to H
    // or changes nothing.
    std::string chainText() const;
    bool readChainText(std::string_view letters);

    // Reads a stored sound's patterns: `a` its "pattern" (A), `all` its
    // "patterns", `letters` its "chain", each empty when absent. A sound
    // stored before there were eight has A alone, and B to H become copies of
    // it. A text that cannot be read leaves its part as it was.
    void readStored(std::string_view a, std::string_view all, std::string_view letters);

    bool operator==(const PatternSet& other) const;
    bool operator!=(const PatternSet& other) const { return !(*this == other); }
};

inline char patternLetter(int index)
{
    return (char)('A' + index);
}

// The edits of the panel's pattern tools, on plain values. Shift and rotate
// work on a pattern's played steps (its first `length`, kept to 1..16) and
// leave the steps past them as they were. Threads: pure, any thread.
namespace patternedit
{
// The played steps turned by `by` places with wrap-around: by -1 moves every
// step one place earlier and the first becomes the last played one.
Pattern shiftSteps(const Pattern& pattern, int length, int by);

// The notes of the sounding played steps turned by `by` places among those
// steps, the rhythm, accents and slides staying where they are: by 1 gives
// each sounding step the note of the one before it, the first that of the
// last. Fewer than two sounding steps leave the pattern as it was.
Pattern rotateNotes(const Pattern& pattern, int length, int by);

// Pattern `index`'s length, kept to 1..16.
void setLength(PatternSet& set, int index, int length);

// Pattern `from` with its length written over pattern `to`.
void copyPattern(PatternSet& set, int from, int to);

// Chain edits at `position` (0 for the first entry); each returns false and
// changes nothing when it cannot be made: an insert into a full chain or past
// its end, a removal of its only entry, a move past either end.
bool insertChainEntry(PatternSet& set, int position, int pattern);
bool removeChainEntry(PatternSet& set, int position);
bool moveChainEntry(PatternSet& set, int position, int by);
} // namespace patternedit

// A value shared whole between threads: a reader never sees half of one
// store and half of another. Stores count a sequence number up to odd before
// the value's words and to even after them; a read that saw the number odd
// or changed saw a store under way and is not used.
// Threads: tryLoad never waits and may run on the audio thread; load and
// store may wait for a concurrent store to finish and run on any other thread.
template <class T> class WholeValue
{
    static_assert(std::is_trivially_copyable_v<T>, "copied as bytes");

public:
    WholeValue() { store(T{}); }
    explicit WholeValue(const T& value) { store(value); }
    WholeValue(const WholeValue&) = delete;
    WholeValue& operator=(const WholeValue&) = delete;

    // The value of the last finished store, or false while one is under way.
    bool tryLoad(T& out) const noexcept
    {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            return false;
        uint64_t copy[numWords];
        for (size_t i = 0; i < numWords; ++i)
            copy[i] = words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) != before)
            return false;
        std::memcpy(&out, copy, sizeof(T));
        return true;
    }

    T load() const noexcept
    {
        T value;
        while (!tryLoad(value))
        {
        }
        return value;
    }

    // Loads, changes and stores the value; for the one thread that edits it.
    template <class Change> void update(const Change& change)
    {
        T value = load();
        change(value);
        store(value);
    }

    void store(const T& value) noexcept
    {
        uint64_t copy[numWords] = {};
        std::memcpy(copy, &value, sizeof(T));
        // Two writers take turns: the one that makes the number odd writes.
        uint32_t count = sequence.load(std::memory_order_relaxed);
        for (;;)
        {
            if ((count & 1) != 0)
                count = sequence.load(std::memory_order_relaxed);
            else if (sequence.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                    std::memory_order_relaxed))
                break;
        }
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < numWords; ++i)
            words[i].store(copy[i], std::memory_order_relaxed);
        sequence.store(count + 2, std::memory_order_release);
    }

private:
    static constexpr size_t numWords = (sizeof(T) + 7) / 8;

    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> words[numWords] = {};
};

// The live patterns of a sound, edited and switched whole.
using LivePatterns = WholeValue<PatternSet>;

// Changes pattern `index` of the live patterns; for the one thread that edits them.
template <class Change> void editPattern(LivePatterns& live, int index, const Change& change)
{
    const auto i = (size_t)std::clamp(index, 0, PatternSet::numPatterns - 1);
    live.update([&](PatternSet& set) { change(set.patterns[i]); });
}

} // namespace morvek
