#pragma once

#include <stdexcept>

namespace morvek::render
{

// What the user asked for cannot be done: a bad option, an unreadable input
// file, an unknown name or value. Reported as one line; exit code 2.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The render itself failed, for example the output could not be written. Exit code 1.
struct RenderFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace morvek::render
