#include "PresetData.h"

namespace morvek
{

std::vector<PresetData> buildFactoryPresets()
{
    std::vector<PresetData> presets(100);
    for (auto& p : presets)
    {
        p.name = "INIT";
        p.category = "ACID";
    }
    return presets;
}

} // namespace morvek
