/*
 * Reads and writes the text forms of one pattern and of a set of eight, steps each step's options
 * through their values, decides per cycle whether a step plays, and edits patterns and chains for
 * the panel's tools. Parsing goes through wholeNumber and the option-field readers, which reject
 * rather than clamp out-of-range input, and the set reader works on a copy that it commits only
 * when every part reads. Chain reads go through chainSize and chainEntry, which clamp whatever the
 * raw fields hold, so edits that copy entries through them also bring them into range.
 */
#include "engine/sequencer/StepPattern.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

namespace morvek
{

namespace
{
// The order is the cycle nextChance follows: 100, 75, 50, 25, then back to 100.
constexpr int chanceSteps[] = {100, 75, 50, 25};

bool isChance(int percent)
{
    return std::find(std::begin(chanceSteps), std::end(chanceSteps), percent) != std::end(chanceSteps);
}

// A whole decimal number within [low, high], nothing else.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high)
{
    // Ten digits at most keeps value within long long while still admitting UINT32_MAX, which has
    // ten.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long long value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

bool readOptionField(std::string_view field, StepOptions& options)
{
    if (field.empty())
        return false;
    // Chance and ratchet share the 1..100 parse before their own checks, so "c50" and "r3" read
    // while "c60", "r5" and "r0" fail.
    if (field[0] == 'c' || field[0] == 'r')
    {
        const auto value = wholeNumber(field.substr(1), 1, 100);
        if (!value)
            return false;
        if (field[0] == 'r' && *value <= StepOptions::maxRatchet)
            options.ratchet = (uint8_t)*value;
        else if (field[0] == 'c' && isChance((int)*value))
            options.chance = (uint8_t)*value;
        else
            return false;
        return true;
    }
    const size_t slash = field.find('/');
    if (slash == std::string_view::npos)
        return false;
    // The divisor is read first because it bounds the cycle: "2/3" reads, "3/2" and "1/5" fail.
    const auto of = wholeNumber(field.substr(slash + 1), 2, 4);
    const auto cycle = of ? wholeNumber(field.substr(0, slash), 1, *of) : std::nullopt;
    if (!cycle)
        return false;
    options.cycle = (uint8_t)*cycle;
    options.of = (uint8_t)*of;
    return true;
}

// The fields after an item's "flags:note"; what does not start with ":" is
// passed over as it always was.
bool readOptionFields(std::string_view rest, StepOptions& options)
{
    // Text after the note that does not start with ":" is ignored and counts as read.
    if (rest.empty() || rest[0] != ':')
        return true;
    rest.remove_prefix(1);
    for (;;)
    {
        // With no further colon, substr takes the rest of the text as the last field; an empty
        // field, as in a trailing ":", fails the whole item.
        const size_t colon = rest.find(':');
        if (!readOptionField(rest.substr(0, colon), options))
            return false;
        if (colon == std::string_view::npos)
            return true;
        rest.remove_prefix(colon + 1);
    }
}

// Written in the order chance, condition, ratchet, and only when not at their defaults, so a
// default step writes just "flags:note".
void writeOptionFields(std::ostringstream& text, const StepOptions& options)
{
    if (options.chance != 100)
        text << ":c" << (int)options.chance;
    if (options.hasCondition())
        text << ':' << (int)options.cycle << '/' << (int)options.of;
    if (options.ratchet != 1)
        text << ":r" << (int)options.ratchet;
}

uint64_t mix64(uint64_t x) noexcept
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
} // namespace

void StepOptions::nextChance()
{
    const auto at = std::find(std::begin(chanceSteps), std::end(chanceSteps), (int)chance);
    // A chance not in the table, or the last one, wraps to the first, 100.
    const auto next = at == std::end(chanceSteps) || at + 1 == std::end(chanceSteps) ? chanceSteps : at + 1;
    chance = (uint8_t)*next;
}

// Steps through none, 1/2, 2/2, 1/3, 2/3, 3/3, 1/4 up to 4/4, then none again.
void StepOptions::nextCondition()
{
    if (!hasCondition())
    {
        cycle = 1;
        of = 2;
    }
    else if (cycle < of)
        ++cycle;
    else if (of < 4)
    {
        cycle = 1;
        ++of;
    }
    else
        cycle = of = 0;
}

void StepOptions::nextRatchet()
{
    ratchet = (uint8_t)(ratchet >= maxRatchet ? 1 : ratchet + 1);
}

std::string Pattern::toString() const
{
    std::ostringstream text;
    // All 16 steps are written whatever the pattern's played length.
    for (int i = 0; i < numSteps; ++i)
    {
        if (i > 0)
            text << ';';
        // Casts keep the uint8_t and int8_t fields from being written as characters.
        text << (unsigned)flags[(size_t)i] << ':' << (int)notes[(size_t)i];
        writeOptionFields(text, options[(size_t)i]);
    }
    if (seed != 0)
        text << '#' << seed;
    return text.str();
}

std::optional<Pattern> Pattern::fromItems(std::string_view text, int& count)
{
    Pattern read;
    count = 0;
    // The seed is split off first, so the item loop never sees the "#N" suffix.
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos)
    {
        const auto seed = wholeNumber(text.substr(hash + 1), 0, UINT32_MAX);
        if (!seed)
            return std::nullopt;
        read.seed = (uint32_t)*seed;
        text = text.substr(0, hash);
    }
    std::istringstream stream{std::string(text)};
    std::string item;
    for (; std::getline(stream, item, ';'); ++count)
    {
        // Items past the 16th are still counted but neither parsed nor checked.
        if (count >= numSteps)
            continue;
        int a = 0;
        int b = 0;
        int used = 0;
        // %n records how many characters the two numbers used, so the option fields are read from
        // just after the note.
        if (std::sscanf(item.c_str(), "%d:%d%n", &a, &b, &used) != 2 ||
            !readOptionFields(std::string_view(item).substr((size_t)used), read.options[(size_t)count]))
            return std::nullopt;
        // Only the three flag bits survive; 13, for instance, reads as 5.
        read.flags[(size_t)count] = (uint8_t)(a & 7);
        read.notes[(size_t)count] = (int8_t)std::clamp(b, -24, 24);
    }
    if (count == 0)
        return std::nullopt;
    return read;
}

bool Pattern::stepPlays(int step, int64_t cycle) const noexcept
{
    const StepOptions& o = options[(size_t)std::clamp(step, 0, numSteps - 1)];
    // The cycle's remainder is made non-negative before comparing; with of 3 and cycle 2, cycles
    // 1, 4 and 7 pass.
    if (o.hasCondition() && (cycle % o.of + o.of) % o.of != o.cycle - 1)
        return false;
    if (o.chance >= 100)
        return true;
    // Mixing the seed and step before folding in the cycle gives each step its own sequence of
    // draws, and the same arguments always give the same result.
    const uint64_t draw = mix64(mix64(((uint64_t)seed << 8) ^ (uint64_t)step) ^ (uint64_t)cycle);
    // Scales the high 32 bits to 0..99, so a chance of 25 passes for 25 of those 100 values.
    return (int)((draw >> 32) * 100 >> 32) < o.chance;
}

std::optional<Pattern> Pattern::fromString(std::string_view text)
{
    int count = 0;
    const auto read = fromItems(text, count);
    // fromItems has already set count before returning, so fewer than 16 items fail here even when
    // the items themselves read.
    if (count < numSteps)
        return std::nullopt;
    return read;
}

PatternSet PatternSet::copiesOf(const Pattern& a)
{
    PatternSet set;
    set.patterns.fill(a);
    return set;
}

int PatternSet::lengthOf(int index) const noexcept
{
    // Clamps both the index and the stored length, so a raw 0 or 200 reads as 1 or 16.
    return std::clamp((int)lengths[(size_t)std::clamp(index, 0, numPatterns - 1)], 1, Pattern::numSteps);
}

int PatternSet::chainSize() const noexcept
{
    return std::clamp((int)chainLength, 1, maxChain);
}

int PatternSet::chainEntry(int position) const noexcept
{
    return std::clamp((int)chain[(size_t)std::clamp(position, 0, maxChain - 1)], 0, numPatterns - 1);
}

std::string PatternSet::patternsText() const
{
    std::string text;
    for (int i = 0; i < numPatterns; ++i)
    {
        if (i > 0)
            text += '|';
        text += std::to_string(lengthOf(i)) + '=' + patterns[(size_t)i].toString();
    }
    return text;
}

bool PatternSet::readPatternsText(std::string_view text)
{
    // Edits a copy and assigns it only at the end, so a failure at any part leaves the set
    // unchanged; the chain is carried over untouched.
    PatternSet read = *this;
    for (int i = 0; i < numPatterns; ++i)
    {
        const size_t bar = text.find('|');
        // A bar must follow each of the first seven parts and not the eighth, so the text must
        // hold exactly eight parts.
        if ((bar == std::string_view::npos) != (i == numPatterns - 1))
            return false;
        const std::string_view part = text.substr(0, bar);
        const size_t equals = part.find('=');
        int length = 0;
        if (equals == std::string_view::npos ||
            std::sscanf(std::string(part.substr(0, equals)).c_str(), "%d", &length) != 1 || length < 1 ||
            length > Pattern::numSteps)
            return false;
        const auto pattern = Pattern::fromString(part.substr(equals + 1));
        if (!pattern)
            return false;
        read.patterns[(size_t)i] = *pattern;
        read.lengths[(size_t)i] = (uint8_t)length;
        // On the last part there is no bar, so the whole remainder is dropped.
        text.remove_prefix(bar == std::string_view::npos ? text.size() : bar + 1);
    }
    *this = read;
    return true;
}

std::string PatternSet::chainText() const
{
    std::string text;
    for (int i = 0; i < chainSize(); ++i)
        text += patternLetter(chainEntry(i));
    return text;
}

bool PatternSet::readChainText(std::string_view letters)
{
    if (letters.empty() || letters.size() > (size_t)maxChain)
        return false;
    for (const char c : letters)
        if (c < 'A' || c >= patternLetter(numPatterns))
            return false;
    // Entries past the new length are zeroed rather than left from the previous chain.
    chain.fill(0);
    for (size_t i = 0; i < letters.size(); ++i)
        chain[i] = (uint8_t)(letters[i] - 'A');
    chainLength = (uint8_t)letters.size();
    return true;
}

void PatternSet::readStored(std::string_view a, std::string_view all, std::string_view letters)
{
    const auto patternA = Pattern::fromString(a);
    // Without a readable `all`, a readable `a` becomes all eight patterns, and copiesOf also
    // resets the chain to "A" and every length to 16.
    if (all.empty() || !readPatternsText(all))
    {
        if (patternA)
            *this = copiesOf(*patternA);
    }
    else if (patternA)
        patterns[0] = *patternA;
    if (!letters.empty())
        readChainText(letters);
}

bool PatternSet::operator==(const PatternSet& other) const
{
    // Chains are compared by their letters, so entries past chainLength and raw values needing a
    // clamp do not affect equality.
    return patterns == other.patterns && lengths == other.lengths && chainText() == other.chainText();
}

namespace patternedit
{

namespace
{
int playedSteps(int length)
{
    return std::clamp(length, 1, Pattern::numSteps);
}

int wrap(int value, int count)
{
    // Plain % keeps the sign; the extra round makes wrap(-1, 16) give 15.
    return ((value % count) + count) % count;
}
} // namespace

Pattern shiftSteps(const Pattern& pattern, int length, int by)
{
    const int n = playedSteps(length);
    Pattern shifted = pattern;
    for (int s = 0; s < n; ++s)
    {
        // Each step takes from `by` places earlier: with n 4 and by 1, step 0 takes step 3 and
        // step 1 takes step 0. Options move with their steps; the seed stays.
        const auto from = (size_t)wrap(s - by, n);
        shifted.flags[(size_t)s] = pattern.flags[from];
        shifted.notes[(size_t)s] = pattern.notes[from];
        shifted.options[(size_t)s] = pattern.options[from];
    }
    return shifted;
}

Pattern rotateNotes(const Pattern& pattern, int length, int by)
{
    std::array<size_t, Pattern::numSteps> sounding{};
    int count = 0;
    // Steps past the played length are never collected, so their notes stay put.
    for (int s = 0; s < playedSteps(length); ++s)
        if ((pattern.flags[(size_t)s] & StepOn) != 0)
            sounding[(size_t)count++] = (size_t)s;
    Pattern rotated = pattern;
    if (count < 2)
        return rotated;
    // With sounding steps 0, 2 and 5 holding notes 3, 5 and 7, by 1 gives step 0 the 7, step 2 the
    // 3 and step 5 the 5.
    for (int k = 0; k < count; ++k)
        rotated.notes[sounding[(size_t)k]] = pattern.notes[sounding[(size_t)wrap(k - by, count)]];
    return rotated;
}

void setLength(PatternSet& set, int index, int length)
{
    set.lengths[(size_t)std::clamp(index, 0, PatternSet::numPatterns - 1)] = (uint8_t)playedSteps(length);
}

void copyPattern(PatternSet& set, int from, int to)
{
    const auto f = (size_t)std::clamp(from, 0, PatternSet::numPatterns - 1);
    const auto t = (size_t)std::clamp(to, 0, PatternSet::numPatterns - 1);
    set.patterns[t] = set.patterns[f];
    // Goes through lengthOf, so the copied length is in range even if the source's raw value is
    // not.
    set.lengths[t] = (uint8_t)set.lengthOf((int)f);
}

bool insertChainEntry(PatternSet& set, int position, int pattern)
{
    const int size = set.chainSize();
    // Position may equal size, which appends the entry.
    if (size >= PatternSet::maxChain || position < 0 || position > size || pattern < 0 ||
        pattern >= PatternSet::numPatterns)
        return false;
    // Shifts from the end down so no entry is overwritten before it is moved; entries are read
    // through chainEntry and so come out clamped.
    for (int i = size; i > position; --i)
        set.chain[(size_t)i] = (uint8_t)set.chainEntry(i - 1);
    set.chain[(size_t)position] = (uint8_t)pattern;
    set.chainLength = (uint8_t)(size + 1);
    return true;
}

bool removeChainEntry(PatternSet& set, int position)
{
    const int size = set.chainSize();
    if (size <= 1 || position < 0 || position >= size)
        return false;
    for (int i = position; i + 1 < size; ++i)
        set.chain[(size_t)i] = (uint8_t)set.chainEntry(i + 1);
    // An unused entry holds 0, as a chain read from its letters does.
    set.chain[(size_t)size - 1] = 0;
    set.chainLength = (uint8_t)(size - 1);
    return true;
}

bool moveChainEntry(PatternSet& set, int position, int by)
{
    const int size = set.chainSize();
    const int target = position + by;
    if (position < 0 || position >= size || target < 0 || target >= size)
        return false;
    const auto moved = (uint8_t)set.chainEntry(position);
    const int step = by > 0 ? 1 : -1;
    // Slides the entries between position and target one place toward position, then drops the
    // moved entry into the gap: ABCD with position 0 and by 2 becomes BCAD. A move by 0 writes the
    // entry back and still returns true.
    for (int i = position; i != target; i += step)
        set.chain[(size_t)i] = (uint8_t)set.chainEntry(i + step);
    set.chain[(size_t)target] = moved;
    return true;
}

} // namespace patternedit

} // namespace morvek
