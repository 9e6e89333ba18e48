/*
 * Drives the processor's MIDI learn. Controllers are mapped to parameters by hand or by learning,
 * filtered out of a MIDI buffer, and their values handed to the parameters when dispatchPending
 * runs. The filter only takes the events and the dispatch applies them, so the tests call both, in
 * that order, before reading a value. Further cases cover what the host hears, the panel's undo,
 * mappings in the saved state and in the standalone's file beside the user bank, reserved
 * controllers, floods of events, and mapping sections read entry by entry.
 */
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace morvek;

namespace
{

// Channel 1 unless given; a mapping matches any channel, as the learn on channel 9 and the move on
// channel 16 show.
juce::MidiMessage cc(int controller, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, controller, value);
}

juce::MidiBuffer buffer(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    // Each message gets its own sample position 0, 1, 2 and so on, so the buffer keeps them in the
    // order given.
    int at = 0;
    for (const auto& message : messages)
        midi.addEvent(message, at++);
    return midi;
}

// The raw bytes of every event left in `midi`, in order.
std::vector<std::vector<juce::uint8>> events(const juce::MidiBuffer& midi)
{
    std::vector<std::vector<juce::uint8>> out;
    for (const auto event : midi)
        out.emplace_back(event.data, event.data + event.numBytes);
    return out;
}

// What the host hears: every value change and gesture, by parameter index.
struct HostLog : juce::AudioProcessorListener
{
    std::vector<std::string> calls;

    // std::to_string prints six decimals, so a full-range value appears as "set cutoff 1.000000".
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        calls.push_back("set " + std::string(allParams()[(size_t)index].id) + " " + std::to_string(value));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        calls.push_back("begin " + std::string(allParams()[(size_t)index].id));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        calls.push_back("end " + std::string(allParams()[(size_t)index].id));
    }
};

// A state block of `p` with its mapping section replaced by `section`.
juce::MemoryBlock withSection(MorvekOneAudioProcessor& p, const juce::String& section)
{
    // Forgets first so the saved block carries no mappings of its own, and whatever the restore
    // leaves comes from `section` alone.
    p.midiLearn.forgetAll();
    const auto block = save(p);
    auto xml = MorvekOneAudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    auto text = xml->toString(juce::XmlElement::TextFormat().singleLine());
    // The single-line form keeps the closing tag as one string, and the section goes in as the
    // last child of PARAMETERS.
    text = text.replace("</PARAMETERS>", section + "</PARAMETERS>");
    juce::MemoryOutputStream out;
    // The block is rebuilt in the layout getXmlFromBinary reads: a header int, the text's length
    // in bytes, the UTF-8 text and a closing zero byte.
    out.writeInt(0x21324356);
    out.writeInt((int)text.getNumBytesAsUTF8());
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

class MidiLearnTest : public ::testing::Test
{
public:
    // Sends `messages` through the filter and hands their values on.
    std::vector<std::vector<juce::uint8>> send(std::initializer_list<juce::MidiMessage> messages)
    {
        auto midi = buffer(messages);
        // filter removes the mapped controllers from `midi`, and dispatchPending then applies
        // their values; what remains is returned as bytes.
        p.midiLearn.filter(midi);
        p.midiLearn.dispatchPending();
        return events(midi);
    }

    // Declared before the processor, so the bank folder exists when the processor is built; learn
    // is bound after p for the same reason.
    TempBankFolder temp;
    MorvekOneAudioProcessor p;
    MidiLearn& learn = p.midiLearn;
};

} // namespace

// The behaviour step by step, each case from a fresh processor.
TEST_F(MidiLearnTest, Behaviour)
{
    struct Case
    {
        const char* name;
        std::function<void(MidiLearnTest&)> run;
    };
    const std::vector<Case> cases{
        {"learn: the next controller, on any channel, maps and moves the control",
         [](MidiLearnTest& t)
         {
             t.learn.startLearning("cutoff");
             EXPECT_EQ(t.learn.learningParameter(), "cutoff");
             EXPECT_TRUE(t.send({cc(74, 127, 9)}).empty()) << "the learning message is consumed";
             EXPECT_EQ(t.learn.controllerFor("cutoff"), 74);
             EXPECT_EQ(t.learn.learningParameter(), "") << "learning ends";
             // 127 is the top of the controller range, so cutoff lands on its maximum.
             EXPECT_FLOAT_EQ(real(t.p, "cutoff"), 18000.0f);
         }},
        {"a controller's move is no step of the panel's undo",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             // Cleared after mapping so that any step found afterwards can only come from the
             // controller's move.
             t.p.panelUndo.clear();
             const float before = real(t.p, "cutoff");
             t.send({cc(74, 10)});
             EXPECT_NE(real(t.p, "cutoff"), before) << "the controller moved the knob";
             EXPECT_FALSE(t.p.panelUndo.canUndo());
         }},
        {"map and move a float knob over its full range",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             t.send({cc(74, 0)});
             // A controller value v sets the normalised value v / 127: 0 gives the bottom, 25, and
             // 127 the top, 18000. 64 is checked as 64 / 127 on the normalised value, since the
             // knob's real values need not be spread evenly.
             EXPECT_FLOAT_EQ(real(t.p, "cutoff"), 25.0f);
             t.send({cc(74, 127, 16)});
             EXPECT_FLOAT_EQ(real(t.p, "cutoff"), 18000.0f);
             t.send({cc(74, 64)});
             EXPECT_NEAR(t.p.apvts.getParameter("cutoff")->getValue(), 64.0f / 127.0f, 1e-6f);
         }},
        {"a choice in equal steps",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(20, "filter_mode"));
             // The table splits 0 to 127 into quarters of 32 values: 0 to 31 give choice 0, 32 to
             // 63 choice 1, 64 to 95 choice 2 and 96 to 127 choice 3.
             for (auto [value, choice] :
                  {std::pair{0, 0}, {31, 0}, {32, 1}, {63, 1}, {64, 2}, {96, 3}, {127, 3}})
             {
                 t.send({cc(20, value)});
                 EXPECT_EQ(real(t.p, "filter_mode"), (float)choice) << "value " << value;
             }
         }},
        {"a switch in two halves, a whole-number knob in equal steps",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(21, "mono"));
             ASSERT_TRUE(t.learn.map(22, "osc1_oct"));
             // Two controllers in one buffer each reach their own parameter. The switch turns on
             // from 64 up and off at 63 and below, and the octave runs from -2 at 0 to 2 at 127.
             t.send({cc(21, 64), cc(22, 0)});
             EXPECT_EQ(real(t.p, "mono"), 1.0f);
             EXPECT_EQ(real(t.p, "osc1_oct"), -2.0f);
             t.send({cc(21, 63), cc(22, 127)});
             EXPECT_EQ(real(t.p, "mono"), 0.0f);
             EXPECT_EQ(real(t.p, "osc1_oct"), 2.0f);
         }},
        {"the host hears one gesture per controller and block, with the block's last value",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             HostLog log;
             t.p.addListener(&log);
             // The three values in one block give one begin, one set and one end, with the last
             // value, 127, which is normalised 1. The next block's 127 equals what cutoff already
             // holds, so it adds nothing at all, no gesture either.
             t.send({cc(74, 10), cc(74, 0), cc(74, 127)});
             t.send({cc(74, 127)});
             t.p.removeListener(&log);
             EXPECT_EQ(log.calls,
                       (std::vector<std::string>{"begin cutoff", "set cutoff 1.000000", "end cutoff"}))
                 << "an unchanged value is not sent again";
         }},
        {"remap: a controller learned anew leaves its previous control, a control its previous controller",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             // Learning resonance from cc 74 takes 74 away from cutoff. Learning it again from cc
             // 71 frees 74. Mapping 71 to glide then takes it from resonance, so each controller
             // and each control keep at most one partner.
             t.learn.startLearning("resonance");
             t.send({cc(74, 0)});
             EXPECT_EQ(t.learn.controllerFor("cutoff"), -1);
             EXPECT_EQ(t.learn.controllerFor("resonance"), 74);
             t.learn.startLearning("resonance");
             t.send({cc(71, 127)});
             EXPECT_EQ(t.learn.controllerFor("resonance"), 71);
             EXPECT_EQ(t.learn.parameterFor(74), "");
             ASSERT_TRUE(t.learn.map(71, "glide"));
             EXPECT_EQ(t.learn.controllerFor("resonance"), -1);
         }},
        {"forget and forget all; a forgotten controller passes through again",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             ASSERT_TRUE(t.learn.map(71, "resonance"));
             t.learn.forget("cutoff");
             EXPECT_EQ(t.learn.controllerFor("cutoff"), -1);
             EXPECT_EQ(t.learn.controllerFor("resonance"), 71);
             // A forgotten controller stays in the buffer: one event in, one out.
             EXPECT_EQ(t.send({cc(74, 5)}).size(), 1u);
             t.learn.forgetAll();
             EXPECT_FALSE(t.learn.hasMappings());
             EXPECT_EQ(t.send({cc(71, 5)}).size(), 1u);
         }},
        {"reserved controllers are refused and keep their meaning while learning",
         [](MidiLearnTest& t)
         {
             // Numbers outside 0 to 127 and the listed reserved ones are both refused, as is an
             // unknown parameter id, and none of them leaves a mapping.
             for (int controller : {-1, 1, 64, 120, 121, 123, 127, 128, 1000})
                 EXPECT_FALSE(t.learn.map(controller, "cutoff")) << controller;
             EXPECT_FALSE(t.learn.map(74, "no_such_parameter"));
             EXPECT_FALSE(t.learn.hasMappings());
             t.learn.startLearning("cutoff");
             // While learning, reserved controllers are neither consumed nor learned, and learning
             // keeps waiting.
             const auto left = t.send({cc(1, 90), cc(64, 127), cc(123, 0)});
             EXPECT_EQ(left.size(), 3u) << "mod wheel, sustain and all-notes-off reach the engine";
             EXPECT_EQ(t.learn.learningParameter(), "cutoff") << "still waiting";
             // After stopLearning, the next controller passes through and maps nothing.
             t.learn.stopLearning();
             EXPECT_EQ(t.send({cc(74, 1)}).size(), 1u) << "after Escape nothing is learned";
             EXPECT_FALSE(t.learn.hasMappings());
         }},
        {"only mapped controllers are taken; everything else keeps its place and order",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             const auto left =
                 t.send({juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), cc(74, 3), cc(75, 4),
                         juce::MidiMessage::pitchWheel(2, 100), juce::MidiMessage::noteOff(1, 60)});
             // Only cc 74 is removed. pitchWheel(2, 100) is status 0xE1 with 100 split into its
             // low and high seven bits, 100 and 0.
             EXPECT_EQ(left, (std::vector<std::vector<juce::uint8>>{
                                 {0x90, 60, 100}, {0xB0, 75, 4}, {0xE1, 100, 0}, {0x80, 60, 0}}));
         }},
        {"the processor's audio callback takes mapped controllers before the engine",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             t.p.prepareToPlay(48000.0, 64);
             juce::AudioBuffer<float> audio(2, 64);
             auto midi = buffer({cc(74, 0)});
             // processBlock runs the filter on the host's buffer; the value is read only after
             // dispatchPending, as in the other cases.
             t.p.processBlock(audio, midi);
             t.learn.dispatchPending();
             EXPECT_FLOAT_EQ(real(t.p, "cutoff"), 25.0f);
         }},
        {"state round trip; a state without mappings clears them",
         [](MidiLearnTest& t)
         {
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             // 0 and 119 map although 1 and 120 were refused, so the round trip covers both ends
             // of what is learnable.
             ASSERT_TRUE(t.learn.map(0, "mono"));
             ASSERT_TRUE(t.learn.map(119, "fx_dly_sync"));
             const auto block = save(t.p);
             MorvekOneAudioProcessor copy;
             restore(copy, block);
             EXPECT_EQ(copy.midiLearn.controllerFor("cutoff"), 74);
             EXPECT_EQ(copy.midiLearn.controllerFor("mono"), 0);
             EXPECT_EQ(copy.midiLearn.controllerFor("fx_dly_sync"), 119);
             // Saving the restored copy gives the same bytes, so reading and writing the section
             // loses nothing.
             EXPECT_EQ(save(copy), block);
             t.learn.forgetAll();
             // A state saved with no mappings clears the copy's three mappings instead of leaving
             // them.
             restore(copy, save(t.p));
             EXPECT_FALSE(copy.midiLearn.hasMappings());
             // numParams children means the mapping section never lands among the parameters' own
             // entries under the value tree.
             EXPECT_EQ(copy.apvts.state.getNumChildren(), (int)numParams)
                 << "the section never lands among the values";
         }},
        {"the standalone keeps its mappings beside the user bank; a plug-in does not",
         [](MidiLearnTest& t)
         {
             const auto file = t.temp.folder.getChildFile("midi_mappings.xml");
             // The mapping file sits in the fixture's temporary bank folder; the fixture's own
             // instance writes nothing there when mapping.
             ASSERT_EQ(MorvekOneAudioProcessor::midiMappingsFile(), file);
             ASSERT_TRUE(t.learn.map(74, "cutoff"));
             EXPECT_FALSE(file.exists()) << "written by the standalone only";

             // setTypeOfNextNewPlugin applies to the next processor built, so it is set just
             // before and reset right after, leaving later instances untyped.
             juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
             auto first = std::make_unique<MorvekOneAudioProcessor>();
             juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
             EXPECT_FALSE(first->midiLearn.hasMappings());
             first->midiLearn.startLearning("resonance");
             auto midi = buffer({cc(71, 40, 3)});
             first->midiLearn.filter(midi);
             first->midiLearn.dispatchPending();
             // Whitespace and line breaks are removed so the check does not depend on the writer's
             // layout; learning on channel 3 stores only the controller number and the parameter
             // id.
             EXPECT_EQ(
                 file.loadFileAsString().removeCharacters("\r\n "),
                 "<?xmlversion=\"1.0\"encoding=\"UTF-8\"?><MIDI_MAPPINGS><MAPcc=\"71\"param=\"resonance\"/>"
                 "</MIDI_MAPPINGS>");
             juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
             // A second standalone reads the file while it is built and starts with cc 71 on
             // resonance.
             MorvekOneAudioProcessor reopened;
             juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
             EXPECT_EQ(reopened.midiLearn.controllerFor("resonance"), 71);
             // forgetAll in the first standalone rewrites the file, so reading it again leaves no
             // mappings.
             first->midiLearn.forgetAll();
             EXPECT_TRUE(reopened.midiLearn.readFile(file));
             EXPECT_FALSE(reopened.midiLearn.hasMappings()) << "forgetting all is kept too";
             // The XML is cut off, so readFile returns false and the instance holds no mappings
             // afterwards.
             file.replaceWithText("<MIDI_MAPPINGS><MAP cc='7' param='master_vol'/><!-- cut off");
             EXPECT_FALSE(reopened.midiLearn.readFile(file)) << "an unreadable file";
             EXPECT_FALSE(reopened.midiLearn.hasMappings());
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share the one processor, so mappings, learning and every parameter's default
        // value are put back here first; the temporary folder is not reset.
        learn.forgetAll();
        learn.stopLearning();
        for (const auto& def : allParams())
            setReal(p, def.id, def.defaultValue);
        c.run(*this);
    }
}

// Floods and hostile sections: nothing crashes, nothing sticks, unknown
// entries are ignored.
TEST_F(MidiLearnTest, BadInput)
{
    ASSERT_TRUE(learn.map(74, "cutoff"));
    ASSERT_TRUE(learn.map(20, "filter_mode"));

    juce::MidiBuffer midi;
    for (int channel = 1; channel <= 16; ++channel)
        for (int controller = 0; controller < 128; ++controller)
            midi.addEvent(cc(controller, channel == 16 ? 127 : 0, channel), channel);
    learn.filter(midi);
    learn.dispatchPending();
    EXPECT_EQ(midi.getNumEvents(), 16 * 126) << "all 16 channels of both mapped controllers are taken";
    EXPECT_FLOAT_EQ(real(p, "cutoff"), 18000.0f);

    // Ten thousand controllers a block, every parameter mapped, more blocks
    // than the queue holds before the message thread comes by: the
    // parameters end on the last values all the same.
    std::vector<int> mapped;
    // Maps each parameter, in allParams order, to the next learnable controller counting up from
    // 0. This replaces the mappings of cc 74 and cc 20 made above.
    for (int controller = 0; (int)mapped.size() < (int)allParams().size(); ++controller)
        if (MidiLearn::isLearnable(controller))
        {
            ASSERT_TRUE(learn.map(controller, allParams()[mapped.size()].id));
            mapped.push_back(controller);
        }
    for (int round = 0; round < 16; ++round)
    {
        midi.clear();
        int unmapped = 0;
        for (int i = 0; i < 10000; ++i)
        {
            // 10000 controllers from 0 to 119 on rotating channels, 40 at each sample position,
            // fill positions 0 to 249; `unmapped` counts those the filter must leave.
            midi.addEvent(cc(i % 120, (i + round) % 128, 1 + i % 16), i / 40);
            unmapped += std::count(mapped.begin(), mapped.end(), i % 120) == 0 ? 1 : 0;
        }
        // In the last round, every mapped controller gets 0 at sample 255, after all the others,
        // so 0 is each one's final value.
        if (round == 15)
            for (int controller : mapped)
                midi.addEvent(cc(controller, 0), 255);
        learn.filter(midi);
        EXPECT_EQ(midi.getNumEvents(), unmapped) << "the unmapped controllers stay";
    }
    // A single dispatch after sixteen filtered blocks: each parameter must still end on normalised
    // 0, the last value sent.
    learn.dispatchPending();
    for (auto* parameter : p.getParameters())
        EXPECT_EQ(parameter->getValue(), 0.0f) << parameter->getName(20);
    learn.forgetAll();
    learn.startLearning("resonance");
    // After the flood, learning from cc 30 at 127 both maps resonance and moves it to its top.
    send({cc(30, 127)});
    EXPECT_EQ(learn.controllerFor("resonance"), 30) << "learning still works afterwards";
    EXPECT_EQ(real(p, "resonance"), 1.0f);

    // Mapping sections as a later version, a careless editor or an attacker
    // might write them, read through the state reader.
    const std::vector<std::pair<std::string, std::vector<std::pair<int, const char*>>>> sections{
        {"<MIDI_MAPPINGS><MAP cc=\"74\" param=\"cutoff_v2\"/><MAP cc=\"71\" "
         "param=\"resonance\"/></MIDI_MAPPINGS>",
         {{71, "resonance"}}},
        {"<MIDI_MAPPINGS><MAP cc=\"abc\" param=\"cutoff\"/><MAP cc=\"-5\" param=\"glide\"/>"
         "<MAP cc=\"99999999999\" param=\"mono\"/><MAP cc=\"\" param=\"resonance\"/><MAP "
         "param=\"osc1_level\"/>"
         "<MAP cc=\"1\" param=\"fx_od_on\"/><MAP cc=\"64\" param=\"fx_od_on\"/><MAP cc=\"7.5\" "
         "param=\"sub_level\"/>"
         "<MAP cc=\"8\"/><MAP cc=\"9\" param=\"\"/></MIDI_MAPPINGS>",
         {}},
        {"<MIDI_MAPPINGS><MAP cc=\"10\" param=\"cutoff\"/><MAP cc=\"10\" param=\"glide\"/>"
         "<MAP cc=\"11\" param=\"glide\"/><OTHER cc=\"12\" param=\"mono\"/>"
         "<MAP cc=\" 13 \" param=\"mono\" extra=\"x\"><MAP cc=\"14\" "
         "param=\"resonance\"/>text</MAP></MIDI_MAPPINGS>",
         {{11, "glide"}, {13, "mono"}}},
        {"<MIDI_MAPPINGS>plain text</MIDI_MAPPINGS>", {}},
        {"<MIDI_MAPPINGS><MAP cc=\"5\" param=\"glide\"/></MIDI_MAPPINGS>"
         "<MIDI_MAPPINGS><MAP cc=\"6\" param=\"mono\"/></MIDI_MAPPINGS>",
         {{5, "glide"}}},
        {"<MIDI_MAPPINGS/>", {}},
    };
    // First section: an unknown id is dropped and the rest kept. Second: every entry has a bad,
    // empty, missing, out-of-range, reserved or fractional cc, or a missing or empty param, so
    // none is kept. Third: cc 10 goes to glide after cutoff, then glide moves to 11; OTHER is
    // skipped; " 13 " reads as 13, and the MAP nested inside it is not read. After the first
    // MIDI_MAPPINGS, a second one is ignored.
    for (const auto& [section, expected] : sections)
    {
        SCOPED_TRACE(section);
        // withSection forgets p's mappings before saving, so what remains after the restore is
        // only what the reader kept of the section.
        restore(p, withSection(p, section));
        // The mappings as read are kept as text, then saved and restored once more to show a
        // second round changes nothing.
        const auto copyOfMappings = learn.toXml()->toString();
        std::vector<std::pair<int, const char*>> found;
        for (int controller = 0; controller < 128; ++controller)
            if (const auto id = learn.parameterFor(controller); id.isNotEmpty())
                found.emplace_back(controller, allParams()[(size_t)paramIndex(id.toRawUTF8())].id);
        restore(p, save(p));
        EXPECT_EQ(learn.toXml()->toString(), copyOfMappings) << "saved and read again unchanged";
        EXPECT_FALSE(p.apvts.state.getChildWithName(MidiLearn::xmlTag).isValid());
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ(found[i].first, expected[i].first);
            EXPECT_STREQ(found[i].second, expected[i].second);
        }
    }

    std::string many = "<MIDI_MAPPINGS>";
    // 4000 entries cycle cc 0 to 129 over every parameter id; whatever the reader keeps, every
    // mapped controller must be learnable, so 128, 129 and the reserved numbers never get in.
    for (int i = 0; i < 4000; ++i)
        many += "<MAP cc=\"" + std::to_string(i % 130) + "\" param=\"" +
                allParams()[(size_t)i % numParams].id + "\"/>";
    restore(p, withSection(p, many + "</MIDI_MAPPINGS>"));
    EXPECT_TRUE(learn.hasMappings()) << "as many entries as the reader allows, the last of each kept";
    for (int controller = 0; controller < 128; ++controller)
    {
        if (learn.parameterFor(controller).isNotEmpty())
        {
            EXPECT_TRUE(MidiLearn::isLearnable(controller));
        }
    }

    std::string deep = "<MIDI_MAPPINGS>";
    for (int i = 0; i < 5000; ++i)
        deep += "<MAP cc=\"7\" param=\"master_vol\">";
    const auto refused = withSection(p, deep);
    // Mapped after withSection, which forgets all mappings, so the glide mapping is present when
    // the refused block is restored.
    ASSERT_TRUE(learn.map(5, "glide"));
    restore(p, refused);
    EXPECT_EQ(learn.controllerFor("glide"), 5) << "a state the reader refuses changes nothing";
}

// With a message loop, the queue is drained by a timer while a mapping or a
// learning can fill it, and by nothing when no controller is mapped.
TEST(MidiLearnDrain, TimerRunsOnlyWhileAControllerCanArrive)
{
    juce::ScopedJuceInitialiser_GUI loop;
    TempBankFolder temp;
    MorvekOneAudioProcessor p;
    auto& learn = p.midiLearn;
    EXPECT_FALSE(learn.isDraining()) << "no mapping: no wake-ups";

    // Learning alone starts the timer, since the next controller may create a mapping.
    learn.startLearning("cutoff");
    EXPECT_TRUE(learn.isDraining());
    auto midi = buffer({cc(74, 0)});
    learn.filter(midi);
    learn.dispatchPending();
    EXPECT_EQ(learn.controllerFor("cutoff"), 74);
    EXPECT_TRUE(learn.isDraining()) << "the learned mapping keeps the timer after learning ends";

    // Once no mapping and no learning remain, the timer stops, including after a learning that was
    // stopped unused.
    learn.forgetAll();
    EXPECT_FALSE(learn.isDraining());
    learn.startLearning("resonance");
    learn.stopLearning();
    EXPECT_FALSE(learn.isDraining());
    ASSERT_TRUE(learn.map(20, "filter_mode"));
    EXPECT_TRUE(learn.isDraining());
    // The file does not exist, and readFile's result is not checked here; the instance is left
    // without mappings.
    learn.readFile(temp.folder.getChildFile("missing.xml"));
    EXPECT_FALSE(learn.isDraining()) << "a state without mappings stops it";
}
