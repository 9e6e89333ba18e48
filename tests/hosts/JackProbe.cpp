// The JACK tests' client: plays a MIDI file into the standalone's midi_in and
// records its out_L and out_R from the same frame on, optionally as the JACK
// transport's timebase master.
//
//   morvek_jack_probe play <notes.mid> <out.wav> <seconds>
//       Sends the notes from a cycle's first frame on and records that many
//       seconds from the same frame.
//   morvek_jack_probe master <bpm> <bar> <notes.mid> <out.wav> <seconds>
//       Becomes the timebase master at <bpm> in 4/4, moves the transport to the
//       start of <bar> and rolls it; sends the notes of the file that lie from
//       that bar on, at their frames from the bar's start, and records from
//       the transport's first rolling frame.
//   morvek_jack_probe held <bpm> <bar> <out.mid>
//       Writes a MIDI file with one bass note held for two bars from <bar>.
//   morvek_jack_probe lag <a.wav> <b.wav>
//       Prints the shift of b against a (in frames) at which their loudness
//       agrees best, within a tenth of a second; exits 0 when it is 0.
//   morvek_jack_probe skip <in.wav> <frames> <out.wav>
//       Writes the recording without its first frames.
//   morvek_jack_probe state <preset name>
//       Prints the state block of the preset as the standalone keeps it in its
//       settings (base64).
//
// Sender and recorder are two clients, so the standalone runs between them in
// one cycle and frame numbers on both sides are the server's own.

#include "processor/PluginProcessor.h"
#include "tests/hosts/WavFile.h"
#include "tools/MidiInput.h"
#include "tools/SoundSetup.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace
{
const char* const instrument = "morvek one";
constexpr double ticksPerBeat = 1920.0;

struct Note
{
    jack_nframes_t frame;
    std::vector<unsigned char> bytes;
};

struct Session
{
    std::vector<Note> notes;
    std::vector<float> left, right;
    jack_nframes_t length = 0;
    // The timebase master's tempo and the frame the transport starts at.
    std::optional<double> bpm;
    jack_nframes_t startAt = 0;
    // The server frame the phrase starts at: set by the sender in its cycle,
    // read by the recorder later in the same cycle.
    std::atomic<bool> armed{false}, started{false}, done{false};
    std::atomic<jack_nframes_t> firstFrame{0};
    // How long the instrument has been silent before the phrase: a take
    // starts from silence, as the render does, not in the last one's tail.
    std::atomic<jack_nframes_t> quietFrames{0};
    size_t nextNote = 0;
    jack_port_t *midiOut = nullptr, *inL = nullptr, *inR = nullptr;
};

// A cycle in which the phrase may start: the first one once armed, or with a
// master, the first one the transport rolls in from the bar.
bool startsHere(Session& s, jack_client_t* client)
{
    if (!s.armed.load() || s.started.load())
        return s.started.load();
    if (s.bpm)
    {
        jack_position_t pos;
        if (jack_transport_query(client, &pos) != JackTransportRolling || pos.frame != s.startAt)
            return false;
    }
    s.firstFrame.store(jack_last_frame_time(client));
    s.started.store(true);
    return true;
}

struct Clients
{
    jack_client_t* sender = nullptr;
    jack_client_t* recorder = nullptr;
};

Clients clients;

int senderProcess(jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*>(arg);
    void* buffer = jack_port_get_buffer(s.midiOut, frames);
    jack_midi_clear_buffer(buffer);
    if (!startsHere(s, clients.sender))
        return 0;
    const jack_nframes_t cycleStart = jack_last_frame_time(clients.sender);
    const jack_nframes_t offset = cycleStart - s.firstFrame.load();
    while (s.nextNote < s.notes.size() && s.notes[s.nextNote].frame < offset + frames)
    {
        const auto& n = s.notes[s.nextNote++];
        const jack_nframes_t at = n.frame >= offset ? n.frame - offset : 0;
        jack_midi_event_write(buffer, at, n.bytes.data(), n.bytes.size());
    }
    return 0;
}

int recorderProcess(jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*>(arg);
    const auto* l = static_cast<const float*>(jack_port_get_buffer(s.inL, frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(s.inR, frames));
    if (!s.started.load())
    {
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max({peak, std::abs(l[i]), std::abs(r[i])});
        s.quietFrames.store(peak < 1.0e-4f ? s.quietFrames.load() + frames : 0);
        return 0;
    }
    if (s.done.load())
        return 0;
    const jack_nframes_t cycleStart = jack_last_frame_time(clients.recorder);
    const jack_nframes_t offset = cycleStart - s.firstFrame.load();
    for (jack_nframes_t i = 0; i < frames && offset + i < s.length; ++i)
    {
        s.left[offset + i] = l[i];
        s.right[offset + i] = r[i];
    }
    if (offset + frames >= s.length)
        s.done.store(true);
    return 0;
}

void timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void* arg)
{
    const auto& s = *static_cast<const Session*>(arg);
    const double beats = pos->frame / (double)pos->frame_rate / 60.0 * *s.bpm;
    const auto bar = (int32_t)std::floor(beats / 4.0);
    const auto beat = (int32_t)std::floor(beats - bar * 4.0);
    pos->valid = JackPositionBBT;
    pos->bar = bar + 1;
    pos->beat = beat + 1;
    pos->tick = (int32_t)std::floor((beats - bar * 4.0 - beat) * ticksPerBeat);
    pos->bar_start_tick = bar * 4.0 * ticksPerBeat;
    pos->beats_per_bar = 4.0f;
    pos->beat_type = 4.0f;
    pos->ticks_per_beat = ticksPerBeat;
    pos->beats_per_minute = *s.bpm;
}

// Waits up to a minute for the condition; the server's pace sets how long.
template <typename Condition> bool waitFor(Condition condition)
{
    for (int i = 0; i < 2400; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::vector<Note> notesFrom(const juce::File& file, double fromSeconds, double rate)
{
    const auto phrase = morvek::render::readMidiFile(file);
    const auto first = std::llround(fromSeconds * rate);
    std::vector<Note> notes;
    for (const auto* holder : phrase.events)
    {
        const auto& m = holder->message;
        const auto frame = std::llround(m.getTimeStamp() * rate);
        if (frame >= first)
            notes.push_back(
                {(jack_nframes_t)(frame - first),
                 std::vector<unsigned char>(m.getRawData(), m.getRawData() + m.getRawDataSize())});
    }
    return notes;
}

bool writeWav(const juce::File& file, const Session& s, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* channels[] = {s.left.data(), s.right.data()};
    return writer->writeFromFloatArrays(channels, 2, (int)s.length);
}

// Connects the ports once both exist; the instrument's may still be coming.
bool connect(jack_client_t* client, const juce::String& from, const juce::String& to)
{
    return waitFor(
        [&]
        {
            auto* source = jack_port_by_name(client, from.toRawUTF8());
            if (source == nullptr || jack_port_by_name(client, to.toRawUTF8()) == nullptr)
                return false;
            if (jack_port_connected_to(source, to.toRawUTF8()))
                return true;
            jack_connect(client, from.toRawUTF8(), to.toRawUTF8());
            return false;
        });
}

int run(Session& s, const juce::File& out, double seconds)
{
    clients.sender = jack_client_open("morvek-probe-notes", JackNoStartServer, nullptr);
    clients.recorder = jack_client_open("morvek-probe-record", JackNoStartServer, nullptr);
    if (clients.sender == nullptr || clients.recorder == nullptr)
    {
        std::fprintf(stderr, "no JACK server\n");
        return 2;
    }
    const double rate = jack_get_sample_rate(clients.sender);
    s.length = (jack_nframes_t)std::llround(seconds * rate);
    s.left.assign(s.length, 0.0f);
    s.right.assign(s.length, 0.0f);
    s.midiOut = jack_port_register(clients.sender, "notes", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    s.inL = jack_port_register(clients.recorder, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    s.inR = jack_port_register(clients.recorder, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(clients.sender, senderProcess, &s);
    jack_set_process_callback(clients.recorder, recorderProcess, &s);
    if (s.bpm)
        jack_set_timebase_callback(clients.sender, 0, timebase, &s);
    jack_activate(clients.sender);
    jack_activate(clients.recorder);
    const juce::String own(instrument);
    const bool connected = connect(clients.sender, "morvek-probe-notes:notes", own + ":midi_in") &&
                           connect(clients.recorder, own + ":out_L", "morvek-probe-record:in_L") &&
                           connect(clients.recorder, own + ":out_R", "morvek-probe-record:in_R");
    if (!connected)
    {
        std::fprintf(stderr, "cannot connect to %s\n", instrument);
        return 2;
    }
    if (!waitFor([&] { return s.quietFrames.load() >= (jack_nframes_t)rate; }))
    {
        std::fprintf(stderr, "%s does not fall silent\n", instrument);
        return 2;
    }
    if (s.bpm)
    {
        jack_transport_stop(clients.sender);
        jack_transport_locate(clients.sender, s.startAt);
        jack_position_t pos;
        if (!waitFor(
                [&]
                {
                    return jack_transport_query(clients.sender, &pos) == JackTransportStopped &&
                           pos.frame == s.startAt && (pos.valid & JackPositionBBT);
                }))
            return 2;
    }
    s.armed.store(true);
    if (s.bpm)
        jack_transport_start(clients.sender);
    const bool finished = waitFor([&] { return s.done.load(); });
    if (s.bpm)
        jack_transport_stop(clients.sender);
    jack_client_close(clients.sender);
    jack_client_close(clients.recorder);
    if (!finished)
    {
        std::fprintf(stderr, "the recording did not finish\n");
        return 2;
    }
    return writeWav(out, s, rate) ? 0 : 2;
}

int writeHeldNote(double bpm, int bar, const juce::File& out)
{
    constexpr int ppq = 960;
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent((int)std::lround(60000000.0 / bpm)), 0.0);
    const double start = (bar - 1) * 4.0 * ppq;
    track.addEvent(juce::MidiMessage::noteOn(1, 33, (juce::uint8)110), start);
    track.addEvent(juce::MidiMessage::noteOff(1, 33), start + 8.0 * ppq);
    track.addEvent(juce::MidiMessage::endOfTrack(), start + 8.0 * ppq);
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ppq);
    file.addTrack(track);
    out.deleteFile();
    juce::FileOutputStream stream(out);
    return stream.openedOk() && file.writeTo(stream) ? 0 : 2;
}

using morvek::hosttest::readWav;

// Loudness at every frame: the mean square over the 64 frames up to it, both
// channels. The oscillators' phases differ from one instance to the next; the
// notes' attacks do not.
std::vector<double> loudness(const juce::AudioBuffer<float>& b)
{
    constexpr int window = 64;
    std::vector<double> env((size_t)b.getNumSamples(), 0.0);
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            sum += (double)b.getSample(c, i) * b.getSample(c, i);
            if (i >= window)
                sum -= (double)b.getSample(c, i - window) * b.getSample(c, i - window);
        }
        env[(size_t)i] = sum / window;
    }
    return env;
}

int bestLag(const juce::File& a, const juce::File& b)
{
    const auto x = readWav(a), y = readWav(b);
    if (!x || !y)
        return 2;
    constexpr int reach = 4800;
    const auto ex = loudness(*x), ey = loudness(*y);
    const int n = (int)std::min(ex.size(), ey.size()) - reach;
    if (n <= reach)
        return 2;
    int best = 0;
    double bestScore = -1.0;
    for (int lag = -reach; lag <= reach; ++lag)
    {
        double score = 0.0;
        for (int i = reach; i < n; ++i)
            score += ex[(size_t)i] * ey[(size_t)(i + lag)];
        if (score > bestScore)
            bestScore = score, best = lag;
    }
    std::printf("lag=%d\n", best);
    return best == 0 ? 0 : 1;
}

int skip(const juce::File& in, int frames, const juce::File& out)
{
    const auto x = readWav(in);
    if (!x || frames >= x->getNumSamples())
        return 2;
    Session s;
    s.length = (jack_nframes_t)(x->getNumSamples() - frames);
    s.left.assign(x->getReadPointer(0) + frames, x->getReadPointer(0) + x->getNumSamples());
    s.right.assign(x->getReadPointer(1) + frames, x->getReadPointer(1) + x->getNumSamples());
    return writeWav(out, s, 48000.0) ? 0 : 2;
}
int printState(const juce::String& preset)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const std::unique_ptr<juce::AudioProcessor> processor =
        std::make_unique<morvek::MorvekOneAudioProcessor>();
    morvek::render::RenderOptions options;
    options.presetName = preset;
    morvek::render::applySound(*processor, options);
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    std::printf("%s\n", state.toBase64Encoding().toRawUTF8());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add(argv[i]);
    Session s;
    if (args.size() == 5 && args[1] == "play")
    {
        s.notes = notesFrom(juce::File(args[2]), 0.0, 48000.0);
        return run(s, juce::File(args[3]), args[4].getDoubleValue());
    }
    if (args.size() == 7 && args[1] == "master")
    {
        const double bpm = args[2].getDoubleValue();
        const double barSeconds = (args[3].getIntValue() - 1) * 4.0 * 60.0 / bpm;
        s.bpm = bpm;
        s.startAt = (jack_nframes_t)std::llround(barSeconds * 48000.0);
        s.notes = notesFrom(juce::File(args[4]), barSeconds, 48000.0);
        return run(s, juce::File(args[5]), args[6].getDoubleValue());
    }
    if (args.size() == 5 && args[1] == "held")
        return writeHeldNote(args[2].getDoubleValue(), args[3].getIntValue(), juce::File(args[4]));
    if (args.size() == 4 && args[1] == "lag")
        return bestLag(juce::File(args[2]), juce::File(args[3]));
    if (args.size() == 5 && args[1] == "skip")
        return skip(juce::File(args[2]), args[3].getIntValue(), juce::File(args[4]));
    if (args.size() == 3 && args[1] == "state")
        return printState(args[2]);
    std::fprintf(stderr, "usage: see the head of JackProbe.cpp\n");
    return 2;
}
