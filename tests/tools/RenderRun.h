#pragma once

// Runs the built morvek-render as a user does, for the tool's tests.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace morvek::tooltest
{

struct ToolRun
{
    int exitCode = -1;
    juce::String errors;
};

// stderr is captured; stdout goes nowhere.
inline ToolRun render(const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command{MORVEK_RENDER};
    command.addArray(args);
    if (!child.start(command, juce::ChildProcess::wantStdErr))
        return {};
    ToolRun run;
    run.errors = child.readAllProcessOutput();
    child.waitForProcessToFinish(60000);
    run.exitCode = (int)child.getExitCode();
    return run;
}

// What a run printed on stdout; stderr goes nowhere.
struct PrintedRun
{
    int exitCode = -1;
    juce::String printed;
};

inline PrintedRun printed(const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command{MORVEK_RENDER};
    command.addArray(args);
    if (!child.start(command, juce::ChildProcess::wantStdOut))
        return {};
    PrintedRun run;
    run.printed = child.readAllProcessOutput();
    child.waitForProcessToFinish(60000);
    run.exitCode = (int)child.getExitCode();
    return run;
}

// A folder of the test's own for what its runs write, removed after it.
class RenderFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("morvek-render-" + juce::Uuid().toString()); // unique: tests run side by side
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File dir;
};

} // namespace morvek::tooltest
