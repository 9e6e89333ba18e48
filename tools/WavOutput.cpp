/*
 * Writes rendered blocks to a WAV file through a whole-file writer. The constructor makes the
 * folder, the stream and a JUCE WAV writer that takes ownership of the stream; write appends
 * blocks, and commit flushes the header and puts the file in place. Every failure throws
 * RenderFailure with the reason.
 */
#include "tools/WavOutput.h"

#include "tools/RenderErrors.h"

namespace morvek::render
{

namespace
{
[[noreturn]] void fail(const juce::String& why)
{
    throw RenderFailure(why.toStdString());
}

std::unique_ptr<juce::AudioFormatWriter> createWriter(std::unique_ptr<wholefile::Writer> stream,
                                                      double sampleRate, int numChannels, bool floatSamples)
{
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        stream.get(), sampleRate, (unsigned)numChannels, floatSamples ? 32 : 24, {}, 0));
    // On failure the stream stays in the unique_ptr and is deleted on return, so nothing owns it
    // twice.
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}
} // namespace

WavOutput::WavOutput(const juce::File& file, double sampleRate, int numChannels, bool floatSamples)
    : target(file)
{
    if (!target.getParentDirectory().createDirectory())
        fail("cannot create the folder of \"" + target.getFullPathName() + "\"");
    auto out = std::make_unique<wholefile::Writer>(target);
    // The raw pointer is kept before the move because the writer becomes its owner, yet commit
    // must still reach it.
    stream = out.get();
    // The stream's commit is called here only to read the reason it is unhealthy.
    if (!out->healthy())
        fail(out->commit().error);
    writer = createWriter(std::move(out), sampleRate, numChannels, floatSamples);
    if (writer == nullptr)
        fail("cannot create \"" + target.getFullPathName() + "\"");
}

WavOutput::~WavOutput() = default;

void WavOutput::write(const juce::AudioBuffer<float>& block)
{
    // The writer gives no reason of its own, so the stream's commit supplies the error text.
    if (!writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples()))
        fail(stream->commit().error);
}

void WavOutput::commit()
{
    // Flushing writes the header with the final lengths before the file is
    // put in place.
    writer->flush();
    if (const FileResult written = stream->commit(); !written)
        fail(written.error);
}

} // namespace morvek::render
