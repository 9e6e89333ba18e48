// Steps with options as the instrument keeps and plays them: stored in the
// state, a program file and a bank, and played the same by every render and
// by the MIDI export.

#include "engine/sequencer/ArpMidi.h"
#include "presets/PresetFile.h"
#include "presets/UserBank.h"
#include "processor/ArpMidiExport.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace morvek;

namespace
{
// Sample rate and tempo shared by setSound, render and its tick conversion.
constexpr double fs = 48000.0;
constexpr double bpm = 125.0;

// A's steps vary by chance, cycle and ratchet; B differs from A, so that the
// set is stored whole.
PatternSet variedSet()
{
    // Pattern A comes from text whose steps carry options and which ends in a #-suffix. Every
    // stored form must keep all of it.
    PatternSet set = PatternSet::copiesOf(*Pattern::fromString(
        "1:0:c50;1:12:r2;0:0;3:-5:1/2;1:7:c25:r3;1:0;1:3:c75:2/3;1:0;0:0;3:3:r4;1:-12:c50;1:0:3/4;1:5;0:0;"
        "3:24:c50:r2;1:0#3141592"));
    set.patterns[1] =
        *Pattern::fromString("1:0;1:5:c25;1:7:4/4;1:0:r3;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;"
                             "1:0;1:0#9");
    // B also gets length 12, a second way it differs from A.
    set.lengths[1] = 12;
    return set;
}

void setSound(MorvekOneAudioProcessor& p)
{
    // The arpeggiator runs with arp_sync at 0 and arp_bpm at the test tempo, so render's tick
    // conversion uses the same 125 BPM.
    setReal(p, "arp_on", 1.0f);
    setReal(p, "arp_sync", 0.0f);
    setReal(p, "arp_bpm", (float)bpm);
    setReal(p, "arp_pattern", 1.0f);
    setReal(p, "arp_rate", 3.0f);
    setReal(p, "arp_swing", 0.4f);
    setReal(p, "arp_gate", 0.6f);
    p.patterns.store(variedSet());
    // Prepared last, once every value and the patterns are in place.
    p.prepareToPlay(fs, 512);
}

struct Render
{
    std::vector<std::pair<int64_t, int>> onsets; // tick, note
    std::vector<float> samples;
};

// Holds C2 (the key the export plays when none was pressed) from sample 0.
Render render(MorvekOneAudioProcessor& p, int bars)
{
    Render r;
    // 125/60 quarters a second, times ticksPerQuarter, divided by 48000 gives ticks per sample,
    // used to round onsets onto MIDI ticks.
    const double ticksPerSample = bpm / 60.0 * ticksPerQuarter / fs;
    // Four bars are 16 quarters of 0.48 s each, which is 7.68 s or 368640 samples, exactly 720
    // blocks of 512.
    const auto numSamples = (int64_t)(bars * 4 * 60.0 / bpm * fs);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // The note-on goes only into the first block and midi is cleared after it, so the key stays
    // held for the whole render.
    midi.addEvent(juce::MidiMessage::noteOn(1, defaultExportNote, (juce::uint8)100), 0);
    for (int64_t start = 0; start < numSamples; start += 512)
    {
        p.processBlock(buffer, midi);
        midi.clear();
        // Only events flagged internal are counted, each at the block's start plus its sample
        // offset.
        for (const auto& e : p.engine.playedEvents())
            if (e.internal && e.type == morvek::NoteOn)
                r.onsets.push_back({std::llround((double)(start + e.sample) * ticksPerSample), e.note});
        // Channel 0 only, every block in full.
        r.samples.insert(r.samples.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 512);
    }
    return r;
}

std::vector<std::pair<int64_t, int>> exportedOnsets(const juce::MidiFile& file)
{
    std::vector<std::pair<int64_t, int>> onsets;
    // Note-on timestamps of track 0, compared as ticks against render's rounded onsets.
    for (const auto* e : *file.getTrack(0))
        if (e->message.isNoteOn())
            onsets.push_back({(int64_t)e->message.getTimeStamp(), e->message.getNoteNumber()});
    return onsets;
}
} // namespace

TEST(StepOptionsStorage, TheStateAProgramFileAndABankKeepEveryOptionAndSeed)
{
    const PatternSet set = variedSet();
    {
        MorvekOneAudioProcessor p;
        p.patterns.store(set);
        MorvekOneAudioProcessor restored;
        restore(restored, save(p));
        EXPECT_TRUE(restored.patterns.load() == set) << "state";
    }
    // A free slot made playable and then given the varied set, so the program file's round trip is
    // tested on the patterns.
    PresetData program = userbank::freeSlot(0);
    presetfile::makePlayable(program);
    program.patterns = set;
    PresetData readProgram;
    const std::string document = presetfile::programDocument(program).toStdString();
    const auto result = presetfile::readProgram(document.data(), document.size(), "p.morvek", readProgram);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(readProgram.patterns == set) << "program file";

    std::vector<PresetData> slots{userbank::freeSlot(0), program};
    const std::string bank = userbank::bankDocument(slots)->toString().toStdString();
    // Two free slots for the bank to be read into. Slot 0 must come back without options.
    std::vector<PresetData> readSlots{userbank::freeSlot(0), userbank::freeSlot(1)};
    ASSERT_TRUE(userbank::applyBank(bank.data(), bank.size(), readSlots));
    EXPECT_TRUE(readSlots[1].patterns == set) << "bank";
    EXPECT_TRUE(readSlots[0].patterns == userbank::freeSlot(0).patterns) << "a slot without options";
}

TEST(StepOptionsPlayback, TwoRendersAndTheMidiExportPlayTheSameNotes)
{
    constexpr int bars = 4;
    MorvekOneAudioProcessor first;
    setSound(first);
    // The export runs first on the same processor. Render a matching the fresh render b shows the
    // export leaves playback unchanged.
    const auto exported = exportArpeggio(first, bars);
    const Render a = render(first, bars);
    MorvekOneAudioProcessor second;
    setSound(second);
    const Render b = render(second, bars);

    EXPECT_EQ(a.onsets, b.onsets);
    EXPECT_TRUE(a.samples == b.samples) << "two renders, sample for sample";
    EXPECT_GT(a.onsets.size(), 40u) << "ratchets add notes to the sixteen steps a bar";
    EXPECT_EQ(exportedOnsets(exported.file), a.onsets);
}
