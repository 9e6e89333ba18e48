#pragma once

// The user bank file: 100 user slots kept as XML, one "Preset" element per
// stored slot. Reading applies a file's elements onto slots in memory;
// writing turns slots back into a whole file.
// Threads: message thread (the preset manager); the functions share no state,
// so tests and fuzzers may call them from any one thread.

#include "presets/FileResult.h"
#include "presets/PresetData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace morvek
{
namespace userbank
{

constexpr int numSlots = programsPerBank;

// User slot `index` (0-based) as created: named USER 001 ... USER 100, free
// (no values) and holding the default acid pattern.
PresetData freeSlot(int index);

// The format of the documents written here; a document states its format in
// its root's "formatVersion" (none: 0, as written before the attribute).
constexpr int formatVersion = 1;

// How a document of entries is read: its root tag, and the slot an entry
// without a "slot" attribute fills (-1: such entries are skipped).
struct DocumentKind
{
    const char* rootTag;
    int slotOfUnnumbered = -1;
};

inline constexpr DocumentKind bankKind{"MorvekOneUserBank"};

// Applies the document of `kind` held in `data` onto `slots` and stores the
// format it states in `version`. Returns false, and changes nothing, when the
// bytes are not such a document: malformed XML, beyond the reader's limits, no root, another
// root tag, or a format newer than this code reads (`version` tells which).
bool applyDocument(const void* data, size_t size, const DocumentKind& kind, std::vector<PresetData>& slots,
                   int& version);

// applyDocument for the bank file's own form.
bool applyBank(const void* data, size_t size, std::vector<PresetData>& slots);

// Applies the bank file `file` onto `slots`: done, absent when there is no
// file, failed (with the reason) when it cannot be read or is no bank.
FileResult readBankFile(const juce::File& file, std::vector<PresetData>& slots);

// The bank document for `slots`: the slots whose value maps are not empty,
// in slot order.
std::unique_ptr<juce::XmlElement> bankDocument(const std::vector<PresetData>& slots);

// The element of one entry, as a bank holds it; `slot` -1 leaves it unnumbered.
std::unique_ptr<juce::XmlElement> entryElement(const PresetData& entry, int slot);

// Where keepCopy would keep a copy of `file` now: "<name>.bak", or the
// first free numbered name beside it when that one exists.
juce::File nextCopyOf(const juce::File& file);

// Copies `file` to nextCopyOf(file), so a bank that cannot be read is never
// lost to the next write, and sets `copy` to the file written. An earlier
// copy is never replaced, and the copy is written whole or not at all.
FileResult keepCopy(const juce::File& file, juce::File& copy);

// Writes the bank for `slots` through a temporary file that then replaces
// `file` in one rename, and reads it back: a bank that does not read back as
// `slots` is reported as not written.
FileResult writeBankFile(const juce::File& file, const std::vector<PresetData>& slots);

} // namespace userbank
} // namespace morvek
