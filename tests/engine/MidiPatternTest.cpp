// A MIDI clip read into patterns: quantisation to the step, chords, slides
// and ties, clips longer than one pattern, and the file's own timing.

#include "engine/sequencer/MidiPattern.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{
// A 4/4 bar in ticks; the MIDI file test passes its own bar length instead.
constexpr int64_t bar = 4 * ticksPerQuarter;
constexpr int64_t sixteenth = ticksPerQuarter / 4;

// Each note on a sixteenth step, lasting `length` ticks, moved by `nudge`.
MidiNote at(int64_t step, int note, int velocity = 90, int64_t length = sixteenth / 2, int64_t nudge = 0)
{
    // The start is the step's grid tick plus the nudge, so a nudge of a third of a sixteenth
    // either way still leaves the note nearest its own step; the end is the start plus the length.
    const int64_t start = step * sixteenth + nudge;
    return {note, velocity, start, start + length};
}

// Renders a clip as length=pattern for each pattern, joined by a bar, so a single 16-step pattern
// reads "16=...".
std::string stepsText(const ClipPatterns& clip)
{
    std::string text;
    for (size_t i = 0; i < clip.patterns.size(); ++i)
        text += (i > 0 ? "|" : "") + std::to_string(clip.lengths[i]) + "=" + clip.patterns[i].toString();
    return text;
}

// Pads the listed steps with "0:0" rests from index used up to Pattern::numSteps, so each
// expectation spells out only the steps that matter.
std::string restsAfter(const std::string& items, int used)
{
    std::string text = items;
    for (int i = used; i < Pattern::numSteps; ++i)
        text += ";0:0";
    return text;
}

struct Case
{
    const char* name;
    std::vector<MidiNote> notes;
    double stepBeats;
    std::string expected;
};
} // namespace

TEST(MidiPattern, ReadsTheTableOfClips)
{
    const int64_t late = sixteenth / 3, early = -sixteenth / 3;
    // Each step reads as two numbers: the second is the semitone offset from the first chord's
    // root (48 to 55 gives 7, 48 to 36 gives -12); in these cases the first is 1 for velocities of
    // 90 and below and 3 for 100 and above, and overlapping or held notes show other values there.
    const Case cases[] = {
        {"off-grid notes land on the nearest step",
         {at(0, 48, 90, 60, late), at(1, 55, 120, 100, early), at(3, 36, 100), at(6, 50, 40, 60, late)},
         0.25,
         "16=" + restsAfter("1:0;3:7;0:0;3:-12;0:0;0:0;1:2", 7)},
        {"steps count from the bar of the first note",
         {at(16 + 2, 60), at(16 + 5, 72, 127)},
         0.25,
         "16=" + restsAfter("0:0;0:0;1:0;0:0;0:0;3:12", 6)},
        {"a chord keeps its lowest note, the root of the first chord",
         {at(0, 64), at(0, 60), at(0, 67), at(1, 72), at(1, 62, 110)},
         0.25,
         "16=" + restsAfter("1:0;3:2", 2)},
        {"an overlap slides, a note ending on the next start does not",
         {at(0, 48, 90, sixteenth + 12), at(1, 51, 90, sixteenth), at(2, 53), at(3, 48)},
         0.25,
         "16=" + restsAfter("5:0;1:3;1:5;1:0", 4)},
        {"a note held over empty steps ties through them",
         {at(0, 48, 127, 2 * sixteenth + 30), at(4, 50, 90, sixteenth / 2)},
         0.25,
         "16=" + restsAfter("7:0;5:0;1:0;0:0;1:2", 5)},
        {"eighth steps: a one-bar clip is an eight-step pattern",
         {at(0, 40), at(2, 43), at(5, 45)},
         0.5,
         "8=" + restsAfter("1:0;1:3;0:0;1:5", 4)},
        {"transpositions past two octaves move by octaves",
         {at(0, 40), at(1, 70), at(2, 10)},
         0.25,
         "16=" + restsAfter("1:0;1:18;1:-18", 3)},
    };
    for (const Case& c : cases)
    {
        // With 0.5-beat steps, sixteenth 5 lies halfway between eighths 2 and 3 and lands on 3, as
        // the eighth-step case expects; the bar length over the step length gives the pattern
        // length, 8 there and 16 elsewhere.
        const auto clip = patternsOfNotes(c.notes, c.stepBeats, bar, PatternSet::numPatterns);
        ASSERT_TRUE(clip.has_value()) << c.name;
        EXPECT_EQ(stepsText(*clip), c.expected) << c.name;
        EXPECT_EQ(clip->droppedNotes, 0) << c.name;
    }
}

// Forty sixteenths span 2.5 bars, so three 16-step patterns are needed; the third starts at step
// 32, whose note 48 + 32 % 5 = 50 sits 2 above the root 48.
TEST(MidiPattern, ALongClipFillsTheNextPatternsAndDropsWhatIsLeft)
{
    std::vector<MidiNote> notes;
    for (int step = 0; step < 40; ++step)
        notes.push_back(at(step, 48 + step % 5));
    const auto three = patternsOfNotes(notes, 0.25, bar, PatternSet::numPatterns);
    ASSERT_TRUE(three.has_value());
    ASSERT_EQ(three->patterns.size(), 3u);
    EXPECT_EQ(three->lengths, (std::vector<int>{16, 16, 16}));
    EXPECT_EQ(three->patterns[2].toString().substr(0, 20), "1:2;1:3;1:4;1:0;1:1;");
    EXPECT_EQ(three->droppedNotes, 0);

    // Capped at two patterns, steps 32 to 39 do not fit, and their 8 notes are counted as dropped
    // rather than failing the read.
    const auto two = patternsOfNotes(notes, 0.25, bar, 2);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->patterns.size(), 2u);
    EXPECT_EQ(two->droppedNotes, 8);

    PatternSet set;
    // Writing from slot 5 fills slots 5 to 7, and the chain becomes their letters counted from A
    // for slot 0; slots outside that range keep their defaults.
    writeClip(*three, set, 5);
    EXPECT_EQ(set.chainText(), "FGH");
    EXPECT_EQ(set.patterns[7], three->patterns[2]);
    EXPECT_EQ(set.patterns[0], Pattern{});
}

TEST(MidiPattern, OnePatternLeavesTheChainAlone)
{
    PatternSet set;
    ASSERT_TRUE(set.readChainText("ABBA"));
    // Steps of a third of a beat give a 12-step pattern in a 4-beat bar; a single pattern only
    // sets that slot's length.
    const auto clip = patternsOfNotes({at(0, 60), at(1, 62)}, 1.0 / 3.0, bar, PatternSet::numPatterns);
    ASSERT_TRUE(clip.has_value());
    writeClip(*clip, set, 2);
    EXPECT_EQ(set.chainText(), "ABBA");
    EXPECT_EQ(set.lengthOf(2), 12);
}

TEST(MidiPattern, NoNotesIsNoClip)
{
    EXPECT_FALSE(patternsOfNotes({}, 0.25, bar, PatternSet::numPatterns).has_value());
}

TEST(MidiPattern, ReadsTheFilesTicksAndTimeSignature)
{
    // 480 ticks per quarter note in 3/4: a note on the second bar's second
    // eighth is step 2 of a bar of 12 sixteenths.
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4), 0.0);
    track.addEvent(juce::MidiMessage::noteOn(3, 50, (juce::uint8)100), 1440.0 + 240.0);
    track.addEvent(juce::MidiMessage::noteOff(3, 50), 1440.0 + 300.0);
    // This note is on another channel and has no note-off, yet it is still read, as the count of
    // two shows; 360 ticks past the bar it lands on step 3, 7 semitones above 50.
    track.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8)80), 1440.0 + 360.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    file.addTrack(track);

    int64_t barTicks = 0;
    const auto notes = notesOfMidiFile(file, barTicks);
    ASSERT_TRUE(notes.has_value());
    EXPECT_EQ(barTicks, 3 * ticksPerQuarter);
    ASSERT_EQ(notes->size(), 2u);
    // The start is converted from the file's 480 ticks per quarter to ticksPerQuarter; the
    // expected value is file tick 1680 doubled.
    EXPECT_EQ((*notes)[0].start, 2 * 1440 + 480);
    const auto clip = patternsOfNotes(*notes, 0.25, barTicks, PatternSet::numPatterns);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(stepsText(*clip), "12=" + restsAfter("0:0;0:0;3:0;1:7", 4));
}

TEST(MidiPattern, AFileInFramesIsRefused)
{
    // Read from bytes: JUCE's setSmpteTimeFormat shifts a negative number.
    // 25 frames of 40 subframes, and one note.
    const char bytes[] = "MThd\0\0\0\6\0\0\0\1\xE7\x28"
                         "MTrk\0\0\0\x0C\0\x90\x3C\x5A\x10\x80\x3C\0\0\xFF\x2F\0";
    // The size leaves out the literal's terminating null, so the stream holds only the file bytes.
    juce::MemoryInputStream in(bytes, sizeof(bytes) - 1, false);
    juce::MidiFile file;
    ASSERT_TRUE(file.readFrom(in));
    // A negative time format marks frame-based timing, which notesOfMidiFile refuses by returning
    // no value.
    ASSERT_LT(file.getTimeFormat(), 0);
    int64_t barTicks = 0;
    EXPECT_FALSE(notesOfMidiFile(file, barTicks).has_value());
}
