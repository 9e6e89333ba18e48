// The host tests' measuring tool.
//
//   morvek_host_check phrase <bpm> <out.mid> <out.lua>
//       Writes the test's four-bar bass line as a MIDI file at <bpm>, and the
//       same notes, at the samples morvek-render plays them at 48 kHz, as an
//       Ardour Lua DSP script that sends them while the transport rolls.
//   morvek_host_check compare <host.wav> <render.wav> [--null-below DB]
//                     [--null-above DB] [--correlation-above R]
//       Prints how far the host's export is from the render: the residual of
//       their difference (dB against the render) and the correlation of their
//       loudness envelopes; exits 1 when a given bound is missed.
//   morvek_host_check held <bpm> <from bar> <out.mid> <out.lua> [velocity]
//       One key held for four bars, as a MIDI file from its start and as an
//       Ardour Lua DSP script that plays it from the start of <from bar>
//       (4/4, from 1), where morvek-render's --play-from puts the file's start;
//       the key's velocity is 100 unless given.
//   morvek_host_check store <name> <render options...>
//       The sound morvek-render's options make, stored under <name> as user
//       slot 1 (program 100) in the user bank of $HOME, as the panel's STORE
//       does; prints the plug-in's state then, as the LV2 state string.
//   morvek_host_check midi-out <dump.txt> <expected.mid> <bars>
//       Compares what jack_midi_dump -a recorded from a port with the notes of
//       a MIDI file (morvek-render --arp-midi) over its first <bars> bars: the
//       dump's frames, at 48 kHz and counted from its first note-on, must
//       round to the file's ticks at the file's tempo, event for event, with
//       the same note, velocity and channel 1. Prints the figures.
//   morvek_host_check level <recording.wav> <least peak>
//       Exits 0 when the recording is finite, below full scale and peaks
//       above the given level.

#include "processor/PluginProcessor.h"
#include "tests/hosts/WavFile.h"
#include "tools/MidiInput.h"
#include "tools/RenderErrors.h"
#include "tools/RenderOptions.h"
#include "tools/SoundSetup.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int ticksPerQuarter = 960;

// One track, its note pairs matched, as a MIDI file.
juce::MidiFile fileOf(juce::MidiMessageSequence& track)
{
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTrack(track);
    return file;
}

// Eight notes of two beats each, held for most of their length: long enough
// for an arpeggiator to play several steps in each.
juce::MidiFile bassLine(double bpm)
{
    const int notes[] = {33, 33, 36, 31, 33, 40, 38, 36};
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent((int)std::lround(60000000.0 / bpm)), 0.0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0.0);
    for (int i = 0; i < 8; ++i)
    {
        const double start = i * 2.0 * ticksPerQuarter;
        track.addEvent(juce::MidiMessage::noteOn(1, notes[i], (juce::uint8)(i % 2 == 0 ? 110 : 80)), start);
        track.addEvent(juce::MidiMessage::noteOff(1, notes[i]), start + 1.75 * ticksPerQuarter);
    }
    track.addEvent(juce::MidiMessage::endOfTrack(), 16.0 * ticksPerQuarter);
    return fileOf(track);
}

// A key held through four bars: an arpeggiator plays its pattern over it.
juce::MidiFile heldKey(double bpm, int velocity)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent((int)std::lround(60000000.0 / bpm)), 0.0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0.0);
    track.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8)velocity), 0.0);
    track.addEvent(juce::MidiMessage::noteOff(1, 36), 15.75 * ticksPerQuarter);
    track.addEvent(juce::MidiMessage::endOfTrack(), 16.0 * ticksPerQuarter);
    return fileOf(track);
}

// `offset`: the session sample the phrase's start falls on.
juce::String luaGenerator(const morvek::Phrase& phrase, juce::int64 offset)
{
    juce::String events;
    for (const auto* holder : phrase.events)
    {
        const auto& m = holder->message;
        if (m.getRawDataSize() != 3)
            continue;
        const auto* d = m.getRawData();
        events << "  {" << offset + (juce::int64)std::llround(m.getTimeStamp() * rate) << ", " << (int)d[0]
               << ", " << (int)d[1] << ", " << (int)d[2] << "},\n";
    }
    return "ardour { [\"type\"] = \"dsp\", name = \"morvek test phrase\", category = \"Utility\",\n"
           "         license = \"MIT\", author = \"morvek\", description = [[The host test's notes]] }\n"
           "function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } "
           "end\n"
           "local events = {\n" +
           events +
           "}\n"
           "function dsp_run (_, _, n_samples)\n"
           "  if not Session:transport_rolling () then return end\n"
           "  local start = Session:transport_sample ()\n"
           "  local cnt = 1\n"
           "  for _, e in ipairs (events) do\n"
           "    if e[1] >= start and e[1] < start + n_samples then\n"
           "      midiout[cnt] = { time = e[1] - start + 1, data = { e[2], e[3], e[4] } }\n"
           "      cnt = cnt + 1\n"
           "    end\n"
           "  end\n"
           "end\n";
}

int writePhrase(const juce::MidiFile& notes, juce::int64 offset, const juce::File& midiOut,
                const juce::File& luaOut)
{
    midiOut.deleteFile();
    {
        juce::FileOutputStream out(midiOut);
        if (!out.openedOk() || !notes.writeTo(out))
            return 2;
    }
    // Read back as morvek-render reads it, so both play the same samples.
    const auto phrase = morvek::render::readMidiFile(midiOut);
    return luaOut.replaceWithText(luaGenerator(phrase, offset)) ? 0 : 2;
}

int writeHeldKey(double bpm, int fromBar, int velocity, const juce::File& midiOut, const juce::File& luaOut)
{
    const auto offset = (juce::int64)std::llround(4.0 * (fromBar - 1) * 60.0 / bpm * rate);
    return writePhrase(heldKey(bpm, velocity), offset, midiOut, luaOut);
}

// One note event: when, on or off, note, velocity (0 for an off), channel.
struct NoteMessage
{
    juce::int64 time;
    bool on;
    int note, velocity, channel;
};

std::optional<NoteMessage> noteMessage(juce::int64 time, const juce::MidiMessage& m)
{
    if (!m.isNoteOnOrOff())
        return std::nullopt;
    return NoteMessage{time, m.isNoteOn(), m.getNoteNumber(), m.isNoteOn() ? (int)m.getVelocity() : 0,
                       m.getChannel()};
}

// The file's note events before endTick, and its tempo.
std::optional<std::pair<std::vector<NoteMessage>, double>> fileNotes(const juce::File& file,
                                                                     juce::int64 endTick)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    if (!in.openedOk() || !midi.readFrom(in) || midi.getNumTracks() < 1)
        return std::nullopt;
    std::vector<NoteMessage> notes;
    double bpm = 120.0;
    for (const auto* e : *midi.getTrack(0))
    {
        if (e->message.isTempoMetaEvent())
            bpm = 60.0 / e->message.getTempoSecondsPerQuarterNote();
        const auto tick = (juce::int64)e->message.getTimeStamp();
        if (const auto n = noteMessage(tick, e->message); n && tick < endTick)
            notes.push_back(*n);
    }
    return std::make_pair(notes, bpm);
}

// jack_midi_dump -a's lines: "<frame>: <hex bytes> <description>".
std::vector<NoteMessage> dumpedNotes(const juce::File& dump)
{
    std::vector<NoteMessage> notes;
    juce::StringArray lines;
    lines.addLines(dump.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto time = line.upToFirstOccurrenceOf(":", false, false).trim();
        juce::StringArray bytes;
        bytes.addTokens(line.fromFirstOccurrenceOf(":", false, false).trim(), " ", "");
        if (time.isEmpty() || !time.containsOnly("0123456789") || bytes.size() < 3)
            continue;
        const auto m =
            juce::MidiMessage(bytes[0].getHexValue32(), bytes[1].getHexValue32(), bytes[2].getHexValue32());
        if (const auto n = noteMessage(time.getLargeIntValue(), m))
            notes.push_back(*n);
    }
    return notes;
}

juce::String text(const NoteMessage& n)
{
    return juce::String(n.time) + (n.on ? " on " : " off ") + juce::String(n.note) + " vel " +
           juce::String(n.velocity) + " ch " + juce::String(n.channel);
}

int compareMidiOut(const juce::File& dump, const juce::File& expected, int bars)
{
    const juce::int64 endTick = (juce::int64)bars * 4 * ticksPerQuarter;
    const auto file = fileNotes(expected, endTick);
    auto live = dumpedNotes(dump);
    const auto first = std::find_if(live.begin(), live.end(), [](const NoteMessage& n) { return n.on; });
    if (!file || file->first.empty() || first == live.end())
    {
        std::printf("no notes: file %d, port %d\n", file ? (int)file->first.size() : -1, (int)live.size());
        return 1;
    }
    const double samplesPerTick = rate * 60.0 / (file->second * ticksPerQuarter);
    const juce::int64 start = first->time;
    std::vector<NoteMessage> sent;
    int exact = 0, maxOffset = 0;
    for (auto it = first; it != live.end(); ++it)
    {
        NoteMessage n = *it;
        const juce::int64 frames = n.time - start;
        n.time = (juce::int64)std::llround((double)frames / samplesPerTick);
        if (n.time >= endTick)
            break;
        const auto offset = (int)std::llround(std::abs((double)frames - (double)n.time * samplesPerTick));
        exact += offset == 0 ? 1 : 0;
        maxOffset = std::max(maxOffset, offset);
        sent.push_back(n);
    }
    int same = 0;
    for (size_t i = 0; i < std::min(sent.size(), file->first.size()); ++i)
    {
        if (text(sent[i]) == text(file->first[i]))
            ++same;
        else if (same == (int)i)
            std::printf("first difference at event %d: port %s, file %s\n", (int)i, text(sent[i]).toRawUTF8(),
                        text(file->first[i]).toRawUTF8());
    }
    std::printf(
        "file_events=%d port_events=%d equal=%d first_note_frame=%lld on_tick_sample=%d max_offset=%d\n",
        (int)file->first.size(), (int)sent.size(), same, (long long)start, exact, maxOffset);
    return sent.size() == file->first.size() && same == (int)sent.size() ? 0 : 1;
}

int storeSound(const juce::String& name, const juce::StringArray& renderArgs)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    try
    {
        morvek::MorvekOneAudioProcessor processor;
        morvek::render::applySound(processor, morvek::render::parseOptions(renderArgs));
        const auto stored = processor.presets.storeUser(1, name);
        if (stored.failed())
        {
            std::fprintf(stderr, "%s\n", stored.getErrorMessage().toRawUTF8());
            return 1;
        }
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        std::printf("%s\n", state.toBase64Encoding().toRawUTF8());
        return 0;
    }
    catch (const morvek::render::UsageError& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

using morvek::hosttest::readWav;

// Loudness in 5 ms windows, left and right summed.
std::vector<double> envelope(const juce::AudioBuffer<float>& b, int length)
{
    constexpr int window = 240;
    std::vector<double> env;
    for (int start = 0; start + window <= length; start += window)
    {
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < start + window; ++i)
                sum += (double)b.getSample(c, i) * b.getSample(c, i);
        env.push_back(std::sqrt(sum / window));
    }
    return env;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= (double)n, mb /= (double)n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double residualDb(const juce::AudioBuffer<float>& host, const juce::AudioBuffer<float>& render, int length)
{
    double diff = 0.0, ref = 0.0;
    for (int c = 0; c < std::min(host.getNumChannels(), render.getNumChannels()); ++c)
        for (int i = 0; i < length; ++i)
        {
            const double d = (double)host.getSample(c, i) - render.getSample(c, i);
            diff += d * d;
            ref += (double)render.getSample(c, i) * render.getSample(c, i);
        }
    return ref > 0 ? 10.0 * std::log10(std::max(diff, 1e-30) / ref) : 0.0;
}

int compare(const juce::StringArray& args)
{
    const auto host = readWav(juce::File(args[2]));
    const auto render = readWav(juce::File(args[3]));
    if (!host || !render)
    {
        std::fprintf(stderr, "cannot read %s or %s\n", args[2].toRawUTF8(), args[3].toRawUTF8());
        return 2;
    }
    const int length = std::min(host->getNumSamples(), render->getNumSamples());
    double renderPeak = 0.0;
    for (int c = 0; c < render->getNumChannels(); ++c)
        renderPeak = std::max(renderPeak, (double)render->getMagnitude(c, 0, length));
    const double nullDb = residualDb(*host, *render, length);
    const double r = correlation(envelope(*host, length), envelope(*render, length));
    std::printf("samples=%d render_peak=%.3f null_db=%.1f envelope_correlation=%.4f\n", length, renderPeak,
                nullDb, r);

    bool ok = length > 0 && renderPeak > 0.01;
    for (int i = 4; i + 1 < args.size(); i += 2)
    {
        const double bound = args[i + 1].getDoubleValue();
        if (args[i] == "--null-below")
            ok = ok && nullDb < bound;
        else if (args[i] == "--null-above")
            ok = ok && nullDb > bound;
        else if (args[i] == "--correlation-above")
            ok = ok && r > bound;
        else
            return 2;
    }
    return ok ? 0 : 1;
}
int level(const juce::File& file, double leastPeak)
{
    const auto recording = readWav(file);
    if (!recording)
        return 2;
    double peak = 0.0;
    bool finite = true;
    for (int c = 0; c < recording->getNumChannels(); ++c)
        for (int i = 0; i < recording->getNumSamples(); ++i)
        {
            const float v = recording->getSample(c, i);
            finite = finite && std::isfinite(v);
            peak = std::max(peak, (double)std::abs(v));
        }
    std::printf("samples=%d finite=%d peak=%.3f\n", recording->getNumSamples(), finite ? 1 : 0, peak);
    return finite && peak < 1.0 && peak > leastPeak ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add(argv[i]);
    if (args.size() == 5 && args[1] == "phrase")
        return writePhrase(bassLine(args[2].getDoubleValue()), 0, juce::File(args[3]), juce::File(args[4]));
    if ((args.size() == 6 || args.size() == 7) && args[1] == "held")
        return writeHeldKey(args[2].getDoubleValue(), args[3].getIntValue(),
                            args.size() == 7 ? args[6].getIntValue() : 100, juce::File(args[4]),
                            juce::File(args[5]));
    if (args.size() == 5 && args[1] == "midi-out")
        return compareMidiOut(juce::File(args[2]), juce::File(args[3]), args[4].getIntValue());
    if (args.size() >= 3 && args[1] == "store")
        return storeSound(args[2], juce::StringArray(args.begin() + 3, args.size() - 3));
    if (args.size() == 4 && args[1] == "level")
        return level(juce::File(args[2]), args[3].getDoubleValue());
    if (args.size() >= 4 && args[1] == "compare")
        return compare(args);
    std::fprintf(
        stderr,
        "usage: %s phrase <bpm> <out.mid> <out.lua> | held <bpm> <bar> <out.mid> <out.lua> [velocity] | "
        "store <name> <render options> | compare <host.wav> <render.wav> [bounds] | level <wav> <peak> | "
        "midi-out <dump.txt> <expected.mid> <bars>\n",
        argv[0]);
    return 2;
}
