#pragma once

#include "tools/DemoPhrase.h"
#include "tools/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace morvek::render
{

// --arp-midi, on the message thread: the arpeggiator is switched on and the
// phrase played through the processor as for audio, with the same transport,
// rate and blocks; the notes its arpeggiator plays go to a Standard MIDI File.

// Sets "arp_on", before the demo phrase is chosen, so that it is the
// arpeggiator's.
void switchArpeggiatorOn(juce::AudioProcessor& processor);

// Plays numSamples samples of the phrase and writes the arpeggiator's notes,
// 960 ticks per quarter note at the tempo it ran at (the host's when synced,
// else its own), whole or not at all; returns how many notes. Throws
// RenderFailure when the file cannot be written.
int renderArpMidi(juce::AudioProcessor& processor, const RenderOptions& options, const Phrase& phrase,
                  int64_t numSamples, const juce::File& target);

} // namespace morvek::render
