// Step recording through the processor: notes from the audio callback into
// the edited pattern, the take as one undo step, and the arpeggiator at rest
// while REC is on.

#include "processor/PluginProcessor.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{
// Plays one block of 256 samples with the given messages at its samples.
float play(MorvekOneAudioProcessor& p, const std::vector<std::pair<int, juce::MidiMessage>>& messages = {})
{
    // A fresh stereo block each call. The messages land at their sample offsets, and the returned
    // level is channel 0's peak.
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (const auto& [sample, message] : messages)
        midi.addEvent(message, sample);
    p.processBlock(buffer, midi);
    return buffer.getMagnitude(0, 0, buffer.getNumSamples());
}

juce::MidiMessage on(int note, int velocity)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
}

juce::MidiMessage off(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}

// Controller 64, the sustain pedal.
juce::MidiMessage pedal(int value)
{
    return juce::MidiMessage::controllerEvent(1, 64, value);
}
} // namespace

TEST(StepRecordSession, WritesTheNotesOfTheAudioCallbackIntoTheEditedPattern)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    // ptn_select 2 makes pattern C the edited one, and length 6 means the take fills it in six
    // steps.
    setReal(p, "ptn_select", 2.0f);
    p.patterns.update([](PatternSet& set) { set.lengths[2] = 6; });
    const PatternSet before = p.patterns.load();

    p.stepRecord.start();
    ASSERT_TRUE(p.stepRecord.recording());
    // The first block's note is held into the second's: a slide.
    play(p, {{10, on(45, 90)}});
    play(p, {{0, on(52, 127)}, {5, off(45)}, {200, off(52)}});
    p.stepRecord.takeWaiting();
    // Two steps are written so far, so the next goes to step 2.
    EXPECT_EQ(p.stepRecord.cursor(), 2);
    // A pedal press is a rest; holding it or letting it go is not another.
    play(p, {{0, pedal(127)}, {50, pedal(100)}, {100, pedal(0)}, {120, on(81, 60)}, {130, off(81)}});
    // A rest from the session itself, on step 4.
    p.stepRecord.rest();
    // Note 33 fills step 5, the last of the six. The notes after it have no step left.
    play(p, {{0, on(33, 99)}, {1, off(33)}, {2, on(46, 100)}, {3, off(46)}, {4, on(47, 100)}});
    p.stepRecord.takeWaiting();

    // The take has ended by itself, with no call to stop.
    EXPECT_FALSE(p.stepRecord.recording());
    EXPECT_EQ(p.stepRecord.cursor(), -1);
    const PatternSet after = p.patterns.load();
    Pattern expected = before.patterns[2];
    // Expected result: a slide on step 0, an accent on step 1 from velocity 127, and rests on
    // steps 2 and 4. The note values are offsets as the pattern stores them.
    const uint8_t flags[] = {StepOn | StepSlide, StepOn | StepAccent, 0, StepOn, 0, StepOn};
    const int8_t notes[] = {0, 7, 0, 24, 0, -12};
    for (size_t i = 0; i < 6; ++i)
    {
        expected.flags[i] = flags[i];
        expected.notes[i] = notes[i];
    }
    EXPECT_EQ(after.patterns[2].toString(), expected.toString());
    EXPECT_EQ(after.patterns[0], before.patterns[0]);

    // A single undo brings back the whole set as it was before the take.
    ASSERT_TRUE(p.panelService.undo());
    EXPECT_TRUE(p.patterns.load() == before);
}

TEST(StepRecordSession, TheArpeggiatorRestsWhileTheNotesStillSound)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    setReal(p, "arp_on", 1.0f);
    setReal(p, "arp_pattern", 0.0f);

    // Counts the note-ons flagged internal among the arpeggiator's events for the last block.
    auto arpNotes = [&p]
    {
        int count = 0;
        for (const auto& e : p.engine.arpeggiator().events())
            count += e.internal && e.type == NoteOn;
        return count;
    };
    p.stepRecord.start();
    float level = play(p, {{0, on(48, 90)}});
    int played = arpNotes();
    // Forty-one blocks of 256 samples in all, about 0.22 s of holding the key.
    for (int i = 0; i < 40; ++i)
    {
        level = std::max(level, play(p));
        played += arpNotes();
    }
    EXPECT_EQ(played, 0);
    // The held key is heard directly while the arpeggiator stays silent.
    EXPECT_GT(level, 0.01f);

    p.stepRecord.stop();
    // After stop, a new key starts the arpeggio.
    play(p, {{0, off(48)}, {1, on(50, 90)}});
    for (int i = 0; i < 40; ++i)
    {
        play(p);
        played += arpNotes();
    }
    EXPECT_GT(played, 0);
}

TEST(StepRecordSession, AProgramLoadEndsTheTake)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    p.stepRecord.start();
    play(p, {{0, on(60, 90)}});
    p.stepRecord.takeWaiting();
    // A program load during the take. Notes played after it must not reach the loaded patterns.
    p.panelService.loadProgram(3);
    EXPECT_FALSE(p.stepRecord.recording());
    const PatternSet loaded = p.patterns.load();
    play(p, {{0, on(62, 90)}});
    p.stepRecord.takeWaiting();
    EXPECT_TRUE(p.patterns.load() == loaded);
    EXPECT_EQ(p.stepRecord.cursor(), -1);
}
