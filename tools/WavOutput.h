#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace morvek::render
{

// A WAV file that appears whole or not at all: the samples go to a hidden
// temporary file beside the target, which replaces the target only on commit.
// Without commit the temporary file is deleted. Throws RenderFailure when the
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
    juce::TemporaryFile temporary;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace morvek::render
