// The built morvek-render, run as a user runs it.

#include "presets/PresetData.h"
#include "presets/PresetFile.h"
#include "tests/tools/RenderRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The folder of input files, set at build time by MORVEK_TOOLS_FIXTURES.
const juce::File fixtures(MORVEK_TOOLS_FIXTURES);
// A valid MIDI file. It is also passed where a program or state file is expected, to produce a
// read of the wrong kind.
const juce::String midiFixture = fixtures.getChildFile("tempo-change.mid").getFullPathName();

using morvek::tooltest::render;
using morvek::tooltest::ToolRun;

// Holds what readWav found. If the file cannot be opened as WAV, every field keeps its zero
// default and samples stays empty, so the checks fail instead of crashing.
struct Wav
{
    double sampleRate = 0.0;
    int bits = 0;
    bool floatSamples = false;
    juce::AudioBuffer<float> samples;
};

// Decodes a whole WAV file into memory. createReaderFor's true means the stream is deleted if
// opening fails, and the unique_ptr frees the reader. lengthInSamples is cast to int, which the
// short renders here fit.
Wav readWav(const juce::File& file)
{
    Wav wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        juce::WavAudioFormat().createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return wav;
    wav.sampleRate = reader->sampleRate;
    wav.bits = (int)reader->bitsPerSample;
    wav.floatSamples = reader->usesFloatingPointData;
    wav.samples.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    // The two trues read the file's left and right channels into buffer channels 0 and 1.
    reader->read(&wav.samples, 0, (int)reader->lengthInSamples, 0, true, true);
    return wav;
}

// path names a file inside this test's own folder, for --out and similar options.
class RenderTool : public morvek::tooltest::RenderFolder
{
protected:
    juce::String path(const char* name) const { return dir.getChildFile(name).getFullPathName(); }
};
} // namespace

// Every bad command line must exit with 2 and print exactly one stderr line. That line starts with
// the tool's name and contains the case's message, and no file may be left in the folder.
TEST_F(RenderTool, BadArgumentsGiveOneLineAndExitCode2)
{
    // This file exists but is not MIDI, so --midi fails when parsing rather than when reading,
    // giving "cannot read the MIDI file".
    const juce::String notMidi = fixtures.getSiblingFile("CMakeLists.txt").getFullPathName();
    const struct
    {
        juce::StringArray args;
        juce::String message;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--program"}, "--program needs a value"},
        {{"--program", "x"}, "--program needs a number"},
        {{"--program", "1.5"}, "--program needs a whole number"},
        {{"--program", "200"}, "the programs are 0 to 199"},
        {{"--program", "1", "--preset", "INIT"}, "give one of them"},
        {{"--preset", "NO SUCH PROGRAM"}, "no program is named \"NO SUCH PROGRAM\""},
        {{"--preset-file", path("x.morvek"), "--program", "1"}, "give one of them"},
        {{"--preset-file", path("missing.morvek")}, "Cannot read \"" + path("missing.morvek")},
        {{"--preset-file", midiFixture}, "\"" + midiFixture + "\" is not a morvek one program file"},
        {{"--state", path("missing.state")},
         "Cannot read \"" + path("missing.state") + "\": it does not exist"},
        {{"--state", midiFixture}, "is not a morvek one state block"},
        {{"--set", "no_such_id=1"}, "unknown parameter ID \"no_such_id\""},
        {{"--set", "cutoff=loud"}, "\"loud\" is not a number"},
        {{"--set", "cutoff=nan"}, "\"nan\" is not a number"},
        {{"--set", "cutoff"}, "--set needs ID=VALUE"},
        {{"--pattern", "1:0;2:0"}, "malformed pattern text"},
        {{"--pattern-slot", "I=1:0"}, "--pattern-slot needs a pattern letter A to H"},
        {{"--pattern-slot", "AB=1:0"}, "--pattern-slot needs a pattern letter A to H"},
        {{"--pattern-slot", "1:0"}, "--pattern-slot needs X=TEXT"},
        {{"--pattern-slot", "B="}, "needs 1 to 16"},
        {{"--pattern-slot", "B=1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0"},
         "needs 1 to 16"},
        {{"--pattern-slot", "B=1:x"}, "needs 1 to 16"},
        {{"--chain", "ABI"}, "--chain needs 1 to 16 pattern letters"},
        {{"--chain", "abc"}, "--chain needs 1 to 16 pattern letters"},
        {{"--chain", "AAAAAAAAAAAAAAAAA"}, "--chain needs 1 to 16 pattern letters"},
        {{"--play-from", "0"}, "--play-from needs a number from 1"},
        {{"--play-from", "2.5"}, "--play-from needs a whole number"},
        {{"--midi", path("missing.mid")}, "Cannot read \"" + path("missing.mid") + "\": it does not exist"},
        {{"--midi", notMidi}, "cannot read the MIDI file"},
        {{"--bpm", "fast"}, "--bpm needs a number from 20 to 999"},
        {{"--rate", "0"}, "--rate needs a number from 8000 to 384000"},
        {{"--block", "0"}, "--block needs a number from 1 to 65536"},
        {{"--seconds", "0"}, "--seconds needs a number above 0"},
        {{"--bench", "--out", path("x.wav")}, "takes no --out"},
        {{"--arp-midi"}, "--arp-midi needs a value"},
        {{"--arp-midi", path("a.mid"), "--out", path("x.wav")}, "--arp-midi writes notes instead of audio"},
        {{"--bench", "--arp-midi", path("a.mid")}, "takes no --arp-midi"},
        {{"--arp-midi", path("a.mid"), "--midi", path("missing.mid")}, "it does not exist"},
    };
    for (const auto& c : cases)
    {
        const ToolRun run = render(c.args);
        SCOPED_TRACE(c.args.joinIntoString(" "));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.startsWith("morvek-render: ")) << run.errors;
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors;
        // The first newline must be the last character; "morvek-render: x\n" has length 17 and its
        // newline at index 16. Empty output would give -1 == -1, but the startsWith check already
        // fails it.
        EXPECT_EQ(run.errors.indexOfChar('\n'), run.errors.length() - 1) << "one line";
    }
    // Not even the cases naming --out or --arp-midi paths may leave a file behind.
    EXPECT_EQ(
        dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        0);
}

TEST_F(RenderTool, MidiFileRendersToItsLengthPlusTail)
{
    // Block 333 does not divide the 264600 frames (≈794.6 blocks), so the exact count checks that
    // the short last block is cut, not padded.
    const ToolRun run =
        render({"--midi", midiFixture, "--rate", "44100", "--block", "333", "--out", path("a.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const Wav wav = readWav(dir.getChildFile("a.wav"));
    EXPECT_EQ(wav.sampleRate, 44100.0);
    // Without --float the output is 24-bit integer samples.
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.samples.getNumChannels(), 2);
    EXPECT_EQ(wav.samples.getNumSamples(), 264600) << "3 s of MIDI and the plug-in's 3 s tail";

    float peak = 0.0f;
    bool finite = true;
    for (int ch = 0; ch < wav.samples.getNumChannels(); ++ch)
        for (int i = 0; i < wav.samples.getNumSamples(); ++i)
        {
            const float x = wav.samples.getSample(ch, i);
            finite = finite && std::isfinite(x);
            peak = std::max(peak, std::abs(x));
        }
    EXPECT_TRUE(finite);
    // A peak at full scale would suggest clipping; one near zero would mean nothing played.
    EXPECT_LT(peak, 0.999f) << "below full scale";
    EXPECT_GT(peak, 0.01f) << "the notes sound";
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*"), 1)
        << "no temporary file is left beside it";
}

TEST_F(RenderTool, WritesTheRequestedFormatAndLength)
{
    const struct
    {
        juce::StringArray args;
        double rate;
        int bits;
        int samples;
    } cases[] = {
        {{"--seconds", "0.5", "--rate", "44100"}, 44100.0, 24, 22050},
        {{"--seconds", "0.5", "--float"}, 48000.0, 32, 24000},
        {{"--seconds", "0.25", "--block", "7", "--play"}, 48000.0, 24, 12000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        juce::StringArray args(c.args);
        // Each case writes f.wav anew and reads it back before the next case runs.
        args.addArray({"--out", path("f.wav"), "--quiet"});
        ASSERT_EQ(render(args).exitCode, 0);
        const Wav wav = readWav(dir.getChildFile("f.wav"));
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.bits, c.bits);
        EXPECT_EQ(wav.floatSamples, c.bits == 32);
        EXPECT_EQ(wav.samples.getNumSamples(), c.samples);
    }
}

TEST_F(RenderTool, SameArgumentsRenderTheSameBytes)
{
    // One render from a MIDI file and one from a program with the demo phrase, float output and an
    // odd block size.
    const juce::StringArray cases[] = {
        {"--midi", midiFixture},
        {"--program", "0", "--play", "--bpm", "140", "--seconds", "2", "--float", "--block", "100"},
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE(args.joinIntoString(" "));
        juce::MemoryBlock renders[2];
        for (auto& bytes : renders)
        {
            juce::StringArray withOut(args);
            withOut.addArray({"--out", path("same.wav")});
            ASSERT_EQ(render(withOut).exitCode, 0);
            ASSERT_TRUE(dir.getChildFile("same.wav").loadFileAsData(bytes));
        }
        // Longer than a bare 44-byte WAV header, so two empty renders cannot pass as equal.
        EXPECT_GT(renders[0].getSize(), 44u);
        // MemoryBlock equality compares size and every byte, header included.
        EXPECT_TRUE(renders[0] == renders[1]);
    }
}

// A program saved with writeProgramFile and loaded by --preset-file must render the same bytes as
// --program with the same index; three spread-out indices are tried.
TEST_F(RenderTool, AProgramFilePlaysAsItsProgramDoes)
{
    const auto factory = morvek::buildFactoryPresets();
    for (const int program : {0, 37, 81})
    {
        SCOPED_TRACE(program);
        const juce::File file = dir.getChildFile("program.morvek");
        ASSERT_TRUE(morvek::presetfile::writeProgramFile(file, factory[(size_t)program]));
        const juce::StringArray common{"--play", "--seconds", "1.5", "--float"};
        juce::StringArray fromProgram{"--program", juce::String(program), "--out", path("a.wav")};
        juce::StringArray fromFile{"--preset-file", file.getFullPathName(), "--out", path("b.wav")};
        fromProgram.addArray(common);
        fromFile.addArray(common);
        ASSERT_EQ(render(fromProgram).exitCode, 0);
        const ToolRun run = render(fromFile);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        juce::MemoryBlock a, b;
        ASSERT_TRUE(dir.getChildFile("a.wav").loadFileAsData(a) &&
                    dir.getChildFile("b.wav").loadFileAsData(b));
        EXPECT_TRUE(a == b);
    }
}

TEST_F(RenderTool, AnOutputThatCannotBeCreatedIsARenderFailure)
{
    // A plain file sits where a folder is needed, so "file/a.out" cannot be created.
    ASSERT_TRUE(dir.getChildFile("file").replaceWithText("not a folder"));
    for (const char* option : {"--out", "--arp-midi"})
    {
        const ToolRun run = render({"--seconds", "0.1", option, path("file") + "/a.out"});
        // Exit code 1 marks a render failure, as opposed to 2 for a usage error.
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_TRUE(run.errors.startsWithIgnoreCase("morvek-render: cannot")) << run.errors;
    }
    // Only the blocking file remains; a failed output leaves nothing of its own.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*"), 1);
}

TEST_F(RenderTool, ArpMidiWritesTheArpeggiosNotesInsteadOfAudio)
{
    // The demo's held note for four bars at the host's 140 BPM, in 1/16 steps.
    const ToolRun run =
        render({"--set", "arp_on=0", "--set", "arp_sync=1", "--set", "arp_pattern=0", "--set", "arp_rate=3",
                "--set", "arp_swing=0", "--play", "--bpm", "140", "--arp-midi", path("notes.mid")});
    // Despite --set arp_on=0, the file must hold an arpeggio, because --arp-midi switches the
    // arpeggiator on.
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no audio and no temporary file";

    juce::FileInputStream in(dir.getChildFile("notes.mid"));
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(in));
    // 960 ticks per quarter note, as the arp MIDI file is written.
    EXPECT_EQ(midi.getTimeFormat(), 960);
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents(tempos);
    ASSERT_EQ(tempos.getNumEvents(), 1);
    // At 140 BPM a quarter note lasts 60/140 ≈ 0.4286 s, and 60 divided by that gives the BPM
    // back.
    EXPECT_NEAR(60.0 / tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(), 140.0, 1e-3);
    std::vector<int> ticks;
    for (const auto* e : *midi.getTrack(0))
        if (e->message.isNoteOn())
            ticks.push_back((int)e->message.getTimeStamp());
    // Four bars of sixteenths in 4/4: 4 × 16 = 64 note-ons.
    ASSERT_EQ(ticks.size(), 64u) << "the arpeggiator is switched on for it";
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i], (int)i * 240);
    // The file ends at the phrase end, 4 bars × 4 beats × 960 = 15360 ticks, past the last
    // note-on.
    EXPECT_EQ(midi.getLastTimestamp(), 4 * 4 * 960.0);
}

// A chain rendered from a later bar plays there what the chain rendered from
// bar 1 plays at that bar, as a host's playback from mid-song equals its bounce.
TEST_F(RenderTool, AChainPlayedFromALaterBarPlaysWhatBelongsThere)
{
    // Renders chain ABA, with B set by --pattern-slot, under a synced 1/16 arpeggio at 120 BPM
    // from bar fromBar. Each note-on is returned as "tick note velocity", so whole lists compare
    // at once.
    const auto noteOns = [this](const char* name, const char* fromBar)
    {
        const ToolRun run = render({"--program",      "0",
                                    "--pattern-slot", "B=7:12;1:0;5:7;1:0;3:-5;0:0;1:3;1:0;3:12;1:0;1:5;1:0",
                                    "--chain",        "ABA",
                                    "--set",          "ptn_chain=1",
                                    "--set",          "arp_on=1",
                                    "--set",          "arp_pattern=1",
                                    "--set",          "arp_sync=1",
                                    "--set",          "arp_rate=3",
                                    "--set",          "arp_swing=0",
                                    "--bpm",          "120",
                                    "--play-from",    fromBar,
                                    "--arp-midi",     path(name)});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        juce::FileInputStream in(dir.getChildFile(name));
        juce::MidiFile midi;
        EXPECT_TRUE(midi.readFrom(in));
        std::vector<std::string> ons;
        for (const auto* e : *midi.getTrack(0))
            if (e->message.isNoteOn())
                ons.push_back(std::to_string((int)e->message.getTimeStamp()) + " " +
                              std::to_string(e->message.getNoteNumber()) + " " +
                              std::to_string(e->message.getVelocity()));
        return ons;
    };
    const auto fromStart = noteOns("start.mid", "1");
    const auto fromBar3 = noteOns("bar3.mid", "3");
    // One 4/4 bar at 960 ticks per quarter: 3840 ticks.
    constexpr int barTicks = 4 * 960;
    std::vector<std::string> expected;
    for (const auto& on : fromStart)
    {
        // stoi reads the leading tick and stops at the first space.
        const int tick = std::stoi(on);
        // Bars 3 and 4 are ticks 7680 to 15359. Shifting them by 7680 lines them up with the bar-3
        // render, so a note at 8160 becomes 480, and substr keeps " note velocity".
        if (tick >= 2 * barTicks && tick < 4 * barTicks)
            expected.push_back(std::to_string(tick - 2 * barTicks) + on.substr(on.find(' ')));
    }
    // More than sixteen notes are required, so a near-empty comparison cannot pass.
    ASSERT_GT(expected.size(), 16u);
    std::vector<std::string> played;
    for (const auto& on : fromBar3)
        if (std::stoi(on) < 2 * barTicks)
            played.push_back(on);
    EXPECT_EQ(played, expected);
}
