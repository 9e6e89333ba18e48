/*
 * Gives the panel the arpeggiator's playing step, or -1 whenever the raw arp_on value is 0.5 or
 * below.
 */
#include "editor/PanelActions.h"

#include "processor/PluginProcessor.h"

namespace morvek::ui
{

namespace actions
{

int playingStep(const MorvekOneAudioProcessor& processor)
{
    if (processor.rawValue("arp_on") > 0.5f)
        return processor.arpStep();
    return -1;
}

} // namespace actions

} // namespace morvek::ui
