/*
 * Checks the factory bank that buildFactoryPresets expands. It covers slot order, names and
 * categories, exact values for eight presets against bases retyped here, master levels, pattern
 * rows, parameter ranges, and a digest of the whole expansion. It also counts the value entries in
 * each XML data file and compares them with what the reader kept. Category spans map slot indices
 * to categories. The hand-written pattern rows are compared step by step with each preset's first
 * pattern through hasRow.
 */
#include "parameters/Parameters.h"
#include "presets/PresetData.h"
#include "presets/UserBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

using namespace morvek;
using Map = std::map<std::string, float>;

namespace
{

// The expected name of every slot, in bank order.
const char* const factoryNames[100] = {
    "ACID LEAD",        "303 SQUELCH",    "RESO ACID",     "ACID BASS",      "DEVIL FISH",
    "TB GLIDE",         "ACID RAVE",      "HYPNO ACID",    "BLEEP ACID",     "RUBBER ACID",
    "ACID TRAX",        "GOA SQUELCH",    "ACID DRIVE",    "ACID STAB",      "SUB THUMP",
    "TUBE SUB",         "PUNCH BASS",     "REESE BASS",    "DARK REESE",     "WOBBLE BASS",
    "FILTER BASS",      "ANALOG MONO",    "FAT SAW BASS",  "SQUARE BASS",    "ROUNDHOUSE",
    "DIRTY BASS",       "SUBTERRANEAN",   "VOLTAGE BASS",  "HIGH BIAS BASS", "OVERLOAD BASS",
    "SAW LEAD",         "SUPER SAW",      "TRANCE LEAD",   "SOFT SINE LEAD", "PWM LEAD",
    "SCREAMER",         "CHROME SAW",     "AMBER LEAD",    "RED LINE",       "SYNC HOOK",
    "RESONANT HOOK",    "WARM TRIODE",    "BRIGHT LEAD",   "VINTAGE MONO",   "SOLO TUBE",
    "CRYSTAL LEAD",     "WARM PAD",       "TUBE CHOIR",    "DARK DRONE",     "GLASS PAD",
    "ANALOG STRINGS",   "AMBER PAD",      "SLOW SWELL",    "HAZE",           "NIGHT SHIFT",
    "DEEP SPACE",       "UP PLUCK ARP",   "TRANCE ARP",    "CHORD STABS",    "RANDOM ARP",
    "DOWN CASCADE",     "INDUSTRIAL ARP", "OCTAVE BOUNCE", "80S ARP",        "AMBER PULSE",
    "DARK REACTOR",     "NEON RUNNER",    "SEQUENCER ONE", "CRYSTAL ARP",    "SYNTHWAVE ARP",
    "MOTOR ARP",        "GATED ARP",      "TUBE PLUCK",    "SOFT PLUCK",     "PIZZICATO",
    "WOOD PLUCK",       "BELL PLUCK",     "SHORT STAB",    "ANALOG PLUCK",   "RESO PLUCK",
    "ANALOG BRASS",     "BRASS STAB",     "POLY BRASS",    "HORN SECTION",   "SYNTH BRASS",
    "CHORD STAB",       "TUBE STAB",      "RAVE STAB",     "FUZZ LEAD",      "FUZZ BASS",
    "INDUSTRIAL DRONE", "FUZZ SAW",       "GRIT STAB",     "METAL LEAD",     "NOISE SWEEP",
    "SCI-FI S&H",       "RISER",          "LASER",         "WIND",           "ALARM"};

struct CategorySpan
{
    const char* name;
    int first;
    int last;
};

// Inclusive slot spans covering 0 to 99 with no gaps. Their widths give the expected count per
// category, for example ACID 0 to 13 is 14 presets.
const CategorySpan categories[9] = {{"ACID", 0, 13},   {"BASS", 14, 29}, {"LEAD", 30, 45},
                                    {"PAD", 46, 55},   {"ARP", 56, 71},  {"PLUCK", 72, 79},
                                    {"BRASS", 80, 87}, {"FUZZ", 88, 93}, {"FX", 94, 99}};

// Returns "" for an index outside every span.
const char* categoryOf(int index)
{
    for (const auto& c : categories)
        if (index >= c.first && index <= c.last)
            return c.name;
    return "";
}

// The category bases behind the eight presets that are given in full, typed
// out again here so that a slip in the library's tables shows.
const Map acidBase{
    {"mono", 1},           {"glide", 0.22f},       {"osc1_wave", 0},      {"osc1_level", 0.9f},
    {"osc2_level", 0},     {"sub_level", 0.25f},   {"osc3_level", 0},     {"cutoff", 450},
    {"resonance", 0.78f},  {"env_amt", 0.8f},      {"key_track", 0},      {"filter_drive", 0.5f},
    {"f_attack", 0.001f},  {"f_decay", 0.22f},     {"f_sustain", 0},      {"f_release", 0.15f},
    {"a_attack", 0.001f},  {"a_decay", 0.3f},      {"a_sustain", 0.9f},   {"a_release", 0.09f},
    {"tube_drive", 0.55f}, {"tube_warmth", 0.6f},  {"fx_od_on", 1},       {"fx_od_drive", 0.35f},
    {"fx_dly_on", 1},      {"fx_dly_sync", 2},     {"fx_dly_fb", 0.35f},  {"fx_dly_mix", 0.22f},
    {"fx_rev_on", 1},      {"fx_rev_size", 0.35f}, {"fx_rev_mix", 0.12f}, {"arp_on", 1},
    {"arp_pattern", 1},    {"arp_rate", 3},        {"arp_gate", 0.55f},   {"arp_bpm", 128}};
// A key left out here must also be missing from the preset, because the comparison is between
// whole maps.
const Map bassBase{{"mono", 1},          {"glide", 0.12f},     {"osc1_wave", 0},      {"osc1_oct", -1},
                   {"osc1_level", 0.9f}, {"osc2_wave", 1},     {"osc2_level", 0.35f}, {"osc2_fine", 6},
                   {"osc2_semi", 0},     {"osc3_level", 0},    {"sub_level", 0.7f},   {"cutoff", 480},
                   {"resonance", 0.2f},  {"env_amt", 0.55f},   {"key_track", 0.2f},   {"filter_drive", 0.45f},
                   {"f_decay", 0.22f},   {"f_sustain", 0.25f}, {"f_release", 0.15f},  {"a_decay", 0.3f},
                   {"a_sustain", 0.85f}, {"a_release", 0.1f},  {"tube_drive", 0.6f},  {"tube_warmth", 0.6f},
                   {"fx_rev_on", 0}};
const Map arpBase{{"mono", 0},          {"osc1_wave", 0},      {"osc2_wave", 1},     {"osc2_fine", 8},
                  {"osc2_level", 0.5f}, {"uni_detune", 0.25f}, {"sub_level", 0.2f},  {"cutoff", 1300},
                  {"resonance", 0.35f}, {"env_amt", 0.65f},    {"key_track", 0.5f},  {"filter_drive", 0.35f},
                  {"f_decay", 0.22f},   {"f_sustain", 0.1f},   {"f_release", 0.2f},  {"a_decay", 0.3f},
                  {"a_sustain", 0.25f}, {"a_release", 0.25f},  {"tube_drive", 0.5f}, {"tube_warmth", 0.6f},
                  {"fx_dly_on", 1},     {"fx_dly_sync", 2},    {"fx_dly_fb", 0.42f}, {"fx_dly_mix", 0.28f},
                  {"fx_rev_on", 1},     {"fx_rev_size", 0.5f}, {"fx_rev_mix", 0.2f}, {"arp_on", 1},
                  {"arp_mode", 0},      {"arp_rate", 3},       {"arp_oct", 2},       {"arp_gate", 0.5f},
                  {"arp_bpm", 124}};
const Map pluckBase{{"mono", 0},
                    {"osc1_wave", 1},
                    {"osc1_level", 1},
                    {"osc2_wave", 0},
                    {"osc2_fine", 6},
                    {"osc2_level", 0.7f},
                    {"sub_level", 0.2f},
                    {"pulse_width", 0.4f},
                    {"cutoff", 1200},
                    {"resonance", 0.3f},
                    {"env_amt", 0.7f},
                    {"key_track", 0.6f},
                    {"filter_drive", 0.6f},
                    {"f_decay", 0.3f},
                    {"f_sustain", 0},
                    {"f_release", 0.25f},
                    {"a_decay", 0.55f},
                    {"a_sustain", 0},
                    {"a_release", 0.3f},
                    {"tube_drive", 0.7f},
                    {"tube_warmth", 0.6f},
                    {"fx_dly_on", 1},
                    {"fx_dly_sync", 2},
                    {"fx_dly_fb", 0.35f},
                    {"fx_dly_mix", 0.2f},
                    {"fx_rev_on", 1},
                    {"fx_rev_size", 0.55f},
                    {"fx_rev_mix", 0.22f}};

// index is the bank slot. values override the base. master is the expected master_vol. patternRow
// is a row of rowFlags/rowNotes, with -1 standing for the plain row 5.
struct GivenPreset
{
    int index;
    const Map* base;
    Map values;
    int patternRow;
    float master;
};

// For example, slot 1 is expected to be acidBase with cutoff 380, resonance 0.88 and env_amt 0.85,
// plus master_vol 0.244, playing row 1.
const GivenPreset givenPresets[] = {
    {0, &acidBase, {}, 0, 0.247f},
    {1, &acidBase, {{"cutoff", 380}, {"resonance", 0.88f}, {"env_amt", 0.85f}}, 1, 0.244f},
    {4,
     &acidBase,
     {{"osc1_wave", 1},
      {"cutoff", 450},
      {"env_amt", 0.9f},
      {"resonance", 0.82f},
      {"f_decay", 0.14f},
      {"fx_od_drive", 0.6f}},
     4,
     0.198f},
    {13, &acidBase, {{"arp_rate", 1}, {"a_decay", 0.2f}, {"a_sustain", 0.4f}, {"f_decay", 0.1f}}, 8, 0.374f},
    {17,
     &bassBase,
     {{"osc2_wave", 0},
      {"osc2_level", 0.9f},
      {"osc2_fine", 22},
      {"uni_detune", 0.5f},
      {"osc3_wave", 0},
      {"osc3_semi", -12},
      {"osc3_level", 0.4f},
      {"cutoff", 650},
      {"env_amt", 0.2f},
      {"lfo1_dest", 0},
      {"lfo1_shape", 1},
      {"lfo1_rate", 0.2f},
      {"lfo1_depth", 0.25f}},
     5,
     0.367f},
    {62,
     &arpBase,
     {{"arp_oct", 1}, {"arp_pattern", 1}, {"arp_rate", 3}, {"cutoff", 1400}, {"arp_bpm", 126}},
     7,
     0.526f},
    {71,
     &arpBase,
     {{"arp_pattern", 1},
      {"arp_mode", 5},
      {"arp_rate", 3},
      {"cutoff", 1600},
      {"arp_gate", 0.8f},
      {"a_sustain", 0.8f},
      {"arp_bpm", 128}},
     6,
     0.433f},
    {76,
     &pluckBase,
     {{"osc1_wave", 3},
      {"osc2_wave", 3},
      {"osc2_semi", 19},
      {"osc2_level", 0.5f},
      {"osc3_wave", 3},
      {"osc3_semi", 28},
      {"osc3_level", 0.15f},
      {"cutoff", 6000},
      {"resonance", 0.1f},
      {"a_decay", 0.9f},
      {"fx_rev_mix", 0.35f}},
     -1,
     0.403f},
};

// The pattern table, flags then notes, rows 0..8.
const uint8_t rowFlags[9][16] = {
    {3, 0, 5, 3, 1, 0, 7, 1, 1, 0, 3, 5, 0, 3, 1, 0}, {3, 1, 1, 7, 1, 1, 3, 1, 3, 1, 1, 7, 1, 1, 3, 1},
    {0, 1, 0, 3, 0, 1, 0, 7, 0, 1, 0, 3, 0, 1, 0, 7}, {3, 0, 1, 5, 1, 4, 1, 1, 3, 0, 5, 1, 1, 0, 1, 1},
    {3, 1, 5, 2, 1, 5, 3, 0, 5, 3, 1, 4, 3, 1, 5, 2}, {3, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1},
    {3, 1, 0, 3, 1, 0, 3, 1, 0, 1, 3, 0, 1, 3, 0, 1}, {3, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1},
    {3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 3, 0, 3, 0, 0, 0}};
// Rows written as {} are all zeros, so their notes stay on the root.
const int8_t rowNotes[9][16] = {{0, 0, 12, 0, 3, 0, 0, 10, 12, 0, 7, 5, 0, 12, 3, 0},
                                {0, 0, 0, 12, 0, 0, 7, 0, 0, 0, 10, 0, 0, 12, 0, 5},
                                {0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 7, 0},
                                {0, 0, 0, 12, 0, 0, 5, 0, 0, 7, 0, 0, 3, 0, 10, 0},
                                {0, 3, 5, 0, 7, 10, 0, 12, 15, 0, 12, 10, 0, 7, 5, 0},
                                {},
                                {},
                                {0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12},
                                {}};

// Compares exactly 16 steps, so both pointers must reach at least that many entries.
bool hasRow(const uint8_t* flags, const int8_t* notes, int row)
{
    return std::equal(flags, flags + 16, rowFlags[row]) && std::equal(notes, notes + 16, rowNotes[row]);
}

// Returns nullptr for an id the parameter table doesn't know, and the callers check for that.
const ParamDef* findParam(const std::string& id)
{
    const int i = paramIndex(id.c_str());
    return i < 0 ? nullptr : &allParams()[(size_t)i];
}

// FNV-1a over the text of every expanded preset: values as printed with
// nine significant digits, which tell every float apart.
uint64_t expansionDigest(const std::vector<PresetData>& presets)
{
    std::string text;
    for (const auto& p : presets)
    {
        // Name and category come first, so a rename alone also changes the digest.
        text += p.name + "|" + p.category + "\n";
        for (const auto& [id, value] : p.values)
        {
            char number[32];
            std::snprintf(number, sizeof number, "%.9g", (double)value);
            text += id + " " + number + "\n";
        }
        // Only the first pattern goes into the hash; EachHoldsItsPatternAsAllEight covers the
        // other seven.
        for (int s = 0; s < Pattern::numSteps; ++s)
            text += std::to_string(p.patterns.patterns[0].flags[(size_t)s]) + ":" +
                    std::to_string(p.patterns.patterns[0].notes[(size_t)s]) + ";";
        text += "\n";
    }
    // The 64-bit FNV offset basis; each byte is XORed in, then the result is multiplied by the FNV
    // prime.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

} // namespace

TEST(FactoryPresets, NamesCategoriesAndOrder)
{
    const auto presets = buildFactoryPresets();
    // ASSERT rather than EXPECT, because the loop below indexes all 100 slots.
    ASSERT_EQ(presets.size(), 100u);
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(presets[(size_t)i].name, factoryNames[i]) << i;
        EXPECT_EQ(presets[(size_t)i].category, categoryOf(i)) << i;
        // insert returns false in .second for a name already seen, which flags a duplicate.
        EXPECT_TRUE(names.insert(presets[(size_t)i].name).second) << "a second " << presets[(size_t)i].name;
    }
    for (const auto& c : categories)
    {
        const auto count = std::count_if(presets.begin(), presets.end(),
                                         [&c](const PresetData& p) { return p.category == c.name; });
        EXPECT_EQ(count, c.last - c.first + 1) << c.name;
    }
}

// The bank's data expands to exactly the values every earlier build played:
// a change to any value, name or pattern in presets/factory changes this.
TEST(FactoryPresets, ExpansionIsTheOneStored)
{
    // Any intended change to the data needs this stored digest recomputed in the same change.
    EXPECT_EQ(expansionDigest(buildFactoryPresets()), 0x886033456f98c6b3ull);
}

TEST(FactoryPresets, TheEightGivenInFull)
{
    const auto presets = buildFactoryPresets();
    for (const auto& given : givenPresets)
    {
        // Builds the expected map in three layers (base, then overrides, then master_vol), so an
        // override replaces a base key and never duplicates it.
        Map expected = *given.base;
        for (const auto& [id, value] : given.values)
            expected[id] = value;
        expected["master_vol"] = given.master;
        const PresetData& p = presets[(size_t)given.index];
        // Exact map equality, so a missing key or an extra one fails just like a wrong value.
        EXPECT_EQ(p.values, expected) << p.name;
        // -1 stands for the plain row 5.
        const int row = given.patternRow < 0 ? 5 : given.patternRow;
        EXPECT_TRUE(hasRow(p.patterns.patterns[0].flags.data(), p.patterns.patterns[0].notes.data(), row))
            << p.name;
    }
}

// Each entry carries its master level, within the band that matches the
// programs' loudness (scripts/preset-levels measures it).
TEST(FactoryPresets, MasterLevels)
{
    const auto presets = buildFactoryPresets();
    for (const auto& p : presets)
    {
        ASSERT_EQ(p.values.count("master_vol"), 1u) << p.name;
        const float level = p.values.at("master_vol");
        // Every preset's master_vol must lie between 0.198 and 0.961.
        EXPECT_GE(level, 0.198f) << p.name;
        EXPECT_LE(level, 0.961f) << p.name;
        // ACID and FUZZ presets are capped at 0.374, and PLUCK presets need at least 0.4.
        if (p.category == "ACID" || p.category == "FUZZ")
        {
            EXPECT_LE(level, 0.374f) << p.name;
        }
        if (p.category == "PLUCK")
        {
            EXPECT_GE(level, 0.4f) << p.name;
        }
    }
}

// ACID programs play one of the acid rows, three named programs a row of
// their own, everything else the plain row.
TEST(FactoryPresets, PatternChoice)
{
    const auto presets = buildFactoryPresets();
    const std::map<std::string, int> ownRows{{"SEQUENCER ONE", 1}, {"GATED ARP", 6}, {"OCTAVE BOUNCE", 7}};
    for (const auto& p : presets)
    {
        if (p.category == "ACID")
        {
            // Rows 5 to 7 are left out, so an acid preset can't fall back to the plain row or to a
            // row owned by a named program.
            const int acidRows[] = {0, 1, 2, 3, 4, 8};
            EXPECT_TRUE(std::any_of(std::begin(acidRows), std::end(acidRows),
                                    [&p](int row) {
                                        return hasRow(p.patterns.patterns[0].flags.data(),
                                                      p.patterns.patterns[0].notes.data(), row);
                                    }))
                << p.name;
        }
        else
        {
            const auto own = ownRows.find(p.name);
            // Any non-ACID preset not in ownRows must play the plain row 5.
            EXPECT_TRUE(hasRow(p.patterns.patterns[0].flags.data(), p.patterns.patterns[0].notes.data(),
                               own != ownRows.end() ? own->second : 5))
                << p.name;
        }
    }
}

TEST(FactoryPresets, ValuesAreParametersInRangeAndPresetsDistinct)
{
    const auto presets = buildFactoryPresets();
    for (const auto& p : presets)
    {
        for (const auto& [id, value] : p.values)
        {
            const ParamDef* def = findParam(id);
            // ASSERT stops this test here, because def is dereferenced below.
            ASSERT_NE(def, nullptr) << p.name << " " << id;
            // The library's one deliberate overshoot, which plays at the range end.
            if (p.name == "BELL PLUCK" && id == "osc3_semi")
                continue;
            EXPECT_GE(value, def->minValue) << p.name << " " << id;
            EXPECT_LE(value, def->maxValue) << p.name << " " << id;
            // Integer and choice parameters must hold whole numbers, such as 2 and not 2.4.
            if (def->kind != ParamKind::Float)
            {
                EXPECT_EQ(value, std::round(value)) << p.name << " " << id;
            }
        }
    }
    // Compares every pair, 4950 of them for 100 presets. Two presets count as distinct when either
    // their values or their patterns differ.
    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = a + 1; b < presets.size(); ++b)
            EXPECT_FALSE(presets[a].values == presets[b].values && presets[a].patterns == presets[b].patterns)
                << presets[a].name << " sounds like " << presets[b].name;
}

// A data file's every entry is read: a value the reader could not take (a
// misspelt label, say) would be missing from its preset and play the default.
TEST(FactoryPresets, EveryValueInTheDataIsRead)
{
    // The data folder is found relative to the test folder given by MORVEK_TEST_FOLDER.
    const juce::File folder = juce::File(MORVEK_TEST_FOLDER).getChildFile("../../presets/factory");
    const auto presets = buildFactoryPresets();
    int entries = 0;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
    {
        const juce::String text = file.loadFileAsString();
        // Visits each "<Preset " element in turn, searching again from one past the last match.
        for (int at = text.indexOf("<Preset "); at >= 0; at = text.indexOf(at + 1, "<Preset "))
        {
            const int slot = text.substring(at).fromFirstOccurrenceOf("slot=\"", false, false).getIntValue();
            // The element is taken to end at the first "/>" after its start.
            const int end = text.indexOf(at, "/>");
            // Each '=' marks one attribute. Taking away the four that aren't parameter values
            // leaves the count the preset's value map must match.
            const int values = text.substring(at, end).retainCharacters("=").length() - 4;
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, 100);
            EXPECT_EQ(presets[(size_t)slot].values.size(), (size_t)values)
                << file.getFileName() << " " << slot;
            ++entries;
        }
    }
    // The files together must hold exactly one entry per slot.
    EXPECT_EQ(entries, 100);
}

// The presets whose names promise a behaviour keep it.
TEST(FactoryPresets, NamesKeepTheirPromise)
{
    const auto presets = buildFactoryPresets();
    // A value the preset leaves out reads as the parameter's default, so these checks hold for
    // what actually plays.
    auto get = [&](const char* name, const char* id)
    {
        for (const auto& p : presets)
            if (p.name == name)
            {
                const auto it = p.values.find(id);
                return it != p.values.end() ? it->second : findParam(id)->defaultValue;
            }
        // Reached only when no preset has the name; the 0 returned just lets the test carry on.
        ADD_FAILURE() << name;
        return 0.0f;
    };
    EXPECT_EQ(get("WOBBLE BASS", "lfo1_dest"), 0.0f);
    EXPECT_GE(get("WOBBLE BASS", "lfo1_depth"), 0.5f);
    EXPECT_GE(get("WOBBLE BASS", "lfo1_rate"), 1.0f);
    EXPECT_GE(get("SUPER SAW", "uni_detune"), 0.8f);
    EXPECT_EQ(get("CHORD STABS", "arp_mode"), 6.0f);
    EXPECT_EQ(get("RANDOM ARP", "arp_mode"), 4.0f);
    EXPECT_EQ(get("DOWN CASCADE", "arp_mode"), 1.0f);
    EXPECT_GE(get("RISER", "f_attack"), 2.0f);
    EXPECT_GT(get("RISER", "env_amt"), 0.5f);
    EXPECT_GE(get("RISER", "a_attack"), 2.0f);
    EXPECT_GT(get("WIND", "noise_level"), 0.0f);
    EXPECT_EQ(get("WIND", "osc1_level"), 0.0f);
    EXPECT_EQ(get("WIND", "osc2_level"), 0.0f);
    EXPECT_EQ(get("WIND", "osc3_level"), 0.0f);
    EXPECT_EQ(get("WIND", "sub_level"), 0.0f);
    // Presets that carry a pattern of their own also play it.
    for (const char* name : {"SEQUENCER ONE", "GATED ARP", "OCTAVE BOUNCE"})
    {
        EXPECT_EQ(get(name, "arp_on"), 1.0f) << name;
        EXPECT_EQ(get(name, "arp_pattern"), 1.0f) << name;
    }
}

// A factory program holds one pattern: B to H are copies of A at full length,
// chained as A, so a switch sounds the same until the user edits.
TEST(FactoryPresets, EachHoldsItsPatternAsAllEight)
{
    // isPlain holds when patterns B to H copy A and the chain plays A.
    for (const auto& p : buildFactoryPresets())
        EXPECT_TRUE(p.patterns.isPlain()) << p.name;
}
