// The arpeggio as MIDI, played back: morvek-render --arp-midi as a user runs
// it, and the panel's file played with the arpeggiator off in mono legato.

#include "processor/ArpMidiExport.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace morvek;

namespace
{
constexpr double fs = 48000.0;
// Rests, accents, slides onto other pitches and onto the same one, transpositions.
const char* const acidPattern = "1:0;5:12;1:0;0:0;3:-5;5:7;5:7;1:0;0:0;7:3;1:-12;1:0;5:5;1:0;3:24;0:0";

struct Onset
{
    int64_t sample;
    int note;
    bool legato;
};

void setSound(MorvekOneAudioProcessor& p, bool arpeggiate, int rate, float swing)
{
    setReal(p, "arp_on", arpeggiate ? 1.0f : 0.0f);
    setReal(p, "mono", 1.0f);
    setReal(p, "a_attack", 0.002f);
    setReal(p, "arp_sync", 0.0f);
    setReal(p, "arp_bpm", 125.0f);
    setReal(p, "arp_pattern", 1.0f);
    setReal(p, "arp_mode", 2.0f);
    setReal(p, "arp_oct", 2.0f);
    setReal(p, "arp_rate", (float)rate);
    setReal(p, "arp_swing", swing);
    setReal(p, "arp_gate", 0.6f);
    const auto acid = Pattern::fromString(acidPattern);
    ASSERT_TRUE(acid);
    p.patterns.store(PatternSet::copiesOf(*acid));
    p.prepareToPlay(fs, 512);
}

// The arpeggiator's note-ons as the voices get them; a slide onto the
// sounding pitch is no new note.
std::vector<Onset> arpeggiatedOnsets(MorvekOneAudioProcessor& p, int64_t numSamples)
{
    std::vector<Onset> onsets;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 45, (juce::uint8)100), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 52, (juce::uint8)80), 0);
    for (int64_t start = 0; start < numSamples; start += 512)
    {
        p.processBlock(buffer, midi);
        midi.clear();
        for (const auto& e : p.engine.playedEvents())
            if (e.internal && e.type == morvek::NoteOn &&
                !(e.slide && !onsets.empty() && onsets.back().note == e.note))
                onsets.push_back({start + e.sample, e.note, e.slide});
    }
    return onsets;
}

// The file's note-ons as the voices get them: each block ends one sample
// after a note-on, so that the voice shows whether the note retriggered.
std::vector<Onset> playedOnsets(MorvekOneAudioProcessor& p, juce::MidiFile file, int64_t numSamples)
{
    file.convertTimestampTicksToSeconds();
    std::vector<std::pair<int64_t, juce::MidiMessage>> events;
    for (const auto* e : *file.getTrack(0))
        if (e->message.isNoteOnOrOff())
            events.push_back({std::llround(e->message.getTimeStamp() * fs), e->message});

    std::vector<Onset> onsets;
    juce::AudioBuffer<float> buffer(2, 512);
    size_t next = 0;
    for (int64_t start = 0; start < numSamples;)
    {
        int64_t end = std::min(start + 512, numSamples);
        for (size_t i = next; i < events.size() && events[i].first < end; ++i)
            if (events[i].second.isNoteOn())
            {
                end = events[i].first + 1;
                break;
            }
        juce::MidiBuffer midi;
        for (; next < events.size() && events[next].first < end; ++next)
            midi.addEvent(events[next].second, (int)(events[next].first - start));
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, (int)(end - start));
        p.processBlock(block, midi);
        for (const auto& e : p.engine.playedEvents())
            if (e.type == morvek::NoteOn)
                onsets.push_back(
                    {start + e.sample, e.note, p.engine.voices().voice(0).ampStage != morvek::Attack});
        start = end;
    }
    return onsets;
}
} // namespace

TEST(ArpMidiPlayback, TheFileInMonoLegatoStartsNotesOnTheArpeggiosSamples)
{
    const struct
    {
        const char* what;
        int rate;
        float swing;
    } cases[] = {{"1/16", 3, 0.0f}, {"1/8T swung", 2, 0.5f}, {"1/32", 5, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        constexpr int bars = 2;
        const auto numSamples = (int64_t)(bars * 4 * 60.0 / 125.0 * fs);
        MorvekOneAudioProcessor arpeggiated;
        setSound(arpeggiated, true, c.rate, c.swing);
        const auto expected = arpeggiatedOnsets(arpeggiated, numSamples);
        const auto exported = morvek::exportArpeggio(arpeggiated, bars);

        MorvekOneAudioProcessor played;
        setSound(played, false, c.rate, c.swing);
        const auto onsets = playedOnsets(played, exported.file, numSamples);

        ASSERT_EQ(onsets.size(), expected.size());
        int slides = 0;
        int early = 0;
        for (size_t i = 0; i < onsets.size(); ++i)
        {
            // The file holds the exact tick and the host rounds it to the
            // nearest sample; the arpeggiator floors its double-precision
            // division, which now and then falls just below a whole number
            // and lands its step one sample early (see ArpRig.h).
            const int64_t lead = onsets[i].sample - expected[i].sample;
            EXPECT_TRUE(lead == 0 || lead == 1) << i << ": " << lead;
            early += lead == 1 ? 1 : 0;
            EXPECT_EQ(onsets[i].note, expected[i].note) << i;
            EXPECT_EQ(onsets[i].legato, expected[i].legato)
                << i << " slides exactly where the pattern slides";
            slides += expected[i].legato ? 1 : 0;
        }
        EXPECT_GT(slides, 2);
        std::cout << c.what << ": " << onsets.size() << " notes, " << slides << " slides, " << early
                  << " one sample early on the arpeggiator's side\n";
    }
}
