#include "processor/MidiLearn.h"

#include "parameters/Parameters.h"
#include "presets/WholeFile.h"
#include "presets/XmlReader.h"

namespace morvek
{

namespace
{
constexpr int modWheelController = 1;
constexpr int sustainController = 64;
constexpr int firstModeController = 120;
constexpr int drainIntervalMs = 20;

// The controller number of a control change message, or -1 for any other.
int controllerOf(const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes != 3 || (event.data[0] & 0xF0) != 0xB0)
        return -1;
    return event.data[1] & 0x7F;
}

// A controller value as a normalised parameter value: a continuous
// parameter takes the whole range in 127 steps; a parameter with fewer than
// 128 steps (choices, switches, whole numbers) gets equal shares of the 128
// controller values, so every choice is as easy to reach as the others.
float normalisedValue(const juce::RangedAudioParameter& parameter, int value) noexcept
{
    const int steps = parameter.getNumSteps();
    if (steps < 2 || steps > MidiLearn::numControllers)
        return (float)value / 127.0f;
    const int index = value * steps / MidiLearn::numControllers;
    return (float)index / (float)(steps - 1);
}
} // namespace

MidiLearn::MidiLearn(juce::AudioProcessorValueTreeState& state)
{
    for (const auto& def : allParams())
        parameters.push_back(state.getParameter(def.id));
    for (auto& entry : table)
        entry.store(noParameter);
    for (auto& value : latest)
        value.store(-1);
    kept.ensureStorageAllocated(scratchBytes);
}

MidiLearn::~MidiLearn()
{
    stopTimer();
}

bool MidiLearn::isLearnable(int controller) noexcept
{
    return controller >= 0 && controller < firstModeController && controller != modWheelController &&
           controller != sustainController;
}

juce::String MidiLearn::describe(int controller)
{
    return "CC " + juce::String(controller) + " ch any";
}

bool MidiLearn::holdsController(const juce::MidiBuffer& midi) const noexcept
{
    const bool learningNow = learning.load() != noParameter;
    for (const auto event : midi)
    {
        const int controller = controllerOf(event);
        if (isLearnable(controller) && (learningNow || table[(size_t)controller].load() != noParameter))
            return true;
    }
    return false;
}

void MidiLearn::filter(juce::MidiBuffer& midi) noexcept
{
    if (!holdsController(midi))
        return;
    // The kept events' records (each event's bytes with the buffer's header
    // in front) are copied whole and in order into reserved room and back:
    // the room and the buffer each hold every byte of the block, so nothing
    // allocates, and each record is copied once, where adding events one by
    // one would search the buffer for every event. A block too big for the
    // room keeps its controllers, which the engine ignores, and still moves
    // their parameters.
    bool gather = midi.data.size() <= scratchBytes;
    kept.clearQuick();
    const juce::uint8* recordEnd = midi.data.begin();
    std::array<int8_t, numControllers> last;
    last.fill(-1);
    for (const auto event : midi)
    {
        const auto* record = recordEnd;
        recordEnd = event.data + event.numBytes;
        const int controller = controllerOf(event);
        if (isLearnable(controller))
        {
            auto& entry = table[(size_t)controller];
            if (learning.load() != noParameter)
            {
                const int target = learning.exchange(noParameter);
                if (target != noParameter)
                {
                    entry.store((int16_t)target);
                    push({(int16_t)target, (uint8_t)controller, 0, true});
                }
            }
            if (entry.load() != noParameter)
            {
                last[(size_t)controller] = (int8_t)(event.data[2] & 0x7F);
                continue;
            }
        }
        if (gather)
            kept.addArray(record, (int)(recordEnd - record));
    }
    // Records that do not tile the buffer would be copied wrongly: then the
    // buffer stays as it is.
    if (gather && recordEnd == midi.data.end())
    {
        midi.data.clearQuick();
        midi.data.addArray(kept.begin(), kept.size());
    }
    kept.clearQuick();
    // One value per controller and block: the last, as a host's automation
    // would send.
    for (int controller = 0; controller < numControllers; ++controller)
        if (last[(size_t)controller] >= 0)
            consume(controller, last[(size_t)controller]);
}

void MidiLearn::consume(int controller, int value) noexcept
{
    latest[(size_t)controller].store((int8_t)value);
    const int parameter = table[(size_t)controller].load();
    if (parameter != noParameter)
        push({(int16_t)parameter, (uint8_t)controller, (uint8_t)value, false});
}

void MidiLearn::push(const Pending& pending) noexcept
{
    const auto scope = fifo.write(1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
    {
        // The message thread is behind: it catches up from the latest values.
        overflowed.store(true);
        return;
    }
    queue[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = pending;
}

void MidiLearn::dispatchPending()
{
    const bool catchUp = overflowed.exchange(false);
    const auto scope = fifo.read(fifo.getNumReady());
    scope.forEach(
        [this](int index)
        {
            const auto& pending = queue[(size_t)index];
            if (pending.learned)
                applyLearned(pending.controller, pending.parameter);
            else
                applyValue(pending.parameter, pending.value);
        });
    if (catchUp)
        applyLatest();
}

void MidiLearn::timerCallback()
{
    dispatchPending();
    drainWhileNeeded();
}

// The audio thread queues values only for mapped controllers and while a
// parameter is learning, so with neither (and nothing left queued) the 50 Hz
// timer would only cost wake-ups, in every instance, editor open or not.
void MidiLearn::drainWhileNeeded()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    const bool needed = learning.load() != noParameter || hasMappings() || fifo.getNumReady() > 0;
    if (needed && !isTimerRunning())
        startTimer(drainIntervalMs);
    else if (!needed && isTimerRunning())
        stopTimer();
}

void MidiLearn::applyValue(int parameter, int value)
{
    if (parameter < 0 || parameter >= (int)parameters.size() || parameters[(size_t)parameter] == nullptr)
        return;
    auto& target = *parameters[(size_t)parameter];
    const float normalised = normalisedValue(target, value);
    if (target.getValue() == normalised)
        return;
    if (onMoving)
        onMoving(true);
    target.beginChangeGesture();
    target.setValueNotifyingHost(normalised);
    target.endChangeGesture();
    if (onMoving)
        onMoving(false);
}

void MidiLearn::applyLearned(int controller, int parameter)
{
    // The audio thread has already pointed the controller at the parameter;
    // a parameter keeps only its newest controller.
    for (int other = 0; other < numControllers; ++other)
        if (other != controller && table[(size_t)other].load() == parameter)
            table[(size_t)other].store(noParameter);
    changed();
}

void MidiLearn::applyLatest()
{
    for (int controller = 0; controller < numControllers; ++controller)
    {
        const int value = latest[(size_t)controller].load();
        if (value >= 0)
            applyValue(table[(size_t)controller].load(), value);
    }
}

int MidiLearn::indexOf(const juce::String& parameterId) const
{
    return paramIndex(parameterId.toRawUTF8());
}

void MidiLearn::startLearning(const juce::String& parameterId)
{
    const int index = indexOf(parameterId);
    if (index >= 0)
        learning.store(index);
    drainWhileNeeded();
}

void MidiLearn::stopLearning() noexcept
{
    learning.store(noParameter);
    drainWhileNeeded();
}

juce::String MidiLearn::learningParameter() const
{
    const int index = learning.load();
    return index == noParameter ? juce::String() : juce::String(allParams()[(size_t)index].id);
}

void MidiLearn::setEntry(int controller, int parameter)
{
    for (auto& entry : table)
        if (entry.load() == parameter)
            entry.store(noParameter);
    table[(size_t)controller].store((int16_t)parameter);
}

bool MidiLearn::map(int controller, const juce::String& parameterId)
{
    const int index = indexOf(parameterId);
    if (!isLearnable(controller) || index < 0)
        return false;
    setEntry(controller, index);
    changed();
    return true;
}

int MidiLearn::controllerFor(const juce::String& parameterId) const
{
    const int index = indexOf(parameterId);
    for (int controller = 0; controller < numControllers; ++controller)
        if (index >= 0 && table[(size_t)controller].load() == index)
            return controller;
    return -1;
}

juce::String MidiLearn::parameterFor(int controller) const
{
    if (controller < 0 || controller >= numControllers)
        return {};
    const int index = table[(size_t)controller].load();
    return index == noParameter ? juce::String() : juce::String(allParams()[(size_t)index].id);
}

void MidiLearn::forget(const juce::String& parameterId)
{
    const int index = indexOf(parameterId);
    bool found = false;
    for (auto& entry : table)
        if (index >= 0 && entry.load() == index)
        {
            entry.store(noParameter);
            found = true;
        }
    if (found)
        changed();
}

void MidiLearn::forgetAll()
{
    if (!hasMappings())
        return;
    for (auto& entry : table)
        entry.store(noParameter);
    changed();
}

bool MidiLearn::hasMappings() const noexcept
{
    for (const auto& entry : table)
        if (entry.load() != noParameter)
            return true;
    return false;
}

void MidiLearn::changed()
{
    drainWhileNeeded();
    if (onMappingsChanged)
        onMappingsChanged();
}

std::unique_ptr<juce::XmlElement> MidiLearn::toXml() const
{
    auto element = std::make_unique<juce::XmlElement>(xmlTag);
    for (int controller = 0; controller < numControllers; ++controller)
    {
        const auto id = parameterFor(controller);
        if (id.isEmpty())
            continue;
        auto* map = element->createNewChildElement("MAP");
        map->setAttribute("cc", controller);
        map->setAttribute("param", id);
    }
    return element;
}

void MidiLearn::fromTree(const juce::ValueTree& element)
{
    std::array<int, numControllers> next;
    next.fill(noParameter);
    for (const auto& map : element)
    {
        if (!map.hasType("MAP"))
            continue;
        const int index = indexOf(map["param"].toString());
        const auto cc = map["cc"].toString().trim();
        const auto controller =
            cc.containsOnly("0123456789") ? morvek::xml::integer(cc.toStdString()) : std::nullopt;
        if (index < 0 || !controller || !isLearnable(*controller))
            continue;
        for (auto& entry : next)
            if (entry == index)
                entry = noParameter;
        next[(size_t)*controller] = index;
    }
    bool differs = false;
    for (int controller = 0; controller < numControllers; ++controller)
        differs = table[(size_t)controller].exchange((int16_t)next[(size_t)controller]) !=
                      next[(size_t)controller] ||
                  differs;
    if (differs)
        changed();
}

namespace
{

// Builds the mappings element of a mappings file as the reader meets it: the
// root must be the mappings element; each "MAP" below it keeps its
// controller and parameter as text.
class MappingsReader : public morvek::xml::Handler
{
public:
    bool startElement(std::string_view tag, const morvek::xml::Attribute* attributes, int count,
                      int depth) override
    {
        if (depth == 0)
            return tag == MidiLearn::xmlTag;
        if (depth == 1 && tag == "MAP")
        {
            juce::ValueTree map("MAP");
            for (int i = 0; i < count; ++i)
                if (attributes[i].name == "cc" || attributes[i].name == "param")
                    map.setProperty(juce::Identifier(text(attributes[i].name)), text(attributes[i].value),
                                    nullptr);
            tree.appendChild(map, nullptr);
        }
        return true;
    }

    juce::ValueTree tree{MidiLearn::xmlTag};

private:
    static juce::String text(std::string_view t) { return juce::String::fromUTF8(t.data(), (int)t.size()); }
};

} // namespace

FileResult MidiLearn::readFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    const FileResult loaded = wholefile::read(file, bytes, morvek::xml::Limits{}.maxBytes);
    MappingsReader reader;
    const bool readable = loaded && morvek::xml::read(bytes.getData(), bytes.getSize(), reader);
    fromTree(readable ? reader.tree : juce::ValueTree());
    if (!loaded || readable)
        return loaded;
    return FileResult::failed("The controller mappings \"" + file.getFullPathName() + "\" are damaged.");
}

FileResult MidiLearn::writeFile(const juce::File& file) const
{
    return wholefile::write(file, toXml()->toString());
}

} // namespace morvek
