#pragma once

#include "engine/sequencer/StepPattern.h"

#include <juce_core/juce_core.h>

namespace morvek
{
class MorvekOneAudioProcessor;
}

namespace morvek::ui
{

// What the panel's buttons, selector, wheels and step grid do beyond their
// parameter attachments. Message thread only; the pattern, the wheels and the
// playing step are atomics shared with the audio thread.
namespace actions
{

// The semitone offsets a random pattern draws from: mostly the root, then
// octave and fifth, once each minor third, fourth and minor seventh.
inline constexpr int8_t randomNotes[] = {0, 0, 0, 12, 3, 5, 7, 10, 12, 0, 7};

// The 200 programs form one ring: previous from 0 is 199, next from 199 is 0.
int previousProgram(int current);
int nextProgram(int current);

// The program of a user-slot selector item: items 1..100 are programs 100..199.
int slotProgram(int itemId);

// The step the arpeggiator plays while it is on, else -1.
int playingStep(const MorvekOneAudioProcessor& processor);

// A fresh acid line: the four beat steps always sound, the others 70 % of the
// time; accents, slides and notes drawn from `random` in a fixed order, so a
// given seed always gives the same pattern.
void randomPattern(StepPattern& pattern, juce::Random& random);

// Every step on at offset 0, no accent, no slide.
void clearPattern(StepPattern& pattern);

} // namespace actions

} // namespace morvek::ui
