// Rewrites the Turtle files that JUCE 7.0.5's LV2 helper writes into our bundle,
// so that hosts read every parameter the way the plug-in itself reads it.
//
// The helper writes a choice parameter's range in real units (0 .. n-1), which is
// what the plug-in expects from a host, but its scale points at normalised values
// i/(n-1): a host's drop-down then sets the wrong choice. It marks no parameter as
// integer, gives none a unit, and uses some vocabulary outside its declared domain,
// which strict validators reject. The files are rewritten in place after every run
// of the helper; a second run leaves them unchanged.
//
// Usage: morvek_lv2_mend <bundle folder>

#include "parameters/Parameters.h"
#include "presets/PresetData.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

Lines readLines(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw Failure("cannot read " + file.string());
    Lines lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Through a temporary file, so that a failed write never leaves half a file
// for the install step to copy.
void writeLines(const fs::path& file, const Lines& lines)
{
    const auto temporary = fs::path(file.string() + ".mending");
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& line : lines)
            out << line << '\n';
        if (!out.flush())
            throw Failure("cannot write " + temporary.string());
    }
    fs::rename(temporary, file);
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// The first token after `prefix`: a number or a quoted string as the helper wrote it.
std::string valueAfter(const std::string& line, const std::string& prefix)
{
    auto rest = line.substr(prefix.size());
    if (startsWith(rest, "\""))
        return rest.substr(0, rest.rfind('"') + 1);
    return rest.substr(0, rest.find_first_of(" \t;"));
}

// ---------------------------------------------------------------------------
// dsp.ttl: one block per parameter

std::vector<std::string> choiceLabels(const morvek::ParamDef& def)
{
    std::vector<std::string> labels;
    std::string rest = def.choices;
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
        labels.push_back(rest.substr(0, bar));
    if (!rest.empty())
        labels.push_back(rest);
    return labels;
}

std::string portPropertiesOf(const morvek::ParamDef& def)
{
    switch (def.kind)
    {
        case morvek::ParamKind::Choice:
            return "lv2:enumeration , lv2:integer";
        case morvek::ParamKind::Int:
            return "lv2:integer";
        case morvek::ParamKind::Bool:
            return "lv2:enumeration , lv2:toggled";
        case morvek::ParamKind::Float:
            break;
    }
    return {};
}

// What a parameter block says that the mend keeps: the values come from the
// plug-in's own parameters through the helper, not from the table.
struct ParameterBlock
{
    std::string label;
    std::vector<std::string> groups;
    std::string defaultValue, minimum, maximum;
    std::vector<std::string> pointLabels;
};

ParameterBlock parseParameterBlock(const Lines& block, const std::string& id)
{
    ParameterBlock parsed;
    // Lines the mend writes afresh, in the helper's form and in its own.
    static const std::vector<std::string> rewritten{"\ta lv2:Parameter",
                                                    "\trdfs:range ",
                                                    "\tlv2:portProperty ",
                                                    "\tunits:unit ",
                                                    "\tlv2:scalePoint [",
                                                    "\t\trdf:value ",
                                                    "\t]"};
    for (size_t i = 1; i < block.size(); ++i)
    {
        const auto& line = block[i];
        if (startsWith(line, "\trdfs:label "))
            parsed.label = valueAfter(line, "\trdfs:label ");
        else if (startsWith(line, "\tpg:group "))
            parsed.groups.push_back(valueAfter(line, "\tpg:group "));
        else if (startsWith(line, "\tlv2:default "))
            parsed.defaultValue = valueAfter(line, "\tlv2:default ");
        else if (startsWith(line, "\tlv2:minimum "))
            parsed.minimum = valueAfter(line, "\tlv2:minimum ");
        else if (startsWith(line, "\tlv2:maximum "))
            parsed.maximum = valueAfter(line, "\tlv2:maximum ");
        else if (startsWith(line, "\t\trdfs:label "))
            parsed.pointLabels.push_back(valueAfter(line, "\t\trdfs:label "));
        else if (trim(line) != ";" &&
                 std::none_of(rewritten.begin(), rewritten.end(),
                              [&](const auto& prefix) { return startsWith(line, prefix); }))
            throw Failure("parameter " + id + ": unexpected line '" + line + "'");
    }
    if (parsed.label.empty() || parsed.defaultValue.empty() || parsed.minimum.empty() ||
        parsed.maximum.empty())
        throw Failure("parameter " + id + ": label, default, minimum or maximum missing");
    return parsed;
}

Lines writeParameterBlock(const morvek::ParamDef& def, const ParameterBlock& parsed)
{
    std::vector<Lines> statements{{"\ta lv2:Parameter"}, {"\trdfs:label " + parsed.label}};
    for (const auto& group : parsed.groups)
        statements.push_back({"\tpg:group " + group});
    statements.push_back({"\trdfs:range atom:Float"});
    statements.push_back({"\tlv2:default " + parsed.defaultValue});
    statements.push_back({"\tlv2:minimum " + parsed.minimum});
    statements.push_back({"\tlv2:maximum " + parsed.maximum});
    if (const char* unit = morvek::lv2Unit(def))
        statements.push_back({std::string("\tunits:unit units:") + unit});
    if (const auto properties = portPropertiesOf(def); !properties.empty())
        statements.push_back({"\tlv2:portProperty " + properties});

    if (!parsed.pointLabels.empty())
    {
        if (def.kind == morvek::ParamKind::Float)
            throw Failure(std::string("parameter ") + def.id + ": scale points on a continuous parameter");
        if (def.kind == morvek::ParamKind::Choice && parsed.pointLabels.size() != choiceLabels(def).size())
            throw Failure(std::string("parameter ") + def.id + ": scale points do not match its choices");
        // The helper writes one point per step, in order; a step is 1 in real units.
        Lines points{"\tlv2:scalePoint ["};
        for (size_t k = 0; k < parsed.pointLabels.size(); ++k)
        {
            if (k > 0)
                points.push_back("\t] , [");
            points.push_back("\t\trdfs:label " + parsed.pointLabels[k] + " ;");
            points.push_back("\t\trdf:value " + std::to_string((int)def.minValue + (int)k) + " ;");
        }
        points.push_back("\t]");
        statements.push_back(points);
    }

    Lines block{std::string("plug:") + def.id};
    for (size_t s = 0; s < statements.size(); ++s)
    {
        block.insert(block.end(), statements[s].begin(), statements[s].end());
        block.back() += s + 1 < statements.size() ? " ;" : " .";
    }
    return block;
}

void mendPluginTypes(Lines& lines)
{
    // The doap properties the helper writes on the plug-in belong to a doap:Project.
    size_t found = 0;
    for (auto& line : lines)
        if (startsWith(line, "\ta lv2:") && line.find("Plugin") != std::string::npos && endsWith(line, " ;"))
        {
            ++found;
            if (line.find("doap:Project") == std::string::npos)
                line.insert(line.size() - 2, " , doap:Project");
        }
    if (found != 1)
        throw Failure("dsp.ttl: expected one plug-in type statement, found " + std::to_string(found));
}

// The helper writes the maker's mail address even when there is none, as
// `foaf:mbox <>`, which hosts resolve against the file into a file URL.
void dropEmptyMailbox(Lines& lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return trim(line) == "foaf:mbox <> ;"; }),
                lines.end());
}

void mendDsp(const fs::path& file)
{
    const auto lines = readLines(file);
    const auto& table = morvek::allParams();
    std::set<std::string> mended;
    Lines out;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const bool parameter = startsWith(line, "plug:") && i + 1 < lines.size() &&
                               startsWith(lines[i + 1], "\ta lv2:Parameter");
        if (!parameter)
        {
            out.push_back(line);
            continue;
        }
        const auto id = line.substr(5);
        const int index = morvek::paramIndex(id.c_str());
        if (index < 0)
            throw Failure("dsp.ttl: parameter " + id + " is not in the parameter table");

        Lines block;
        for (; i < lines.size(); ++i)
        {
            block.push_back(lines[i]);
            if (endsWith(lines[i], " ."))
                break;
        }
        const auto rewritten = writeParameterBlock(table[(size_t)index], parseParameterBlock(block, id));
        out.insert(out.end(), rewritten.begin(), rewritten.end());
        mended.insert(id);
    }
    if (mended.size() != table.size())
        throw Failure("dsp.ttl: describes " + std::to_string(mended.size()) + " of the " +
                      std::to_string(table.size()) + " parameters");
    mendPluginTypes(out);
    dropEmptyMailbox(out);
    writeLines(file, out);
}

// ---------------------------------------------------------------------------
// ui.ttl

// Removes `item` from a Turtle object list written one item a line under `predicate`.
void removeListItem(Lines& lines, const std::string& predicate, const std::string& item)
{
    const auto header = std::find(lines.begin(), lines.end(), "\t" + predicate);
    if (header == lines.end())
        return;
    for (auto it = header + 1; it != lines.end() && startsWith(*it, "\t\t"); ++it)
    {
        const auto text = trim(*it);
        if (text.size() < 2)
            continue;
        const auto terminator = text.back();
        if (trim(text.substr(0, text.size() - 1)) != item)
            continue;
        if (terminator != ',')
        {
            if (it - 1 == header)
                throw Failure("ui.ttl: " + item + " is the only object of " + predicate);
            auto& previous = *(it - 1);
            previous.back() = terminator;
        }
        lines.erase(it);
        return;
    }
}

void mendUi(const fs::path& file)
{
    if (!fs::exists(file))
        return;
    auto lines = readLines(file);
    // ui:noUserResize is a feature, not extension data; opts:interface is extension
    // data, not a feature. The editor's resizability stays declared as the helper
    // wrote it, among the optional features.
    removeListItem(lines, "lv2:extensionData", "ui:noUserResize");
    removeListItem(lines, "lv2:optionalFeature", "opts:interface");
    writeLines(file, lines);
}

// ---------------------------------------------------------------------------
// manifest.ttl

// The program number a preset block's state holds, or -1 for any other block.
int presetProgram(const Lines& block)
{
    const std::string marker = "Program> \"";
    for (const auto& line : block)
        if (const auto at = line.find(marker);
            at != std::string::npos && line.find("state:state") != std::string::npos)
            return std::stoi(line.substr(at + marker.size()));
    return -1;
}

// Qt menus take "&" as the mark of a shortcut key: Qtractor's preset menu
// shows "SCI-FI S&H" as "SCI-FI SH", and looks the preset up by that text
// with every "&" removed, so the preset cannot be chosen there (doubling it
// is removed as well). Its label in the bundle carries the full-width
// ampersand instead, which reads the same; the program keeps its name
// everywhere else.
void mendPresetLabel(Lines& block)
{
    const std::string label = "\trdfs:label ";
    for (auto& line : block)
        if (startsWith(line, label))
            for (auto at = line.find('&'); at != std::string::npos; at = line.find('&', at))
                line.replace(at, 1, "\xEF\xBC\x86");
}

// The helper lists every program as a preset. The user slots' values are those
// of the machine that built the bundle (empty slots), not the user's: a host
// would load blank sounds under the user's slot numbers. The factory presets
// stay; the user slots stay reachable as programs and on the panel.
Lines factoryPresetsOnly(const Lines& lines)
{
    Lines out;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (!startsWith(lines[i], "<") || lines[i].find(":preset") == std::string::npos)
        {
            out.push_back(lines[i]);
            continue;
        }
        Lines block;
        for (; i < lines.size(); ++i)
        {
            block.push_back(lines[i]);
            if (endsWith(lines[i], " ."))
                break;
        }
        const int program = presetProgram(block);
        if (program < 0)
            throw Failure("manifest.ttl: a preset without a program number");
        if (program < morvek::programsPerBank)
        {
            mendPresetLabel(block);
            out.insert(out.end(), block.begin(), block.end());
        }
        else if (i + 1 < lines.size() && lines[i + 1].empty())
            ++i; // the blank line after a dropped block
    }
    return out;
}

void mendManifest(const fs::path& file)
{
    auto lines = factoryPresetsOnly(readLines(file));
    // The presets' state keys are the plug-in's own properties: declared, a
    // validator can check the presets against them.
    const std::string stateKey = "state:state [ <";
    std::set<std::string> keys;
    for (const auto& line : lines)
        for (auto at = line.find(stateKey); at != std::string::npos; at = line.find(stateKey, at + 1))
        {
            const auto begin = at + stateKey.size();
            keys.insert(line.substr(begin, line.find('>', begin) - begin));
        }
    for (const auto& key : keys)
    {
        const auto subject = "<" + key + ">";
        if (std::find(lines.begin(), lines.end(), subject) != lines.end())
            continue;
        const auto name = key.substr(key.find_last_of(":#/") + 1);
        lines.insert(lines.end(), {"", subject, "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;",
                                   "\trdfs:label \"" + name + "\" ;", "\trdfs:range xsd:int ."});
    }
    writeLines(file, lines);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <bundle folder>\n", argv[0]);
        return 2;
    }
    try
    {
        const fs::path bundle(argv[1]);
        mendDsp(bundle / "dsp.ttl");
        mendUi(bundle / "ui.ttl");
        mendManifest(bundle / "manifest.ttl");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "morvek_lv2_mend: %s\n", e.what());
        return 1;
    }
    return 0;
}
