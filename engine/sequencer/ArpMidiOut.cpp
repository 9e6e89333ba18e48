/*
 * Streams the arpeggiator's note events as live MIDI on channel 1, following the recorder's slide
 * handling in samples rather than ticks. write turns each event's sample into a position counted
 * from the start of the stream and sends it through noteOn or noteOff. It also sends the overlaps
 * that end by that point, or by the block's last sample. Fixed arrays of maxNotes hold sounding
 * notes and pending overlaps; release ends both at once, and reset forgets them.
 */
#include "engine/sequencer/ArpMidiOut.h"

#include "engine/sequencer/ArpMidi.h"

#include <algorithm>
#include <cmath>

namespace morvek
{

void ArpMidiOut::reset() noexcept
{
    numSounding = 0;
    numOverlaps = 0;
    blockStart = 0;
}

void ArpMidiOut::write(const std::vector<NoteEvent>& events, int numSamples, double bpm, double sampleRate,
                       juce::MidiBuffer& out) noexcept
{
    if (bpm > 0.0 && sampleRate > 0.0)
        samplesPerTick = sampleRate * 60.0 / (bpm * ticksPerQuarter);
    for (const NoteEvent& e : events)
    {
        if (!e.internal || (e.type != NoteOn && e.type != NoteOff))
            continue;
        // Clamped so that every message lands on one of this block's samples.
        const int64_t at = blockStart + std::clamp(e.sample, 0, std::max(numSamples - 1, 0));
        endOverlaps(at, out);
        if (e.type == NoteOn)
            noteOn(e, at, out);
        else
            noteOff(e.note, at, out);
    }
    // numSamples - 1 is the block's last sample; an overlap that ends later waits for a later
    // write.
    endOverlaps(blockStart + numSamples - 1, out);
    blockStart += std::max(numSamples, 0);
}

void ArpMidiOut::release(int sample, juce::MidiBuffer& out) noexcept
{
    const int64_t at = blockStart + std::max(sample, 0);
    for (size_t i = 0; i < numOverlaps; ++i)
        send(juce::MidiMessage::noteOff(1, overlaps[i].note), at, out);
    for (size_t i = 0; i < numSounding; ++i)
        send(juce::MidiMessage::noteOff(1, sounding[i].note), at, out);
    numOverlaps = 0;
    numSounding = 0;
}

// As the export's recorder: a legato note-on carries on the one note that
// sounds, and the engine never gets that note's note-off.
void ArpMidiOut::noteOn(const NoteEvent& e, int64_t at, juce::MidiBuffer& out) noexcept
{
    // With a full table, the note-on is dropped without being sent.
    if (numSounding == maxNotes)
        return;
    Sounding next{e.note, at, 0};
    if (e.slide && numSounding == 1)
    {
        const Sounding from = sounding[0];
        if (from.note == e.note)
            return; // a tie
        // The note slid from leaves the sounding table and lives on only as an overlap.
        numSounding = 0;
        const int64_t end = at + (int64_t)std::llround((double)slideOverlapTicks * samplesPerTick);
        keepOverlapInside(from.overlap, end);
        if (numOverlaps < maxNotes)
        {
            // Ids start at 1 because an overlap of 0 means none.
            next.overlap = ++lastOverlapId;
            overlaps[numOverlaps++] = {next.overlap, from.note, from.start, end};
        }
        else
            send(juce::MidiMessage::noteOff(1, from.note), at, out);
    }
    sounding[numSounding++] = next;
    send(juce::MidiMessage::noteOn(1, e.note, (juce::uint8)velocityOf(e)), at, out);
}

void ArpMidiOut::noteOff(int note, int64_t at, juce::MidiBuffer& out) noexcept
{
    for (size_t i = 0; i < numSounding; ++i)
        if (sounding[i].note == note)
        {
            keepOverlapInside(sounding[i].overlap, at);
            // Shifts the later entries down one place, keeping their order.
            std::move(sounding.begin() + (std::ptrdiff_t)i + 1,
                      sounding.begin() + (std::ptrdiff_t)numSounding, sounding.begin() + (std::ptrdiff_t)i);
            --numSounding;
            // keepOverlapInside may have pulled an overlap's end to this point, so it is sent
            // before this note's off.
            endOverlaps(at, out);
            send(juce::MidiMessage::noteOff(1, note), at, out);
            return;
        }
}

// Otherwise the two notes would simply sound together. A tick before the
// end, as the export has it, but never before the sample being written.
void ArpMidiOut::keepOverlapInside(uint32_t overlap, int64_t end) noexcept
{
    if (overlap == 0)
        return;
    // One tick in samples, at least 1: at 25 samples per tick, the overlap ends 25 samples before
    // the note that slid in.
    const auto tick = std::max<int64_t>(1, std::llround(samplesPerTick));
    for (size_t i = 0; i < numOverlaps; ++i)
        if (overlaps[i].id == overlap)
        {
            Overlap& o = overlaps[i];
            // The blockStart bound keeps the end inside this block, so send never gets a negative
            // offset.
            o.end = std::max({o.start + tick, std::min(o.end, end - tick), blockStart});
            return;
        }
}

void ArpMidiOut::endOverlaps(int64_t until, juce::MidiBuffer& out) noexcept
{
    size_t kept = 0;
    for (size_t i = 0; i < numOverlaps; ++i)
    {
        // Each due note-off goes out at its own end, not at until; the rest are packed to the
        // front.
        if (overlaps[i].end <= until)
            send(juce::MidiMessage::noteOff(1, overlaps[i].note), overlaps[i].end, out);
        else
            overlaps[kept++] = overlaps[i];
    }
    numOverlaps = kept;
}

void ArpMidiOut::send(const juce::MidiMessage& message, int64_t at, juce::MidiBuffer& out) const noexcept
{
    // Positions count from the start of the stream; subtracting blockStart gives the sample within
    // this block.
    out.addEvent(message, (int)(at - blockStart));
}

} // namespace morvek
