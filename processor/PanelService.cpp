/*
 * Carries out the preset panel's actions: loading, storing, importing and exporting programs,
 * editing the selected pattern and its chain, and switching or copying sound slots. Sound and
 * pattern changes go through the undo history under a readable name. Listeners hear of a program
 * change directly after these actions. While at least one listener is registered, a timer also
 * polls the preset manager, so changes made elsewhere, such as a host's program change, are
 * reported too. The selected pattern is read from an atomic float on every call, so each edit acts
 * on whichever pattern is selected at that moment.
 */
#include "processor/PanelService.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvek
{

namespace
{
// How often a host's program change is looked for while anyone listens.
constexpr int noticeIntervalMs = 33;
} // namespace

namespace
{
// Switching is its own inverse: undo switches back.
class SwitchStep : public juce::UndoableAction
{
public:
    explicit SwitchStep(SoundSlots& slots) : slots(slots) {}
    bool perform() override
    {
        slots.switchSlot();
        return true;
    }
    bool undo() override { return perform(); }
    int getSizeInUnits() override { return 1; }

private:
    SoundSlots& slots;
};

// The other slot's sound is captured when the step is built, before perform() overwrites it, so
// undo can put it back.
class CopyStep : public juce::UndoableAction
{
public:
    explicit CopyStep(SoundSlots& slots) : slots(slots), before(slots.otherSound()) {}
    bool perform() override
    {
        slots.copyToOther();
        return true;
    }
    bool undo() override
    {
        slots.setOtherSound(before);
        return true;
    }
    int getSizeInUnits() override { return 1; }

private:
    SoundSlots& slots;
    juce::ValueTree before;
};
} // namespace

PanelService::PanelService(PresetManager& programs, LivePatterns& livePatterns, PanelUndo& undo,
                           const std::atomic<float>& selectedPattern, SoundSlots& soundSlots)
    : presets(programs), patterns(livePatterns), history(undo), selected(selectedPattern), slots(soundSlots)
{
}

PanelService::~PanelService()
{
    stopTimer();
}

// The first listener records the current program as already told, so only later changes are
// reported, and starts polling. A listener added twice is told twice.
void PanelService::addListener(Listener* listener)
{
    if (listeners.empty())
    {
        toldProgram = presets.current;
        startTimer(noticeIntervalMs);
    }
    listeners.push_back(listener);
}

void PanelService::removeListener(Listener* listener)
{
    // Removes every copy of the listener; polling stops once none are left.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty())
        stopTimer();
}

void PanelService::timerCallback()
{
    noticeProgramChange();
}

void PanelService::noticeProgramChange()
{
    // Polled about 30 times a second; listeners hear only when the current program index differs
    // from the last one told.
    if (presets.current != toldProgram)
        tellListeners();
}

void PanelService::tellListeners()
{
    toldProgram = presets.current;
    // Over a copy, so that a listener may remove itself, or another, while
    // it is told; a removed one is not told.
    const std::vector<Listener*> listening = listeners;
    for (auto* listener : listening)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->programChanged();
}

void PanelService::loadProgram(int index)
{
    const juce::String name = presets.program(index).name;
    history.changeSound("Load " + name, [this, index] { presets.load(index); });
    tellListeners();
}

void PanelService::loadPreviousProgram()
{
    constexpr int n = PresetManager::numPrograms;
    // Adding n - 1 before the modulo keeps the result non-negative: program 0 steps back to the
    // last program, n - 1.
    loadProgram((presets.current + n - 1) % n);
}

void PanelService::loadNextProgram()
{
    loadProgram((presets.current + 1) % PresetManager::numPrograms);
}

int PanelService::userProgram(int slotNumber)
{
    // User slot numbers start at 1: slot 1 is the first program after the factory ones.
    return PresetManager::numFactory + slotNumber - 1;
}

int PanelService::userSlot(int program)
{
    // Factory programs give 0, which is not a slot number.
    return program >= PresetManager::numFactory ? program - PresetManager::numFactory + 1 : 0;
}

juce::Result PanelService::storeToSlot(int slotNumber, const juce::String& name)
{
    const juce::Result stored = presets.storeUser(slotNumber, name);
    tellListeners();
    return stored;
}

bool PanelService::isFree(const PresetData& slot)
{
    // A slot counts as free when its preset holds no values.
    return slot.values.empty();
}

bool PanelService::slotIsFree(int slotNumber) const
{
    return isFree(presets.program(userProgram(slotNumber)));
}

int PanelService::storedCount(const std::vector<PresetData>& slots)
{
    return (int)std::count_if(slots.begin(), slots.end(), [](const PresetData& s) { return !isFree(s); });
}

juce::Result PanelService::exportProgram(const juce::File& file) const
{
    if (const FileResult written = presetfile::writeProgramFile(file, presets.currentSound()); !written)
        return juce::Result::fail(written.error);
    return juce::Result::ok();
}

juce::Result PanelService::exportBank(const juce::File& file) const
{
    if (const FileResult written = presetfile::writeBankFile(file, presets.user); !written)
        return juce::Result::fail(written.error);
    return juce::Result::ok();
}

presetfile::ReadResult PanelService::readProgram(const juce::File& file, PresetData& program)
{
    return presetfile::readProgramFile(file, program);
}

presetfile::ReadResult PanelService::readBank(const juce::File& file, std::vector<PresetData>& slots)
{
    return presetfile::readBankFile(file, slots);
}

juce::Result PanelService::importProgram(PresetData program, int slotNumber)
{
    // The program is loaded even if storing fails, and the slot number is clamped to 1..numUser
    // first, so an out-of-range slot still loads a real user program.
    const juce::Result stored = presets.putUser(slotNumber, std::move(program));
    loadProgram(userProgram(juce::jlimit(1, PresetManager::numUser, slotNumber)));
    return stored;
}

juce::Result PanelService::importBank(std::vector<PresetData> slots)
{
    if (const FileResult replaced = presets.replaceUserBank(std::move(slots)); !replaced)
        return juce::Result::fail(replaced.error + " The bank could not be replaced; nothing was changed.");
    tellListeners();
    return juce::Result::ok();
}

void PanelService::randomizePattern()
{
    juce::Random random;
    random.setSeedRandomly();
    changeSelectedPattern("Random pattern", [&random] { return drawRandomPattern(random); });
}

void PanelService::clearPattern()
{
    changeSelectedPattern("Clear pattern", [] { return clearedPattern(); });
}

void PanelService::generatePattern(const generator::Settings& settings)
{
    const auto index = (size_t)selectedPattern();
    // The clamped settings drive both the generated steps and the stored length, so the two agree.
    const generator::Settings s = generator::clamped(settings);
    history.changePattern("Generate pattern",
                          [&]
                          {
                              patterns.update(
                                  [&](PatternSet& set)
                                  {
                                      set.patterns[index] = generator::generate(s, set.patterns[index]);
                                      set.lengths[index] = (uint8_t)s.length;
                                  });
                          });
}

PanelService::ClipImport PanelService::importMidiClip(const juce::File& file, int arpRate)
{
    const int first = selectedPattern();
    // Only the patterns from the selected one to the last are offered, so the clip can never write
    // past the final pattern; with the selected index 5, it can fill at most numPatterns - 5
    // patterns.
    const ClipRead read = readMidiClip(file, arpRate, PatternSet::numPatterns - first);
    if (!read.clip)
        return {false, read.error};
    history.changePattern("Import MIDI", [&]
                          { patterns.update([&](PatternSet& set) { writeClip(*read.clip, set, first); }); });
    return {true, clipSummary(*read.clip, first, file.getFileName()), read.clip->droppedNotes};
}

int PanelService::selectedPattern() const
{
    // The float is rounded, then clamped to a valid index: 2.6 gives 3, and -1 gives 0.
    return std::clamp((int)std::lround(selected.load()), 0, PatternSet::numPatterns - 1);
}

void PanelService::beginPatternEdit()
{
    history.beginPatternEdit();
}

void PanelService::endPatternEdit(const juce::String& name)
{
    history.endPatternEdit(name);
}

juce::String PanelService::editedName() const
{
    return juce::String::charToString((juce::juce_wchar)patternLetter(selectedPattern()));
}

void PanelService::changePatterns(const juce::String& name, const std::function<void(PatternSet&)>& change)
{
    history.changePattern(name, [&] { patterns.update(change); });
}

void PanelService::setPatternLength(int length)
{
    // The begin/end bracket turns the length change into one undo step named after the edit.
    beginPatternEdit();
    writePatternLength(length);
    // Only the name shows the length clamped to 1..numSteps; writePatternLength hands the raw
    // value to patternedit::setLength.
    endPatternEdit("Length " + editedName() + " " + juce::String(std::clamp(length, 1, Pattern::numSteps)));
}

void PanelService::writePatternLength(int length)
{
    const int index = selectedPattern();
    patterns.update([&](PatternSet& set) { patternedit::setLength(set, index, length); });
}

void PanelService::shiftPattern(int by)
{
    const int index = selectedPattern();
    changePatterns("Shift " + editedName() + (by < 0 ? " left" : " right"),
                   [&](PatternSet& set)
                   {
                       set.patterns[(size_t)index] =
                           patternedit::shiftSteps(set.patterns[(size_t)index], set.lengthOf(index), by);
                   });
}

void PanelService::rotatePatternNotes(int by)
{
    const int index = selectedPattern();
    changePatterns("Rotate notes " + editedName(),
                   [&](PatternSet& set)
                   {
                       set.patterns[(size_t)index] =
                           patternedit::rotateNotes(set.patterns[(size_t)index], set.lengthOf(index), by);
                   });
}

bool PanelService::insertChainEntry(int position, int pattern)
{
    bool made = false;
    const auto letter = juce::String::charToString((juce::juce_wchar)patternLetter(pattern));
    changePatterns("Chain insert " + letter,
                   [&](PatternSet& set) { made = patternedit::insertChainEntry(set, position, pattern); });
    return made;
}

bool PanelService::removeChainEntry(int position)
{
    bool made = false;
    const PatternSet now = patterns.load();
    // The letter is read from a snapshot before the change, because the entry no longer exists
    // once it is removed.
    const auto letter = juce::String::charToString((juce::juce_wchar)patternLetter(now.chainEntry(position)));
    changePatterns("Chain delete " + letter,
                   [&](PatternSet& set) { made = patternedit::removeChainEntry(set, position); });
    return made;
}

bool PanelService::moveChainEntry(int position, int by)
{
    bool made = false;
    const PatternSet now = patterns.load();
    const auto letter = juce::String::charToString((juce::juce_wchar)patternLetter(now.chainEntry(position)));
    changePatterns("Chain move " + letter,
                   [&](PatternSet& set) { made = patternedit::moveChainEntry(set, position, by); });
    return made;
}

void PanelService::copyPattern()
{
    const int index = selectedPattern();
    const PatternSet now = patterns.load();
    // The clipboard keeps the steps, the length and the source index; the source index is used
    // only to name the paste.
    clipboard = Clip{now.patterns[(size_t)index], now.lengthOf(index), index};
}

juce::String PanelService::copiedName() const
{
    if (!clipboard)
        return {};
    return juce::String::charToString((juce::juce_wchar)patternLetter(clipboard->from));
}

void PanelService::pastePattern()
{
    if (!clipboard)
        return;
    const int index = selectedPattern();
    // A copy of the clipboard is taken so the change works from stable values.
    const Clip clip = *clipboard;
    changePatterns("Paste " + copiedName() + " to " + editedName(),
                   [&](PatternSet& set)
                   {
                       set.patterns[(size_t)index] = clip.steps;
                       patternedit::setLength(set, index, clip.length);
                   });
}

void PanelService::changeSelectedPattern(const juce::String& name, const std::function<Pattern()>& make)
{
    const int index = selectedPattern();
    history.changePattern(name,
                          [&] { editPattern(patterns, index, [&](Pattern& edited) { edited = make(); }); });
}

void PanelService::switchSoundSlot()
{
    // The name is built before performing, so it names the slot being switched to; slots are
    // numbered 0 and 1.
    history.perform(new SwitchStep(slots), "Switch to " + slotName(1 - slots.active()));
    tellListeners();
}

void PanelService::copySoundSlot()
{
    const int from = slots.active();
    history.perform(new CopyStep(slots), "Copy " + slotName(from) + " to " + slotName(1 - from));
    tellListeners();
}

bool PanelService::undo()
{
    const bool undone = history.undo();
    tellListeners();
    return undone;
}

bool PanelService::redo()
{
    const bool redone = history.redo();
    tellListeners();
    return redone;
}

Pattern PanelService::drawRandomPattern(juce::Random& random)
{
    Pattern drawn;
    // The draws happen in this order for every step, so that a seed names a
    // pattern; accent and slide are drawn even for steps that stay silent.
    for (int i = 0; i < Pattern::numSteps; ++i)
    {
        // The first step of each group of four is always on, and the short-circuit skips its on
        // draw; the other steps are on with about 70 % chance. Accent comes in about 28 % of draws
        // and slide in about 22 %.
        const bool on = i % 4 == 0 || random.nextFloat() > 0.3f;
        const bool accented = random.nextFloat() > 0.72f;
        const bool sliding = random.nextFloat() > 0.78f;
        // Notes are drawn uniformly from randomNotes, whatever the step's flags.
        drawn.notes[(size_t)i] = randomNotes[random.nextInt((int)std::size(randomNotes))];
        drawn.flags[(size_t)i] =
            (uint8_t)((on ? StepOn : 0) | (accented ? StepAccent : 0) | (sliding ? StepSlide : 0));
    }
    return drawn;
}

Pattern PanelService::clearedPattern()
{
    Pattern cleared;
    // Every step is marked as on with no accent or slide; the notes keep Pattern's defaults.
    cleared.flags.fill(StepOn);
    return cleared;
}

} // namespace morvek
