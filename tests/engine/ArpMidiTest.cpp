// The arpeggio as a MIDI file: the offline run from the published keys
// against the live arpeggiator's own events, and the file's form.

#include "engine/sequencer/ArpMidi.h"
#include "engine/sequencer/ArpKeyShelf.h"
#include "tests/engine/ArpRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

using namespace morvek;
using namespace arptest;

namespace
{
struct Key
{
    int note;
    float velocity;
};

// Rests, accents, slides (onto other pitches and onto the same one) and
// transpositions up and down.
Pattern acidPattern()
{
    // These are the four step kinds the pattern mixes: plain, accent, slide, and accent with
    // slide.
    const uint8_t on = StepOn, acc = StepOn | StepAccent, sl = StepOn | StepSlide, both = acc | StepSlide;
    Pattern pattern;
    // Steps 5 and 6 both slide to 7, so step 6 slides onto the same pitch. The offsets reach from
    // -12 to 24.
    pattern.flags = {on, sl, on, 0, acc, sl, sl, on, 0, both, on, on, sl, on, acc, 0};
    pattern.notes = {0, 12, 0, 0, -5, 7, 7, 0, 0, 3, -12, 0, 5, 0, 24, 0};
    return pattern;
}

// Drives the rig and publishes its keys after every block, as the engine does.
struct PublishingRig
{
    ArpRig rig;
    ArpKeyShelf shelf;

    void block(int n)
    {
        // The incoming events are copied before the block runs, so publish gets them as they stood
        // when the block began.
        const auto in = rig.in;
        rig.block(n);
        shelf.publish(rig.params, rig.transport, in, rig.arp);
    }

    // Splits the run into blocks of at most blockSize samples. For example, 1000 samples play as
    // 512 then 488.
    void run(int64_t samples, int blockSize = 512)
    {
        for (int64_t left = samples; left > 0; left -= blockSize)
            block((int)std::min<int64_t>(left, blockSize));
    }
};

// The live arpeggiator's note-ons and what ended each one, on the tick grid
// from the keys' sample: a note-off, or the next note's legato note-on.
struct LiveNote
{
    int64_t start;
    int note;
    int velocity;
    int64_t end = -1;    // the note-off's tick
    int64_t slidTo = -1; // the legato note-on's tick
};

std::vector<LiveNote> liveNotes(const ArpRig& rig, int64_t from, double bpm, int64_t endTick)
{
    // Converts a sample to a tick counted from the keys' sample. One quarter lasts fs * 60 / bpm
    // samples, and multiplying by bpm * 16 / fs gives 960 ticks, which matches the one-bar file
    // ending at 3840.
    auto tick = [&](int64_t sample) { return std::llround((double)(sample - from) * bpm * 16.0 / fs); };
    std::vector<LiveNote> notes;
    std::vector<size_t> open;
    for (const auto& p : rig.played)
    {
        const NoteEvent& e = p.event;
        // Skips events the arpeggiator did not make, events before the keys were pressed, and
        // events at or past the exported span.
        if (!e.internal || p.sample < from || tick(p.sample) >= endTick)
            continue;
        // A slide's note-on while exactly one note is open either ties (same pitch, so the open
        // note just goes on) or closes the open note at the slide's tick.
        if (e.type == NoteOn && e.slide && open.size() == 1)
        {
            if (notes[open[0]].note == e.note)
                continue; // a tie: one longer note
            notes[open[0]].slidTo = tick(p.sample);
            open.clear();
        }
        if (e.type == NoteOn)
        {
            open.push_back(notes.size());
            // An accent always counts as 127. Otherwise the event's value is scaled to 0 to 127
            // and rounded.
            notes.push_back({tick(p.sample), e.note, e.accent ? 127 : (int)std::lround(e.value * 127.0f)});
        }
        else if (e.type == NoteOff)
            for (size_t i = 0; i < open.size(); ++i)
                if (notes[open[i]].note == e.note)
                {
                    // A note-off closes the earliest open note of its pitch, and only that one.
                    notes[open[i]].end = tick(p.sample);
                    open.erase(open.begin() + (std::ptrdiff_t)i);
                    break;
                }
    }
    return notes;
}

// Notes are matched in order. A slid note must end after the next note starts, but no more than
// slideOverlapTicks later. Any other note ends at its note-off, or at endTick if it was still
// sounding there.
void expectSameNotes(const std::vector<MidiNote>& exported, const std::vector<LiveNote>& live,
                     int64_t endTick)
{
    ASSERT_EQ(exported.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i)
    {
        SCOPED_TRACE("note " + std::to_string(i) + " at tick " + std::to_string(live[i].start));
        EXPECT_EQ(exported[i].start, live[i].start);
        EXPECT_EQ(exported[i].note, live[i].note);
        EXPECT_EQ(exported[i].velocity, live[i].velocity);
        if (live[i].slidTo >= 0)
        {
            EXPECT_GT(exported[i].end, live[i].slidTo) << "a slide overlaps the next note";
            EXPECT_LE(exported[i].end, live[i].slidTo + slideOverlapTicks);
        }
        else
            EXPECT_EQ(exported[i].end, live[i].end >= 0 ? live[i].end : endTick);
    }
}

// Each case is built by aggregate initialisation in field order, so a case's values fill the
// fields from the top and the rest keep these defaults.
struct Case
{
    const char* what;
    int mode = 0;
    int octaves = 1;
    int rate = 3;
    float swing = 0.0f;
    float gate = 0.55f;
    bool pattern = false;
    double hostBpm = 0.0; // the host plays from a bar start at this tempo
    bool sync = false;
    bool latch = false;
    bool liftAfter = false; // the keys go up once the exported bars are played
    float ownBpm = 128.0f;
    int bars = 2;
    std::vector<Key> keys = {{60, 0.8f}, {64, 0.5f}, {67, 1.0f}};
};
} // namespace

TEST(ArpMidi, ExportedNotesAreTheArpeggiatorsOwnOnTheTickGrid)
{
    const Case cases[] = {
        {"UP 1 oct 1/16"},
        {"DOWN 2 oct 1/8 short gate", 1, 2, 1, 0.0f, 0.1f},
        {"U/D 3 oct 1/8T swing", 2, 3, 2, 0.6f},
        {"D/U 2 oct 1/16T", 3, 2, 4},
        {"RND 2 oct 1/16 from the seed", 4, 2, 3},
        {"PLAY 4 oct 1/32 full gate", 5, 4, 5, 0.0f, 1.0f},
        {"CHORD 2 oct 1/4", 6, 2, 0, 0.0f, 0.8f},
        {"1/4 swing full", 0, 1, 0, 1.0f},
        {"pattern UP 2 oct 1/16", 0, 2, 3, 0.0f, 0.55f, true},
        {"pattern 1/8T swing full gate", 2, 1, 2, 0.4f, 1.0f, true},
        {"pattern CHORD 1/16", 6, 1, 3, 0.0f, 0.7f, true},
        {"pattern one key 1/32",
         0,
         1,
         5,
         0.2f,
         0.5f,
         true,
         0.0,
         false,
         false,
         false,
         128.0f,
         4,
         {{45, 0.6f}}},
        {"host tempo 97.5, synced", 0, 2, 3, 0.3f, 0.55f, true, 97.5, true},
        {"host tempo 174 triplets, synced", 3, 2, 4, 0.0f, 0.9f, false, 174.0, true},
        {"host tempo ignored without sync", 0, 1, 3, 0.0f, 0.55f, false, 97.5, false, false, false, 140.0f},
        {"latch: keys lifted early", 0, 2, 3, 0.0f, 0.55f, true, 0.0, false, true},
        {"no key held: the last arpeggio", 2, 2, 1, 0.0f, 0.55f, true, 0.0, false, false, true},
        {"slow own tempo", 0, 1, 3, 0.0f, 0.55f, false, 0.0, false, false, false, 50.0f},
    };
    const Pattern pattern = acidPattern();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PublishingRig live;
        ArpRig& rig = live.rig;
        rig.params.arpMode = static_cast<ArpMode>(c.mode);
        rig.params.arpOct = c.octaves;
        rig.params.arpRate = static_cast<ArpRate>(c.rate);
        rig.params.arpSwing = c.swing;
        rig.params.arpGate = c.gate;
        rig.params.arpPattern = c.pattern;
        rig.params.arpSync = c.sync;
        rig.params.arpLatch = c.latch;
        rig.params.arpBpm = c.ownBpm;
        rig.pattern = pattern;
        const bool hostPlays = c.hostBpm > 0.0;
        rig.transport.hasBpm = hostPlays;
        rig.transport.bpm = c.hostBpm;
        rig.transport.hasPpq = rig.transport.playing = rig.hostRuns = hostPlays;

        // The host tempo counts only when the arpeggiator is synced and the host plays. Otherwise
        // the arpeggiator's own tempo is used.
        const double bpm = c.sync && hostPlays ? c.hostBpm : c.ownBpm;
        // One bar is four quarters, rounded up to whole samples. At 128 bpm that is 1.875 s of
        // samples.
        const auto barSamples = (int64_t)std::ceil(4.0 * 60.0 / bpm * fs);
        // The internal clock starts on the keys, wherever they fall in a block.
        const int64_t pressAt = hostPlays ? 0 : 1000;
        live.run(pressAt);
        for (const auto& key : c.keys)
            rig.press(key.note, 0, key.velocity);
        // A latched arpeggio is held for half a bar, then its keys go up and it plays on for the
        // exported bars.
        if (c.latch)
        {
            live.run(barSamples / 2);
            for (const auto& key : c.keys)
                rig.lift(key.note);
            live.run(barSamples * c.bars);
        }
        else
            live.run(barSamples * c.bars + 700);
        // The keys go up after the exported bars, and another bar runs. The export must still use
        // the keys the shelf kept.
        if (c.liftAfter)
        {
            for (const auto& key : c.keys)
                rig.lift(key.note);
            live.run(barSamples);
            ASSERT_TRUE(rig.arp.heldNotes.empty());
        }

        const auto shelf = live.shelf.read();
        const int64_t endTick = (int64_t)c.bars * 4 * ticksPerQuarter;
        // The offline run uses only what the shelf published plus the parameters, not the live
        // arpeggiator.
        const auto exported = arpeggiate(rig.params, rig.patterns, shelf.keys, shelf.hostBpm, fs, c.bars);
        expectSameNotes(exported, liveNotes(rig, pressAt, bpm, endTick), endTick);
        EXPECT_EQ(arpTempo(rig.params, shelf.hostBpm), bpm);
    }
}

TEST(ArpMidi, TheShelfKeepsTheLastKeysInPressingOrder)
{
    PublishingRig live;
    ArpRig& rig = live.rig;
    EXPECT_TRUE(live.shelf.read().keys.empty()) << "no key ever";

    // With the arpeggiator off, the shelf still records the keys that are down.
    rig.params.arpOn = false;
    rig.press(64, 0, 0.5f);
    rig.press(60, 3, 0.25f);
    live.run(512);
    auto keys = live.shelf.read().keys;
    ASSERT_EQ(keys.size(), 2u) << "with the arpeggiator off, the keys down";
    EXPECT_EQ(keys[0].note, 64);
    EXPECT_EQ(keys[1].velocity, 0.25f);

    rig.lift(64);
    live.run(512);
    EXPECT_EQ(live.shelf.read().keys.size(), 1u);
    // Once every key is up, the shelf keeps the last key it held instead of emptying.
    rig.allOff();
    live.run(512);
    EXPECT_EQ(live.shelf.read().keys.size(), 1u) << "all keys up: the last ones stay";

    rig.params.arpOn = true;
    rig.params.arpLatch = true;
    for (int note : {50, 53, 57})
        rig.press(note);
    live.run(512);
    for (int note : {50, 53, 57})
        rig.lift(note);
    live.run(512);
    EXPECT_EQ(live.shelf.read().keys.size(), 3u) << "latched";
    // A transport with no tempo publishes 0 as the host tempo.
    EXPECT_EQ(live.shelf.read().hostBpm, 0.0);

    rig.transport.hasBpm = true;
    rig.transport.bpm = 133.0;
    live.run(512);
    EXPECT_EQ(live.shelf.read().hostBpm, 133.0);
}

TEST(ArpMidi, ReadersSeeWholePublicationsOnly)
{
    // Publications alternate between one key and 100 keys, each list's
    // velocities telling which publication it is: a torn read mixes them.
    ArpKeyShelf shelf;
    // The reader keeps going until the writer is done and it has made at least 100 reads, so
    // checks still run if the writer finishes early.
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            Arpeggiator arp;
            SynthParams params;
            params.arpOn = true;
            const Transport transport;
            const std::vector<NoteEvent> none;
            for (int round = 1; round <= 20000; ++round)
            {
                arp.heldNotes.clear();
                // Even rounds publish 100 keys and odd rounds publish 1. Every key carries the
                // round number as its velocity.
                const int n = round % 2 == 0 ? 100 : 1;
                for (int i = 0; i < n; ++i)
                    arp.heldNotes.push_back({i, (float)round});
                shelf.publish(params, transport, none, arp);
            }
            done = true;
        });
    int reads = 0;
    while (!done || reads < 100)
    {
        const auto keys = shelf.read().keys;
        ++reads;
        // Reads that come before the first publication find no keys.
        if (keys.empty())
            continue;
        const float round = keys.front().velocity;
        // The key count must match the parity of the round its velocities name, and every note
        // must be its own index.
        ASSERT_EQ(keys.size(), (int)round % 2 == 0 ? 100u : 1u);
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(keys[i].note == (int)i && keys[i].velocity == round);
    }
    audio.join();
}

TEST(ArpMidi, FileParsesBackWithItsTempoAndNotes)
{
    // Each note is note, velocity, start tick, end tick. The file is one bar of 3840 ticks.
    const std::vector<MidiNote> notes = {{36, 100, 0, 100}, {48, 127, 100, 250}, {36, 64, 240, 480}};
    const auto file = midiFileOf(notes, 126.0, 3840, "ACID LEAD 126bpm 1bar");
    juce::MemoryOutputStream out;
    ASSERT_TRUE(file.writeTo(out));

    juce::MidiFile back;
    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    ASSERT_TRUE(back.readFrom(in));
    EXPECT_EQ(back.getTimeFormat(), ticksPerQuarter);
    ASSERT_EQ(back.getNumTracks(), 1);
    juce::MidiMessageSequence tempos;
    back.findAllTempoEvents(tempos);
    ASSERT_EQ(tempos.getNumEvents(), 1);
    // The tempo is stored as whole microseconds per quarter, so reading 126 back comes within
    // 1e-3, not exactly.
    EXPECT_NEAR(60.0 / tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(), 126.0, 1e-3)
        << "whole microseconds per quarter note";

    auto track = *back.getTrack(0);
    // This links each note-on to its note-off, so the loop can read each note's end.
    track.updateMatchedPairs();
    std::vector<MidiNote> read;
    for (const auto* e : track)
        if (e->message.isNoteOn())
        {
            ASSERT_NE(e->noteOffObject, nullptr);
            read.push_back({e->message.getNoteNumber(), e->message.getVelocity(),
                            (int64_t)e->message.getTimeStamp(),
                            (int64_t)e->noteOffObject->message.getTimeStamp()});
        }
    ASSERT_EQ(read.size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_TRUE(read[i].note == notes[i].note && read[i].velocity == notes[i].velocity &&
                    read[i].start == notes[i].start && read[i].end == notes[i].end)
            << i;
    EXPECT_EQ(back.getLastTimestamp(), 3840.0) << "the track ends on the bar line";
}

TEST(ArpMidi, SixtyFourKeysInFourOctavesForEightBarsStayAValidFile)
{
    std::vector<Arpeggiator::Held> keys;
    // Velocities run from 1/64 to 1, so even the softest key must still map to at least MIDI
    // velocity 1 below.
    for (int i = 0; i < 64; ++i)
        keys.push_back({30 + i, (float)(i + 1) / 64.0f});
    const Pattern pattern = acidPattern();
    // Mode 2 and mode 6, which the printout labels U/D and CHORD.
    for (const int mode : {2, 6})
    {
        SCOPED_TRACE(mode);
        SynthParams params;
        params.arpMode = static_cast<ArpMode>(mode);
        params.arpOct = 4;
        params.arpRate = ArpRate::ThirtySecond;
        params.arpPattern = true;
        params.arpSync = false;
        params.arpBpm = 220.0f;
        // copiesOf presumably fills the whole set with the one pattern. With a 48 kHz rate and no
        // host tempo, the arpeggiator's own 220 bpm sets the timing.
        const auto notes = arpeggiate(params, PatternSet::copiesOf(pattern), keys, 0.0, 48000.0, 8);
        const int64_t endTick = 8 * 4 * ticksPerQuarter;
        const auto file = midiFileOf(notes, 220.0, endTick, "BIG");
        juce::MemoryOutputStream out;
        ASSERT_TRUE(file.writeTo(out));

        juce::MidiFile back;
        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        ASSERT_TRUE(back.readFrom(in));
        auto track = *back.getTrack(0);
        track.updateMatchedPairs();
        int ons = 0;
        for (const auto* e : track)
        {
            const auto& m = e->message;
            // No event may run past the last bar line, including note-offs that a slide would
            // stretch.
            ASSERT_LE(m.getTimeStamp(), (double)endTick);
            if (!m.isNoteOn())
                continue;
            ++ons;
            ASSERT_NE(e->noteOffObject, nullptr);
            ASSERT_GT(e->noteOffObject->message.getTimeStamp(), m.getTimeStamp());
            ASSERT_TRUE(m.getVelocity() >= 1 && m.getVelocity() <= 127);
        }
        EXPECT_EQ(ons, (int)notes.size());
        // A chord sounds many keys per step, so it must give more than 100 notes per key. The
        // single-note U/D mode only needs more than 200.
        EXPECT_GT(ons, mode == 6 ? 64 * 100 : 200);
        // Prints the note count and file size so the file's growth can be seen in the test output.
        std::cout << (mode == 6 ? "CHORD" : "U/D") << ": " << ons << " notes, " << out.getDataSize()
                  << " bytes\n";
    }
}
