#pragma once

#include "DemoPhrase.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace morvek::render
{

// --arp-midi: the arpeggiator is switched on and the phrase played through
// the processor as for audio, with the same transport, rate and blocks; the
// notes its arpeggiator plays go to a Standard MIDI File of 960 ticks per
// quarter note at the tempo it ran at (the host's when synced, else its own),
// written whole or not at all. Throws RenderFailure when the file cannot be
// written. Message thread.
void switchArpeggiatorOn(juce::AudioProcessor& processor);

// The notes of numSamples samples of the phrase; returns how many.
int renderArpMidi(juce::AudioProcessor& processor, const RenderOptions& options, const Phrase& phrase,
                  int64_t numSamples, const juce::File& target);

} // namespace morvek::render
