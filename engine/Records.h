#pragma once

// The plain records that cross the engine's boundary: the per-block parameter
// snapshot, the host transport, the engine's event currency and the live
// 16-step acid pattern.

#include <atomic>
#include <cstdint>
#include <string>

namespace morvek
{

// Snapshot of all 68 parameters, built fresh for every block by the audio
// callback. Choice fields hold the index into the parameter's choice list;
// octave and semitone fields hold whole numbers stored as float.
// Threads: written and read on the audio thread only.
struct SynthParams
{
    int32_t osc1Wave = 0;
    int32_t osc2Wave = 0;
    int32_t osc3Wave = 1;
    float osc1Oct = 0.0f;
    float osc2Semi = 0.0f;
    float osc3Semi = 12.0f;
    float osc2Fine = 0.0f;
    float osc3Fine = 0.0f;
    float osc1Level = 0.8f;
    float osc2Level = 0.6f;
    float osc3Level = 0.0f;
    float subLevel = 0.3f;
    float noiseLevel = 0.0f;
    float pulseWidth = 0.5f;
    float uniDetune = 0.0f;
    float glide = 0.0f;
    float velSens = 0.6f;
    bool mono = false;
    float cutoff = 2200.0f;
    float resonance = 0.25f;
    float envAmt = 0.4f;
    float keyTrack = 0.3f;
    float filterDrive = 0.25f;
    int32_t filterMode = 0;
    float fAttack = 0.002f;
    float fDecay = 0.35f;
    float fSustain = 0.2f;
    float fRelease = 0.25f;
    float aAttack = 0.002f;
    float aDecay = 0.4f;
    float aSustain = 0.8f;
    float aRelease = 0.2f;
    int32_t lfo1Shape = 0;
    int32_t lfo1Dest = 0;
    int32_t lfo2Shape = 1;
    int32_t lfo2Dest = 1;
    float lfo1Rate = 4.0f;
    float lfo1Depth = 0.0f;
    float lfo2Rate = 5.5f;
    float lfo2Depth = 0.0f;
    float tubeDrive = 0.45f;
    float tubeWarmth = 0.5f;
    bool arpOn = false;
    bool arpLatch = false;
    bool arpSync = true;
    bool arpPattern = false;
    int32_t arpMode = 0;
    int32_t arpRate = 3;
    int32_t arpOct = 1;
    float arpGate = 0.55f;
    float arpSwing = 0.0f;
    float arpBpm = 128.0f;
    bool odOn = false;
    bool fuzzOn = false;
    bool dlyOn = false;
    bool revOn = false;
    float odDrive = 0.4f;
    float odTone = 0.6f;
    float fuzzGain = 0.5f;
    float fuzzLevel = 0.6f;
    float dlyTime = 0.33f;
    float dlyFb = 0.38f;
    float dlyMix = 0.25f;
    int32_t dlySync = 0;
    float revSize = 0.55f;
    float revDamp = 0.45f;
    float revMix = 0.2f;
    float masterVol = 0.7f;
};

// The host's play head as read at the start of a block.
struct Transport
{
    bool hasBpm = false;
    bool hasPpq = false;
    bool playing = false;
    double bpm = 120.0;
    double ppqPosition = 0.0;
};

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

// Bits of a step's flags byte.
enum StepFlag : uint8_t
{
    StepOn = 1,
    StepAccent = 2,
    StepSlide = 4
};

// The 16-step acid pattern. Every element is an atomic of its own so the
// audio thread can play it while the message thread edits it; a whole-pattern
// update is a sequence of per-step stores (flags, then notes), never one
// atomic operation.
// Threads: elements may be stored from the message thread and loaded from the
// audio thread at any time; toString and fromString run on the message thread.
struct StepPattern
{
    static constexpr int numSteps = 16;

    std::atomic<uint8_t> flags[numSteps] = {};
    std::atomic<int8_t> notes[numSteps] = {};

    // Text form: 16 "flags:note" items joined by ";".
    std::string toString() const;

    // Parses the text form. Stores all 16 steps and returns true on success;
    // on failure returns false and leaves every step as it was.
    bool fromString(const std::string& text);
};

} // namespace morvek
