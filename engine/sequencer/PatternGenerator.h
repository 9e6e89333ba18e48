#pragma once

// Writes an acid line in a scale from a handful of settings and a seed: the
// same settings and seed always give the same steps, on every machine, since
// the generator draws from its own counter-based random numbers and never
// from a library's distributions.

#include "engine/sequencer/StepPattern.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvek
{

// Threads: plain values and pure functions, any thread (the generator
// allocates nothing, though nothing calls it from the audio thread).
namespace generator
{

enum class Scale : uint8_t
{
    Chromatic,
    Major,
    Minor,
    HarmonicMinor,
    Dorian,
    Phrygian,
    MinorPentatonic,
    Blues
};

constexpr int numScales = 8;

// What a generation takes over from the pattern it replaces.
enum class Keep : uint8_t
{
    Nothing,
    Rhythm, // on, accent and slide stay; the notes are new
    Notes   // the transpositions stay; on, accent and slide are new
};

struct Settings
{
    Scale scale = Scale::Minor;
    // 1: the root up to its octave (0..+12); 2: an octave either side of the
    // root (-12..+12), so the held key stays the line's centre and the line
    // never climbs two octaves above a bass note.
    int octaves = 1;
    double density = 0.75; // share of the length that is on, 0..1
    double accent = 0.25;  // chance of an accent on a step that is on, 0..1
    double slide = 0.2;    // chance of a slide on a step that is on, 0..1
    int length = 16;       // 1..16
    uint32_t seed = 1;
    Keep keep = Keep::Nothing;
};

// The scale's short name ("minor", "pentatonic") and back; names read in any case.
const char* scaleName(Scale scale);
std::optional<Scale> scaleNamed(std::string_view name);

// The semitone offsets above the root of one octave of the scale, from 0.
struct Degrees
{
    std::array<int8_t, 12> offsets{};
    int count = 0;
};
Degrees scaleDegrees(Scale scale);

// The lowest and highest transposition the range allows.
int lowestNote(int octaves);
int highestNote(int octaves);

// True when `note` is a degree of the scale (in any octave) within the range.
bool inScale(Scale scale, int octaves, int note);

// How many of `length` steps are on at `density`, rounded half up (0.5 of 16 is 8).
int stepsOn(double density, int length);

// Settings out of range are clamped first.
Settings clamped(Settings settings);

// The pattern the settings write over `from`: its first `length` steps are
// new (or half new, as `keep` says); the steps past the length are `from`'s.
// The first step is always among those on, so the line starts on the one;
// the root (or its octave) is drawn a third of the time, the other notes
// evenly from the scale's degrees in range. Rhythm, accents, slides and notes
// each draw from their own stream of the seed, so changing the accent chance
// leaves the notes and the rhythm as they were.
Pattern generate(const Settings& settings, const Pattern& from = {});

} // namespace generator
} // namespace morvek
