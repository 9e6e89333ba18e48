/*
 * Turns the arpeggiator's internal note events into notes on a tick grid, and then into a MIDI
 * file. arpeggiate runs a fresh Arpeggiator offline in blocks of 512 samples, feeding it the keys
 * only in the first block. Each block's output goes to an ArpNoteRecorder, which converts samples
 * to ticks, pairs note-ons with note-offs and turns slides into short overlaps. finish trims the
 * notes to the requested bars, and midiFileOf writes them as sorted note edges after the meta
 * events.
 */
#include "engine/sequencer/ArpMidi.h"

#include <algorithm>
#include <cmath>

namespace morvek
{

namespace
{
constexpr int beatsPerBar = 4;
constexpr int offlineBlock = 512;
} // namespace

int velocityOf(const NoteEvent& e) noexcept
{
    // Example: value 0.5 gives lround(63.5) = 64; a tiny value is raised to 1, so a note-on never
    // has velocity 0.
    if (e.accent)
        return 127;
    return std::clamp((int)std::lround(e.value * 127.0f), 1, 127);
}

ArpNoteRecorder::ArpNoteRecorder(double bpm, double sampleRate)
    : ticksPerSample(bpm / 60.0 * ticksPerQuarter / sampleRate)
{
}

int64_t ArpNoteRecorder::tickOf(int64_t sample) const noexcept
{
    return std::llround((double)sample * ticksPerSample);
}

void ArpNoteRecorder::add(int64_t blockStart, const std::vector<NoteEvent>& events)
{
    for (const NoteEvent& e : events)
    {
        if (!e.internal)
            continue;
        const int64_t tick = tickOf(blockStart + e.sample);
        if (e.type == NoteOn)
            noteOn(tick, e);
        else if (e.type == NoteOff)
            noteOff(tick, e.note);
    }
}

void ArpNoteRecorder::noteOn(int64_t tick, const NoteEvent& e)
{
    Sounding next{{e.note, velocityOf(e), tick, tick}, -1};
    // A legato note-on carries on the one note that sounds; the engine never
    // gets that note's note-off.
    if (e.slide && sounding.size() == 1)
    {
        // A slide onto the same pitch leaves the sounding note open, so the two become one longer
        // note.
        if (sounding.front().note.note == e.note)
            return; // a tie
        // done.size() is the index the closed note will take; the new note keeps it so that it can
        // trim the overlap when it closes.
        const int64_t slidFrom = (int64_t)done.size();
        close(0, tick + slideOverlapTicks);
        next.slidFrom = slidFrom;
    }
    sounding.push_back(next);
}

void ArpNoteRecorder::noteOff(int64_t tick, int note)
{
    // Only the first sounding note of that pitch is closed; a note-off with no match is ignored.
    for (size_t i = 0; i < sounding.size(); ++i)
        if (sounding[i].note.note == note)
        {
            close(i, tick);
            return;
        }
}

void ArpNoteRecorder::close(size_t index, int64_t tick)
{
    Sounding s = sounding[index];
    sounding.erase(sounding.begin() + (std::ptrdiff_t)index);
    s.note.end = tick;
    // The overlap of the note that slid in must end inside this one, or the
    // two notes would simply sound together.
    if (s.slidFrom >= 0)
    {
        MidiNote& before = done[(size_t)s.slidFrom];
        // Example: a note slid from ends at 1012 (1000 + 12); if this note closes at 1005, the
        // overlap ends at 1004, but never before start + 1.
        before.end = std::max(before.start + 1, std::min(before.end, tick - 1));
    }
    done.push_back(s.note);
}

std::vector<MidiNote> ArpNoteRecorder::finish(int64_t endTick)
{
    // Each remaining note ends at endTick, so slides still trim their overlaps.
    while (!sounding.empty())
        close(0, endTick);
    std::vector<MidiNote> notes;
    for (MidiNote n : done)
    {
        n.end = std::min(n.end, endTick);
        // Notes starting at or after endTick, or left with no length, are dropped.
        if (n.start < endTick && n.end > n.start)
            notes.push_back(n);
    }
    // stable_sort keeps the closing order among notes that start on the same tick.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    // sounding is already empty here, so the recorder holds no notes afterwards.
    done.clear();
    return notes;
}

double arpTempo(const SynthParams& params, double hostBpm) noexcept
{
    Transport transport;
    // A host tempo of 0 or less sets hasBpm false, and tempo then falls back to params.arpBpm.
    transport.hasBpm = hostBpm > 0.0;
    transport.bpm = hostBpm;
    return Arpeggiator::tempo(params, transport);
}

std::vector<MidiNote> arpeggiate(const SynthParams& params, const PatternSet& patterns,
                                 const std::vector<Arpeggiator::Held>& keys, double hostBpm,
                                 double sampleRate, int bars)
{
    SynthParams on = params;
    on.arpOn = true;
    // The host's tempo without its position: the internal clock restarts on
    // the keys, at the start of a bar, as a playing host's grid would have it.
    Transport transport;
    transport.hasBpm = hostBpm > 0.0;
    // hasBpm stays false when no host tempo is given, so tempo() ignores the 120.
    transport.bpm = transport.hasBpm ? hostBpm : 120.0;
    const double bpm = Arpeggiator::tempo(on, transport);

    const LivePatterns live(patterns);
    Arpeggiator arp;
    arp.sampleRate = sampleRate;
    std::vector<NoteEvent> in;
    for (const auto& key : keys)
        in.push_back({0, NoteOn, key.note, key.velocity});

    const int64_t endTick = (int64_t)std::max(bars, 0) * beatsPerBar * ticksPerQuarter;
    // Example: 2 bars give endTick 7680; at 120 BPM and 48000 Hz that is 8 quarters = 4 s = 192000
    // samples, which is 375 blocks of 512.
    const auto numSamples = (int64_t)std::ceil((double)endTick / ticksPerQuarter * 60.0 / bpm * sampleRate);
    ArpNoteRecorder recorder(bpm, sampleRate);
    std::vector<NoteEvent> out;
    for (int64_t start = 0; start < numSamples; start += offlineBlock)
    {
        out.clear();
        // The last block is shorter when numSamples is not a multiple of 512.
        arp.process(on, transport, (int)std::min<int64_t>(offlineBlock, numSamples - start), in, out, live);
        in.clear();
        recorder.add(start, out);
    }
    return recorder.finish(endTick);
}

juce::MidiFile midiFileOf(const std::vector<MidiNote>& notes, double bpm, int64_t endTick,
                          const juce::String& trackName)
{
    struct Edge
    {
        int64_t tick;
        bool on;
        const MidiNote* note;
    };
    std::vector<Edge> edges;
    edges.reserve(notes.size() * 2);
    for (const auto& n : notes)
    {
        // Edges point into notes, so notes must stay unchanged until the track is built.
        edges.push_back({n.start, true, &n});
        edges.push_back({n.end, false, &n});
    }
    // On one tick a note ends before the next begins: a repeated pitch must
    // not lose its new note to the old one's note-off.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b)
                     { return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on); });

    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::textMetaEvent(3, trackName), 0.0);
    // Microseconds per quarter note: 120 BPM gives 500000.
    track.addEvent(juce::MidiMessage::tempoMetaEvent((int)std::lround(60.0e6 / bpm)), 0.0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(beatsPerBar, 4), 0.0);
    for (const auto& e : edges)
    {
        const auto message = e.on ? juce::MidiMessage::noteOn(1, e.note->note, (juce::uint8)e.note->velocity)
                                  : juce::MidiMessage::noteOff(1, e.note->note);
        track.addEvent(message, (double)e.tick);
    }
    track.addEvent(juce::MidiMessage::endOfTrack(), (double)endTick);

    juce::MidiFile file;
    // The file's resolution matches the tick grid used for the notes.
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(track);
    return file;
}

} // namespace morvek
