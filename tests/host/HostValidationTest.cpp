// The built plug-in binaries, loaded and driven through JUCE's own hosting the
// way a DAW would: scanning, parameters, programs, processing at every common
// rate and block size, automation, state, program changes and the editor.
// Our own code appears only as the expectation: the parameter table and the
// factory library's names.

#include "parameters/Parameters.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using morvek::allParams;
using morvek::ParamDef;

constexpr int numParams = 71;

struct Hosted
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::unique_ptr<Hosted> load(const juce::String& formatName, double rate, int block)
{
    auto hosted = std::make_unique<Hosted>();
    juce::OwnedArray<juce::PluginDescription> types;
    if (formatName == "LV2")
    {
        auto* format = new juce::LV2PluginFormat();
        hosted->formats.addFormat(format);
        format->searchPathsForPlugins(juce::FileSearchPath(MORVEK_LV2_DIR), false, false);
        format->findAllTypesForFile(types, MORVEK_LV2_URI);
    }
    else
    {
        auto* format = new juce::VST3PluginFormat();
        hosted->formats.addFormat(format);
        format->findAllTypesForFile(types, MORVEK_VST3_BUNDLE);
    }
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    hosted->instance = hosted->formats.createPluginInstance(*types[0], rate, block, error);
    if (hosted->instance == nullptr)
        return nullptr;
    hosted->instance->enableAllBuses();
    return hosted;
}

// Our 71 parameters in table order, found by name: hosts may list them in
// another order (JUCE's LV2 host sorts them by URI) and add their own (a VST3
// host's program parameter, an LV2 host's bypass).
std::vector<juce::AudioProcessorParameter*> ours(juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> found;
    for (const auto& def : allParams())
        for (auto* p : plugin.getParameters())
            if (p->getName(100) == def.name)
                found.push_back(p);
    return found;
}

// A held chord from the first sample until `noteOffSample`.
struct Phrase
{
    int64_t noteOffSample;

    void addEvents(juce::MidiBuffer& midi, int64_t start, int length) const
    {
        if (start == 0)
            for (int note : {36, 48, 55, 60})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)110), 0);
        if (noteOffSample >= start && noteOffSample < start + length)
            for (int note : {36, 48, 55, 60})
                midi.addEvent(juce::MidiMessage::noteOff(1, note), (int)(noteOffSample - start));
    }
};

struct OutputCheck
{
    float peak = 0.0f;
    bool finite = true;
    bool subnormal = false;

    void scan(const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample(ch, i);
                finite = finite && std::isfinite(x);
                subnormal = subnormal || (x != 0.0f && std::fabs(x) < std::numeric_limits<float>::min());
                peak = std::max(peak, std::fabs(x));
            }
    }
};

struct Rendered
{
    OutputCheck all;
    float tailPeak = 0.0f; // of the last 100 ms
};

// Renders `seconds` in blocks whose sizes come from `nextBlock`.
template <typename NextBlock>
Rendered render(juce::AudioPluginInstance& plugin, double rate, double seconds, const Phrase& phrase,
                NextBlock nextBlock)
{
    const auto total = (int64_t)(seconds * rate);
    const auto lastStretch = total - (int64_t)(0.1 * rate);
    Rendered result;
    juce::AudioBuffer<float> buffer(2, 8192);
    juce::MidiBuffer midi;
    for (int64_t pos = 0; pos < total;)
    {
        const int n = (int)std::min<int64_t>(nextBlock(), total - pos);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        midi.clear();
        phrase.addEvents(midi, pos, n);
        plugin.processBlock(buffer, midi);
        result.all.scan(buffer);
        if (pos + n > lastStretch)
        {
            OutputCheck tail;
            tail.scan(buffer);
            result.tailPeak = std::max(result.tailPeak, tail.peak);
        }
        pos += n;
    }
    return result;
}

juce::StringArray choicesOf(const ParamDef& def)
{
    juce::StringArray choices;
    choices.addTokens(def.choices, "|", "");
    return choices;
}

int stepsOf(const ParamDef& def)
{
    switch (def.kind)
    {
        case morvek::ParamKind::Choice:
            return choicesOf(def).size();
        case morvek::ParamKind::Int:
            return (int)(def.maxValue - def.minValue) + 1;
        case morvek::ParamKind::Bool:
            return 2;
        default:
            return 0;
    }
}

// Whether `text`, which a host shows for a parameter, names the real value
// `v`: a VST3 host shows our own value text, JUCE's LV2 host the bare number
// (the labels of choices and switches come from the bundle in both).
bool showsValue(const juce::String& text, const ParamDef& def, float v, bool lv2)
{
    switch (def.kind)
    {
        case morvek::ParamKind::Choice:
            return text == choicesOf(def)[(int)std::lround(v)];
        case morvek::ParamKind::Bool:
            return text == (v > 0.5f ? "On" : "Off");
        default:
            if (!lv2)
                return text == morvek::valueText(def, v);
            return std::fabs(text.getFloatValue() - v) <= 1.0e-5f * std::max(1.0f, std::fabs(v));
    }
}

// The normalised value the plug-in keeps of what the host last set: stepped
// parameters snap to their nearest step, evenly spaced in both formats.
float snapped(const juce::AudioProcessorParameter& p, const ParamDef& def)
{
    const float v = p.getValue();
    if (stepsOf(def) == 0)
        return v;
    const auto last = (float)(stepsOf(def) - 1);
    return std::round(v * last) / last;
}

class HostValidation : public ::testing::TestWithParam<const char*>
{
protected:
    bool isLv2() const { return juce::String(GetParam()) == "LV2"; }

    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_P(HostValidation, ParametersHaveTheTableNamesRangesAndSteps)
{
    auto hosted = load(GetParam(), 48000.0, 512);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    EXPECT_EQ(plugin.getName(), "morvek one");
    EXPECT_TRUE(plugin.acceptsMidi());

    const auto params = ours(plugin);
    ASSERT_EQ(params.size(), (size_t)numParams);
    if (!isLv2())
    {
        for (int i = 0; i < numParams; ++i)
            EXPECT_EQ(plugin.getParameters()[i], params[(size_t)i]) << "host order " << i;
    }

    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& def = allParams()[i];
        const auto& p = *params[i];
        SCOPED_TRACE(def.id);
        EXPECT_TRUE(p.isAutomatable());
        // Whole numbers look continuous to both hosts (JUCE's integer
        // parameter is not discrete, and its LV2 host reads only an integer
        // range type as one); the plug-in snaps them itself.
        const bool listed = def.kind == morvek::ParamKind::Choice || def.kind == morvek::ParamKind::Bool;
        EXPECT_EQ(p.isDiscrete(), listed);
        if (listed)
        {
            EXPECT_EQ(p.getNumSteps(), stepsOf(def));
        }
        EXPECT_PRED4(showsValue, p.getText(0.0f, 100), def, def.minValue, isLv2());
        EXPECT_PRED4(showsValue, p.getText(1.0f, 100), def, def.maxValue, isLv2());
        EXPECT_PRED4(showsValue, p.getText(p.getDefaultValue(), 100), def, def.defaultValue, isLv2());
    }
}

// The factory programs' names by number, from the bank's data files, which
// this program reads for itself (it does not link the plug-in's reader).
juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (int i = 0; i < 100; ++i)
        names.add({});
    for (const auto& file :
         juce::File(MORVEK_FACTORY_BANK_DIR).findChildFiles(juce::File::findFiles, false, "*.xml"))
        if (const auto bank = juce::parseXML(file))
            for (const auto* preset : bank->getChildIterator())
                names.set(preset->getIntAttribute("slot"), preset->getStringAttribute("name"));
    return names;
}

// A VST3 host sees the 200 programs; an LV2 host sees the bundle's presets,
// the factory's alone: a bundle cannot know the user's own slots.
TEST_P(HostValidation, ProgramsAreTheFactoryPresetsAndUserSlots)
{
    auto hosted = load(GetParam(), 48000.0, 512);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;

    juce::StringArray expected = factoryNames();
    if (!isLv2())
        for (int slot = 1; slot <= 100; ++slot)
            expected.add("USER " + juce::String(slot).paddedLeft('0', 3));

    ASSERT_EQ(plugin.getNumPrograms(), expected.size());
    juce::StringArray names;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        names.add(plugin.getProgramName(i));
    if (isLv2())
    {
        // Qt menus take "&" for a shortcut mark; the bundle's labels carry the
        // full-width ampersand instead.
        for (auto& name : expected)
            name = name.replace("&", juce::String(juce::CharPointer_UTF8("\xef\xbc\x86")));
        // An LV2 host lists presets in an order of its own (JUCE's by URI).
        names.sort(false);
        expected.sort(false);
    }
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(names[i], expected[i]) << i;
}

TEST_P(HostValidation, VaryingBlocksAndPreparingAgain)
{
    auto hosted = load(GetParam(), 48000.0, 512);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(48000.0, 512);
    juce::Random random(7);
    const auto varying = render(plugin, 48000.0, 1.0, Phrase{24000}, [&] { return 1 + random.nextInt(512); });
    EXPECT_TRUE(varying.all.finite);
    EXPECT_LT(varying.all.peak, 1.0f);

    // Again without releaseResources: smaller, then twice as large.
    for (const int block : {256, 1024})
    {
        plugin.prepareToPlay(44100.0, block);
        const auto out = render(plugin, 44100.0, 1.0, Phrase{22050}, [block] { return block; });
        EXPECT_TRUE(out.all.finite) << block;
        EXPECT_LT(out.all.peak, 1.0f) << block;
        EXPECT_GT(out.all.peak, 0.01f) << block;
    }
}

// MIDI OUT leaves through each format's own MIDI output (the VST3's event
// bus, the LV2's atom output): the arpeggio's notes on channel 1, accents at
// 127; switched off, nothing after the block that ends what sounded.
TEST_P(HostValidation, MidiOutReachesTheHostOnlyWhenOn)
{
    auto hosted = load(GetParam(), 48000.0, 512);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    EXPECT_TRUE(plugin.producesMidi());
    plugin.prepareToPlay(48000.0, 512);
    juce::AudioProcessorParameter *midiOut = nullptr, *arpOn = nullptr;
    for (auto* p : plugin.getParameters())
    {
        midiOut = p->getName(100) == "MIDI Out" ? p : midiOut;
        arpOn = p->getName(100) == "Arp On" ? p : arpOn;
    }
    ASSERT_TRUE(midiOut != nullptr && arpOn != nullptr);
    arpOn->setValueNotifyingHost(1.0f);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (const bool on : {true, false})
    {
        midiOut->setValueNotifyingHost(on ? 1.0f : 0.0f);
        int noteOns = 0, accents = 0, afterFirstBlock = 0, offChannel = 0;
        for (int b = 0; b < 200; ++b)
        {
            midi.clear();
            if (on && b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8)100), 0);
            plugin.processBlock(buffer, midi);
            for (const auto m : midi)
            {
                const auto message = m.getMessage();
                noteOns += message.isNoteOn() ? 1 : 0;
                accents += message.isNoteOn() && message.getVelocity() == 127 ? 1 : 0;
                offChannel += message.getChannel() != 1 ? 1 : 0;
                afterFirstBlock += b > 0 ? 1 : 0;
            }
        }
        if (on)
        {
            EXPECT_GT(noteOns, 10);
            EXPECT_GT(accents, 0);
            EXPECT_EQ(offChannel, 0);
        }
        else
            EXPECT_EQ(afterFirstBlock, 0);
    }
}

TEST_P(HostValidation, AutomationThenStateRoundTripIntoFreshInstance)
{
    auto hosted = load(GetParam(), 48000.0, 32);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(48000.0, 32);
    const auto params = ours(plugin);
    ASSERT_EQ(params.size(), (size_t)numParams);
    juce::Random random(11);
    const auto automated =
        render(plugin, 48000.0, 1.0, Phrase{40000},
               [&]
               {
                   for (int k = 0; k < 4; ++k)
                       params[(size_t)random.nextInt(numParams)]->setValueNotifyingHost(random.nextFloat());
                   return 32;
               });
    EXPECT_TRUE(automated.all.finite);
    EXPECT_LT(automated.all.peak, 1.0f);

    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);

    auto fresh = load(GetParam(), 48000.0, 32);
    ASSERT_NE(fresh, nullptr);
    fresh->instance->prepareToPlay(48000.0, 32);
    fresh->instance->setStateInformation(saved.getData(), (int)saved.getSize());
    render(*fresh->instance, 48000.0, 0.01, Phrase{0}, [] { return 32; });
    const auto restored = ours(*fresh->instance);
    ASSERT_EQ(restored.size(), (size_t)numParams);
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_NEAR(restored[i]->getValue(), snapped(*params[i], allParams()[i]), 1.0e-6f)
            << allParams()[i].id;

    juce::MemoryBlock resaved;
    fresh->instance->getStateInformation(resaved);
    EXPECT_EQ(resaved, saved) << "the re-saved state is byte-identical";
}

TEST_P(HostValidation, ProgramChangesWhilePlaying)
{
    auto hosted = load(GetParam(), 48000.0, 256);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(48000.0, 256);
    const int programs[] = {0, 57, 99, 100, 199, -1, 200, INT_MAX, INT_MIN, 13};
    size_t next = 0;
    int blocks = 0;
    const auto out = render(plugin, 48000.0, 2.0, Phrase{90000},
                            [&]
                            {
                                if (++blocks % 20 == 0 && next < std::size(programs))
                                    plugin.setCurrentProgram(programs[next++]);
                                return 256;
                            });
    EXPECT_EQ(next, std::size(programs));
    EXPECT_TRUE(out.all.finite);
    EXPECT_LT(out.all.peak, 1.0f);
    EXPECT_EQ(plugin.getCurrentProgram(), 13);
}

TEST_P(HostValidation, EditorOpensAndClosesWhileAudioRuns)
{
    auto hosted = load(GetParam(), 48000.0, 256);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(48000.0, 256);
    std::atomic<bool> running{true};
    std::atomic<bool> clean{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            const Phrase phrase{INT64_MAX};
            for (int64_t pos = 0; running; pos += 256)
            {
                buffer.clear();
                midi.clear();
                phrase.addEvents(midi, pos, 256);
                plugin.processBlock(buffer, midi);
                OutputCheck check;
                check.scan(buffer);
                if (!check.finite || check.peak >= 1.0f)
                    clean = false;
                ++blocks;
            }
        });
    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(80);
        // As a host closes a window: hide it and let the X11 embedding settle
        // before the editor goes. JUCE 7.0.5's host-side embedding otherwise
        // can run a deferred call on a component already deleted.
        editor->setVisible(false);
        editor->removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(40);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    running = false;
    audio.join();
    EXPECT_TRUE(clean);
    EXPECT_GT(blocks.load(), 0);
}

namespace
{
// Every value as the host holds it, its program parameter's among them.
std::vector<float> hostValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back(p->getValue());
    return values;
}

// A program load tells the value it sets, which the parameter may keep
// rounded in its last bit.
bool sameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](float x, float y) { return std::fabs(x - y) <= 1.0e-6f; });
}

// Plays a few blocks and runs the host's message loop until the host's values
// have stayed the same for a third of a second, for at most ten seconds: what
// the plug-in tells on its own message thread, and the values the host hands
// on, have arrived.
void settle(juce::AudioPluginInstance& plugin)
{
    auto last = hostValues(plugin);
    for (int quiet = 0, round = 0; quiet < 3 && round < 100; ++round)
    {
        render(plugin, 48000.0, 0.02, Phrase{0}, [] { return 480; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        const auto now = hostValues(plugin);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

std::unique_ptr<Hosted> playing(const char* format)
{
    auto hosted = load(format, 48000.0, 480);
    if (hosted != nullptr)
        hosted->instance->prepareToPlay(48000.0, 480);
    return hosted;
}
} // namespace

// A host that keeps the values beside the plug-in's state, as Qtractor does:
// it reads every value back before it saves, and after restoring the state
// into a new instance applies those values again, the program among them.
// What the host read is what the state restores, and the reopened instance
// holds the sound of one restored from the state alone: its state, the whole
// sound, is the same.
TEST(Vst3Host, ValuesReadBackAndAppliedAgainAfterARestoreKeepTheSound)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* what;
        std::function<void(juce::AudioPluginInstance&)> act;
    };
    const auto cutoff = [](juce::AudioPluginInstance& plugin)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName(100) == "Cutoff")
                return p;
        return (juce::AudioProcessorParameter*)nullptr;
    };
    const std::vector<Case> cases = {
        {"a new instance", [](juce::AudioPluginInstance&) {}},
        {"a program chosen before playing",
         [](juce::AudioPluginInstance& plugin) { plugin.setCurrentProgram(25); }},
        {"a program chosen while playing, then an edit",
         [&](juce::AudioPluginInstance& plugin)
         {
             settle(plugin);
             plugin.setCurrentProgram(57);
             settle(plugin);
             cutoff(plugin)->setValueNotifyingHost(0.83f);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto saved = playing("VST3");
        ASSERT_NE(saved, nullptr);
        c.act(*saved->instance);
        settle(*saved->instance);
        const auto read = hostValues(*saved->instance);
        juce::MemoryBlock state;
        saved->instance->getStateInformation(state);

        auto restored = playing("VST3");
        ASSERT_NE(restored, nullptr);
        restored->instance->setStateInformation(state.getData(), (int)state.getSize());
        settle(*restored->instance);
        EXPECT_TRUE(sameValues(hostValues(*restored->instance), read))
            << "the values the host read are the state's";

        auto reapplied = playing("VST3");
        ASSERT_NE(reapplied, nullptr);
        reapplied->instance->setStateInformation(state.getData(), (int)state.getSize());
        const auto parameters = reapplied->instance->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(read[(size_t)i]);
        settle(*reapplied->instance);
        EXPECT_EQ(reapplied->instance->getCurrentProgram(), restored->instance->getCurrentProgram());
        juce::MemoryBlock reopened, restoredAlone;
        reapplied->instance->getStateInformation(reopened);
        restored->instance->getStateInformation(restoredAlone);
        EXPECT_TRUE(reopened == restoredAlone) << "the reopened instance holds the saved sound";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostValidation, ::testing::Values("VST3", "LV2"),
                         [](const auto& info) { return std::string(info.param); });

// One sample rate of one format per test, so that ctest can spread them.
class RatesAndBlockSizes : public ::testing::TestWithParam<std::tuple<const char*, double>>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_P(RatesAndBlockSizes, ProcessCleanly)
{
    const auto [format, rate] = GetParam();
    for (int block : {1, 17, 64, 512, 4096})
    {
        SCOPED_TRACE("blocks of " + juce::String(block));
        auto hosted = load(format, rate, block);
        ASSERT_NE(hosted, nullptr);
        auto& plugin = *hosted->instance;
        plugin.prepareToPlay(rate, block);
        const auto out = render(plugin, rate, 3.9, Phrase{(int64_t)(0.3 * rate)}, [block] { return block; });
        EXPECT_TRUE(out.all.finite);
        EXPECT_FALSE(out.all.subnormal);
        EXPECT_LT(out.all.peak, 1.0f);
        EXPECT_GT(out.all.peak, 0.01f) << "the phrase is heard";
        EXPECT_LT(out.tailPeak, 1.0e-3f) << "silence once the tail has passed";
        plugin.releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RatesAndBlockSizes,
                         ::testing::Combine(::testing::Values("VST3", "LV2"),
                                            ::testing::Values(22050.0, 44100.0, 48000.0, 96000.0, 192000.0)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string((int)std::get<1>(info.param));
                         });

// A VST3 host must not exceed the block size it announced: JUCE's VST3
// wrapper renders into scratch buffers of that size, and a larger block
// overruns them before the plug-in is called. An LV2 host that breaks the
// same promise only costs JUCE's LV2 wrapper a reallocation, so the plug-in
// must cope.
TEST(Lv2Host, BlockTwiceThePreparedSize)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto hosted = load("LV2", 44100.0, 256);
    ASSERT_NE(hosted, nullptr);
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(44100.0, 256);
    const auto out = render(plugin, 44100.0, 1.0, Phrase{22050}, [] { return 512; });
    EXPECT_TRUE(out.all.finite);
    EXPECT_LT(out.all.peak, 1.0f);
    EXPECT_GT(out.all.peak, 0.01f);
}
} // namespace

int main(int argc, char** argv)
{
    // The plug-in reads its user bank below the home folder; an empty one
    // keeps the machine's own bank out of the program names.
    const juce::TemporaryFile home;
    home.getFile().createDirectory();
    setenv("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    // JUCE then treats this program as the application it hosts plug-ins for,
    // as a JUCE-made host is: among other things it ignores the X errors that
    // a display without a window manager causes instead of exiting on them.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    home.getFile().deleteRecursively();
    return result;
}
