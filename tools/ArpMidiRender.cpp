/*
 * Implements --arp-midi. The processor plays the phrase through OfflineHost exactly as for audio.
 * After each block, the arpeggiator's events go to ArpNoteRecorder together with the sample where
 * that block began. Once every sample has played, the notes are written to a MIDI file at the
 * arpeggiator's tempo.
 */
#include "tools/ArpMidiRender.h"

#include "engine/sequencer/ArpMidi.h"
#include "processor/ArpMidiExport.h"
#include "tools/OfflineHost.h"
#include "tools/RenderErrors.h"
#include "tools/SoundSetup.h"

#include <cmath>

namespace morvek::render
{

void switchArpeggiatorOn(juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() == "arp_on")
                ranged->setValueNotifyingHost(1.0f);
}

int renderArpMidi(juce::AudioProcessor& processor, const RenderOptions& options, const Phrase& phrase,
                  int64_t numSamples, const juce::File& target)
{
    auto& morvekOne = dynamic_cast<MorvekOneAudioProcessor&>(processor);
    // Without a host tempo, 0.0 is passed and arpTempo decides from the snapshot.
    const double bpm = arpTempo(morvekOne.snapshot(), hostTempo(options).value_or(0.0));
    ArpNoteRecorder recorder(bpm, options.sampleRate);

    OfflineHost host(processor, options);
    int64_t blockStart = 0;
    host.render(
        phrase, numSamples,
        [&](const juce::AudioBuffer<float>& block)
        {
            recorder.add(blockStart, morvekOne.engine.arpeggiator().events());
            // blockStart advances only after the events are added, so each block's events count
            // from its first sample.
            blockStart += block.getNumSamples();
        },
        [](double) {});

    const auto notes = recorder.finish(recorder.tickOf(numSamples));
    const auto name = target.getFileNameWithoutExtension();
    if (const FileResult written =
            writeMidiFile(midiFileOf(notes, bpm, recorder.tickOf(numSamples), name), target);
        !written)
        throw RenderFailure(written.error.toStdString());
    return (int)notes.size();
}

} // namespace morvek::render
