#pragma once

// The per-block parameter snapshot the engine plays, and the choices of its
// choice parameters.

#include <cstdint>

namespace morvek
{

// Each choice in the order of its parameter's labels.
enum class Waveform : int32_t
{
    Saw,
    Square,
    Triangle,
    Sine
};

enum class FilterMode : int32_t
{
    LP24,
    LP12,
    BP,
    HP
};

enum class LfoShape : int32_t
{
    Sine,
    Triangle,
    Saw,
    Square,
    SampleHold
};

enum class LfoDest : int32_t
{
    Cutoff,
    Pitch,
    Amp,
    Resonance
};

enum class ArpMode : int32_t
{
    Up,
    Down,
    UpDown,
    DownUp,
    Random,
    Played,
    Chord
};

enum class ArpRate : int32_t
{
    Quarter,
    Eighth,
    EighthTriplet,
    Sixteenth,
    SixteenthTriplet,
    ThirtySecond
};

// The sound's eight patterns, as "ptn_select" chooses them.
enum class PatternSlot : int32_t
{
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H
};

enum class DelaySync : int32_t
{
    Free,
    Eighth,
    DottedEighth,
    Quarter,
    Sixteenth
};

// How many values a choice has: one past its last. The parameter table checks
// its labels against these at compile time.
template <typename Choice> constexpr int32_t numChoices = 0;
template <> inline constexpr int32_t numChoices<Waveform> = (int32_t)Waveform::Sine + 1;
template <> inline constexpr int32_t numChoices<FilterMode> = (int32_t)FilterMode::HP + 1;
template <> inline constexpr int32_t numChoices<LfoShape> = (int32_t)LfoShape::SampleHold + 1;
template <> inline constexpr int32_t numChoices<LfoDest> = (int32_t)LfoDest::Resonance + 1;
template <> inline constexpr int32_t numChoices<ArpMode> = (int32_t)ArpMode::Chord + 1;
template <> inline constexpr int32_t numChoices<ArpRate> = (int32_t)ArpRate::ThirtySecond + 1;
template <> inline constexpr int32_t numChoices<DelaySync> = (int32_t)DelaySync::Sixteenth + 1;
template <> inline constexpr int32_t numChoices<PatternSlot> = (int32_t)PatternSlot::H + 1;

// Snapshot of all 71 parameters, built fresh for every block by the audio
// callback from the parameter table (processor/Parameters.h); octave and
// semitone fields hold whole numbers stored as float. The defaults are what a
// value that is not finite plays.
// Threads: written and read on the audio thread only.
struct SynthParams
{
    Waveform osc1Wave = Waveform::Saw;
    Waveform osc2Wave = Waveform::Saw;
    Waveform osc3Wave = Waveform::Square;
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
    FilterMode filterMode = FilterMode::LP24;
    float fAttack = 0.002f;
    float fDecay = 0.35f;
    float fSustain = 0.2f;
    float fRelease = 0.25f;
    float aAttack = 0.002f;
    float aDecay = 0.4f;
    float aSustain = 0.8f;
    float aRelease = 0.2f;
    LfoShape lfo1Shape = LfoShape::Sine;
    LfoDest lfo1Dest = LfoDest::Cutoff;
    LfoShape lfo2Shape = LfoShape::Triangle;
    LfoDest lfo2Dest = LfoDest::Pitch;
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
    ArpMode arpMode = ArpMode::Up;
    ArpRate arpRate = ArpRate::Sixteenth;
    int32_t arpOct = 1;
    float arpGate = 0.55f;
    float arpSwing = 0.0f;
    float arpBpm = 128.0f;
    PatternSlot ptnSelect = PatternSlot::A;
    bool ptnChain = false;
    // The arpeggiator's notes sent out as MIDI; no sound depends on it.
    bool midiOut = false;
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
    DelaySync dlySync = DelaySync::Free;
    float revSize = 0.55f;
    float revDamp = 0.45f;
    float revMix = 0.2f;
    float masterVol = 0.7f;
};

} // namespace morvek
