#pragma once

// The parameter table: one row per automatable parameter, in host order. The
// host's parameter layout, the block snapshot the engine plays, the value
// texts, the LV2 units and scale points, the panel's strip labels and the
// reading of stored presets all come from it. Adding a parameter is one row
// here and one field in SynthParams.

#include "engine/SynthParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace morvek
{

enum class ParamKind : int32_t
{
    Float,
    Int,
    Choice,
    Bool
};

// How a number reads as text; it names the parameter's unit as well.
enum class ValueText : int32_t
{
    Percent,       // "45 %"
    SignedPercent, // "+40 %"
    Frequency,     // "999 Hz", "2.20 kHz"
    Rate,          // "4.00 Hz"
    Time,          // "350 ms", "1.20 s"
    Semitones,     // "+12 st"
    Octaves,       // "-1 oct"
    Cents,         // "+7.0 ct"
    Bpm,           // "128.0 bpm"
    Count,         // "3"
    Label          // choices and switches: the host shows the label
};

// Fills the row's SynthParams field from the parameter's raw value. A value
// that is not finite leaves the field at its SynthParams default.
using FieldFill = void (*)(SynthParams&, float) noexcept;

// One automatable parameter, in real units.
struct ParamDef
{
    const char* id;
    const char* name;
    ParamKind kind;
    float minValue;
    float maxValue;
    float defaultValue;
    float skew;
    const char* choices; // labels joined by "|", for Choice parameters
    ValueText text;
    FieldFill fill;
};

namespace fill
{
template <auto Field> void real(SynthParams& p, float raw) noexcept
{
    if (std::isfinite(raw))
        p.*Field = raw;
}

// Whole numbers and choice indices, rounded half away from zero.
template <auto Field> void whole(SynthParams& p, float raw) noexcept
{
    using Type = std::remove_reference_t<decltype(p.*Field)>;
    if (std::isfinite(raw))
        p.*Field = static_cast<Type>(std::lround(raw));
}

template <auto Field> void toggle(SynthParams& p, float raw) noexcept
{
    p.*Field = raw > 0.5f;
}
} // namespace fill

// Row makers, one per kind.
template <auto Field>
constexpr ParamDef real(const char* id, const char* name, float lo, float hi, float def, float skew,
                        ValueText text)
{
    return {id, name, ParamKind::Float, lo, hi, def, skew, "", text, &fill::real<Field>};
}

template <auto Field>
constexpr ParamDef whole(const char* id, const char* name, float lo, float hi, float def, ValueText text)
{
    return {id, name, ParamKind::Int, lo, hi, def, 1.0f, "", text, &fill::whole<Field>};
}

// A choice fills a field of an enum class type; its labels must count as many
// values as the enum has, or the table does not compile.
template <auto Field>
constexpr ParamDef choice(const char* id, const char* name, const char* labels, float def)
{
    using Choice = std::remove_reference_t<decltype(std::declval<SynthParams&>().*Field)>;
    static_assert(std::is_enum_v<Choice> && numChoices<Choice> > 0, "a choice fills an enum with numChoices");
    int count = 1;
    for (const char* c = labels; *c != '\0'; ++c)
        count += *c == '|' ? 1 : 0;
    if (count != numChoices<Choice>)
        throw "the choice's labels do not match its enum";
    return {id,
            name,
            ParamKind::Choice,
            0.0f,
            (float)(count - 1),
            def,
            1.0f,
            labels,
            ValueText::Label,
            &fill::whole<Field>};
}

template <auto Field> constexpr ParamDef toggle(const char* id, const char* name, bool def)
{
    return {id,
            name,
            ParamKind::Bool,
            0.0f,
            1.0f,
            def ? 1.0f : 0.0f,
            1.0f,
            "",
            ValueText::Label,
            &fill::toggle<Field>};
}

namespace table
{
using P = SynthParams;
using T = ValueText;
constexpr const char* waves = "SAW|SQR|TRI|SIN";
constexpr const char* lfoShapes = "SIN|TRI|SAW|SQR|S&H";
constexpr const char* lfoDests = "CUT|PCH|AMP|RES";

// The defaults here are what a new instance and a preset without the value
// get. SynthParams keeps its own where they differ (the fine tunings, 0 there):
// those play when a host sends a value that is not a number.
constexpr std::array params{
    choice<&P::osc1Wave>("osc1_wave", "OSC1 Wave", waves, 0),
    whole<&P::osc1Oct>("osc1_oct", "OSC1 Octave", -2, 2, 0, T::Octaves),
    real<&P::osc1Level>("osc1_level", "OSC1 Level", 0, 1, 0.8f, 1, T::Percent),
    real<&P::pulseWidth>("pulse_width", "Pulse Width", 0.05f, 0.95f, 0.5f, 1, T::Percent),
    real<&P::uniDetune>("uni_detune", "Unison", 0, 1, 0, 1, T::Percent),
    choice<&P::osc2Wave>("osc2_wave", "OSC2 Wave", waves, 0),
    whole<&P::osc2Semi>("osc2_semi", "OSC2 Semi", -24, 24, 0, T::Semitones),
    real<&P::osc2Fine>("osc2_fine", "OSC2 Fine", -50, 50, 7, 1, T::Cents),
    real<&P::osc2Level>("osc2_level", "OSC2 Level", 0, 1, 0.6f, 1, T::Percent),
    choice<&P::osc3Wave>("osc3_wave", "OSC3 Wave", waves, 1),
    whole<&P::osc3Semi>("osc3_semi", "OSC3 Semi", -24, 24, 12, T::Semitones),
    real<&P::osc3Fine>("osc3_fine", "OSC3 Fine", -50, 50, -5, 1, T::Cents),
    real<&P::osc3Level>("osc3_level", "OSC3 Level", 0, 1, 0, 1, T::Percent),
    real<&P::subLevel>("sub_level", "Sub Level", 0, 1, 0.3f, 1, T::Percent),
    real<&P::noiseLevel>("noise_level", "Noise Level", 0, 1, 0, 1, T::Percent),
    real<&P::glide>("glide", "Glide", 0, 1, 0, 0.4f, T::Percent),
    toggle<&P::mono>("mono", "Mono", false),
    real<&P::velSens>("vel_sens", "Velocity", 0, 1, 0.6f, 1, T::Percent),
    real<&P::cutoff>("cutoff", "Cutoff", 25, 18000, 2200, 0.3f, T::Frequency),
    real<&P::resonance>("resonance", "Resonance", 0, 1, 0.25f, 1, T::Percent),
    real<&P::envAmt>("env_amt", "Filter Env", -1, 1, 0.4f, 1, T::SignedPercent),
    real<&P::keyTrack>("key_track", "Key Track", 0, 1, 0.3f, 1, T::Percent),
    real<&P::filterDrive>("filter_drive", "Filter Drive", 0, 1, 0.25f, 1, T::Percent),
    choice<&P::filterMode>("filter_mode", "Filter Mode", "LP24|LP12|BP|HP", 0),
    real<&P::fAttack>("f_attack", "F Attack", 0.0005f, 4, 0.002f, 0.35f, T::Time),
    real<&P::fDecay>("f_decay", "F Decay", 0.005f, 4, 0.35f, 0.35f, T::Time),
    real<&P::fSustain>("f_sustain", "F Sustain", 0, 1, 0.2f, 1, T::Percent),
    real<&P::fRelease>("f_release", "F Release", 0.005f, 5, 0.25f, 0.35f, T::Time),
    real<&P::aAttack>("a_attack", "A Attack", 0.0005f, 4, 0.002f, 0.35f, T::Time),
    real<&P::aDecay>("a_decay", "A Decay", 0.005f, 4, 0.4f, 0.35f, T::Time),
    real<&P::aSustain>("a_sustain", "A Sustain", 0, 1, 0.8f, 1, T::Percent),
    real<&P::aRelease>("a_release", "A Release", 0.005f, 5, 0.2f, 0.35f, T::Time),
    choice<&P::lfo1Shape>("lfo1_shape", "LFO1 Shape", lfoShapes, 0),
    choice<&P::lfo1Dest>("lfo1_dest", "LFO1 Dest", lfoDests, 0),
    real<&P::lfo1Rate>("lfo1_rate", "LFO1 Rate", 0.05f, 30, 4, 0.4f, T::Rate),
    real<&P::lfo1Depth>("lfo1_depth", "LFO1 Depth", 0, 1, 0, 1, T::Percent),
    choice<&P::lfo2Shape>("lfo2_shape", "LFO2 Shape", lfoShapes, 1),
    choice<&P::lfo2Dest>("lfo2_dest", "LFO2 Dest", lfoDests, 1),
    real<&P::lfo2Rate>("lfo2_rate", "LFO2 Rate", 0.05f, 30, 5.5f, 0.4f, T::Rate),
    real<&P::lfo2Depth>("lfo2_depth", "LFO2 Depth", 0, 1, 0, 1, T::Percent),
    real<&P::tubeDrive>("tube_drive", "Tube Drive", 0, 1, 0.45f, 1, T::Percent),
    real<&P::tubeWarmth>("tube_warmth", "Tube Warmth", 0, 1, 0.5f, 1, T::Percent),
    toggle<&P::arpOn>("arp_on", "Arp On", false),
    choice<&P::arpMode>("arp_mode", "Arp Mode", "UP|DOWN|U/D|D/U|RND|PLAY|CHORD", 0),
    choice<&P::arpRate>("arp_rate", "Arp Rate", "1/4|1/8|1/8T|1/16|1/16T|1/32", 3),
    whole<&P::arpOct>("arp_oct", "Arp Octaves", 1, 4, 1, T::Count),
    real<&P::arpGate>("arp_gate", "Arp Gate", 0.05f, 1, 0.55f, 1, T::Percent),
    real<&P::arpSwing>("arp_swing", "Arp Swing", 0, 1, 0, 1, T::Percent),
    real<&P::arpBpm>("arp_bpm", "Arp BPM", 50, 220, 128, 1, T::Bpm),
    toggle<&P::arpLatch>("arp_latch", "Arp Latch", false),
    toggle<&P::arpSync>("arp_sync", "Host Sync", true),
    toggle<&P::arpPattern>("arp_pattern", "Acid Pattern", false),
    toggle<&P::odOn>("fx_od_on", "OD On", false),
    real<&P::odDrive>("fx_od_drive", "OD Drive", 0, 1, 0.4f, 1, T::Percent),
    real<&P::odTone>("fx_od_tone", "OD Tone", 0, 1, 0.6f, 1, T::Percent),
    toggle<&P::fuzzOn>("fx_fuzz_on", "Fuzz On", false),
    real<&P::fuzzGain>("fx_fuzz_gain", "Fuzz Gain", 0, 1, 0.5f, 1, T::Percent),
    real<&P::fuzzLevel>("fx_fuzz_level", "Fuzz Level", 0, 1, 0.6f, 1, T::Percent),
    toggle<&P::dlyOn>("fx_dly_on", "Delay On", false),
    real<&P::dlyTime>("fx_dly_time", "Delay Time", 0.02f, 1.2f, 0.33f, 0.6f, T::Time),
    choice<&P::dlySync>("fx_dly_sync", "Delay Sync", "FREE|1/8|1/8D|1/4|1/16", 0),
    real<&P::dlyFb>("fx_dly_fb", "Delay FB", 0, 0.92f, 0.38f, 1, T::Percent),
    real<&P::dlyMix>("fx_dly_mix", "Delay Mix", 0, 1, 0.25f, 1, T::Percent),
    toggle<&P::revOn>("fx_rev_on", "Reverb On", false),
    real<&P::revSize>("fx_rev_size", "Reverb Size", 0, 1, 0.55f, 1, T::Percent),
    real<&P::revDamp>("fx_rev_damp", "Reverb Damp", 0, 1, 0.45f, 1, T::Percent),
    real<&P::revMix>("fx_rev_mix", "Reverb Mix", 0, 1, 0.2f, 1, T::Percent),
    real<&P::masterVol>("master_vol", "Master", 0, 1, 0.7f, 1, T::Percent),
    choice<&P::ptnSelect>("ptn_select", "Pattern", "A|B|C|D|E|F|G|H", 0),
    toggle<&P::ptnChain>("ptn_chain", "Chain", false),
    toggle<&P::midiOut>("midi_out", "MIDI Out", false),
};
} // namespace table

constexpr size_t numParams = table::params.size();

// The table. Any thread.
constexpr const std::array<ParamDef, numParams>& allParams() noexcept
{
    return table::params;
}

constexpr bool sameText(const char* a, const char* b) noexcept
{
    for (; *a != '\0' && *a == *b; ++a, ++b)
    {
    }
    return *a == *b;
}

// Index of a parameter ID in allParams(), or -1. Any thread; at compile time too.
constexpr int paramIndex(const char* id) noexcept
{
    if (id == nullptr)
        return -1;
    for (size_t i = 0; i < numParams; ++i)
        if (sameText(allParams()[i].id, id))
            return (int)i;
    return -1;
}

// The "|"-joined choice labels of a parameter ID, "" for other kinds. At compile time too.
constexpr const char* choiceLabels(const char* id) noexcept
{
    const int i = paramIndex(id);
    return i < 0 ? "" : allParams()[(size_t)i].choices;
}

// Value text of a Float or Int parameter. Any thread; touches no shared state.
juce::String valueText(const ParamDef& def, float value);

// The LV2 unit of a parameter (the local part of its IRI in the LV2 units
// vocabulary), or nullptr where none fits: fractions shown as percentages,
// counts, choices and switches.
const char* lv2Unit(const ParamDef& def) noexcept;

// The raw values of every parameter in table order, each found once by its ID;
// makes the block's snapshot without looking anything up.
// Threads: constructed on the message thread; snapshot runs on the audio
// thread, the values themselves are atomics any thread may store.
class ParameterValues
{
public:
    template <typename FindValue> explicit ParameterValues(FindValue&& find)
    {
        for (size_t i = 0; i < numParams; ++i)
            values[i] = find(allParams()[i].id);
    }

    std::atomic<float>* operator[](size_t index) const noexcept { return values[index]; }

    // Current real value of a parameter by ID; 0 for an unknown ID. Any thread.
    float byId(const char* id) const noexcept
    {
        const int i = paramIndex(id);
        return i < 0 ? 0.0f : values[(size_t)i]->load();
    }

    using Raw = std::array<float, numParams>;

    // Every parameter's current value in its SynthParams field. Audio thread.
    SynthParams snapshot() const noexcept
    {
        Raw raw{};
        refresh(raw);
        return fields(raw);
    }

    // Loads every current value into `raw`; true when any differs, bit for
    // bit, from what `raw` held. Audio thread.
    bool refresh(Raw& raw) const noexcept
    {
        bool moved = false;
        for (size_t i = 0; i < numParams; ++i)
        {
            const float value = values[i]->load();
            moved |= bitsOf(value) != bitsOf(raw[i]);
            raw[i] = value;
        }
        return moved;
    }

    // The values of `raw` in their SynthParams fields. Any thread.
    static SynthParams fields(const Raw& raw) noexcept
    {
        SynthParams p;
        for (size_t i = 0; i < numParams; ++i)
            allParams()[i].fill(p, raw[i]);
        return p;
    }

private:
    static uint32_t bitsOf(float value) noexcept
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    std::array<std::atomic<float>*, numParams> values{};
};

} // namespace morvek
