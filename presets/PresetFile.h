#pragma once

// Program files (".morvek") and bank files to share and back up sounds.
// A program file is a document of one entry in the user bank's own entry
// form, under its own root:
//   <MorvekOneProgram formatVersion="1">
//     <Preset name="..." category="..." pattern="..." p_cutoff="..." .../>
//   </MorvekOneProgram>
// A bank file is the user bank file itself. Both are read by the user bank's
// reader; what it yields is then made a sound this version can play: unknown
// IDs dropped, missing ones at their defaults, values clamped into range.
// Threads: no shared state; the message thread in practice, any one thread
// in tests and fuzzers.

#include "presets/FileResult.h"
#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace morvek
{
namespace presetfile
{

inline constexpr const char* programExtension = ".morvek";
inline constexpr const char* bankExtension = ".xml";

// What a reader made of its bytes: ok, or the message that tells the user
// why nothing was taken from the file it names.
using ReadResult = FileResult;

// Reads a program document from `data` into `program`; `source` names the
// file in the messages. On failure `program` is left as it was.
ReadResult readProgram(const void* data, size_t size, const juce::String& source, PresetData& program);

// Reads a bank document from `data` into `slots`, which becomes the 100 user
// slots: the ones the document fills made playable, the others free. On
// failure `slots` is left as it was.
ReadResult readBank(const void* data, size_t size, const juce::String& source,
                    std::vector<PresetData>& slots);

ReadResult readProgramFile(const juce::File& file, PresetData& program);
ReadResult readBankFile(const juce::File& file, std::vector<PresetData>& slots);

// The text of a program file for `program`.
juce::String programDocument(const PresetData& program);

// Written whole or not at all; failed, with the reason, leaves what was at
// `file` as it was.
FileResult writeProgramFile(const juce::File& file, const PresetData& program);
FileResult writeBankFile(const juce::File& file, const std::vector<PresetData>& slots);

// `entry` as this version plays it: only known IDs, every one present and
// within its range (whole-numbered kinds rounded), a name of at most 22
// characters, "USER" when the category is blank.
void makePlayable(PresetData& entry);

} // namespace presetfile
} // namespace morvek
