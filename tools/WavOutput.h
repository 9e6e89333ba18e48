#pragma once

#include "presets/WholeFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace morvek::render
{

// A WAV file that appears whole or not at all: the samples go through the
// one whole-file writer, which replaces the target only on commit (or, for a
// device such as /dev/stdout, writes it then as a stream). Without commit
// nothing is left behind. Throws RenderFailure, with the reason, when the
// file cannot be created or written.
class WavOutput
{
public:
    // 24-bit PCM, or 32-bit float with floatSamples.
    WavOutput(const juce::File& target, double sampleRate, int numChannels, bool floatSamples);
    ~WavOutput();

    void write(const juce::AudioBuffer<float>& block);
    void commit();

private:
    juce::File target;
    wholefile::Writer* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace morvek::render
