/*
 * Checks the phrase that demoPhrase builds for a given tempo. It checks the phrase's length in
 * seconds, how many note-ons it holds and where its events end. It also checks that every note-on
 * has a note-off and starts no later than the expected last onset.
 */
#include "tools/DemoPhrase.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{
struct Case
{
    bool arpOn;
    double bpm;
    double length;
    int notes;
    double lastNoteOn;
};

int countNoteOns(const juce::MidiMessageSequence& events)
{
    int count = 0;
    for (const auto* holder : events)
        count += holder->message.isNoteOn() ? 1 : 0;
    return count;
}
} // namespace

TEST(DemoPhrase, FourBarsAtTheTempo)
{
    // Arpeggiator on: one held note for the whole phrase. Off: four chords of four notes, one a bar.
    const Case cases[] = {
        {true, 120.0, 8.0, 1, 0.0},
        {true, 60.0, 16.0, 1, 0.0},
        {false, 120.0, 8.0, 16, 6.0},
        {false, 240.0, 4.0, 16, 3.0},
        {false, 5000.0, 4 * 4 * 60.0 / 999.0, 16, 3 * 4 * 60.0 / 999.0},
    };
    // The last case expects the values for 999 BPM, so a requested tempo of 5000 has to play as
    // 999.
    for (const auto& c : cases)
    {
        const Phrase phrase = demoPhrase(c.arpOn, c.bpm);
        SCOPED_TRACE(testing::Message() << "arp " << c.arpOn << " at " << c.bpm << " BPM");
        EXPECT_DOUBLE_EQ(phrase.lengthSeconds, c.length);
        EXPECT_EQ(countNoteOns(phrase.events), c.notes);
        // Without the arpeggiator the events stop 1/32 of the phrase early: at 120 BPM that is 8 s
        // × 31/32 = 7.75 s. With it, they run to the phrase's end.
        EXPECT_DOUBLE_EQ(phrase.events.getEndTime(), c.length * (c.arpOn ? 1.0 : 31.0 / 32.0));
        for (const auto* holder : phrase.events)
            if (holder->message.isNoteOn())
            {
                ASSERT_NE(holder->noteOffObject, nullptr) << "every note ends";
                EXPECT_LE(holder->message.getTimeStamp(), c.lastNoteOn);
            }
    }
}
