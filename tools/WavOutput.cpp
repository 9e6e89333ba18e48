#include "tools/WavOutput.h"

#include "tools/RenderErrors.h"

namespace morvek::render
{

namespace
{
[[noreturn]] void fail(const juce::String& what, const juce::File& file)
{
    throw RenderFailure(("cannot " + what + " \"" + file.getFullPathName() + "\"").toStdString());
}

std::unique_ptr<juce::AudioFormatWriter> createWriter(std::unique_ptr<juce::FileOutputStream> stream,
                                                      double sampleRate, int numChannels, bool floatSamples)
{
    if (stream->failedToOpen())
        return nullptr;
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        stream.get(), sampleRate, (unsigned)numChannels, floatSamples ? 32 : 24, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}
} // namespace

WavOutput::WavOutput(const juce::File& target, double sampleRate, int numChannels, bool floatSamples)
    : temporary(target, juce::TemporaryFile::useHiddenFile)
{
    if (!target.getParentDirectory().createDirectory())
        fail("create the folder of", target);
    auto file = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    stream = file.get();
    writer = createWriter(std::move(file), sampleRate, numChannels, floatSamples);
    if (writer == nullptr)
        fail("create", target);
}

WavOutput::~WavOutput() = default;

void WavOutput::write(const juce::AudioBuffer<float>& block)
{
    if (!writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples()))
        fail("write", temporary.getFile());
}

void WavOutput::commit()
{
    // Flushing writes the header and pushes out the buffered samples, so a full
    // disk shows in the stream's status before the file is put in place.
    const bool headerWritten = writer->flush();
    stream->flush();
    const bool written = headerWritten && stream->getStatus().wasOk();
    writer.reset();
    if (!written || !temporary.overwriteTargetFileWithTemporary())
        fail("write", temporary.getTargetFile());
}

} // namespace morvek::render
