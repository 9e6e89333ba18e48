#pragma once

#include "standalone/JackConnections.h"
#include "standalone/JackCycle.h"

#include <jack/jack.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

namespace morvek::standalone
{

// Where the device keeps its ports' connections between runs (the
// standalone's settings). Message thread.
struct ConnectionStore
{
    std::function<bool()> hasKept;
    std::function<JackConnections()> load;
    std::function<void(const JackConnections&)> save;
};

// The standalone's JACK client: audio ports out_L and out_R, a MIDI input
// midi_in whose events reach the processor at their frames in the cycle they
// arrive in, a MIDI output midi_out with the MIDI the instrument sends, at its frames,
// and the JACK transport's position while a timebase master reports one.
// Its ports' connections are kept in the store and made again when the other
// ports exist. A server that goes away stops the device and leaves a message
// in getLastError() for the display; opening it again connects to whichever
// server runs then.
// Every function but the JACK callbacks runs on the message thread.
class JackDevice : public juce::AudioIODevice, private juce::AsyncUpdater
{
public:
    JackDevice(const juce::String& serverName, JackCycle& cycle, ConnectionStore& store);
    ~JackDevice() override;

    juce::StringArray getOutputChannelNames() override { return {"out_L", "out_R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                      double rate, int bufferSize) override;
    void close() override;
    bool isOpen() override { return active; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override { start(nullptr); }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active ? juce::BigInteger(3) : 0; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    static juce::String serverGoneMessage();
    // Whether its server went away (it stays so until opened again).
    bool hasLostServer() const { return client == nullptr; }

private:
    bool openClient();
    void closeClient();
    void registerPorts();
    void connectKeptPorts();
    void keepConnections();
    JackConnections standingConnections() const;
    bool portExists(const juce::String& name) const;
    void handleAsyncUpdate() override;

    // JACK process thread.
    int process(jack_nframes_t frames);
    void readMidi(jack_nframes_t frames);
    void writeMidi(jack_nframes_t frames);
    void readTransport();

    static int processCallback(jack_nframes_t frames, void* self);
    static void shutdownCallback(jack_status_t, const char*, void* self);
    static void connectCallback(jack_port_id_t, jack_port_id_t, int, void* self);
    static void registrationCallback(jack_port_id_t, int, void* self);
    static int bufferSizeCallback(jack_nframes_t, void* self);

    JackCycle& cycle;
    ConnectionStore& store;
    jack_client_t* client = nullptr;
    jack_port_t* outL = nullptr;
    jack_port_t* outR = nullptr;
    jack_port_t* midiIn = nullptr;
    jack_port_t* midiOut = nullptr;
    bool active = false;
    juce::String lastError;
    juce::AudioIODeviceCallback* callback = nullptr;
    // Held by the message thread only while it swaps the callback; the
    // process thread only tries it and plays silence meanwhile.
    juce::SpinLock callbackLock;

    // Raised by JACK's threads, acted on by handleAsyncUpdate.
    std::atomic<bool> serverGone{false}, connectionsChanged{false}, portsAppeared{false},
        bufferSizeChanged{false};
    // The period the callback was prepared for (message thread): JACK also
    // reports the size when the client activates, and a restart for that
    // would reset the instrument while it plays.
    int preparedBlockSize = 0;
};

// The JACK device type, in the standalone's device list under JUCE's own
// type's name, so settings saved with JUCE's JACK device open this one. It
// offers one device: the JACK server the environment names.
// The manager ignores a choice equal to its current setup, so a device whose
// server went away stays current (its message on the display) only until the
// settings scan for devices: then it is closed, and choosing the server again
// opens a new client. Message thread.
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    JackDeviceType(JackCycle& cycle, ConnectionStore& store, juce::AudioDeviceManager& devices);

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override;

private:
    JackCycle& cycle;
    ConnectionStore& store;
    juce::AudioDeviceManager& devices;
    juce::String serverName;
};

} // namespace morvek::standalone
