// setStateInformation on any bytes, on one processor that lives through the
// whole run: afterwards every parameter, the pattern and the program number
// are in range, and the block the processor then saves restores exactly.

#include "fuzz/FuzzCheck.h"

#include "presets/PresetManager.h"
#include "presets/XmlReader.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace morvek;

namespace
{

struct Instance
{
    juce::File bankFolder;
    std::unique_ptr<MorvekOneAudioProcessor> processor;
    std::unique_ptr<MorvekOneAudioProcessor> copy;
};

Instance* instance = nullptr;

bool inRange(MorvekOneAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return false;
    }
    const morvek::PatternSet set = p.patterns.load();
    for (const auto& steps : set.patterns)
        for (int s = 0; s < morvek::Pattern::numSteps; ++s)
            if (steps.flags[(size_t)s] > 7 || std::abs(steps.notes[(size_t)s]) > 24)
                return false;
    return p.getCurrentProgram() >= 0 && p.getCurrentProgram() < morvek::PresetManager::numPrograms;
}

float realValue(juce::AudioProcessorParameter* param)
{
    auto* ranged = static_cast<juce::RangedAudioParameter*>(param);
    return ranged->convertFrom0to1(ranged->getValue());
}

// The same sound: every parameter's real value (the text form of a state
// rounds the last bit of a skewed one), the pattern, the program number and
// the controller mappings.
bool sameState(MorvekOneAudioProcessor& a, MorvekOneAudioProcessor& b)
{
    const auto& pa = a.getParameters();
    const auto& pb = b.getParameters();
    for (int i = 0; i < pa.size(); ++i)
    {
        const float va = realValue(pa[i]);
        if (std::abs(realValue(pb[i]) - va) > 1e-5f * std::max(1.0f, std::abs(va)))
            return false;
    }
    return a.patterns.load() == b.patterns.load() && a.getCurrentProgram() == b.getCurrentProgram() &&
           a.midiLearn.toXml()->isEquivalentTo(b.midiLearn.toXml().get(), false);
}

// Takes any document, to see whether a saved block is within the reader's limits.
struct AnyDocument : morvek::xml::Handler
{
    bool startElement(std::string_view, const morvek::xml::Attribute*, int, int) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    instance = new Instance;
    // The processors' user bank goes to a folder of the run's own.
    instance->bankFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getNonexistentChildFile("morvek_fuzz_bank", "");
    morvek::PresetManager::setBankFolder(instance->bankFolder);
    instance->processor = std::make_unique<MorvekOneAudioProcessor>();
    instance->copy = std::make_unique<MorvekOneAudioProcessor>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MorvekOneAudioProcessor& p = *instance->processor;
    p.setStateInformation(data, (int)std::min<size_t>(size, INT32_MAX));
    FUZZ_CHECK(inRange(p));

    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    // A tree restored from hostile bytes may carry more attributes than the
    // reader admits once the three properties are added; such a block is
    // refused as a whole, which leaves nothing to compare.
    const auto* bytes = static_cast<const char*>(saved.getData());
    AnyDocument any;
    if (!morvek::xml::read(bytes + 8, saved.getSize() - 9, any))
        return 0;
    MorvekOneAudioProcessor& copy = *instance->copy;
    copy.setStateInformation(saved.getData(), (int)saved.getSize());
    FUZZ_CHECK(sameState(p, copy));
    return 0;
}
