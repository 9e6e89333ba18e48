// The panel's export through the processor: the keys the engine publishes,
// the tempo in force, the file's name, and the file written whole.

#include "processor/ArpMidiExport.h"
#include "engine/sequencer/ArpMidi.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{
constexpr double fs = 48000.0;

// Reports one fixed position, so the synced export finds a host tempo.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// The same 512-frame buffer runs each block; the MIDI is cleared after the first block, so the
// keys arrive once and the remaining blocks only run the engine.
void play(MorvekOneAudioProcessor& p, juce::MidiBuffer midi, int blocks = 4)
{
    juce::AudioBuffer<float> buffer(2, 512);
    for (int i = 0; i < blocks; ++i)
    {
        p.processBlock(buffer, midi);
        midi.clear();
    }
}

// Note-ons of the file's track: note, velocity, tick.
std::vector<std::array<int, 3>> noteOns(const juce::MidiFile& file)
{
    std::vector<std::array<int, 3>> ons;
    // Only track 0 is read, and timestamps are taken in ticks.
    for (const auto* e : *file.getTrack(0))
        if (e->message.isNoteOn())
            ons.push_back(
                {e->message.getNoteNumber(), e->message.getVelocity(), (int)e->message.getTimeStamp()});
    return ons;
}
} // namespace

TEST(ArpMidiExport, WithNoKeyEverPlaysOneC2)
{
    MorvekOneAudioProcessor p;
    setReal(p, "arp_pattern", 0.0f);
    setReal(p, "arp_mode", 0.0f);
    setReal(p, "arp_oct", 1.0f);
    setReal(p, "arp_swing", 0.0f);
    setReal(p, "arp_rate", 3.0f);
    setReal(p, "arp_sync", 0.0f);
    setReal(p, "arp_bpm", 126.0f);
    // Sync is off, so arp_bpm's 126 is the tempo. With 960 ticks per quarter (checked below), rate
    // 3 gives 16 notes 240 ticks apart, which is sixteenths over one bar.
    const auto result = exportArpeggio(p, 1);
    const auto ons = noteOns(result.file);
    ASSERT_EQ(ons.size(), 16u);
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_TRUE(ons[i][0] == defaultExportNote && ons[i][1] == 100 && ons[i][2] == (int)i * 240) << i;
    // A single bar is written "1bar", not "1bars".
    EXPECT_EQ(result.fileName, p.getProgramName(p.getCurrentProgram()) + " 126bpm 1bar.mid");
}

TEST(ArpMidiExport, PlaysThePublishedKeysAtTheTempoInForce)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(fs, 512);
    setReal(p, "arp_on", 1.0f);
    setReal(p, "arp_pattern", 0.0f);
    setReal(p, "arp_mode", 0.0f);
    setReal(p, "arp_oct", 1.0f);
    // Rate 1 gives eighths: 16 over two bars, spaced 480 ticks.
    setReal(p, "arp_rate", 1.0f);
    setReal(p, "arp_swing", 0.0f);
    setReal(p, "arp_bpm", 140.0f);
    FixedPlayHead head;
    head.info = juce::AudioPlayHead::PositionInfo{};
    head.info->setBpm(97.5);
    p.setPlayHead(&head);

    juce::MidiBuffer keys;
    keys.addEvent(juce::MidiMessage::noteOn(1, 67, (juce::uint8)90), 10);
    keys.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)50), 20);
    // 67 arrives before 60, yet the export is expected to start on 60; each key keeps its own
    // velocity.
    play(p, keys);

    // Sync on takes the host's 97.5; sync off takes arp_bpm's 140.
    for (const bool sync : {true, false})
    {
        setReal(p, "arp_sync", sync ? 1.0f : 0.0f);
        const auto result = exportArpeggio(p, 2);
        const double bpm = sync ? 97.5 : 140.0;
        EXPECT_EQ(result.bpm, bpm);
        EXPECT_TRUE(result.fileName.endsWith(juce::String(sync ? " 97.5bpm" : " 140bpm") + " 2bars.mid"))
            << result.fileName;
        juce::MidiMessageSequence tempos;
        result.file.findAllTempoEvents(tempos);
        ASSERT_EQ(tempos.getNumEvents(), 1);
        // The tempo event is stored as seconds per quarter, and 60 divided by it gives back the
        // bpm; the tolerance allows for rounding in that stored form.
        EXPECT_NEAR(60.0 / tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(), bpm, 1e-3);

        const auto ons = noteOns(result.file);
        ASSERT_EQ(ons.size(), 16u) << "eighths over two bars";
        EXPECT_TRUE(ons[0][0] == 60 && ons[0][1] == 50 && ons[1][0] == 67 && ons[1][1] == 90 &&
                    ons[1][2] == 480);
    }
    // Detach the play head before the local one goes out of scope.
    p.setPlayHead(nullptr);
}

TEST(ArpMidiExport, FileNames)
{
    EXPECT_EQ(arpFileName("ACID LEAD", 126.0, 4), "ACID LEAD 126bpm 4bars.mid");
    EXPECT_EQ(arpFileName("ACID LEAD", 126.5, 8), "ACID LEAD 126.5bpm 8bars.mid");
    EXPECT_EQ(arpFileName("ACID LEAD", 97.25, 2), "ACID LEAD 97.25bpm 2bars.mid");
    // 119.999 is rounded to 120.
    EXPECT_EQ(arpFileName("ACID LEAD", 119.999, 1), "ACID LEAD 120bpm 1bar.mid");
    // Characters such as / : ? are dropped from the name.
    EXPECT_EQ(arpFileName("A/B: C?", 128.0, 4), "AB C 128bpm 4bars.mid");
    // A name that is only spaces falls back to "morvek one".
    EXPECT_EQ(arpFileName("  ", 128.0, 4), "morvek one 128bpm 4bars.mid");
}

TEST(ArpMidiExport, WritesWholeFilesOnly)
{
    // TemporaryFile only picks a unique path; it is made into a folder here and deleted at the
    // end.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    MorvekOneAudioProcessor p;
    const auto result = exportArpeggio(p, 4);
    const auto target = folder.getFile().getChildFile(result.fileName);
    ASSERT_TRUE(writeMidiFile(result.file, target));

    juce::FileInputStream in(target);
    juce::MidiFile back;
    ASSERT_TRUE(back.readFrom(in));
    EXPECT_EQ(back.getTimeFormat(), 960);
    EXPECT_EQ(noteOns(back).size(), (size_t)result.numNotes);

    // A regular file named "file" blocks any path that needs it to be a folder.
    const auto blocked = folder.getFile().getChildFile("file");
    ASSERT_TRUE(blocked.replaceWithText("not a folder"));
    EXPECT_FALSE(writeMidiFile(result.file, blocked.getChildFile("x.mid")));
    // Only the exported .mid and "file" remain, so the failed write left nothing behind.
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
    folder.getFile().deleteRecursively();
}
