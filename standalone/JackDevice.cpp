/*
 * Provides a JUCE audio device backed by a JACK client with two audio outputs and a MIDI input and
 * output. openClient registers the ports and callbacks; open activates the client and restores
 * kept connections. On each cycle, process fills JackCycle with incoming MIDI and transport, runs
 * the JUCE callback under a try-lock, and writes its MIDI back. The other JACK callbacks only set
 * atomic flags and trigger an async update. That update, on the message thread, closes a dead
 * client, reconnects ports, saves connections or restarts the callback when the buffer size
 * changes. JackDeviceType offers one device, named after the server.
 */
#include "standalone/JackDevice.h"

#include <jack/midiport.h>
#include <jack/transport.h>

namespace morvek::standalone
{
namespace
{
const char* const clientName = JucePlugin_Name;

// The short name, without the client prefix, as stored in JackConnection::ownPort.
juce::String ownPortName(jack_port_t* port)
{
    return juce::String(juce::CharPointer_UTF8(jack_port_short_name(port)));
}

// The name the server goes by: the one JACK's clients connect to unless told
// otherwise.
juce::String defaultServerName()
{
    // Falls back to "default" when the variable is unset or empty.
    const auto name = juce::SystemStats::getEnvironmentVariable("JACK_DEFAULT_SERVER", {});
    return name.isNotEmpty() ? name : juce::String("default");
}

// A timebase master's bar, beat and tick as the position a plug-in host gives.
juce::AudioPlayHead::PositionInfo positionFrom(const jack_position_t& pos, bool rolling)
{
    juce::AudioPlayHead::PositionInfo info;
    // Example: with bar 3, beat 2 and 960 of 1920 ticks in 4/4, barStartBeats = 2 * 4 = 8 and
    // beats = 8 + 1 + 0.5 = 9.5. Both become quarters at 1.0 per beat; with beat_type 8, the
    // factor would be 0.5.
    const double quartersPerBeat = pos.beat_type > 0.0f ? 4.0 / pos.beat_type : 1.0;
    const double barStartBeats = (pos.bar - 1) * (double)pos.beats_per_bar;
    const double beats =
        barStartBeats + (pos.beat - 1) + (pos.ticks_per_beat > 0.0 ? pos.tick / pos.ticks_per_beat : 0.0);
    info.setBpm(pos.beats_per_minute);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{(int)pos.beats_per_bar, (int)pos.beat_type});
    info.setPpqPosition(beats * quartersPerBeat);
    info.setPpqPositionOfLastBarStart(barStartBeats * quartersPerBeat);
    // JACK numbers bars from 1; the bar count here starts at 0.
    info.setBarCount(pos.bar - 1);
    info.setTimeInSamples((juce::int64)pos.frame);
    if (pos.frame_rate > 0)
        info.setTimeInSeconds((double)pos.frame / pos.frame_rate);
    info.setIsPlaying(rolling);
    return info;
}
} // namespace

// The client is opened at construction so the rate and buffer size can be queried before open.
// With no server, client stays null and lastError says so.
JackDevice::JackDevice(const juce::String& serverName, JackCycle& cycleToFill,
                       ConnectionStore& connectionStore)
    : juce::AudioIODevice(serverName, "JACK"), cycle(cycleToFill), store(connectionStore)
{
    cycle.reserve();
    openClient();
}

JackDevice::~JackDevice()
{
    // Stopping and deactivating come before the client is closed.
    close();
    closeClient();
}

juce::String JackDevice::serverGoneMessage()
{
    return "JACK server gone";
}

bool JackDevice::openClient()
{
    if (client != nullptr)
        return true;
    jack_status_t status{};
    // JackNoStartServer makes this fail rather than launch a server.
    client = jack_client_open(clientName, JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = "No JACK server is running";
        return false;
    }
    // Ports and callbacks are set up before jack_activate, which open calls later.
    registerPorts();
    jack_set_process_callback(client, processCallback, this);
    jack_on_info_shutdown(client, shutdownCallback, this);
    jack_set_port_connect_callback(client, connectCallback, this);
    jack_set_port_registration_callback(client, registrationCallback, this);
    jack_set_buffer_size_callback(client, bufferSizeCallback, this);
    return true;
}

void JackDevice::registerPorts()
{
    outL = jack_port_register(client, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outR = jack_port_register(client, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiIn = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
}

void JackDevice::closeClient()
{
    if (client != nullptr)
        jack_client_close(client);
    client = nullptr;
    // The port handles belong to the client and are cleared with it.
    outL = outR = midiIn = midiOut = nullptr;
}

juce::Array<double> JackDevice::getAvailableSampleRates()
{
    // The server fixes one rate and one buffer size, so the device offers exactly those.
    if (client == nullptr)
        return {};
    return {(double)jack_get_sample_rate(client)};
}

juce::Array<int> JackDevice::getAvailableBufferSizes()
{
    if (client == nullptr)
        return {};
    return {(int)jack_get_buffer_size(client)};
}

int JackDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr ? (int)jack_get_buffer_size(client) : 0;
}

double JackDevice::getCurrentSampleRate()
{
    return client != nullptr ? (double)jack_get_sample_rate(client) : 0.0;
}

// Requested channels, rate and size are ignored; the server decides them. openClient reopens a
// client that was closed after the server was lost.
juce::String JackDevice::open(const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    close();
    lastError.clear();
    if (!openClient())
        return lastError;
    if (jack_activate(client) != 0)
    {
        lastError = "The JACK server refused to start the client";
        return lastError;
    }
    active = true;
    connectKeptPorts();
    return {};
}

void JackDevice::close()
{
    stop();
    if (active && client != nullptr)
        jack_deactivate(client);
    active = false;
}

// start(nullptr) is allowed while inactive. audioDeviceAboutToStart runs before the callback is
// published, so process never calls an unprepared callback. The old callback is told it has
// stopped only after the swap under the spin lock.
void JackDevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (!active && newCallback != nullptr)
        return;
    if (newCallback == callback)
        return;
    if (newCallback != nullptr)
    {
        // Recorded so handleAsyncUpdate can tell whether a later buffer-size change really
        // differs.
        preparedBlockSize = getCurrentBufferSizeSamples();
        newCallback->audioDeviceAboutToStart(this);
    }
    auto* oldCallback = callback;
    {
        const juce::SpinLock::ScopedLockType lock(callbackLock);
        callback = newCallback;
    }
    if (oldCallback != nullptr)
        oldCallback->audioDeviceStopped();
}

// The first start on a server connects the outputs to its speakers, as JACK
// programs do; from then on the connections the user made are the ones kept.
void JackDevice::connectKeptPorts()
{
    if (!store.hasKept())
    {
        if (const char** speakers = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                   JackPortIsPhysical | JackPortIsInput))
        {
            if (speakers[0] != nullptr)
            {
                jack_connect(client, jack_port_name(outL), speakers[0]);
                // With only one speaker, both outputs go to it.
                jack_connect(client, jack_port_name(outR), speakers[speakers[1] != nullptr ? 1 : 0]);
            }
            jack_free(speakers);
        }
        return;
    }
    for (const auto& c : store.load())
    {
        // The full name is built from the name the server actually gave the client.
        jack_port_t* own = jack_port_by_name(
            client, (juce::String(jack_get_client_name(client)) + ":" + c.ownPort).toRawUTF8());
        // A connection is skipped when our port is missing, the other port has not appeared yet,
        // or the two are already connected. A later port registration retries it.
        if (own == nullptr || !portExists(c.otherPort) ||
            jack_port_connected_to(own, c.otherPort.toRawUTF8()))
            continue;
        // Our outputs connect to the other port; the other port connects to our input.
        const bool ownIsSource = (jack_port_flags(own) & JackPortIsOutput) != 0;
        const auto ownName = jack_port_name(own);
        if (ownIsSource)
            jack_connect(client, ownName, c.otherPort.toRawUTF8());
        else
            jack_connect(client, c.otherPort.toRawUTF8(), ownName);
    }
}

bool JackDevice::portExists(const juce::String& name) const
{
    return client != nullptr && jack_port_by_name(client, name.toRawUTF8()) != nullptr;
}

JackConnections JackDevice::standingConnections() const
{
    JackConnections standing;
    // Null handles, left after closeClient, are skipped.
    for (auto* port : {outL, outR, midiIn, midiOut})
    {
        if (port == nullptr)
            continue;
        if (const char** others = jack_port_get_all_connections(client, port))
        {
            for (int i = 0; others[i] != nullptr; ++i)
                standing.push_back({ownPortName(port), juce::String(juce::CharPointer_UTF8(others[i]))});
            jack_free(others);
        }
    }
    return standing;
}

void JackDevice::keepConnections()
{
    // With nothing kept yet, only the connections that stand now are saved.
    store.save(connectionsToKeep(store.hasKept() ? store.load() : JackConnections{}, standingConnections(),
                                 [this](const juce::String& name) { return portExists(name); }));
}

// Runs on the message thread. exchange(false) handles each flag once, however many callbacks led
// to this update. Once the server is gone, nothing else here runs.
void JackDevice::handleAsyncUpdate()
{
    if (serverGone.exchange(false))
    {
        stop();
        active = false;
        // The library wants the dead client closed off its own thread.
        closeClient();
        lastError = serverGoneMessage();
        return;
    }
    if (!active || client == nullptr)
        return;
    if (portsAppeared.exchange(false))
        connectKeptPorts();
    if (connectionsChanged.exchange(false))
        keepConnections();
    if (bufferSizeChanged.exchange(false) && callback != nullptr &&
        getCurrentBufferSizeSamples() != preparedBlockSize)
    {
        auto* running = callback;
        // start returns early when given the current callback, so stop comes first; start then
        // prepares it again with the new size.
        stop();
        start(running);
    }
}

// Runs on the JACK process thread. The try-lock never waits: while the message thread swaps the
// callback, this cycle outputs silence and empty MIDI.
int JackDevice::process(jack_nframes_t frames)
{
    float* outputs[2] = {static_cast<float*>(jack_port_get_buffer(outL, frames)),
                         static_cast<float*>(jack_port_get_buffer(outR, frames))};
    readMidi(frames);
    // Cleared before the callback, so only this cycle's events are written back.
    cycle.midiOut.clear();
    readTransport();

    const juce::SpinLock::ScopedTryLockType lock(callbackLock);
    if (lock.isLocked() && callback != nullptr)
    {
        const float* noInputs[1] = {nullptr};
        // running is true only during the callback. framesTaken restarts at 0 so the bridge takes
        // events from the cycle's first frame.
        cycle.framesTaken = 0;
        cycle.running.store(true, std::memory_order_relaxed);
        callback->audioDeviceIOCallbackWithContext(noInputs, 0, outputs, 2, (int)frames, {});
        cycle.running.store(false, std::memory_order_relaxed);
        writeMidi(frames);
        return 0;
    }
    jack_midi_clear_buffer(jack_port_get_buffer(midiOut, frames));
    for (auto* out : outputs)
        juce::FloatVectorOperations::clear(out, (int)frames);
    return 0;
}

void JackDevice::readMidi(jack_nframes_t frames)
{
    cycle.midi.clear();
    void* buffer = jack_port_get_buffer(midiIn, frames);
    const auto count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        // Event times are frames within this cycle; empty events are dropped.
        if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0)
            cycle.midi.addEvent(event.buffer, (int)event.size, (int)event.time);
    }
}

// What the port cannot take in this cycle (JACK's buffer is full) is dropped.
void JackDevice::writeMidi(jack_nframes_t frames)
{
    void* buffer = jack_port_get_buffer(midiOut, frames);
    jack_midi_clear_buffer(buffer);
    for (const auto event : cycle.midiOut)
        if (event.samplePosition >= 0 && (jack_nframes_t)event.samplePosition < frames)
            jack_midi_event_write(buffer, (jack_nframes_t)event.samplePosition, event.data,
                                  (size_t)event.numBytes);
}

void JackDevice::readTransport()
{
    jack_position_t pos;
    const auto state = jack_transport_query(client, &pos);
    // A position is offered only with valid bar/beat data and a positive tempo. Otherwise it is
    // reset, and the bridge falls back to the player's play head.
    if ((pos.valid & JackPositionBBT) != 0 && pos.beats_per_minute > 0.0)
        cycle.position = positionFrom(pos, state == JackTransportRolling);
    else
        cycle.position.reset();
}

int JackDevice::processCallback(jack_nframes_t frames, void* self)
{
    return static_cast<JackDevice*>(self)->process(frames);
}

// Called on JACK's thread: it only sets a flag and schedules the message-thread update.
void JackDevice::shutdownCallback(jack_status_t, const char*, void* self)
{
    auto* device = static_cast<JackDevice*>(self);
    device->serverGone.store(true);
    device->triggerAsyncUpdate();
}

void JackDevice::connectCallback(jack_port_id_t, jack_port_id_t, int, void* self)
{
    auto* device = static_cast<JackDevice*>(self);
    device->connectionsChanged.store(true);
    device->triggerAsyncUpdate();
}

void JackDevice::registrationCallback(jack_port_id_t, int registered, void* self)
{
    auto* device = static_cast<JackDevice*>(self);
    // Unregistrations are ignored; only a new port can let a kept connection be restored.
    if (registered == 0)
        return;
    device->portsAppeared.store(true);
    device->triggerAsyncUpdate();
}

int JackDevice::bufferSizeCallback(jack_nframes_t, void* self)
{
    auto* device = static_cast<JackDevice*>(self);
    device->bufferSizeChanged.store(true);
    device->triggerAsyncUpdate();
    // 0 tells JACK the change was accepted.
    return 0;
}

JackDeviceType::JackDeviceType(JackCycle& cycleToFill, ConnectionStore& connectionStore,
                               juce::AudioDeviceManager& deviceManager)
    : juce::AudioIODeviceType("JACK"), cycle(cycleToFill), store(connectionStore), devices(deviceManager),
      serverName(defaultServerName())
{
}

void JackDeviceType::scanForDevices()
{
    // Closes the current device once its server is gone, so the manager does not keep a dead
    // device.
    if (auto* current = dynamic_cast<JackDevice*>(devices.getCurrentAudioDevice()))
        if (current->hasLostServer())
            devices.closeAudioDevice();
}

juce::StringArray JackDeviceType::getDeviceNames(bool) const
{
    return {serverName};
}

int JackDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool) const
{
    return device != nullptr && device->getName() == serverName ? 0 : -1;
}

juce::AudioIODevice* JackDeviceType::createDevice(const juce::String& outputName,
                                                  const juce::String& inputName)
{
    const auto name = outputName.isNotEmpty() ? outputName : inputName;
    // Only the one server name yields a device; any other name gives null.
    return name == serverName ? new JackDevice(serverName, cycle, store) : nullptr;
}

} // namespace morvek::standalone
