/*
 * Keeps the panel's changes in one juce::UndoManager as three kinds of step: a parameter's value
 * before and after one of its gestures, the whole pattern set before and after an edit, and a
 * whole sound (every parameter value, the patterns and the program number) around a program load.
 * Undoing or redoing a step writes its values back through setParameter or the live patterns. The
 * applying flag, set while setParameter runs, keeps those writes from coming back as new gestures.
 * record opens a new transaction unless a wheel notch joins the last one, and recording, undo,
 * redo and clear all end any run of notches.
 */
#include "processor/PanelUndo.h"

#include <algorithm>

namespace morvek
{

namespace
{

// Wheel turns arrive as one short gesture per notch; notches this close
// together on one knob are one turn.
constexpr juce::uint32 joinWithinMs = 600;
// A gesture shorter than 30 ms counts as a wheel notch, not a drag. A notch ending 400 ms after
// the last one on the same knob joins it; one ending 700 ms after starts a new step.
constexpr juce::uint32 notchMs = 30;

// Switches and choices never join, so quick clicks on them stay separate steps.
bool isContinuous(const juce::AudioProcessorParameter& parameter)
{
    return !parameter.isBoolean() && dynamic_cast<const juce::AudioParameterChoice*>(&parameter) == nullptr;
}

} // namespace

class PanelUndo::ParameterStep : public juce::UndoableAction
{
public:
    ParameterStep(PanelUndo& owner, int index, float before, float after)
        : owner(owner), index(index), before(before), after(after)
    {
    }

    // UndoManager::perform calls this at once, so the new value is written again; setParameter
    // skips it because the parameter already holds it.
    bool perform() override
    {
        owner.setParameter(index, after);
        return true;
    }

    bool undo() override
    {
        owner.setParameter(index, before);
        return true;
    }

    // With the manager built as {maxSteps, 1}, each step counts one unit, so at most 100 steps are
    // kept.
    int getSizeInUnits() override { return 1; }

    // Called only for steps in the same transaction, which happens when record skipped
    // beginNewTransaction. Two notches 0.50→0.52 and 0.52→0.54 on one knob become one step
    // 0.50→0.54. A step for another parameter, or one that is not a ParameterStep, gets nullptr
    // and stays a separate action.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override
    {
        auto* later = dynamic_cast<ParameterStep*>(next);
        if (later == nullptr || later->index != index)
            return nullptr;
        return new ParameterStep(owner, index, before, later->after);
    }

private:
    PanelUndo& owner;
    int index;
    float before, after;
};

class PanelUndo::PatternStep : public juce::UndoableAction
{
public:
    // Holds copies of the whole set, so undo and redo bring back steps, lengths and chain
    // together.
    PatternStep(PanelUndo& owner, const PatternSet& before, const PatternSet& after)
        : owner(owner), before(before), after(after)
    {
    }

    bool perform() override
    {
        owner.patterns.store(after);
        return true;
    }

    bool undo() override
    {
        owner.patterns.store(before);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    PanelUndo& owner;
    PatternSet before, after;
};

class PanelUndo::SoundStep : public juce::UndoableAction
{
public:
    SoundStep(PanelUndo& owner, Sound before, Sound after)
        : owner(owner), before(std::move(before)), after(std::move(after))
    {
    }

    bool perform() override
    {
        owner.restoreSound(after);
        return true;
    }

    bool undo() override
    {
        owner.restoreSound(before);
        return true;
    }

    int getSizeInUnits() override { return 1; }

private:
    PanelUndo& owner;
    Sound before, after;
};

// Sizing both vectors to the parameter count lets any index that passes the check in
// parameterGestureChanged be used.
PanelUndo::PanelUndo(juce::AudioProcessor& p, LivePatterns& livePatterns, PresetManager& programs)
    : processor(p), patterns(livePatterns), presets(programs)
{
    const auto& parameters = processor.getParameters();
    gestureStart.resize((size_t)parameters.size());
    gestureStartMs.resize((size_t)parameters.size());
    for (auto* parameter : parameters)
        parameter->addListener(this);
}

PanelUndo::~PanelUndo()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

void PanelUndo::parameterGestureChanged(int index, bool starting)
{
    // Ignored: gestures made by setParameter itself, gestures while recording is off, out-of-range
    // indices and calls off the message thread.
    if (applying || !recording || index < 0 || (size_t)index >= gestureStart.size() ||
        !juce::MessageManager::existsAndIsCurrentThread())
        return;
    auto* parameter = processor.getParameters()[index];
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (starting)
    {
        gestureStart[(size_t)index] = parameter->getValue();
        gestureStartMs[(size_t)index] = now;
        return;
    }
    const float before = gestureStart[(size_t)index];
    const float after = parameter->getValue();
    // A gesture that ends where it began, such as a click without a move, makes no step.
    if (after == before)
        return;
    // Unsigned subtraction keeps the elapsed time right even when the millisecond counter wraps.
    const bool notch = now - gestureStartMs[(size_t)index] < notchMs;
    const bool join =
        notch && index == lastGestureIndex && now - lastGestureEnd < joinWithinMs && isContinuous(*parameter);
    record(new ParameterStep(*this, index, before, after), parameter->getName(64), join);
    // Set after record because record clears lastGestureIndex.
    lastGestureIndex = index;
    lastGestureEnd = now;
}

void PanelUndo::record(juce::UndoableAction* step, const juce::String& name, bool joinLast)
{
    if (!joinLast)
        manager.beginNewTransaction(name);
    // Any recorded step ends a run of notches, so two notches with a pattern edit between them
    // stay two steps.
    lastGestureIndex = -1;
    manager.perform(step);
}

void PanelUndo::changePattern(const juce::String& name, const std::function<void()>& edit)
{
    beginPatternEdit();
    edit();
    endPatternEdit(name);
}

void PanelUndo::beginPatternEdit()
{
    // A second begin without an end replaces this snapshot.
    patternsAtBegin = patterns.load();
    patternEditOpen = true;
}

void PanelUndo::endPatternEdit(const juce::String& name)
{
    // An end with no open begin, or a second end, records nothing.
    if (!patternEditOpen)
        return;
    patternEditOpen = false;
    const PatternSet now = patterns.load();
    if (now != patternsAtBegin)
        record(new PatternStep(*this, patternsAtBegin, now), name, false);
}

void PanelUndo::changeSound(const juce::String& name, const std::function<void()>& change)
{
    Sound before = captureSound();
    change();
    Sound after = captureSound();
    // Reloading the program already loaded, with nothing changed, makes no step.
    if (after.values != before.values || after.patterns != before.patterns || after.program != before.program)
        record(new SoundStep(*this, std::move(before), std::move(after)), name, false);
}

bool PanelUndo::undo()
{
    // A notch made after an undo or redo must not join a step that is no longer last.
    lastGestureIndex = -1;
    return manager.undo();
}

bool PanelUndo::redo()
{
    lastGestureIndex = -1;
    return manager.redo();
}

bool PanelUndo::canUndo() const
{
    return manager.canUndo();
}

bool PanelUndo::canRedo() const
{
    return manager.canRedo();
}

juce::String PanelUndo::undoName() const
{
    return manager.getUndoDescription();
}

juce::String PanelUndo::redoName() const
{
    return manager.getRedoDescription();
}

void PanelUndo::clear()
{
    lastGestureIndex = -1;
    manager.clearUndoHistory();
}

PanelUndo::Sound PanelUndo::captureSound() const
{
    Sound sound;
    for (auto* parameter : processor.getParameters())
        sound.values.push_back(parameter->getValue());
    sound.patterns = patterns.load();
    sound.program = presets.current;
    return sound;
}

void PanelUndo::restoreSound(const Sound& sound)
{
    // Values are matched to parameters by position, the order captureSound read them in.
    for (size_t i = 0; i < sound.values.size(); ++i)
        setParameter((int)i, sound.values[i]);
    patterns.store(sound.patterns);
    presets.current = sound.program;
}

// Through the host, inside a gesture of its own so a host that records
// automation takes the change; this class does not record it again.
void PanelUndo::setParameter(int index, float value)
{
    auto* parameter = processor.getParameters()[index];
    // juce::Array's operator[] returns nullptr for an index out of range. An unchanged value is
    // skipped so the host sees no empty gesture.
    if (parameter == nullptr || parameter->getValue() == value)
        return;
    // Restored when the function returns, so the gesture callbacks fired by the calls below return
    // early.
    const juce::ScopedValueSetter<bool> quiet(applying, true);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(value);
    parameter->endChangeGesture();
}

} // namespace morvek
