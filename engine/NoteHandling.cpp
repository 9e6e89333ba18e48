/*
 * Takes one event with its parameters and coefficients and changes nothing.
 */
#include "SynthEngine.h"

namespace morvek
{

void SynthEngine::handleEvent(const NoteEvent&, const SynthParams&, const BlockCoefs&) noexcept {}

} // namespace morvek
