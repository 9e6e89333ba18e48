#include "FactoryPresets.h"

namespace morvek
{
namespace presetlib
{

// Loudness matching lives in this one table: it is what a calibration pass
// over the presets' demo renders adjusts. Ten entries per line, by factory index.
const std::array<float, numFactory> kFactoryMaster = {
    0.247f, 0.244f, 0.314f, 0.300f, 0.198f, 0.235f, 0.198f, 0.261f, 0.292f, 0.206f, // ACID
    0.250f, 0.248f, 0.249f, 0.374f, 0.427f, 0.288f, 0.204f, 0.367f, 0.368f, 0.198f, // ACID, BASS
    0.386f, 0.400f, 0.360f, 0.299f, 0.319f, 0.198f, 0.365f, 0.333f, 0.396f, 0.239f, // BASS
    0.525f, 0.309f, 0.328f, 0.459f, 0.407f, 0.198f, 0.763f, 0.453f, 0.198f, 0.292f, // LEAD
    0.563f, 0.361f, 0.677f, 0.469f, 0.316f, 0.422f, 0.340f, 0.237f, 0.335f, 0.335f, // LEAD, PAD
    0.344f, 0.234f, 0.354f, 0.329f, 0.374f, 0.270f, 0.608f, 0.654f, 0.876f, 0.583f, // PAD, ARP
    0.509f, 0.204f, 0.526f, 0.463f, 0.503f, 0.659f, 0.579f, 0.587f, 0.470f, 0.822f, // ARP
    0.631f, 0.433f, 0.729f, 0.827f, 0.883f, 0.805f, 0.403f, 0.961f, 0.868f, 0.834f, // ARP, PLUCK
    0.292f, 0.533f, 0.296f, 0.305f, 0.295f, 0.697f, 0.368f, 0.237f, 0.222f, 0.229f, // BRASS, FUZZ
    0.198f, 0.232f, 0.219f, 0.241f, 0.260f, 0.239f, 0.267f, 0.773f, 0.911f, 0.219f, // FUZZ, FX
};

} // namespace presetlib
} // namespace morvek
