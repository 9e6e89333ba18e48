/*
 * Builds the arpeggio export from the engine's key shelf, a parameter snapshot and the current
 * pattern, names it after the current program and tempo, and writes MIDI files through the
 * whole-file writer.
 */
#include "processor/ArpMidiExport.h"

#include "engine/sequencer/ArpMidi.h"
#include "presets/WholeFile.h"

namespace morvek
{

namespace
{
constexpr float defaultExportVelocity = 100.0f / 127.0f;

// With nothing on the shelf the export still plays one note: the default key at velocity 100 of
// 127.
std::vector<Arpeggiator::Held> keysToPlay(std::vector<Arpeggiator::Held> shelved)
{
    if (shelved.empty())
        shelved.push_back({defaultExportNote, defaultExportVelocity});
    return shelved;
}

juce::String tempoText(double bpm)
{
    // Two decimals, then trailing zeros and finally a bare point are removed: 126.50 gives "126.5"
    // and 120.00 gives "120", because the point stops the zero trim from reaching the whole part.
    return juce::String(bpm, 2).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}
} // namespace

ArpExport exportArpeggio(MorvekOneAudioProcessor& processor, int bars)
{
    const auto shelf = processor.engine.arpeggiator().keys().read();
    const SynthParams params = processor.snapshot();
    // The engine's rate, so the steps fall on the samples they fall on live.
    const double rate = shelf.sampleRate > 0.0 ? shelf.sampleRate : 48000.0;
    const auto notes =
        arpeggiate(params, processor.patterns.load(), keysToPlay(shelf.keys), shelf.hostBpm, rate, bars);

    ArpExport result;
    result.bpm = arpTempo(params, shelf.hostBpm);
    const juce::String program(processor.presets.program(processor.presets.current).name);
    result.fileName = arpFileName(program, result.bpm, bars);
    // The length counts four quarters per bar and is computed in 64 bits; the track is named after
    // the file name without ".mid".
    result.file = midiFileOf(notes, result.bpm, (int64_t)bars * 4 * ticksPerQuarter,
                             result.fileName.upToLastOccurrenceOf(".mid", false, false));
    result.numNotes = (int)notes.size();
    return result;
}

juce::String arpFileName(const juce::String& programName, double bpm, int bars)
{
    const juce::String program = programName.trim().isEmpty() ? "morvek one" : programName.trim();
    const juce::String length = bars == 1 ? "1bar" : juce::String(bars) + "bars";
    return juce::File::createLegalFileName(program + " " + tempoText(bpm) + "bpm " + length + ".mid");
}

FileResult writeMidiFile(const juce::MidiFile& file, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    // Serialised in memory first, so a failure here leaves the target as it was.
    if (!file.writeTo(bytes))
        return FileResult::failed("Cannot make the MIDI file \"" + target.getFullPathName() + "\".");
    return wholefile::write(target, bytes.getData(), bytes.getDataSize());
}

} // namespace morvek
