#include "tools/MidiInput.h"
#include "tools/OfflineHost.h"
#include "tools/RenderErrors.h"

#include <gtest/gtest.h>

using namespace morvek;
using namespace morvek::render;

namespace
{
// tempo-change.mid, type 1 at 480 ticks per quarter note:
//   track 0: 4/4, 120 BPM at tick 0, 60 BPM at tick 960, ends at tick 1920
//   track 1: note 48 from tick 0 to 900, note 55 from 1440 to 1900 (channel 1)
//   track 2: note 52 from tick 960 to 1920, ended by a note-on of velocity 0 (channel 2)
// So tick 960 is 1 s, tick 1440 is 2 s and the file ends at 3 s.
const juce::File fixture = juce::File(MORVEK_TOOLS_FIXTURES).getChildFile("tempo-change.mid");

struct Expected
{
    int note;
    bool on;
    double seconds;
};
} // namespace

TEST(MidiInput, MergesTracksThroughTheTempoMap)
{
    const Phrase phrase = readMidiFile(fixture);
    const Expected expected[] = {
        {48, true, 0.0},
        {48, false, 0.9375},
        {52, true, 1.0},
        {55, true, 2.0},
        {55, false, 2.0 + 460.0 / 480.0},
        {52, false, 3.0},
    };
    ASSERT_EQ(phrase.events.getNumEvents(), (int)std::size(expected)) << "meta events are left out";
    for (int i = 0; i < phrase.events.getNumEvents(); ++i)
    {
        const auto& m = phrase.events.getEventPointer(i)->message;
        const auto& e = expected[i];
        EXPECT_EQ(m.getNoteNumber(), e.note) << "event " << i;
        EXPECT_EQ(m.isNoteOn(), e.on) << "event " << i;
        EXPECT_DOUBLE_EQ(m.getTimeStamp(), e.seconds) << "event " << i;
    }
    EXPECT_DOUBLE_EQ(phrase.lengthSeconds, 3.0);
}

TEST(MidiInput, UnreadableFilesAreUsageErrors)
{
    const juce::File missing = fixture.getSiblingFile("no-such-file.mid");
    const juce::File notMidi =
        fixture.getParentDirectory().getParentDirectory().getChildFile("CMakeLists.txt");
    for (const auto& file : {missing, notMidi, fixture.getParentDirectory()})
        EXPECT_THROW(readMidiFile(file), UsageError) << file.getFullPathName();
}

TEST(OfflineHost, EventsLandOnTheirRoundedSample)
{
    // At 1000 Hz the samples are -500 (placed at the first block's start), 0, 10, 10, 11, 1000 and 1000.
    juce::MidiMessageSequence events;
    for (const double t : {-0.5, 0.0, 0.0096, 0.0104, 0.0111, 0.9996, 1.0})
        events.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f).withTimeStamp(t));

    struct Block
    {
        int64_t start;
        int length;
        std::vector<int> positions;
    };
    const Block blocks[] = {
        {0, 10, {0, 0}}, {10, 2, {0, 0, 1}}, {12, 988, {}}, {1000, 5, {0, 0}}, {1005, 5, {}}};
    int next = 0;
    for (const auto& block : blocks)
    {
        juce::MidiBuffer midi;
        collectBlockEvents(events, next, block.start, block.length, 1000.0, midi);
        std::vector<int> positions;
        for (const auto metadata : midi)
            positions.push_back(metadata.samplePosition);
        EXPECT_EQ(positions, block.positions) << "block at " << block.start;
    }
    EXPECT_EQ(next, events.getNumEvents());
}
