#include "FactoryPresets.h"

namespace morvek
{
namespace presetlib
{

// Loudness matching lives in this one table: it is what a calibration pass
// over the presets' demo renders adjusts. Ten entries per line, by factory index.
const std::array<float, numFactory> kFactoryMaster = {
    0.247f, 0.244f, 0.232f, 0.265f, 0.198f, 0.238f, 0.215f, 0.245f, 0.300f, 0.260f, // ACID
    0.270f, 0.225f, 0.205f, 0.374f, 0.427f, 0.400f, 0.380f, 0.367f, 0.360f, 0.330f, // ACID, BASS
    0.400f, 0.370f, 0.330f, 0.390f, 0.410f, 0.300f, 0.450f, 0.380f, 0.350f, 0.280f, // BASS
    0.420f, 0.340f, 0.360f, 0.550f, 0.440f, 0.300f, 0.380f, 0.430f, 0.330f, 0.450f, // LEAD
    0.400f, 0.420f, 0.370f, 0.440f, 0.360f, 0.480f, 0.450f, 0.480f, 0.500f, 0.520f, // LEAD, PAD
    0.440f, 0.460f, 0.500f, 0.470f, 0.480f, 0.500f, 0.500f, 0.440f, 0.400f, 0.500f, // PAD, ARP
    0.480f, 0.360f, 0.526f, 0.470f, 0.520f, 0.450f, 0.460f, 0.420f, 0.550f, 0.460f, // ARP
    0.440f, 0.433f, 0.620f, 0.800f, 0.883f, 0.850f, 0.403f, 0.961f, 0.700f, 0.660f, // ARP, PLUCK
    0.400f, 0.460f, 0.360f, 0.380f, 0.400f, 0.420f, 0.390f, 0.350f, 0.300f, 0.320f, // BRASS, FUZZ
    0.270f, 0.260f, 0.340f, 0.240f, 0.400f, 0.450f, 0.420f, 0.500f, 0.911f, 0.480f, // FUZZ, FX
};

} // namespace presetlib
} // namespace morvek
