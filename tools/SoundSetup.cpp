#include "tools/SoundSetup.h"

#include "presets/PresetFile.h"
#include "presets/WholeFile.h"
#include "processor/PluginProcessor.h"
#include "tools/RenderErrors.h"

namespace morvek::render
{

namespace
{
[[noreturn]] void fail(const juce::String& message)
{
    throw UsageError(message.toStdString());
}

juce::RangedAudioParameter& findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() == id)
                return *ranged;
    fail("unknown parameter ID \"" + id + "\"");
}

void selectProgram(juce::AudioProcessor& processor, int index)
{
    const int count = processor.getNumPrograms();
    if (index >= count)
        fail("--program " + juce::String(index) + ": the programs are 0 to " + juce::String(count - 1));
    processor.setCurrentProgram(index);
}

int programNamed(juce::AudioProcessor& processor, const juce::String& name)
{
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName(i).equalsIgnoreCase(name.trim()))
            return i;
    fail("no program is named \"" + name + "\"");
}

// A block the processor does not take (another plug-in's, or no state block
// at all) is an error here, where the processor itself would ignore it
// without a word.
void restoreState(juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    if (const FileResult read = wholefile::read(file, data); !read)
        fail(read.error);
    auto& morvekOne = dynamic_cast<MorvekOneAudioProcessor&>(processor);
    if (!morvekOne.restoreState(data.getData(), (int)data.getSize()))
        fail("\"" + file.getFullPathName() + "\" is not a " + processor.getName() + " state block");
}

void setParameter(juce::AudioProcessor& processor, const ParameterSetting& setting)
{
    auto& parameter = findParameter(processor, setting.id);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(setting.value));
}

// A program file plays as a program does: every value and the pattern.
void applyProgramFile(juce::AudioProcessor& processor, const juce::File& file)
{
    PresetData program;
    const auto result = presetfile::readProgramFile(file, program);
    if (!result.ok)
        fail(result.error);
    dynamic_cast<MorvekOneAudioProcessor&>(processor).presets.apply(program);
}

// The pattern has no host interface: it is reached through the processor itself.
void setPattern(juce::AudioProcessor& processor, const juce::String& text)
{
    auto& morvekOne = dynamic_cast<MorvekOneAudioProcessor&>(processor);
    const auto read = Pattern::fromString(text.toStdString());
    if (!read)
        fail("malformed pattern text \"" + text + "\": it needs 16 \"flags:note\" items joined by \";\"");
    editPattern(morvekOne.patterns, 0, [&](Pattern& a) { a = *read; });
}

// A text of fewer items than steps sets the first steps and the length; the
// steps past it stay as they were. The options were checked for form.
void setPatternSlots(juce::AudioProcessor& processor, const RenderOptions& options)
{
    auto& morvekOne = dynamic_cast<MorvekOneAudioProcessor&>(processor);
    morvekOne.patterns.update(
        [&](PatternSet& set)
        {
            for (const auto& slot : options.patternSlots)
            {
                int items = 0;
                const auto read = Pattern::fromItems(slot.text.toStdString(), items);
                auto& pattern = set.patterns[(size_t)slot.slot];
                std::copy_n(read->flags.begin(), items, pattern.flags.begin());
                std::copy_n(read->notes.begin(), items, pattern.notes.begin());
                std::copy_n(read->options.begin(), items, pattern.options.begin());
                if (slot.text.containsChar('#'))
                    pattern.seed = read->seed;
                set.lengths[(size_t)slot.slot] = (uint8_t)items;
            }
            for (const auto& seed : options.patternSeeds)
                set.patterns[(size_t)seed.slot].seed = seed.seed;
            if (options.chain)
                set.readChainText(options.chain->toStdString());
        });
}
// Plays the other slot when the one asked for is not in use, as a click on
// A | B does.
void chooseSoundSlot(juce::AudioProcessor& processor, int slot)
{
    auto& slots = dynamic_cast<MorvekOneAudioProcessor&>(processor).soundSlots;
    if (slots.active() != slot)
        slots.switchSlot();
}
} // namespace

void applySound(juce::AudioProcessor& processor, const RenderOptions& options)
{
    if (options.program)
        selectProgram(processor, *options.program);
    if (options.presetName)
        processor.setCurrentProgram(programNamed(processor, *options.presetName));
    if (options.presetFile)
        applyProgramFile(processor, *options.presetFile);
    if (options.stateFile)
        restoreState(processor, *options.stateFile);
    if (options.soundSlot)
        chooseSoundSlot(processor, *options.soundSlot);
    for (const auto& setting : options.settings)
        setParameter(processor, setting);
    if (options.pattern)
        setPattern(processor, *options.pattern);
    setPatternSlots(processor, options);
}

float parameterValue(juce::AudioProcessor& processor, const juce::String& id)
{
    const auto& parameter = findParameter(processor, id);
    return parameter.convertFrom0to1(parameter.getValue());
}

} // namespace morvek::render
