#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvek
{

namespace
{
constexpr int numNotes = 128;
constexpr int sustainPedal = 64;
// Past a block's room, every note-off is still kept (at most one per note),
// with the last sustain pedal change and the last all-notes-off.
constexpr size_t lateRoom = numNotes + 2;
// What the arpeggiator may add to a block on top of the MIDI: its steps and
// the note-offs of what it sounds.
constexpr size_t arpRoom = 1024;
constexpr size_t midiListRoom = (size_t)SynthEngine::maxBlockEvents + lateRoom;
constexpr size_t blockListRoom = midiListRoom + arpRoom;

// Stable insertion sort by sample. The list is a few sorted runs (the MIDI in
// buffer order, then the arpeggiator's steps), and unlike std::stable_sort it
// never asks for a temporary buffer on the audio thread.
void sortBySample(std::vector<NoteEvent>& events) noexcept
{
    for (size_t i = 1; i < events.size(); ++i)
    {
        const NoteEvent e = events[i];
        size_t j = i;
        for (; j > 0 && events[j - 1].sample > e.sample; --j)
            events[j] = events[j - 1];
        events[j] = e;
    }
}

// The transport comes from the host; a non-finite tempo or position is treated
// as not reported.
Transport withFiniteValues(const Transport& in) noexcept
{
    Transport out = in;
    if (!std::isfinite(out.bpm) || out.bpm <= 0.0)
    {
        out.hasBpm = false;
        out.bpm = 120.0;
    }
    if (!std::isfinite(out.ppqPosition))
    {
        out.hasPpq = false;
        out.ppqPosition = 0.0;
    }
    return out;
}

constexpr int modWheelController = 1;
} // namespace

SynthEngine::SynthEngine() : arp(blockListRoom)
{
    blockEvents.reserve(blockListRoom);
    midiEvents.reserve(midiListRoom);
    coefInputs.fill(std::numeric_limits<float>::quiet_NaN());
}

float SynthEngine::envelopeCoef(float seconds, float fs) noexcept
{
    return 1.0f - std::exp(-1.0f / ((std::max(seconds, 0.0003f) / 3.5f) * fs));
}

BlockCoefs SynthEngine::blockCoefs(const SynthParams& p, float fs) noexcept
{
    BlockCoefs c;
    c.ampAttack = envelopeCoef(p.aAttack, fs);
    c.ampDecay = envelopeCoef(p.aDecay, fs);
    c.ampRelease = envelopeCoef(p.aRelease, fs);
    c.filtAttack = envelopeCoef(p.fAttack, fs);
    c.filtDecay = envelopeCoef(p.fDecay, fs);
    c.filtRelease = envelopeCoef(p.fRelease, fs);
    const float g2 = 1.2f * (p.glide * p.glide);
    c.glide = g2 > 0.0005f ? 1.0f - std::exp(-16.0f / (0.35f * g2 * fs)) : 0.0f;
    c.slide = 1.0f - std::exp(-16.0f / (0.01925f * fs));
    return c;
}

const BlockCoefs& SynthEngine::coefsFor(const SynthParams& p, float fs) noexcept
{
    const std::array<float, 8> inputs{p.aAttack, p.aDecay,   p.aRelease, p.fAttack,
                                      p.fDecay,  p.fRelease, p.glide,    fs};
    if (inputs != coefInputs)
    {
        coefs = blockCoefs(p, fs);
        coefInputs = inputs;
    }
    return coefs;
}

bool SynthEngine::toNoteEvent(const juce::MidiMessage& m, int position, int numSamples, NoteEvent& e) noexcept
{
    e = NoteEvent{};
    e.sample = std::min(std::max(position, 0), numSamples - 1); // -1 only for an empty block
    if (m.isNoteOn(false))
    {
        e.type = NoteOn;
        e.note = m.getNoteNumber();
        e.value = (float)m.getVelocity() / 127.0f;
        return true;
    }
    if (m.isNoteOff(true))
    {
        e.type = NoteOff;
        e.note = m.getNoteNumber();
        e.value = 1.0f;
        return true;
    }
    if (m.isController())
    {
        const int cc = m.getControllerNumber();
        if (cc == 120 || cc == 123)
        {
            e.type = AllNotesOff;
            e.value = 1.0f;
        }
        else
        {
            e.type = Controller;
            e.note = cc;
            e.value = (float)m.getControllerValue() / 127.0f;
        }
        return true;
    }
    if (m.isPitchWheel())
    {
        e.type = PitchBend;
        e.value = (float)(m.getPitchWheelValue() - 8192) / 8192.0f;
        return true;
    }
    return false;
}

void SynthEngine::prepare(double newSampleRate, int maxBlockSize)
{
    const double fs = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    rate = fs;
    arp.prepare(fs);
    published.publishArpStep(arp.currentStep());

    const size_t mixSize = (size_t)std::max(maxBlockSize, 0) + 64;
    mixL.assign(mixSize, 0.0f);
    mixR.assign(mixSize, 0.0f);

    effectsChain.prepare(fs);
    voiceStage.prepare();
    modulation.prepare();
}

void SynthEngine::handleEvent(const NoteEvent& event, const SynthParams& params,
                              const BlockCoefs& coefs) noexcept
{
    if (event.type == PitchBend)
        modulation.setMidiBend(event.value);
    else if (event.type == Controller && event.note == modWheelController)
        modulation.setMidiMod(event.value);
    else
        voiceStage.handle(event, params, coefs);
}

void SynthEngine::collectMidi(const juce::MidiBuffer& midi, int n) noexcept
{
    midiEvents.clear();
    // Only a block past its room needs the late events, so only such a block
    // pays for their table.
    std::array<int32_t, numNotes> lateOff;
    bool full = false;
    NoteEvent latePedal, lateAllOff;
    latePedal.type = lateAllOff.type = -1;
    for (const auto metadata : midi)
    {
        NoteEvent event;
        if (!toNoteEvent(metadata.getMessage(), metadata.samplePosition, n, event))
            continue;
        if (midiEvents.size() < (size_t)maxBlockEvents)
        {
            midiEvents.push_back(event);
            continue;
        }
        if (!full)
            lateOff.fill(-1);
        full = true;
        if (event.type == NoteOff)
            lateOff[(size_t)event.note] = event.sample;
        else if (event.type == Controller && event.note == sustainPedal)
            latePedal = event;
        else if (event.type == AllNotesOff)
            lateAllOff = event;
    }
    if (full)
        appendLateEvents(lateOff, latePedal, lateAllOff);
}

void SynthEngine::appendLateEvents(const std::array<int32_t, 128>& lateOff, const NoteEvent& latePedal,
                                   const NoteEvent& lateAllOff) noexcept
{
    // The buffer is in sample order, so these come after everything kept.
    for (int note = 0; note < numNotes; ++note)
        if (lateOff[(size_t)note] >= 0)
        {
            NoteEvent off;
            off.sample = lateOff[(size_t)note];
            off.type = NoteOff;
            off.note = note;
            off.value = 1.0f;
            midiEvents.push_back(off);
        }
    for (const NoteEvent& e : {latePedal, lateAllOff})
        if (e.type >= 0)
            midiEvents.push_back(e);
}

void SynthEngine::process(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                          const SynthParams& params, const Transport& rawTransport,
                          const LivePatterns& patterns)
{
    const int n = buffer.getNumSamples();
    const Transport transport = withFiniteValues(rawTransport);

    if (mixL.size() < (size_t)n)
    {
        mixL.assign((size_t)n + 64, 0.0f);
        mixR.assign((size_t)n + 64, 0.0f);
    }
    if (n >= 1)
    {
        std::fill_n(mixL.begin(), n, 0.0f);
        std::fill_n(mixR.begin(), n, 0.0f);
    }

    collectMidi(midi, n);
    blockEvents = arp.process(params, transport, n, midiEvents, patterns);
    published.publishArpStep(arp.currentStep());
    sortBySample(blockEvents);

    renderVoices(n, params);
    processEffects(buffer, n, params, transport);
}

void SynthEngine::renderVoices(int n, const SynthParams& params) noexcept
{
    const float fs = (float)rate;
    const BlockCoefs& coefs = coefsFor(params, fs);
    modulation.startBlock(params);

    VoiceCtx ctx;
    size_t e = 0;
    for (int pos = 0; pos < n;)
    {
        while (e < blockEvents.size() && blockEvents[e].sample <= pos)
            handleEvent(blockEvents[e++], params, coefs);

        int len = n - pos;
        if (e < blockEvents.size())
            len = std::min(len, blockEvents[e].sample - pos);
        len = std::min(len, maxSubBlock);

        modulation.update(ctx, len, fs, params, coefs);
        voiceStage.render(mixL.data() + pos, mixR.data() + pos, ctx);

        pos += len;
    }
}

void SynthEngine::processEffects(juce::AudioBuffer<float>& buffer, int n, const SynthParams& params,
                                 const Transport& transport) noexcept
{
    // An empty block covers no time: nothing to write and no meter decay.
    if (n <= 0)
        return;
    const bool stereo = buffer.getNumChannels() > 1;
    float* left = buffer.getWritePointer(0);
    // A mono output drops the right chain; it runs in place in mixR.
    float* right = stereo ? buffer.getWritePointer(1) : mixR.data();
    const float tubePeak =
        effectsChain.process(mixL.data(), mixR.data(), left, right, stereo, n, params, transport);
    published.publishBlock(left, n, tubePeak, params.tubeDrive);
}

} // namespace morvek
