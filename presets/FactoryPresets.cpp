#include "presets/PresetData.h"

#include "FactoryBankData.h"
#include "presets/UserBank.h"

#include <juce_core/juce_core.h>

namespace morvek
{

// The factory bank is data (presets/factory/*.xml, one file per category, in
// the user bank's format) embedded in the binary and read by the user bank's
// reader. Each entry names its program number, so the files' order does not
// matter; a program no file fills stays empty and the tests say so.
constexpr userbank::DocumentKind factoryKind{"MorvekOneFactoryBank"};

std::vector<PresetData> buildFactoryPresets()
{
    std::vector<PresetData> presets((size_t)programsPerBank);
    for (int i = 0; i < FactoryBankData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = FactoryBankData::getNamedResource(FactoryBankData::namedResourceList[i], size);
        int version = 0;
        const bool read = userbank::applyDocument(data, (size_t)size, factoryKind, presets, version);
        jassertquiet(read);
    }
    return presets;
}

} // namespace morvek
