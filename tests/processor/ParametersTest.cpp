/*
 * Checks that the parameter table from allParams matches the processor's 71 parameters entry by
 * entry, and that each default and a set of chosen values show the expected text. It also checks
 * that ParameterValues::refresh reports each change stored in a parameter's atomic value bit for
 * bit, and reports nothing when no value moved.
 */
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace morvek;

TEST(Parameters, TableMatchesProcessorParameters)
{
    MorvekOneAudioProcessor processor;
    const auto& table = allParams();
    ASSERT_EQ(table.size(), 71u);
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), 71);
    // Parameter i of the processor must be table entry i, so the table order is the processor's
    // parameter order.
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& def = table[i];
        // The cast to RangedAudioParameter gives access to the ID, the range and the 0-to-1
        // conversions that all four kinds share.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[(int)i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String(def.id)) << i;
        EXPECT_EQ(p->getName(100), juce::String(def.name)) << def.id;
        EXPECT_EQ(p->getVersionHint(), 1) << def.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ(range.start, def.minValue) << def.id;
        EXPECT_EQ(range.end, def.maxValue) << def.id;
        if (def.kind == ParamKind::Float)
        {
            EXPECT_EQ(range.skew, def.skew) << def.id;
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr) << def.id;
        }
        if (def.kind == ParamKind::Int)
        {
            EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(p), nullptr) << def.id;
        }
        if (def.kind == ParamKind::Bool)
        {
            EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr) << def.id;
        }
        if (def.kind == ParamKind::Choice)
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*>(p);
            ASSERT_NE(c, nullptr) << def.id;
            EXPECT_EQ(c->choices.joinIntoString("|"), juce::String(def.choices)) << def.id;
            // A choice's maximum value is its last index, so a choice with maxValue 3 has four
            // texts.
            EXPECT_EQ(c->choices.size(), (int)def.maxValue + 1) << def.id;
        }
        // The default is stored normalised, so it is converted back to the real range before it is
        // compared with the table.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), def.defaultValue, 1e-4f) << def.id;
    }
}

TEST(Parameters, ValueTextsAtTheirDefaults)
{
    MorvekOneAudioProcessor processor;
    // In table order, one text per parameter, each being what getText shows for that parameter's
    // default value.
    const char* expected[71] = {
        "SAW",      "0 oct",  "80 %",    "50 %",      "0 %",    "SAW",    "0 st", "+7.0 ct", "60 %",
        "SQR",      "+12 st", "-5.0 ct", "0 %",       "30 %",   "0 %",    "0 %",  "Off",     "60 %",
        "2.20 kHz", "25 %",   "+40 %",   "30 %",      "25 %",   "LP24",   "2 ms", "350 ms",  "20 %",
        "250 ms",   "2 ms",   "400 ms",  "80 %",      "200 ms", "SIN",    "CUT",  "4.00 Hz", "0 %",
        "TRI",      "PCH",    "5.50 Hz", "0 %",       "45 %",   "50 %",   "Off",  "UP",      "1/16",
        "1",        "55 %",   "0 %",     "128.0 bpm", "Off",    "On",     "Off",  "Off",     "40 %",
        "60 %",     "Off",    "50 %",    "60 %",      "Off",    "330 ms", "FREE", "38 %",    "25 %",
        "Off",      "55 %",   "45 %",    "20 %",      "70 %",   "A",      "Off",  "Off"};
    const auto& table = allParams();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* p = processor.apvts.getParameter(table[i].id);
        EXPECT_EQ(p->getText(p->convertTo0to1(table[i].defaultValue), 100), juce::String(expected[i]))
            << table[i].id;
    }
}

TEST(Parameters, ValueTextRules)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Cases at the boundaries of each format. Below 1000 Hz the text is whole hertz, so 999.9
    // shows "999 Hz", and from 1000 Hz it is kHz with two decimals. A time of 0.9996 s still reads
    // "1000 ms", while 1.0 s reads "1.00 s". Bipolar amounts carry a sign, but -0.004 rounds to an
    // unsigned "0 %". A fine tune of 0.04 shows "+0.0 ct" while an exact 0 shows "0.0 ct".
    const Case cases[] = {
        {"cutoff", 999.9f, "999 Hz"},      {"cutoff", 1000.0f, "1.00 kHz"},  {"cutoff", 25.0f, "25 Hz"},
        {"cutoff", 18000.0f, "18.00 kHz"}, {"f_attack", 0.9996f, "1000 ms"}, {"a_release", 1.0f, "1.00 s"},
        {"fx_dly_time", 1.2f, "1.20 s"},   {"f_decay", 4.0f, "4.00 s"},      {"env_amt", -0.004f, "0 %"},
        {"env_amt", 0.125f, "+13 %"},      {"env_amt", -0.125f, "-13 %"},    {"env_amt", -1.0f, "-100 %"},
        {"master_vol", 0.125f, "13 %"},    {"osc2_fine", 0.04f, "+0.0 ct"},  {"osc3_fine", 0.0f, "0.0 ct"},
        {"osc3_fine", -5.0f, "-5.0 ct"},   {"f_sustain", 0.2f, "20 %"},      {"a_sustain", 0.8f, "80 %"},
        {"lfo1_depth", 0.5f, "50 %"},      {"lfo1_rate", 4.0f, "4.00 Hz"},   {"lfo2_rate", 0.05f, "0.05 Hz"},
        {"osc3_semi", 12.0f, "+12 st"},    {"osc2_semi", -7.0f, "-7 st"},    {"osc2_semi", 0.0f, "0 st"},
        {"osc1_oct", 1.0f, "+1 oct"},      {"osc1_oct", -2.0f, "-2 oct"},    {"arp_oct", 3.0f, "3"},
        {"arp_bpm", 128.0f, "128.0 bpm"},  {"fx_dly_fb", 0.38f, "38 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(allParams()[(size_t)paramIndex(c.id)], c.value), juce::String(c.text))
            << c.id << " " << c.value;
}

// The processor converts the values again only when refresh reports a move:
// every stored change must be reported, bit for bit, and nothing else.
TEST(Parameters, RefreshReportsEveryStoredChange)
{
    // These atomics play the parameter values; ParameterValues finds each one by id through the
    // lookup passed to it.
    std::array<std::atomic<float>, numParams> stored;
    for (size_t i = 0; i < numParams; ++i)
        stored[i].store(allParams()[i].defaultValue);
    const ParameterValues values([&](const char* id) { return &stored[(size_t)paramIndex(id)]; });
    ParameterValues::Raw raw{};
    // The first refresh fills raw from the defaults, so the second one must find nothing new.
    values.refresh(raw);
    ASSERT_FALSE(values.refresh(raw)) << "nothing moved";

    const auto bits = [](float x)
    {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (size_t i = 0; i < numParams; ++i)
    {
        const float before = stored[i].load();
        // Each parameter is moved to the next float up, +0, -0 and NaN. +0 and -0 compare equal
        // and NaN equals nothing, so only a comparison of bits reports the -0 move and stays quiet
        // on a repeated NaN, as the checks below demand.
        for (const float value : {std::nextafter(before, 1e9f), 0.0f, -0.0f, std::nanf("")})
        {
            stored[i].store(value);
            EXPECT_TRUE(values.refresh(raw)) << allParams()[i].id << " to " << value;
            EXPECT_EQ(bits(raw[i]), bits(value)) << allParams()[i].id;
            EXPECT_FALSE(values.refresh(raw)) << allParams()[i].id << " stays at " << value;
        }
        // The old value is put back and taken into raw, so the next parameter starts with nothing
        // pending.
        stored[i].store(before);
        values.refresh(raw);
    }
}
