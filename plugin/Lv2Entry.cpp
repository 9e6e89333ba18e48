// The LV2 entry point: JUCE 7.0.5's LV2 plug-in, with the parameter values
// told to the host.
//
// JUCE's wrapper sends a parameter's value (patch:Set on the notify port) only
// when it changes after the wrapper was made, so a new instance never tells the
// values it starts with, and it ignores a host's patch:Get. A host that mirrors
// the values from the plug-in (jalv's generic controls do) then shows the
// bundle's defaults while the instance plays something else. This entry hands
// every call to JUCE's descriptor (compiled under another name, see
// cmake/Plugin.cmake) and, after JUCE's run, appends a patch:Set of every value
// in the first block and in each block where the host asked with patch:Get.
// Program changes and state restores JUCE already tells: they set every value.
//
// It also reads the host's time:Position itself: JUCE's wrapper takes the
// position from time:beat alone, which Ardour does not send (it sends the bar
// and the beat in the bar) and Qtractor fills with the beat within the bar, so
// the arpeggiator would not see where the bars lie.
//
// A state's string is checked before JUCE's wrapper decodes it: the wrapper
// sizes its buffer from the number before the first '.' without a check, so a
// damaged state ("-1.") would stop the host. A state string that does not
// decode restores nothing, as the other formats refuse a bad state.
//
// The instance handle stays JUCE's own, since JUCE's UI reaches the instance
// through the host's instance-access feature; this entry's per-instance data
// is found by handle in a fixed table.

#include "processor/HostClock.h"
#include "processor/PluginProcessor.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#undef lv2_descriptor

extern "C" const LV2_Descriptor* juce_lv2_descriptor(uint32_t index);

namespace
{

struct Uris
{
    explicit Uris(const LV2_URID_Map& map)
        : atomObject(map.map(map.handle, LV2_ATOM__Object)), atomBlank(map.map(map.handle, LV2_ATOM__Blank)),
          atomFloat(map.map(map.handle, LV2_ATOM__Float)), atomUrid(map.map(map.handle, LV2_ATOM__URID)),
          patchGet(map.map(map.handle, LV2_PATCH__Get)), patchSet(map.map(map.handle, LV2_PATCH__Set)),
          patchProperty(map.map(map.handle, LV2_PATCH__property)),
          patchValue(map.map(map.handle, LV2_PATCH__value)), atomInt(map.map(map.handle, LV2_ATOM__Int)),
          atomLong(map.map(map.handle, LV2_ATOM__Long)), atomDouble(map.map(map.handle, LV2_ATOM__Double)),
          timePosition(map.map(map.handle, LV2_TIME__Position)),
          timeSpeed(map.map(map.handle, LV2_TIME__speed)), timeBar(map.map(map.handle, LV2_TIME__bar)),
          timeBarBeat(map.map(map.handle, LV2_TIME__barBeat)), timeBeat(map.map(map.handle, LV2_TIME__beat)),
          timeBeatUnit(map.map(map.handle, LV2_TIME__beatUnit)),
          timeBeatsPerBar(map.map(map.handle, LV2_TIME__beatsPerBar)),
          timeBeatsPerMinute(map.map(map.handle, LV2_TIME__beatsPerMinute))
    {
    }

    LV2_URID atomObject, atomBlank, atomFloat, atomUrid, patchGet, patchSet, patchProperty, patchValue;
    LV2_URID atomInt, atomLong, atomDouble;
    LV2_URID timePosition, timeSpeed, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar,
        timeBeatsPerMinute;
};

// What this entry keeps of one instance. Made and freed on the host's
// instantiation thread; run reads it on the audio thread.
struct Instance
{
    Instance(LV2_Handle juceHandle, morvek::MorvekOneAudioProcessor& p, const LV2_URID_Map& map)
        : handle(juceHandle), processor(p), uris(map),
          // JUCE numbers the ports: audio inputs, audio outputs, then the event
          // input and the event output.
          eventInPort((uint32_t)(p.getTotalNumInputChannels() + p.getTotalNumOutputChannels())),
          eventOutPort(eventInPort + 1),
          stateString(map.map(map.handle, (juce::String(JucePlugin_LV2URI) + ":StateString").toRawUTF8())),
          atomString(map.map(map.handle, LV2_ATOM__String))
    {
        lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(&map));
        for (auto* param : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
            if (ranged == nullptr)
                continue;
            const auto uri = juce::String(JucePlugin_LV2URI) + ":" + ranged->getParameterID();
            parameters.push_back({ranged, map.map(map.handle, uri.toRawUTF8())});
        }
    }

    struct Parameter
    {
        const juce::RangedAudioParameter* param;
        LV2_URID urid;
    };

    LV2_Handle handle;
    morvek::MorvekOneAudioProcessor& processor;
    Uris uris;
    uint32_t eventInPort, eventOutPort;
    const LV2_Atom_Sequence* eventsIn = nullptr;
    LV2_Atom_Sequence* eventsOut = nullptr;
    std::vector<Parameter> parameters;
    LV2_Atom_Forge forge;
    bool tellValues = true;
    // The key and type of JUCE's state string, for the check on restore.
    const LV2_URID stateString, atomString;
};

constexpr size_t maxInstances = 256;
std::array<std::atomic<Instance*>, maxInstances> instances{};

Instance* find(LV2_Handle handle) noexcept
{
    for (auto& slot : instances)
        if (auto* instance = slot.load(std::memory_order_acquire);
            instance != nullptr && instance->handle == handle)
            return instance;
    return nullptr;
}

// Beyond the table's size an instance runs as JUCE's alone.
void enter(std::unique_ptr<Instance> instance)
{
    for (auto& slot : instances)
    {
        Instance* empty = nullptr;
        if (slot.compare_exchange_strong(empty, instance.get(), std::memory_order_acq_rel))
        {
            instance.release();
            return;
        }
    }
}

void remove(LV2_Handle handle)
{
    for (auto& slot : instances)
        if (auto* instance = slot.load(std::memory_order_acquire);
            instance != nullptr && instance->handle == handle)
        {
            slot.store(nullptr, std::memory_order_release);
            delete instance;
            return;
        }
}

const LV2_Descriptor& juceDescriptor()
{
    return *juce_lv2_descriptor(0);
}

const LV2_URID_Map* findMap(const LV2_Feature* const* features)
{
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>((*feature)->data);
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features)
{
    const auto* map = findMap(features);
    auto handle = juceDescriptor().instantiate(&juceDescriptor(), sampleRate, bundlePath, features);
    if (handle != nullptr && map != nullptr)
        if (auto* processor = morvek::MorvekOneAudioProcessor::newestOnThisThread())
            enter(std::make_unique<Instance>(handle, *processor, *map));
    return handle;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    if (auto* instance = find(handle))
    {
        if (port == instance->eventInPort)
            instance->eventsIn = static_cast<const LV2_Atom_Sequence*>(data);
        else if (port == instance->eventOutPort)
            instance->eventsOut = static_cast<LV2_Atom_Sequence*>(data);
    }
    juceDescriptor().connect_port(handle, port, data);
}

std::optional<double> number(const Uris& uris, const LV2_Atom* atom)
{
    if (atom == nullptr)
        return std::nullopt;
    if (atom->type == uris.atomFloat)
        return ((const LV2_Atom_Float*)atom)->body;
    if (atom->type == uris.atomDouble)
        return ((const LV2_Atom_Double*)atom)->body;
    if (atom->type == uris.atomInt)
        return ((const LV2_Atom_Int*)atom)->body;
    if (atom->type == uris.atomLong)
        return (double)((const LV2_Atom_Long*)atom)->body;
    return std::nullopt;
}

// A time:Position in quarter notes.
morvek::Transport readPosition(const Uris& uris, const LV2_Atom_Object* object)
{
    const LV2_Atom *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *beatUnit = nullptr,
                   *beatsPerBar = nullptr, *bpm = nullptr;
    lv2_atom_object_get(object, uris.timeSpeed, &speed, uris.timeBar, &bar, uris.timeBarBeat, &barBeat,
                        uris.timeBeat, &beat, uris.timeBeatUnit, &beatUnit, uris.timeBeatsPerBar,
                        &beatsPerBar, uris.timeBeatsPerMinute, &bpm, 0);
    const double quartersPerBeat = 4.0 / std::max(1.0, number(uris, beatUnit).value_or(4.0));
    morvek::Transport t;
    t.playing = number(uris, speed).value_or(0.0) != 0.0;
    if (const auto b = number(uris, bpm))
    {
        t.hasBpm = true;
        t.bpm = *b * quartersPerBeat;
    }
    const auto beats = morvek::songBeat(
        {number(uris, bar), number(uris, barBeat), number(uris, beat), number(uris, beatsPerBar)});
    t.hasPpq = beats.has_value();
    t.ppqPosition = beats.value_or(0.0) * quartersPerBeat;
    return t;
}

// The last time:Position of the block's input, if any.
std::optional<morvek::Transport> positionIn(const Instance& instance)
{
    std::optional<morvek::Transport> found;
    if (instance.eventsIn == nullptr)
        return found;
    LV2_ATOM_SEQUENCE_FOREACH(instance.eventsIn, event)
    {
        const auto type = event->body.type;
        if (type != instance.uris.atomObject && type != instance.uris.atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype == instance.uris.timePosition)
            found = readPosition(instance.uris, object);
    }
    return found;
}

bool asksForValues(const Instance& instance)
{
    if (instance.eventsIn == nullptr)
        return false;
    LV2_ATOM_SEQUENCE_FOREACH(instance.eventsIn, event)
    {
        const auto type = event->body.type;
        if (type != instance.uris.atomObject && type != instance.uris.atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype == instance.uris.patchGet)
            return true;
    }
    return false;
}

// Appends one patch:Set per parameter after what JUCE wrote, at the time of
// JUCE's last event so the sequence stays in order. Stops where the host's
// buffer ends.
void appendValues(Instance& instance, uint32_t capacity)
{
    auto* out = instance.eventsOut;
    // JUCE counts the capacity from the sequence's start; so does this.
    if (capacity <= sizeof(LV2_Atom_Sequence))
        return;
    const uint32_t bodyCapacity = capacity - (uint32_t)sizeof(LV2_Atom_Sequence);
    int64_t frames = 0;
    LV2_ATOM_SEQUENCE_FOREACH(out, event)
    {
        frames = event->time.frames;
    }

    auto* forge = &instance.forge;
    const auto& uris = instance.uris;
    for (const auto& [param, urid] : instance.parameters)
    {
        alignas(8) uint8_t buffer[128];
        auto* event = reinterpret_cast<LV2_Atom_Event*>(buffer);
        event->time.frames = frames;
        lv2_atom_forge_set_buffer(forge, buffer + sizeof(event->time), sizeof(buffer) - sizeof(event->time));
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(forge, &frame, 0, uris.patchSet);
        lv2_atom_forge_key(forge, uris.patchProperty);
        lv2_atom_forge_urid(forge, urid);
        lv2_atom_forge_key(forge, uris.patchValue);
        lv2_atom_forge_float(forge, param->convertFrom0to1(param->getValue()));
        lv2_atom_forge_pop(forge, &frame);
        if (lv2_atom_sequence_append_event(out, bodyCapacity, event) == nullptr)
            return;
    }
}

void run(LV2_Handle handle, uint32_t sampleCount)
{
    auto* instance = find(handle);
    // The host sets the output's size to its capacity before each run; JUCE's
    // run then sets it to what it wrote.
    const uint32_t capacity =
        instance != nullptr && instance->eventsOut != nullptr ? instance->eventsOut->atom.size : 0;
    if (instance != nullptr)
    {
        if (asksForValues(*instance))
            instance->tellValues = true;
        if (const auto position = positionIn(*instance))
            instance->processor.reportHostPosition(*position);
    }

    juceDescriptor().run(handle, sampleCount);

    if (instance != nullptr && instance->tellValues && instance->eventsOut != nullptr)
    {
        appendValues(*instance, capacity);
        instance->tellValues = false;
    }
}

void cleanup(LV2_Handle handle)
{
    remove(handle);
    juceDescriptor().cleanup(handle);
}

// Far above any state this plug-in saves (some kilobytes).
constexpr long maxStateBytes = 16L << 20;

// Whether JUCE's base64 form "<bytes>.<characters>" in `text` decodes: a byte
// count within reason, and enough characters, each one of JUCE's alphabet,
// to fill it.
bool decodes(const char* text, size_t size)
{
    const char* end = std::find(text, text + size, '\0');
    const char* dot = std::find(text, end, '.');
    if (dot == text || dot == end || dot - text > 9 ||
        !std::all_of(text, dot, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long bytes = std::strtol(std::string(text, dot).c_str(), nullptr, 10);
    const auto inAlphabet = [](char c)
    {
        return c == '+' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
               (c >= 'a' && c <= 'z');
    };
    const long characters = (long)(end - dot - 1);
    return bytes > 0 && bytes <= maxStateBytes && std::all_of(dot + 1, end, inAlphabet) &&
           characters * 6 >= bytes * 8;
}

// What JUCE's restore reads through: the host's store, with a state string
// that does not decode left out.
struct CheckedStore
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    const Instance& instance;
    bool refused = false;
};

const void* retrieveChecked(LV2_State_Handle store, uint32_t key, size_t* size, uint32_t* type,
                            uint32_t* flags)
{
    auto& checked = *static_cast<CheckedStore*>(store);
    const void* data = checked.retrieve(checked.handle, key, size, type, flags);
    if (data != nullptr && key == checked.instance.stateString && *type == checked.instance.atomString &&
        !decodes(static_cast<const char*>(data), *size))
    {
        checked.refused = true;
        return nullptr;
    }
    return data;
}

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*>(juceDescriptor().extension_data(LV2_STATE__interface));
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle store,
                         uint32_t flags, const LV2_Feature* const* features)
{
    const auto* instance = find(handle);
    if (instance == nullptr)
        return juceState().restore(handle, retrieve, store, flags, features);
    CheckedStore checked{retrieve, store, *instance};
    const auto status = juceState().restore(handle, retrieveChecked, &checked, flags, features);
    return checked.refused ? LV2_STATE_ERR_UNKNOWN : status;
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{juceState().save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return juceDescriptor().extension_data(uri);
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor descriptor = []
    {
        LV2_Descriptor d = juceDescriptor();
        d.instantiate = instantiate;
        d.connect_port = connectPort;
        d.run = run;
        d.cleanup = cleanup;
        d.extension_data = extensionData;
        return d;
    }();
    return index == 0 ? &descriptor : nullptr;
}
