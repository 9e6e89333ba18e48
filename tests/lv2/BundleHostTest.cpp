// The mended bundle through Debian's LV2 host library and validator: lilv still
// loads it without a complaint, and the LV2 vocabularies find nothing wrong in it
// but one deliberate liberty.

#include "parameters/Parameters.h"
#include "presets/PresetData.h"
#include "tests/lv2/Lv2Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

using namespace lv2test;

namespace
{
const std::string bundle = MORVEK_LV2_BUNDLE;
const std::string pluginUri = MORVEK_LV2_URI;

std::string lv2info(const std::string& redirect)
{
    // The LV2 core bundles let lilv name the plug-in's class.
    const auto folder = std::filesystem::path(bundle).parent_path().string();
    const auto out = runShell("LV2_PATH=" + quoted(folder + ":/usr/lib/lv2") + " " + quoted(MORVEK_LV2INFO) +
                              " " + quoted(pluginUri) + " " + redirect);
    EXPECT_EQ(out.exitCode, 0) << out.text;
    return out.text;
}

struct ValidatorError
{
    std::string message, subject, predicate, object;
};

// sord_validate prints each error as a message line and the offending triple
// on the indented lines below it.
std::vector<ValidatorError> validatorErrors(const std::vector<std::string>& output)
{
    std::vector<ValidatorError> errors;
    const auto field = [&](size_t i)
    { return i < output.size() ? std::regex_replace(output[i], std::regex("^\\s+"), "") : ""; };
    for (size_t i = 0; i < output.size(); ++i)
        if (output[i].rfind("error:", 0) == 0 || output[i].rfind("warning:", 0) == 0)
            errors.push_back({output[i], field(i + 1), field(i + 2), field(i + 3)});
    return errors;
}
} // namespace

TEST(Lv2BundleHost, LilvLoadsTheMendedBundleWithoutComplaint)
{
    const auto complaints = lv2info("2>&1 >/dev/null");
    EXPECT_TRUE(complaints.empty()) << complaints;

    const auto info = lv2info("2>/dev/null");
    EXPECT_TRUE(std::regex_search(info, std::regex("\\n\\s*Name:\\s+morvek one\\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\\n\\s*Class:\\s+Instrument Plugin\\n"))) << info;
}

// Hosts read lv2:portProperty on parameters as they do on ports (lilv-based
// hosts show drop-downs, switches and integer steps from it); the core
// vocabulary declares it for ports only. That is the one thing the validator may
// report, and only for the properties each parameter is meant to carry.
TEST(Lv2BundleHost, ValidatorReportsNothingButPortPropertiesOnParameters)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(bundle))
        if (entry.path().extension() == ".ttl")
            files.push_back(entry.path().filename().string());
    ASSERT_FALSE(files.empty());
    // By full path, as packaging scripts call it: lv2_validate splits its
    // arguments at spaces, so the bundle's path must have none.
    std::string command = quoted(MORVEK_LV2_VALIDATE);
    for (const auto& file : files)
        command += " " + quoted(bundle + "/" + file);
    const auto out = runShell(command + " 2>&1");
    const auto output = lines(out.text);

    std::set<std::string> expected;
    for (const auto& def : morvek::allParams())
    {
        const std::set<std::string> properties =
            def.kind == morvek::ParamKind::Choice ? std::set<std::string>{"enumeration", "integer"}
            : def.kind == morvek::ParamKind::Int  ? std::set<std::string>{"integer"}
            : def.kind == morvek::ParamKind::Bool ? std::set<std::string>{"enumeration", "toggled"}
                                                  : std::set<std::string>{};
        for (const auto& property : properties)
            expected.insert(pluginUri + ":" + def.id + " " + lv2 + property);
    }

    std::set<std::string> tolerated;
    for (const auto& error : validatorErrors(output))
    {
        const bool liberty = error.message == "error: Subject not in domain <" + lv2 + "Port>" &&
                             error.predicate == lv2 + "portProperty" &&
                             expected.count(error.subject + " " + error.object) == 1;
        EXPECT_TRUE(liberty) << error.message << "\n"
                             << error.subject << "\n"
                             << error.predicate << "\n"
                             << error.object;
        tolerated.insert(error.subject + " " + error.object);
    }
    EXPECT_EQ(tolerated, expected);

    // The summary proves the validator ran over all the files and counted no more.
    const std::regex summary("^Found (\\d+) errors among (\\d+) files");
    std::smatch match;
    const auto line =
        std::find_if(output.begin(), output.end(),
                     [&](const std::string& l) { return std::regex_search(l, match, summary); });
    ASSERT_NE(line, output.end()) << out.text;
    std::regex_search(*line, match, summary);
    EXPECT_EQ(std::stoul(match[1]), expected.size());
}

// Hosts list the bundle's presets: the factory's, each once; the user slots
// are the user's own and stay programs of the plug-in. The maker has no mail
// address, and lilv shows none.
TEST(Lv2BundleHost, ListsTheFactoryPresetsAndNoMailAddress)
{
    const auto info = lv2info("2>/dev/null");
    EXPECT_EQ(info.find("Author Email"), std::string::npos) << info;

    std::multiset<std::string> listed;
    const auto text = lines(info);
    auto line = std::find_if(text.begin(), text.end(),
                             [](const std::string& l) { return l.find("Presets:") != std::string::npos; });
    ASSERT_NE(line, text.end()) << info;
    for (++line; line != text.end() && std::regex_search(*line, std::regex("^\\s{9,}\\S")); ++line)
        listed.insert(std::regex_replace(*line, std::regex("^\\s+|\\s+$"), ""));
    // Each "&" the full-width ampersand, which Qt menus do not take for a
    // shortcut mark.
    std::multiset<std::string> factory;
    for (const auto& preset : morvek::buildFactoryPresets())
        factory.insert(std::regex_replace(preset.name, std::regex("&"), "\xEF\xBC\x86"));
    EXPECT_EQ(listed, factory);
}
