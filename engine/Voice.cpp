/*
 * Voice::render does nothing here: it writes no samples and leaves every argument untouched.
 */
#include "Voice.h"

namespace morvek
{

void Voice::render(float*, float*, VoiceCtx&, unsigned&) noexcept {}

} // namespace morvek
