#pragma once

// The engine's event currency.

#include <cstdint>

namespace morvek
{

enum NoteEventType : int32_t
{
    NoteOn = 0,
    NoteOff = 1,
    AllNotesOff = 2,
    PitchBend = 3,
    Controller = 4
};

// One timed event of a block: converted MIDI, or an internal note of the
// arpeggiator and the pattern.
struct NoteEvent
{
    int32_t sample = 0;
    int32_t type = NoteOn;
    int32_t note = 0;
    float value = 0.0f;
    bool accent = false;
    bool slide = false;
    bool internal = false;
};

} // namespace morvek
