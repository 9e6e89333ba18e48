// MIDI files into patterns through the processor: the round trip of every
// factory program's exported line, files that hold no line, and the import
// as one undo step.

#include "processor/MidiPatternImport.h"
#include "engine/sequencer/ArpMidi.h"
#include "engine/sequencer/StepRecorder.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvek;

namespace
{
constexpr int heldKey = 48;
constexpr float heldVelocity = 0.6f; // below the accent velocity, so only accents read as accents

juce::MemoryBlock bytesOf(const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo(out);
    return out.getMemoryBlock();
}

// The program's line as the export plays it: pattern A on, mode PLAY over
// one octave, one key held from a bar start, two cycles so that step 16
// shows whether step 15 slides.
juce::MemoryBlock exportedLine(const SynthParams& program, const PatternSet& patterns)
{
    SynthParams params = program;
    params.arpMode = ArpMode::Played;
    params.arpPattern = true;
    params.arpOct = 1;
    params.ptnChain = false;
    params.ptnSelect = PatternSlot::A;
    const double stepBeats = stepBeatsOfRate((int)params.arpRate);
    const int bars = (int)std::ceil(2 * Pattern::numSteps * stepBeats / 4.0 - 1e-9);
    const auto notes = arpeggiate(params, patterns, {{heldKey, heldVelocity}}, 0.0, 48000.0, bars);
    return bytesOf(midiFileOf(notes, arpTempo(params, 0.0), (int64_t)bars * 4 * ticksPerQuarter, "line"));
}

// What the line's step k can read back as, counting from step 0 of the
// first cycle: transpositions against the first step that plays; a slide
// only into a step that plays; a step tied into (a slide onto the same
// pitch) without accent, since one MIDI note has one velocity.
std::string expectedSteps(const Pattern& p, int firstStep, int count)
{
    auto at = [&p](int k) { return (size_t)(k % Pattern::numSteps); };
    auto on = [&](int k) { return (p.flags[at(k)] & StepOn) != 0; };
    int firstOn = 0;
    while (!on(firstOn))
        ++firstOn;
    Pattern expected;
    for (int j = 0; j < count; ++j)
    {
        const int k = firstStep + j;
        if (!on(k))
            continue;
        const uint8_t flags = p.flags[at(k)];
        const bool tied = k > 0 && on(k - 1) && (p.flags[at(k - 1)] & StepSlide) != 0 &&
                          p.notes[at(k - 1)] == p.notes[at(k)];
        expected.flags[(size_t)j] =
            (uint8_t)(StepOn | (tied ? 0 : flags & StepAccent) | (on(k + 1) ? flags & StepSlide : 0));
        expected.notes[(size_t)j] = (int8_t)StepRecorder::transposition(p.notes[at(k)], p.notes[at(firstOn)]);
    }
    return expected.toString();
}

int stepsPerBar(double stepBeats)
{
    return (int)std::lround(4.0 / stepBeats);
}
} // namespace

TEST(MidiPatternImport, EveryFactoryLineComesBackFromItsExport)
{
    MorvekOneAudioProcessor processor;
    int ties = 0, lostSlides = 0;
    for (int program = 0; program < PresetManager::numFactory; ++program)
    {
        processor.setCurrentProgram(program);
        const SynthParams params = processor.snapshot();
        const PatternSet patterns = processor.patterns.load();
        const Pattern& a = patterns.patterns[0];
        const ClipRead read =
            readMidiClip(exportedLine(params, patterns), "line.mid", (int)params.arpRate, 8);
        if (std::none_of(a.flags.begin(), a.flags.end(), [](uint8_t f) { return (f & StepOn) != 0; }))
        {
            EXPECT_FALSE(read.clip.has_value()) << program;
            continue;
        }
        ASSERT_TRUE(read.clip.has_value()) << program << ": " << read.error;
        int firstOn = 0;
        while ((a.flags[(size_t)firstOn] & StepOn) == 0)
            ++firstOn;
        const int perBar = stepsPerBar(stepBeatsOfRate((int)params.arpRate));
        const int origin = firstOn / perBar * perBar;
        EXPECT_EQ(read.clip->patterns[0].toString(), expectedSteps(a, origin, Pattern::numSteps))
            << "program " << program << " " << processor.getProgramName(program);
        for (int k = 0; k < Pattern::numSteps; ++k)
        {
            const bool slide = (a.flags[(size_t)k] & (StepOn | StepSlide)) == (StepOn | StepSlide);
            const auto next = (size_t)((k + 1) % Pattern::numSteps);
            ties += slide && (a.flags[next] & StepOn) != 0 && a.notes[next] == a.notes[(size_t)k];
            lostSlides += slide && (a.flags[next] & StepOn) == 0;
        }
    }
    // The factory lines hold both cases the reading has to settle.
    EXPECT_GT(ties, 0);
    EXPECT_GT(lostSlides, 0);
}

TEST(MidiPatternImport, FilesThatHoldNoLineSayWhy)
{
    juce::MidiFile noNotes;
    noNotes.setTicksPerQuarterNote(96);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
    track.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 10.0);
    noNotes.addTrack(track);
    // 25 frames of 40 subframes, and one note (written as bytes: JUCE's
    // setSmpteTimeFormat shifts a negative number).
    const juce::MemoryBlock frames("MThd\0\0\0\6\0\0\0\1\xE7\x28"
                                   "MTrk\0\0\0\x0C\0\x90\x3C\x5A\x10\x80\x3C\0\0\xFF\x2F\0",
                                   34);

    const juce::MemoryBlock headerOnly("MThd\0\0\0\6\0\1\0\1\0\x60", 14);
    const struct
    {
        juce::MemoryBlock bytes;
        const char* says;
    } cases[] = {
        {{}, "\"x.mid\" is not a MIDI file."},
        {juce::MemoryBlock("RIFF1234WAVEfmt ", 16), "\"x.mid\" is not a MIDI file."},
        {headerOnly, "\"x.mid\" is not a MIDI file."},
        {bytesOf(noNotes), "\"x.mid\" holds no notes."},
        {frames, "\"x.mid\" counts time in frames, not in beats: it has no steps to read."},
    };
    for (const auto& c : cases)
    {
        const ClipRead read = readMidiClip(c.bytes, "x.mid", 3, 8);
        EXPECT_FALSE(read.clip.has_value()) << c.says;
        EXPECT_EQ(read.error, c.says);
    }
}

TEST(MidiPatternImport, TheImportIsOneUndoStepFromTheEditedPattern)
{
    const juce::TemporaryFile temporary(".mid");
    juce::MidiMessageSequence track;
    for (int step = 0; step < 20; ++step)
    {
        track.addEvent(juce::MidiMessage::noteOn(1, 40 + step % 3, (juce::uint8)(step == 0 ? 127 : 90)),
                       step * 240.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 40 + step % 3), step * 240.0 + 100.0);
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(track);
    {
        juce::FileOutputStream out(temporary.getFile());
        ASSERT_TRUE(file.writeTo(out));
    }

    MorvekOneAudioProcessor processor;
    setReal(processor, "ptn_select", 6.0f);
    const PatternSet before = processor.patterns.load();
    const auto imported = processor.panelService.importMidiClip(temporary.getFile(), 3);
    ASSERT_TRUE(imported.ok) << imported.message;
    EXPECT_EQ(imported.message,
              "2 patterns from \"" + temporary.getFile().getFileName() + "\" into G to H, chained");
    const PatternSet after = processor.patterns.load();
    EXPECT_EQ(after.chainText(), "GH");
    EXPECT_EQ(after.patterns[6].toString().substr(0, 16), "3:0;1:1;1:2;1:0;");
    EXPECT_EQ(after.lengthOf(7), 16);
    EXPECT_EQ(after.patterns[0], before.patterns[0]);

    ASSERT_TRUE(processor.panelService.undo());
    EXPECT_TRUE(processor.patterns.load() == before);
}

TEST(MidiPatternImport, NotesPastPatternHAreCountedInTheMessage)
{
    ClipPatterns clip;
    clip.patterns.resize(2);
    clip.lengths = {16, 16};
    clip.droppedNotes = 3;
    EXPECT_EQ(clipSummary(clip, 6, "a.mid"), "2 patterns from \"a.mid\" into G to H, chained; 3 notes past "
                                             "pattern H left out");
    clip.patterns.resize(1);
    clip.droppedNotes = 1;
    EXPECT_EQ(clipSummary(clip, 7, "a.mid"), "Pattern H from \"a.mid\"; 1 note past pattern H left out");
}
