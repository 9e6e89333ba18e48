/*
 * Turns clamped settings and a seed into a pattern's rhythm and notes, keeping no state between
 * calls. generate clamps the settings, copies the starting pattern, then lets writeRhythm and
 * writeNotes overwrite its first `length` steps unless `keep` spares one of the two. Every random
 * choice comes from draw, which hashes the seed, a stream tag and an index, so each step's accent,
 * slide, note and place in the on-order depend on those three alone. The same scale table that
 * serves scaleName, scaleNamed, scaleDegrees and inScale also limits which notes writeNotes may
 * choose.
 */
#include "engine/sequencer/PatternGenerator.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace morvek::generator
{

namespace
{
struct ScaleInfo
{
    const char* name;
    Degrees degrees;
};

// Indexed by Scale's numeric value, so the entries must follow the enum's order; each entry's
// count says how many of its twelve offsets are used.
const ScaleInfo scales[numScales] = {
    {"chromatic", {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12}},
    {"major", {{0, 2, 4, 5, 7, 9, 11}, 7}},
    {"minor", {{0, 2, 3, 5, 7, 8, 10}, 7}},
    {"harmonic", {{0, 2, 3, 5, 7, 8, 11}, 7}},
    {"dorian", {{0, 2, 3, 5, 7, 9, 10}, 7}},
    {"phrygian", {{0, 1, 3, 5, 7, 8, 10}, 7}},
    {"pentatonic", {{0, 3, 5, 7, 10}, 5}},
    {"blues", {{0, 3, 5, 6, 7, 10}, 6}},
};

// Each kind of draw has its own stream, so one setting's draws never shift another's.
enum class Stream : uint64_t
{
    Rhythm = 1,
    Accent,
    Slide,
    Note,
    Root
};

// The draw `index` of a stream of a seed: a splitmix64 finaliser over the
// three packed into one word, so every draw stands alone and is the same on
// every machine.
uint64_t draw(uint32_t seed, Stream stream, int index)
{
    // Seed in the high 32 bits, stream from bit 16, index cut to its low 16 bits: index 3 of the
    // Note stream of seed 1 packs to 0x0000000100040003.
    uint64_t z = ((uint64_t)seed << 32) | ((uint64_t)stream << 16) | (uint64_t)(uint16_t)index;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 0..n-1, from the draw's high 32 bits.
int below(uint64_t drawn, int n)
{
    // Treats the high 32 bits as a fraction of 2^32 and scales it by n: with those bits 0x80000000
    // and n 7, (2^31 × 7) >> 32 gives 3.
    return (int)(((drawn >> 32) * (uint64_t)n) >> 32);
}

bool happens(uint64_t drawn, double chance)
{
    // The top 53 bits become a double in [0, 1), so a chance of 0 never happens and a chance of 1
    // always does.
    return (double)(drawn >> 11) * 0x1.0p-53 < chance;
}

int wrapToOctave(int note)
{
    // Plain % keeps the sign, so -3 % 12 is -3; adding 12 and taking % again gives 9.
    return ((note % 12) + 12) % 12;
}

// The order the steps past the first are switched on in: a shuffle drawn from the rhythm stream.
std::array<int, Pattern::numSteps> onOrder(uint32_t seed, int length)
{
    std::array<int, Pattern::numSteps> order{};
    for (int i = 0; i < length; ++i)
        order[(size_t)i] = i;
    // Shuffles positions 1..length-1 only, with j running from 1 to i, so order[0] stays step 0
    // and the first step is on whenever any step is.
    for (int i = length - 1; i > 1; --i)
    {
        const int j = 1 + below(draw(seed, Stream::Rhythm, i), i);
        std::swap(order[(size_t)i], order[(size_t)j]);
    }
    return order;
}

void writeRhythm(const Settings& s, Pattern& out)
{
    const auto order = onOrder(s.seed, s.length);
    // Only the first `count` entries of the shuffled order are switched on; density 0.75 over 16
    // steps gives 12.
    const int count = stepsOn(s.density, s.length);
    for (int i = 0; i < s.length; ++i)
        out.flags[(size_t)i] = 0;
    for (int k = 0; k < count; ++k)
    {
        const int i = order[(size_t)k];
        // Accent and slide are drawn by step index, not by place in the order, so a step keeps its
        // accent and slide draws when a new density changes which steps are on.
        const bool accented = happens(draw(s.seed, Stream::Accent, i), s.accent);
        const bool sliding = happens(draw(s.seed, Stream::Slide, i), s.slide);
        out.flags[(size_t)i] = (uint8_t)(StepOn | (accented ? StepAccent : 0) | (sliding ? StepSlide : 0));
    }
}

struct NoteChoices
{
    // Room for every note from -12 to 12, the widest range lowestNote and highestNote allow; roots
    // holds at most -12, 0 and 12.
    std::array<int8_t, 2 * 12 + 1> all{};
    int count = 0;
    std::array<int8_t, 3> roots{};
    int rootCount = 0;
};

NoteChoices choicesFor(const Settings& s)
{
    NoteChoices choices;
    for (int note = lowestNote(s.octaves); note <= highestNote(s.octaves); ++note)
    {
        if (!inScale(s.scale, s.octaves, note))
            continue;
        choices.all[(size_t)choices.count++] = (int8_t)note;
        // Every scale's offsets start at 0, so each octave of the root in range is both a choice
        // and a root: two roots for one octave, three for two.
        if (wrapToOctave(note) == 0)
            choices.roots[(size_t)choices.rootCount++] = (int8_t)note;
    }
    return choices;
}

void writeNotes(const Settings& s, Pattern& out)
{
    const NoteChoices choices = choicesFor(s);
    for (int i = 0; i < s.length; ++i)
    {
        // Every step within the length gets a note, on or not; the Root draw picks the list and
        // the same Note draw indexes whichever list it picked.
        const uint64_t drawn = draw(s.seed, Stream::Note, i);
        const bool root = happens(draw(s.seed, Stream::Root, i), 1.0 / 3.0);
        out.notes[(size_t)i] = root ? choices.roots[(size_t)below(drawn, choices.rootCount)]
                                    : choices.all[(size_t)below(drawn, choices.count)];
    }
}
} // namespace

const char* scaleName(Scale scale)
{
    // An out-of-range value reads the last scale instead of indexing past the table.
    return scales[std::clamp((int)scale, 0, numScales - 1)].name;
}

std::optional<Scale> scaleNamed(std::string_view name)
{
    for (int i = 0; i < numScales; ++i)
    {
        const std::string_view candidate = scales[i].name;
        // Only the input is lowered; the table's names are all lower case, so "Minor" and "MINOR"
        // both match "minor".
        if (candidate.size() == name.size() &&
            std::equal(name.begin(), name.end(), candidate.begin(),
                       [](char a, char b) { return std::tolower((unsigned char)a) == b; }))
            return (Scale)i;
    }
    return std::nullopt;
}

Degrees scaleDegrees(Scale scale)
{
    return scales[std::clamp((int)scale, 0, numScales - 1)].degrees;
}

int lowestNote(int octaves)
{
    return octaves >= 2 ? -12 : 0;
}

int highestNote(int)
{
    return 12;
}

bool inScale(Scale scale, int octaves, int note)
{
    if (note < lowestNote(octaves) || note > highestNote(octaves))
        return false;
    const Degrees degrees = scaleDegrees(scale);
    const auto end = degrees.offsets.begin() + degrees.count;
    // Folds the note into one octave, then searches only the first `count` offsets.
    return std::find(degrees.offsets.begin(), end, wrapToOctave(note)) != end;
}

int stepsOn(double density, int length)
{
    // The margin lets a decimal share meant as a half (0.35 of 10) round up
    // although its binary value lies a hair below.
    const double exact = std::clamp(density, 0.0, 1.0) * length;
    // 0.5 of 5 steps is 2.5, which becomes 3.
    return std::clamp((int)std::floor(exact + 0.5 + 1e-9), 0, length);
}

Settings clamped(Settings s)
{
    s.scale = (Scale)std::clamp((int)s.scale, 0, numScales - 1);
    s.octaves = std::clamp(s.octaves, 1, 2);
    // A NaN or infinite chance becomes 0, since std::clamp would pass NaN through unchanged.
    s.density = std::isfinite(s.density) ? std::clamp(s.density, 0.0, 1.0) : 0.0;
    s.accent = std::isfinite(s.accent) ? std::clamp(s.accent, 0.0, 1.0) : 0.0;
    s.slide = std::isfinite(s.slide) ? std::clamp(s.slide, 0.0, 1.0) : 0.0;
    s.length = std::clamp(s.length, 1, Pattern::numSteps);
    return s;
}

Pattern generate(const Settings& settings, const Pattern& from)
{
    const Settings s = clamped(settings);
    Pattern out = from;
    // The rhythm pass writes only flags and the note pass only notes, so their order does not
    // matter.
    if (s.keep != Keep::Rhythm)
        writeRhythm(s, out);
    if (s.keep != Keep::Notes)
        writeNotes(s, out);
    return out;
}

} // namespace morvek::generator
