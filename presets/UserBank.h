#pragma once

// The user bank file: 100 user slots kept as XML, one "Preset" element per
// stored slot. Reading applies a file's elements onto slots in memory;
// writing turns slots back into a whole file.
// Threads: message thread (the preset manager); the functions share no state,
// so tests and fuzzers may call them from any one thread.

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

enum class FileState
{
    missing,
    unreadable,
    read
};

// Applies the bank file `file` onto `slots` and says what was found there.
FileState readBankFile(const juce::File& file, std::vector<PresetData>& slots);

// The bank document for `slots`: the slots whose value maps are not empty,
// in slot order.
std::unique_ptr<juce::XmlElement> bankDocument(const std::vector<PresetData>& slots);

// The element of one entry, as a bank holds it; `slot` -1 leaves it unnumbered.
std::unique_ptr<juce::XmlElement> entryElement(const PresetData& entry, int slot);

// Copies `file` to a sibling "<name>.bak" (numbered when one exists already)
// so a bank that cannot be read is never lost to the next write.
bool keepCopy(const juce::File& file);

// Writes the bank for `slots` through a temporary file that then replaces
// `file` in one rename.
bool writeBankFile(const juce::File& file, const std::vector<PresetData>& slots);

} // namespace userbank
} // namespace morvek
