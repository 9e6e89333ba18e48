#pragma once

// Reads a recording or a render back for the host tests' comparisons.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace morvek::hosttest
{

inline std::optional<juce::AudioBuffer<float>> readWav(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return std::nullopt;
    juce::AudioBuffer<float> buffer((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

} // namespace morvek::hosttest
