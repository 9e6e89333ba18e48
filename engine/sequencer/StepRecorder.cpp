/*
 * Writes a step-recording take into a Pattern: noteOn and rest each fill the step at the cursor
 * and advance it, and heldNote marks the previous step as sliding when its key is still down.
 */
#include "engine/sequencer/StepRecorder.h"

#include <algorithm>

namespace morvek
{

StepRecorder::StepRecorder(int length) noexcept : length(std::clamp(length, 1, Pattern::numSteps)) {}

int StepRecorder::transposition(int note, int root) noexcept
{
    int offset = note - root;
    // Example: note 90 over root 36 gives 54, folded to 42, 30, then 18.
    while (offset > maxTranspose)
        offset -= 12;
    while (offset < -maxTranspose)
        offset += 12;
    return offset;
}

void StepRecorder::noteOn(Pattern& pattern, int note, int velocity) noexcept
{
    if (finished())
        return;
    if (root < 0)
        root = note;
    // The slide flag goes on the previous step, because that held note runs into this one.
    if (heldNote >= 0 && next > 0)
        pattern.flags[(size_t)(next - 1)] |= StepSlide;
    const auto step = (size_t)next++;
    pattern.flags[step] = (uint8_t)(StepOn | (velocity >= accentVelocity ? StepAccent : 0));
    pattern.notes[step] = (int8_t)transposition(note, root);
    heldNote = note;
}

void StepRecorder::rest(Pattern& pattern) noexcept
{
    if (finished())
        return;
    const auto step = (size_t)next++;
    pattern.flags[step] = 0;
    pattern.notes[step] = 0;
    heldNote = -1;
}

void StepRecorder::noteOff(int note) noexcept
{
    if (note == heldNote)
        heldNote = -1;
}

} // namespace morvek
