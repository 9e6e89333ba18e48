#pragma once

namespace morvek
{
class MorvekOneAudioProcessor;
}

namespace morvek::ui
{

// What the panel reads for its displays beyond the parameters. Message
// thread only; the playing step is an atomic shared with the audio thread.
namespace actions
{

// The step the arpeggiator plays while it is on, else -1.
int playingStep(const MorvekOneAudioProcessor& processor);

} // namespace actions

} // namespace morvek::ui
