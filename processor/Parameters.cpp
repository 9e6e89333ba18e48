/*
 * Defines the table of every automatable parameter, built once on first use as a function-local
 * static: ID, display name, kind, range, default, skew and, for choices, the '|'-separated labels.
 * The processor adds parameters in the table's order, so a row's position is that parameter's
 * index. paramIndex finds a row by ID with a linear search. fmt turns a value in real units into
 * its display text, choosing the format from the ID.
 */
#include "Parameters.h"

#include <cmath>
#include <cstring>

namespace morvek
{

const std::vector<ParamDef>& allParams()
{
    // Row fields in order: id, name, kind, min, max, default, skew, choices. A skew below 1 gives
    // more knob travel to the low end of the range, for example cutoff at 0.3. A Choice row's max
    // is its label count minus one and its default is a label index. A Bool default counts as on
    // above 0.5.
    static const std::vector<ParamDef> table{
        {"osc1_wave", "OSC1 Wave", Choice, 0, 3, 0, 1, "SAW|SQR|TRI|SIN"},
        {"osc1_oct", "OSC1 Octave", Int, -2, 2, 0, 1, ""},
        {"osc1_level", "OSC1 Level", Float, 0, 1, 0.8f, 1, ""},
        {"pulse_width", "Pulse Width", Float, 0.05f, 0.95f, 0.5f, 1, ""},
        {"uni_detune", "Unison", Float, 0, 1, 0, 1, ""},
        {"osc2_wave", "OSC2 Wave", Choice, 0, 3, 0, 1, "SAW|SQR|TRI|SIN"},
        {"osc2_semi", "OSC2 Semi", Int, -24, 24, 0, 1, ""},
        {"osc2_fine", "OSC2 Fine", Float, -50, 50, 7, 1, ""},
        {"osc2_level", "OSC2 Level", Float, 0, 1, 0.6f, 1, ""},
        {"osc3_wave", "OSC3 Wave", Choice, 0, 3, 1, 1, "SAW|SQR|TRI|SIN"},
        {"osc3_semi", "OSC3 Semi", Int, -24, 24, 12, 1, ""},
        {"osc3_fine", "OSC3 Fine", Float, -50, 50, -5, 1, ""},
        {"osc3_level", "OSC3 Level", Float, 0, 1, 0, 1, ""},
        {"sub_level", "Sub Level", Float, 0, 1, 0.3f, 1, ""},
        {"noise_level", "Noise Level", Float, 0, 1, 0, 1, ""},
        {"glide", "Glide", Float, 0, 1, 0, 0.4f, ""},
        {"mono", "Mono", Bool, 0, 1, 0, 1, ""},
        {"vel_sens", "Velocity", Float, 0, 1, 0.6f, 1, ""},
        {"cutoff", "Cutoff", Float, 25, 18000, 2200, 0.3f, ""},
        {"resonance", "Resonance", Float, 0, 1, 0.25f, 1, ""},
        {"env_amt", "Filter Env", Float, -1, 1, 0.4f, 1, ""},
        {"key_track", "Key Track", Float, 0, 1, 0.3f, 1, ""},
        {"filter_drive", "Filter Drive", Float, 0, 1, 0.25f, 1, ""},
        {"filter_mode", "Filter Mode", Choice, 0, 3, 0, 1, "LP24|LP12|BP|HP"},
        {"f_attack", "F Attack", Float, 0.0005f, 4, 0.002f, 0.35f, ""},
        {"f_decay", "F Decay", Float, 0.005f, 4, 0.35f, 0.35f, ""},
        {"f_sustain", "F Sustain", Float, 0, 1, 0.2f, 1, ""},
        {"f_release", "F Release", Float, 0.005f, 5, 0.25f, 0.35f, ""},
        {"a_attack", "A Attack", Float, 0.0005f, 4, 0.002f, 0.35f, ""},
        {"a_decay", "A Decay", Float, 0.005f, 4, 0.4f, 0.35f, ""},
        {"a_sustain", "A Sustain", Float, 0, 1, 0.8f, 1, ""},
        {"a_release", "A Release", Float, 0.005f, 5, 0.2f, 0.35f, ""},
        {"lfo1_shape", "LFO1 Shape", Choice, 0, 4, 0, 1, "SIN|TRI|SAW|SQR|S&H"},
        {"lfo1_dest", "LFO1 Dest", Choice, 0, 3, 0, 1, "CUT|PCH|AMP|RES"},
        {"lfo1_rate", "LFO1 Rate", Float, 0.05f, 30, 4, 0.4f, ""},
        {"lfo1_depth", "LFO1 Depth", Float, 0, 1, 0, 1, ""},
        {"lfo2_shape", "LFO2 Shape", Choice, 0, 4, 1, 1, "SIN|TRI|SAW|SQR|S&H"},
        {"lfo2_dest", "LFO2 Dest", Choice, 0, 3, 1, 1, "CUT|PCH|AMP|RES"},
        {"lfo2_rate", "LFO2 Rate", Float, 0.05f, 30, 5.5f, 0.4f, ""},
        {"lfo2_depth", "LFO2 Depth", Float, 0, 1, 0, 1, ""},
        {"tube_drive", "Tube Drive", Float, 0, 1, 0.45f, 1, ""},
        {"tube_warmth", "Tube Warmth", Float, 0, 1, 0.5f, 1, ""},
        {"arp_on", "Arp On", Bool, 0, 1, 0, 1, ""},
        {"arp_mode", "Arp Mode", Choice, 0, 6, 0, 1, "UP|DOWN|U/D|D/U|RND|PLAY|CHORD"},
        {"arp_rate", "Arp Rate", Choice, 0, 5, 3, 1, "1/4|1/8|1/8T|1/16|1/16T|1/32"},
        {"arp_oct", "Arp Octaves", Int, 1, 4, 1, 1, ""},
        {"arp_gate", "Arp Gate", Float, 0.05f, 1, 0.55f, 1, ""},
        {"arp_swing", "Arp Swing", Float, 0, 1, 0, 1, ""},
        {"arp_bpm", "Arp BPM", Float, 50, 220, 128, 1, ""},
        {"arp_latch", "Arp Latch", Bool, 0, 1, 0, 1, ""},
        {"arp_sync", "Host Sync", Bool, 0, 1, 1, 1, ""},
        {"arp_pattern", "Acid Pattern", Bool, 0, 1, 0, 1, ""},
        {"fx_od_on", "OD On", Bool, 0, 1, 0, 1, ""},
        {"fx_od_drive", "OD Drive", Float, 0, 1, 0.4f, 1, ""},
        {"fx_od_tone", "OD Tone", Float, 0, 1, 0.6f, 1, ""},
        {"fx_fuzz_on", "Fuzz On", Bool, 0, 1, 0, 1, ""},
        {"fx_fuzz_gain", "Fuzz Gain", Float, 0, 1, 0.5f, 1, ""},
        {"fx_fuzz_level", "Fuzz Level", Float, 0, 1, 0.6f, 1, ""},
        {"fx_dly_on", "Delay On", Bool, 0, 1, 0, 1, ""},
        {"fx_dly_time", "Delay Time", Float, 0.02f, 1.2f, 0.33f, 0.6f, ""},
        {"fx_dly_sync", "Delay Sync", Choice, 0, 4, 0, 1, "FREE|1/8|1/8D|1/4|1/16"},
        {"fx_dly_fb", "Delay FB", Float, 0, 0.92f, 0.38f, 1, ""},
        {"fx_dly_mix", "Delay Mix", Float, 0, 1, 0.25f, 1, ""},
        {"fx_rev_on", "Reverb On", Bool, 0, 1, 0, 1, ""},
        {"fx_rev_size", "Reverb Size", Float, 0, 1, 0.55f, 1, ""},
        {"fx_rev_damp", "Reverb Damp", Float, 0, 1, 0.45f, 1, ""},
        {"fx_rev_mix", "Reverb Mix", Float, 0, 1, 0.2f, 1, ""},
        {"master_vol", "Master", Float, 0, 1, 0.7f, 1, ""},
    };
    return table;
}

// A null or unknown ID gives -1. IDs are compared as C strings, and the first matching row wins.
int paramIndex(const char* id) noexcept
{
    if (id == nullptr)
        return -1;
    const auto& table = allParams();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp(table[i].id, id) == 0)
            return (int) i;
    return -1;
}

namespace
{
// Nearest integer, halves away from zero, in single precision.
int roundAway(float v) { return (int) std::round(v); }

// Positive numbers get a '+' and negatives keep their own '-'. For example, 12 gives "+12" and 0
// gives "0".
juce::String signedInt(int n) { return n > 0 ? "+" + juce::String(n) : juce::String(n); }

juce::String fixed(float v, int decimals) { return juce::String((double) v, decimals); }
} // namespace

juce::String fmt(float v, const juce::String& id)
{
    // 2200 gives "2.20 kHz". Below 1 kHz the value is truncated, not rounded: 880.7 gives "880
    // Hz".
    if (id == "cutoff")
        return v >= 1000.0f ? fixed(v / 1000.0f, 2) + " kHz" : juce::String((int) v) + " Hz";
    if (id.startsWith("lfo") && id.endsWith("rate"))
        return fixed(v, 2) + " Hz";
    // Covers envelope times and delay time, but sustain levels fall through to percent. Below one
    // second the value is in whole milliseconds: 0.35 gives "350 ms" and 1.2 gives "1.20 s".
    if ((id.startsWith("f_") || id.startsWith("a_") || id == "fx_dly_time") && !id.endsWith("sustain"))
        return v < 1.0f ? juce::String(roundAway(v * 1000.0f)) + " ms" : fixed(v, 2) + " s";
    if (id.endsWith("semi"))
        return signedInt(roundAway(v)) + " st";
    if (id == "osc1_oct")
        return signedInt(roundAway(v)) + " oct";
    // 7 gives "+7.0 ct", -5 gives "-5.0 ct" and 0 gives "0.0 ct".
    if (id.endsWith("fine"))
        return juce::String(v > 0.0f ? "+" : "") + fixed(v, 1) + " ct";
    if (id == "arp_bpm")
        return fixed(v, 1) + " bpm";
    // Truncated to a whole number, with no unit.
    if (id == "arp_oct")
        return juce::String((int) v);
    // The -1..1 amount is shown as a signed percentage: -0.4 gives "-40 %".
    if (id == "env_amt")
        return signedInt(roundAway(v * 100.0f)) + " %";
    // 0.25 gives "25 %".
    return juce::String(roundAway(v * 100.0f)) + " %";
}

} // namespace morvek
