// The built LV2 bundle's dsp.ttl, read through sordi as a host's RDF library
// reads it, against the parameter table: what a host shows and sets for every
// parameter must be what the plug-in means by it.

#include "parameters/Parameters.h"
#include "presets/PresetData.h"
#include "tests/lv2/Lv2Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

using namespace lv2test;
using morvek::ParamDef;

namespace
{
const std::string bundle = MORVEK_LV2_BUNDLE;
const std::string pluginUri = MORVEK_LV2_URI;

// Sordi turns the Turtle into N-Triples once, on the first call, and every test after that shares
// the same parsed graph. If sordi or the parse fails, the failure is reported in whichever test
// calls this first.
const Graph& dsp()
{
    static const Graph graph = []
    {
        const auto out =
            runShell(quoted(MORVEK_SORDI) + " -i turtle -o ntriples " + quoted(bundle + "/dsp.ttl"));
        Graph g;
        EXPECT_EQ(out.exitCode, 0) << out.text;
        EXPECT_TRUE(g.parse(out.text)) << out.text;
        return g;
    }();
    return graph;
}

// A parameter's subject is the plug-in URI, a colon and the table id, e.g. "<plugin URI>:cutoff"
// for the id "cutoff".
std::string iri(const ParamDef& def)
{
    return pluginUri + ":" + def.id;
}

// The labels are split at '|' and kept in order, so label k is the choice at index k. For example,
// "Saw|Square" gives {"Saw", "Square"}, and an empty choices string gives no labels.
std::vector<std::string> choiceLabels(const ParamDef& def)
{
    std::vector<std::string> labels;
    std::stringstream in(def.choices);
    for (std::string label; std::getline(in, label, '|');)
        labels.push_back(label);
    return labels;
}

// Returns nullopt when the predicate is absent, given more than once, or has a non-literal object.
// expectReal turns that into its "missing or given twice" message. std::stod throws if the
// literal's text is not numeric.
std::optional<double> number(const Graph& g, const std::string& subject, const std::string& predicate)
{
    const auto found = g.objects(subject, predicate);
    if (found.size() != 1 || !found[0].literal)
        return std::nullopt;
    return std::stod(found[0].value);
}

// The helper prints six significant digits.
void expectReal(std::optional<double> actual, float expected, const std::string& what)
{
    ASSERT_TRUE(actual.has_value()) << what << ": missing or given twice";
    // The tolerance is absolute (1e-5) for magnitudes up to 1 and relative above that. For
    // example, an expected 20000 allows 0.2 either way, and an expected 0.5 allows 1e-5.
    EXPECT_NEAR(*actual, expected, 1e-5 * std::max(1.0, std::fabs((double)expected))) << what;
}

// Collected into a set, so the order and any repetition of the portProperty triples do not affect
// the comparison.
std::set<std::string> portProperties(const std::string& subject)
{
    std::set<std::string> found;
    for (const auto& t : dsp().objects(subject, lv2 + "portProperty"))
        found.insert(t.value);
    return found;
}

std::set<std::string> expectedPortProperties(const ParamDef& def)
{
    // Choice, Int and Bool must carry exactly these properties; every other kind must carry none.
    switch (def.kind)
    {
        case morvek::ParamKind::Choice:
            return {lv2 + "enumeration", lv2 + "integer"};
        case morvek::ParamKind::Int:
            return {lv2 + "integer"};
        case morvek::ParamKind::Bool:
            return {lv2 + "enumeration", lv2 + "toggled"};
        default:
            return {};
    }
}

// Scale points by real value: a host sets the value of the point the user picked.
std::map<double, std::string> scalePoints(const std::string& subject)
{
    std::map<double, std::string> points;
    // Each scale point is a node of its own; its value and label are looked up with that node as
    // the subject.
    for (const auto& node : dsp().objects(subject, lv2 + "scalePoint"))
    {
        const auto value = number(dsp(), node.value, rdf + "value");
        const auto label = dsp().objects(node.value, rdfs + "label");
        EXPECT_TRUE(value.has_value() && label.size() == 1) << subject << ": incomplete scale point";
        // Incomplete points are reported and left out, which also makes the map comparison fail.
        // Two points with the same value collapse into one entry, with the later label winning.
        if (value && label.size() == 1)
            points[*value] = label[0].value;
    }
    return points;
}
} // namespace

TEST(Lv2BundleTurtle, DescribesExactlyTheTableParametersAsWritable)
{
    const auto& table = morvek::allParams();
    // The count of lv2:Parameter subjects must equal the table size, and each table id must be
    // patch:writable. Together these catch extra, missing or renamed parameters.
    EXPECT_EQ(dsp().subjectsWith(rdf + "type", lv2 + "Parameter").size(), table.size());
    const auto writable = dsp().objects(pluginUri, patch + "writable");
    for (const auto& def : table)
        EXPECT_TRUE(
            std::any_of(writable.begin(), writable.end(), [&](const Term& t) { return t.value == iri(def); }))
            << def.id;
}

TEST(Lv2BundleTurtle, LabelDefaultMinimumAndMaximumAreTheTablesInRealUnits)
{
    for (const auto& def : morvek::allParams())
    {
        const auto subject = iri(def);
        const auto label = dsp().objects(subject, rdfs + "label");
        // ASSERT stops at the first parameter whose label is missing or repeated, before the
        // numeric checks run for it.
        ASSERT_EQ(label.size(), 1u) << def.id;
        EXPECT_EQ(label[0].value, def.name);
        expectReal(number(dsp(), subject, lv2 + "default"), def.defaultValue,
                   std::string(def.id) + " default");
        expectReal(number(dsp(), subject, lv2 + "minimum"), def.minValue, std::string(def.id) + " minimum");
        expectReal(number(dsp(), subject, lv2 + "maximum"), def.maxValue, std::string(def.id) + " maximum");
    }
}

TEST(Lv2BundleTurtle, ChoiceScalePointsCarryTheChoiceLabelsAtTheirIndices)
{
    int choices = 0;
    for (const auto& def : morvek::allParams())
    {
        if (def.kind != morvek::ParamKind::Choice)
            continue;
        ++choices;
        const auto labels = choiceLabels(def);
        std::map<double, std::string> expected;
        // The keys are the choice indices 0..n-1 as reals, the values a host would set. For
        // example, three labels must appear at 0.0, 1.0 and 2.0.
        for (size_t k = 0; k < labels.size(); ++k)
            expected[(double)k] = labels[k];
        EXPECT_EQ(scalePoints(iri(def)), expected) << def.id;
    }
    // The table is expected to hold twelve choice parameters, so adding or removing one means
    // changing this count.
    EXPECT_EQ(choices, 12);
}

TEST(Lv2BundleTurtle, SwitchesAreTogglesAtZeroAndOneAndOthersHaveNoScalePoints)
{
    for (const auto& def : morvek::allParams())
    {
        const auto points = scalePoints(iri(def));
        // A switch needs exactly two points, at 0 and 1, and their labels are not checked. Choice
        // parameters are skipped here because the previous test checks them.
        if (def.kind == morvek::ParamKind::Bool)
        {
            ASSERT_EQ(points.size(), 2u) << def.id;
            EXPECT_EQ(points.begin()->first, 0.0) << def.id;
            EXPECT_EQ(points.rbegin()->first, 1.0) << def.id;
        }
        else if (def.kind != morvek::ParamKind::Choice)
        {
            EXPECT_TRUE(points.empty()) << def.id;
        }
    }
}

TEST(Lv2BundleTurtle, IntegersChoicesAndSwitchesCarryTheirPortProperties)
{
    for (const auto& def : morvek::allParams())
        EXPECT_EQ(portProperties(iri(def)), expectedPortProperties(def)) << def.id;
}

TEST(Lv2BundleTurtle, UnitsMatchTheValueTexts)
{
    // These are sample ids. An empty unit means the parameter must carry no units:unit triple at
    // all.
    const std::vector<std::pair<std::string, std::string>> cases{{"cutoff", "hz"},
                                                                 {"lfo1_rate", "hz"},
                                                                 {"lfo2_rate", "hz"},
                                                                 {"f_attack", "s"},
                                                                 {"a_release", "s"},
                                                                 {"fx_dly_time", "s"},
                                                                 {"osc2_semi", "semitone12TET"},
                                                                 {"osc3_semi", "semitone12TET"},
                                                                 {"osc2_fine", "cent"},
                                                                 {"osc3_fine", "cent"},
                                                                 {"osc1_oct", "oct"},
                                                                 {"arp_bpm", "bpm"},
                                                                 {"f_sustain", ""},
                                                                 {"osc1_level", ""},
                                                                 {"env_amt", ""},
                                                                 {"arp_oct", ""},
                                                                 {"osc1_wave", ""},
                                                                 {"mono", ""}};
    for (const auto& [id, unit] : cases)
    {
        const auto found = dsp().objects(pluginUri + ":" + id, units + "unit");
        if (unit.empty())
            EXPECT_TRUE(found.empty()) << id;
        else
        {
            ASSERT_EQ(found.size(), 1u) << id;
            EXPECT_EQ(found[0].value, units + unit) << id;
        }
    }
}

TEST(Lv2BundleTurtle, MendingAgainChangesNothing)
{
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs apart. Removing first clears anything left by an
    // earlier run, since copy_file fails when the target already exists.
    const auto copy = fs::temp_directory_path() / ("morvek-lv2-mend-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::create_directories(copy);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(bundle))
        if (entry.path().extension() == ".ttl")
        {
            // Only the .ttl files are copied, and the originals are remembered so each mended copy
            // can be compared with its source.
            fs::copy_file(entry.path(), copy / entry.path().filename());
            files.push_back(entry.path());
        }
    ASSERT_FALSE(files.empty());

    // The mend tool runs on the copy. Every file must come out byte for byte as the built bundle
    // has it, so running the tool on an already mended bundle is a no-op.
    const auto out = runShell(quoted(MORVEK_LV2_MEND) + " " + quoted(copy.string()) + " 2>&1");
    EXPECT_EQ(out.exitCode, 0) << out.text;
    const auto read = [](const fs::path& p)
    {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& file : files)
        EXPECT_EQ(read(copy / file.filename()), read(file)) << file.filename();
    fs::remove_all(copy);
}

// Qt menus take "&" for the mark of a shortcut key: Qtractor shows a preset
// label's "&" as nothing and looks the preset up without it. Every factory
// preset is listed under its program's name, each "&" the full-width
// ampersand, and no label holds a plain one.
TEST(Lv2BundleTurtle, PresetsAreListedUnderTheProgramNamesWithoutPlainAmpersands)
{
    // The manifest names the binary relative to the bundle.
    const auto out = runShell(quoted(MORVEK_SORDI) + " -i turtle -o ntriples " +
                              quoted(bundle + "/manifest.ttl") + " " + quoted("file://" + bundle + "/"));
    // The manifest is parsed into its own graph, separate from dsp(), because the preset labels
    // are read from it.
    ASSERT_EQ(out.exitCode, 0) << out.text;
    Graph manifest;
    ASSERT_TRUE(manifest.parse(out.text)) << out.text;
    std::multiset<std::string> labels;
    // A multiset keeps duplicates, so a preset listed twice or missing a label makes the
    // comparison fail.
    for (const auto& preset : manifest.subjectsWith(rdf + "type", "http://lv2plug.in/ns/ext/presets#Preset"))
        for (const auto& label : manifest.objects(preset, rdfs + "label"))
            labels.insert(label.value);

    std::multiset<std::string> expected;
    for (const auto& program : morvek::buildFactoryPresets())
    {
        std::string name = program.name;
        // The search resumes at the first byte of the inserted three-byte sequence, which is not
        // '&', so the loop moves on instead of matching the same spot again.
        for (auto at = name.find('&'); at != std::string::npos; at = name.find('&', at))
            name.replace(at, 1, "\xEF\xBC\x86");
        expected.insert(name);
    }
    EXPECT_EQ(labels, expected);
}

// Sessions saved before the plug-in sent MIDI address its ports by index or
// symbol: they stay as they were, and the MIDI leaves on the atom output that
// already carried the parameter messages.
TEST(Lv2BundleTurtle, PortsKeepTheirIndicesAndTheAtomOutputCarriesMidi)
{
    // These are the symbols and indices that earlier sessions address. Map equality also fails if
    // a port is added, dropped or renumbered.
    const std::map<std::string, int> before{{"audio_out_1", 0}, {"audio_out_2", 1}, {"in", 2},
                                            {"out", 3},         {"latency", 4},     {"freeWheeling", 5},
                                            {"enabled", 6}};
    std::map<std::string, int> ports;
    std::set<std::string> outSupports;
    for (const auto& port : dsp().objects(pluginUri, lv2 + "port"))
    {
        const auto symbol = dsp().objects(port.value, lv2 + "symbol");
        const auto index = number(dsp(), port.value, lv2 + "index");
        // Every port must have exactly one symbol and one numeric index; otherwise the test stops
        // at that port.
        ASSERT_TRUE(symbol.size() == 1 && index.has_value()) << port.value;
        ports[symbol[0].value] = (int)*index;
        if (symbol[0].value == "out")
            for (const auto& t : dsp().objects(port.value, "http://lv2plug.in/ns/ext/atom#supports"))
                outSupports.insert(t.value);
    }
    EXPECT_EQ(ports, before);
    // The "out" atom port must list MIDI events alongside patch messages, each exactly once.
    EXPECT_EQ(outSupports.count("http://lv2plug.in/ns/ext/midi#MidiEvent"), 1u);
    EXPECT_EQ(outSupports.count("http://lv2plug.in/ns/ext/patch#Message"), 1u);
}
