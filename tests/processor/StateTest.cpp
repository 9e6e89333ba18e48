/*
 * Checks how the processor saves and restores its state. A saved block holds a little-endian magic
 * word, a length, one line of XML and a closing zero byte. The XML has a PARAMETERS root with
 * presetIndex, pattern and stateVersion attributes and one PARAM child per parameter. Helpers
 * build such blocks by hand (pack, stateText, param) or read their text back (xmlText), and
 * Snapshot records what a restore may touch, so a refused block can be shown to leave things
 * unchanged. Tests cover a full round trip, the exact layout, how presetIndex and odd values are
 * read, malformed input, the VST3 order of program then state, and the eight-pattern format with
 * its older one-pattern form.
 */
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace morvek;

namespace
{

// A pattern that differs from the default. The tests compare copy.patterns' toString against this
// exact text, so it must already be in the form toString writes.
const std::string otherPattern = "7:-12;1:0;0:0;3:5;1:0;0:0;5:12;1:0;3:0;0:0;1:7;0:0;1:0;3:24;1:-24;2:3";

std::string xmlText(const juce::MemoryBlock& block)
{
    // Skips the eight header bytes (magic and length) and drops the final zero byte. For example,
    // a 109-byte block gives the 100 bytes at offsets 8 to 107. The block must be at least nine
    // bytes long.
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

// A state block around any text, the way the framework packs XML.
juce::MemoryBlock pack(const std::string& text)
{
    juce::MemoryOutputStream out;
    // JUCE writes ints little-endian, so this word lands as the four bytes BlockLayout checks at
    // the start of a saved block.
    out.writeInt(0x21324356);
    // Counts the text only; the zero byte written after it lies outside this length, which is why
    // xmlText and BlockLayout subtract 9.
    out.writeInt((int)text.size());
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::string stateText(const std::string& root, const std::string& extra, const std::string& params)
{
    // Adds a newline after the declaration, which saved blocks never contain, so every restore
    // built from this also shows that the line break is accepted. A non-empty `extra` must begin
    // with a space.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + extra + ">" + params + "</" + root + ">";
}

std::string param(const char* id, const std::string& value)
{
    // The value goes in unescaped, so callers pass only plain text.
    return std::string("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

// Everything a restore may change, for comparing before and after.
struct Snapshot
{
    // Normalised values in getParameters order, so a change to any parameter shows up whatever its
    // range.
    std::vector<float> values;
    // Pattern A, as text.
    std::string pattern;
    int program;

    explicit Snapshot(MorvekOneAudioProcessor& p)
        : pattern(p.patterns.load().patterns[0].toString()), program(p.getCurrentProgram())
    {
        for (auto* param : p.getParameters())
            values.push_back(param->getValue());
    }

    bool operator==(const Snapshot& o) const
    {
        return values == o.values && pattern == o.pattern && program == o.program;
    }
};

class StateTest : public ::testing::Test
{
protected:
    // Alive for the whole of each test, around every processor the test builds.
    TempBankFolder temp;
};

} // namespace

TEST_F(StateTest, RoundTripRestoresEverything)
{
    MorvekOneAudioProcessor source;
    // Fixed seed, so every run sets the same values.
    juce::Random random(7);
    for (const auto& def : allParams())
    {
        // A random point inside each range. Non-float kinds are rounded so they hold a value they
        // can store exactly, which keeps the 1e-6 comparison below within reach.
        const float v = def.minValue + random.nextFloat() * (def.maxValue - def.minValue);
        setReal(source, def.id, def.kind == ParamKind::Float ? v : std::round(v));
    }
    source.patterns.store(PatternSet::copiesOf(*Pattern::fromString(otherPattern)));
    // Set on presets directly rather than through setCurrentProgram, so the random values are not
    // replaced by a program's sound.
    source.presets.current = 137;

    MorvekOneAudioProcessor copy;
    restore(copy, save(source));
    const auto& a = source.getParameters();
    const auto& b = copy.getParameters();
    // The loop indexes allParams by the same position as getParameters, so both lists must share
    // one order of 71 entries.
    ASSERT_EQ(a.size(), 71);
    for (int i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR(b[i]->getValue(), a[i]->getValue(), 1e-6f) << allParams()[(size_t)i].id;
    }
    EXPECT_EQ(copy.patterns.load().patterns[0].toString(), otherPattern);
    EXPECT_EQ(copy.getCurrentProgram(), 137);
    // Byte equality means attribute order and number formatting must come out the same each time.
    EXPECT_EQ(save(copy), save(source)) << "saving again gives the same block";
}

TEST_F(StateTest, BlockLayout)
{
    MorvekOneAudioProcessor p;
    p.presets.current = 42;
    // Goes in already 100000 zero bytes long, so a leftover tail would show in the size check
    // below.
    juce::MemoryBlock block(100000, true);
    p.getStateInformation(block);
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    // The magic word's bytes, lowest first, as a little-endian write places them.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // The text between the 8-byte header and the trailing zero, so size minus 9.
    const uint32_t length = juce::ByteOrder::littleEndianInt(bytes + 4);
    EXPECT_EQ(length, block.getSize() - 9) << "the old content is replaced, not appended to";
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    const std::string text(reinterpret_cast<const char*>(bytes + 8), length);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    const auto xml = juce::parseXML(juce::String(text));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMETERS");
    EXPECT_EQ(xml->getStringAttribute("presetIndex"), "42");
    EXPECT_EQ(xml->getStringAttribute("pattern").toStdString(), p.patterns.load().patterns[0].toString());
    EXPECT_EQ(xml->getStringAttribute("stateVersion"), "1");
    // One child per parameter, 71 as in the round trip.
    EXPECT_EQ(xml->getNumChildElements(), 71);
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        EXPECT_GE(paramIndex(child->getStringAttribute("id").toRawUTF8()), 0);
        EXPECT_TRUE(child->hasAttribute("value"));
    }

    // The three properties come in this order, and keep their places after a restore.
    for (int round = 0; round < 2; ++round)
    {
        // Round 0 checks a fresh save, and round 1 a save made after a restore, so a restore
        // cannot reorder the attributes.
        const std::string t = xmlText(save(p));
        const auto preset = t.find("presetIndex=");
        const auto pattern = t.find("pattern=");
        const auto version = t.find("stateVersion=");
        EXPECT_LT(preset, pattern) << round;
        EXPECT_LT(pattern, version) << round;
        restore(p, save(p));
    }
}

TEST_F(StateTest, RestoreSetsParametersNotThePreset)
{
    MorvekOneAudioProcessor p;
    // Each presetIndex text with the program the restore must end on; nullptr leaves the attribute
    // out. Values above the range end on 199 and negatives on 0. Surrounding spaces are ignored ("
    // 120 " gives 120), and trailing letters give 0, as a missing attribute does.
    const struct
    {
        const char* presetIndex;
        int program;
    } cases[] = {{"1", 1},           {"250", 199},   {"-3", 0},    {nullptr, 0}, {"99999999999", 199},
                 {"-2147483648", 0}, {" 120 ", 120}, {"120abc", 0}};
    for (const auto& c : cases)
    {
        // Program 62 before each case, so each expected value comes from this restore and not from
        // the previous case.
        p.setCurrentProgram(62);
        const std::string extra =
            (c.presetIndex != nullptr ? std::string(" presetIndex=\"") + c.presetIndex + "\""
                                      : std::string()) +
            " pattern=\"" + otherPattern + "\" stateVersion=\"1\"";
        // Only two parameters are in the block. The program index is taken, but that program's
        // sound is not loaded over these values.
        restore(p, pack(stateText("PARAMETERS", extra, param("cutoff", "5000") + param("mono", "1"))));
        const char* label = c.presetIndex != nullptr ? c.presetIndex : "missing";
        EXPECT_EQ(p.getCurrentProgram(), c.program) << label;
        EXPECT_NEAR(real(p, "cutoff"), 5000.0f, 0.01f) << label;
        EXPECT_EQ(real(p, "mono"), 1.0f) << label;
        EXPECT_EQ(real(p, "arp_bpm"), 128.0f) << "a parameter the block leaves out takes its default";
        EXPECT_EQ(p.patterns.load().patterns[0].toString(), otherPattern) << label;
    }
}

TEST_F(StateTest, PatternOnlyWhenValid)
{
    MorvekOneAudioProcessor p;
    const std::string before = p.patterns.load().patterns[0].toString();
    // First with no pattern attribute, then with pattern text the test expects the restore to
    // refuse. In both cases presetIndex and cutoff still apply and pattern A stays as it was.
    for (const std::string extra : {" presetIndex=\"12\"", " presetIndex=\"12\" pattern=\"1:0;2:0\""})
    {
        restore(p, pack(stateText("PARAMETERS", extra, param("cutoff", "700"))));
        EXPECT_EQ(p.getCurrentProgram(), 12);
        EXPECT_NEAR(real(p, "cutoff"), 700.0f, 0.01f);
        EXPECT_EQ(p.patterns.load().patterns[0].toString(), before);
    }
}

TEST_F(StateTest, LowerCaseRootAccepted)
{
    MorvekOneAudioProcessor p;
    restore(p, pack(stateText("parameters", " presetIndex=\"7\"", param("cutoff", "900"))));
    EXPECT_EQ(p.getCurrentProgram(), 7);
    EXPECT_NEAR(real(p, "cutoff"), 900.0f, 0.01f);
}

// A processing instruction before text once sent the parser round in a loop.
TEST_F(StateTest, InstructionsCommentsAndTextAreSkipped)
{
    MorvekOneAudioProcessor p;
    // No XML declaration here. The instruction, text, comment and CDATA come before the real
    // child, and the <PARAM> inside the CDATA must not count as an element.
    restore(p, pack("<PARAMETERS presetIndex=\"5\"><?x?>text<!--c--><![CDATA[<PARAM>]]>" +
                    param("cutoff", "700") + "</PARAMETERS>"));
    EXPECT_EQ(p.getCurrentProgram(), 5);
    EXPECT_NEAR(real(p, "cutoff"), 700.0f, 0.01f);
}

TEST_F(StateTest, ValuesThatAreNotNumbers)
{
    MorvekOneAudioProcessor p;
    // Non-numbers ("nan", "loud") fall back to the default. The infinities, 1e30 and an
    // overflowing exponent come back as finite limits (resonance 1, glide 0, osc2_semi 24, arp_bpm
    // 220), and an underflowing exponent comes back as 0.
    restore(p, pack(stateText("PARAMETERS", "",
                              param("cutoff", "nan") + param("resonance", "inf") + param("glide", "-inf") +
                                  param("osc2_semi", "1e30") + param("master_vol", "loud") +
                                  param("arp_bpm", "1e9999999999") + param("fx_dly_fb", "5e-99999999999"))));
    EXPECT_EQ(real(p, "cutoff"), 2200.0f) << "not a number: the default";
    EXPECT_EQ(real(p, "resonance"), 1.0f);
    EXPECT_EQ(real(p, "glide"), 0.0f);
    EXPECT_EQ(real(p, "osc2_semi"), 24.0f);
    EXPECT_EQ(real(p, "master_vol"), 0.7f) << "not a number: the default";
    EXPECT_EQ(real(p, "arp_bpm"), 220.0f);
    EXPECT_EQ(real(p, "fx_dly_fb"), 0.0f);
    // Whatever text came in, no stored value may be NaN or infinite.
    for (auto* param : p.getParameters())
    {
        EXPECT_TRUE(std::isfinite(param->getValue()));
    }
}

TEST_F(StateTest, LengthFieldLongerThanTheBlock)
{
    MorvekOneAudioProcessor p;
    auto block = pack(stateText("PARAMETERS", " presetIndex=\"3\"", param("cutoff", "800")));
    // Byte 5 is the second-lowest byte of the little-endian length. Setting it to 0x7f makes the
    // field claim at least 0x7f00 (32512) bytes, far more than the block holds. The restore is
    // still expected to succeed, so the length it uses is bounded by the block.
    static_cast<uint8_t*>(block.getData())[5] = 0x7f;
    restore(p, block);
    EXPECT_EQ(p.getCurrentProgram(), 3);
    EXPECT_NEAR(real(p, "cutoff"), 800.0f, 0.01f);
}

TEST_F(StateTest, RefusedBlocksChangeNothing)
{
    const std::string valid = stateText("PARAMETERS", " presetIndex=\"5\"", param("cutoff", "3000"));
    std::string deep = "<PARAMETERS presetIndex=\"5\">";
    // Twenty thousand <a> elements nested inside the root, none of them closed.
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    juce::MemoryBlock wrongMagic = pack(valid);
    // First magic byte changed from 0x56.
    static_cast<uint8_t*>(wrongMagic.getData())[0] = 0x57;
    juce::MemoryBlock zeroLength = pack(valid);
    juce::zeromem(static_cast<uint8_t*>(zeroLength.getData()) + 4, 4);
    juce::MemoryBlock negativeLength = pack(valid);
    // Top byte of the little-endian length set to 0x80, so the length reads as negative when taken
    // as a signed int.
    static_cast<uint8_t*>(negativeLength.getData())[7] = 0x80;
    const juce::MemoryBlock full = pack(valid);
    juce::MemoryBlock garbage(4096);
    juce::Random random(3);
    // Seed 3, so the same 4096 bytes every run.
    random.fillBitsRandomly(garbage.getData(), garbage.getSize());

    // "too big" wraps a comment of 2 << 20 = 2,097,152 bytes. "eight bytes" and "four bytes" cut a
    // valid block down to its header or its magic alone.
    const std::pair<const char*, juce::MemoryBlock> blocks[] = {
        {"another plug-in's root",
         pack(stateText("OtherSynth", " presetIndex=\"5\"", param("cutoff", "3000")))},
        {"eight bytes", juce::MemoryBlock(full.getData(), 8)},
        {"four bytes", juce::MemoryBlock(full.getData(), 4)},
        {"wrong magic", wrongMagic},
        {"zero length", zeroLength},
        {"negative length", negativeLength},
        {"random bytes", garbage},
        {"not XML", pack("presetIndex=5 cutoff=3000")},
        {"truncated XML", pack(valid.substr(0, valid.size() / 2))},
        {"invalid UTF-8", pack(stateText("PARAMETERS", " presetIndex=\"5\" pattern=\"\xff\xfe\"", ""))},
        {"overlong UTF-8", pack(stateText("PARAMETERS", " presetIndex=\"5\" x=\"\xc0\xbc\"", ""))},
        {"cut multi-byte character", pack(valid.substr(0, valid.size() - 2) + "\xe2\x82>")},
        {"deep nesting", pack(deep)},
        {"entity definitions", pack("<!DOCTYPE P [<!ENTITY e \"<a>&e;</a>\">]>" + valid)},
        {"entity text parsed as elements", pack("<PARAMETERS presetIndex=\"5\">&<a><b>;</PARAMETERS>")},
        {"reference to a surrogate", pack("<PARAMETERS presetIndex=\"5\" x=\"&#xD800;\"/>")},
        {"reference to nothing", pack("<PARAMETERS presetIndex=\"5\" x=\"&#0;\"/>")},
        {"too big",
         pack("<PARAMETERS presetIndex=\"5\"><!--" + std::string(2 << 20, 'x') + "--></PARAMETERS>")},
    };
    for (const auto& [what, block] : blocks)
    {
        MorvekOneAudioProcessor p;
        // Program 62 rather than the default 0, so a refused block that still reset the program
        // would show in the snapshot.
        p.setCurrentProgram(62);
        const Snapshot before(p);
        restore(p, block);
        EXPECT_TRUE(Snapshot(p) == before) << what;
    }
    MorvekOneAudioProcessor p;
    // A null pointer and a negative size must both be refused without reading, so the fresh
    // processor keeps program 0.
    p.setStateInformation(nullptr, 100);
    p.setStateInformation(full.getData(), -1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
}

// A VST3 host reopening a session chooses its remembered program on the new
// instance, then restores the saved state: the saved edits win. A program
// chosen with nothing restored after it still loads, and once the instance
// plays, a chosen program loads at once.
TEST_F(StateTest, ReopenedSessionKeepsItsEditsOverTheRememberedProgram)
{
    const int bassProgram = 25;
    // Marks the next processor as a VST3 instance, then resets the type so processors made later,
    // such as plain below, are not wrapped.
    const auto vst3 = []
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<MorvekOneAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        return p;
    };
    auto edited = vst3();
    // Loads program 25's sound, then moves cutoff away from it, and saves that edited state.
    edited->presets.load(bassProgram);
    setReal(*edited, "cutoff", 300.0f);
    const auto saved = save(*edited);

    auto reopened = vst3();
    // The host's order when reopening a session: the program first, the state after it.
    reopened->setCurrentProgram(bassProgram);
    restore(*reopened, saved);
    EXPECT_EQ(reopened->getCurrentProgram(), bassProgram);
    // The saved 300 wins over program 25's own cutoff.
    EXPECT_NEAR(real(*reopened, "cutoff"), 300.0f, 0.01f);
    save(*reopened); // would load a program still waiting
    EXPECT_NEAR(real(*reopened, "cutoff"), 300.0f, 0.01f);

    auto chosen = vst3();
    chosen->setCurrentProgram(bassProgram);
    EXPECT_EQ(chosen->getCurrentProgram(), bassProgram);
    // No restore followed setCurrentProgram here. By the time of this save the waiting program has
    // loaded, so cutoff matches a plain processor that loaded program 25.
    save(*chosen);
    MorvekOneAudioProcessor plain;
    plain.presets.load(bassProgram);
    EXPECT_EQ(real(*chosen, "cutoff"), real(plain, "cutoff"));

    auto playing = vst3();
    playing->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // One processed block, after which a chosen program is expected to load at once.
    playing->processBlock(buffer, midi);
    setReal(*playing, "cutoff", 300.0f);
    // Loads immediately, replacing the 300 just set.
    playing->setCurrentProgram(bassProgram);
    EXPECT_EQ(real(*playing, "cutoff"), real(plain, "cutoff"));
}

// Eight patterns, their lengths and a chain survive a save and a restore; a
// sound of one pattern is saved as before there were eight; and a state saved
// before there were eight loads its pattern as A with B to H copies of it.
TEST_F(StateTest, PatternsLengthsAndChainRoundTrip)
{
    const Pattern a = *Pattern::fromString(otherPattern);
    PatternSet set = PatternSet::copiesOf(a);
    // Pattern D (index 3) and two lengths are changed, so the set no longer equals eight copies of
    // A.
    set.patterns[3].notes[5] = -7;
    set.lengths[3] = 12;
    set.lengths[7] = 1;
    ASSERT_TRUE(set.readChainText("AADH"));
    MorvekOneAudioProcessor source;
    source.patterns.store(set);

    MorvekOneAudioProcessor copy;
    restore(copy, save(source));
    EXPECT_TRUE(copy.patterns.load() == set);
    EXPECT_EQ(copy.patterns.load().chainText(), "AADH");
    EXPECT_EQ(save(copy), save(source)) << "saving again gives the same block";

    // Eight copies of A is the one-pattern case, whose save must use only the older pattern
    // attribute.
    copy.patterns.store(PatternSet::copiesOf(a));
    const std::string plain = xmlText(save(copy));
    EXPECT_EQ(plain.find(" patterns="), std::string::npos) << plain;
    EXPECT_EQ(plain.find(" chain="), std::string::npos) << plain;

    MorvekOneAudioProcessor old;
    // Preloaded with the varied set, so the check below proves an old-style restore replaces all
    // eight patterns, not just A.
    old.patterns.store(set);
    restore(old, pack(stateText("PARAMETERS", " pattern=\"" + otherPattern + "\"", param("cutoff", "900"))));
    EXPECT_TRUE(old.patterns.load() == PatternSet::copiesOf(a));
    // The block leaves ptn_select and ptn_chain out, and the restore puts both at 0.
    EXPECT_EQ(real(old, "ptn_select"), 0.0f);
    EXPECT_EQ(real(old, "ptn_chain"), 0.0f);
}
