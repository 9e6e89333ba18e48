/*
 * Passes the block's incoming events on to the output as they are, and on reset returns the step
 * state and the published step to their start.
 */
#include "Arpeggiator.h"

namespace morvek
{

const double Arpeggiator::beats[6] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

Arpeggiator::Arpeggiator()
{
    keysDown.reserve(128);
    heldNotes.reserve(128);
    sequence.reserve(512);
    sounding.reserve(128);
}

void Arpeggiator::process(const SynthParams&, const Transport&, int, const std::vector<NoteEvent>& in,
                          std::vector<NoteEvent>& out, const StepPattern&)
{
    // Appends after whatever out already holds, so events already in the vector stay.
    out.insert(out.end(), in.begin(), in.end());
}

void Arpeggiator::buildSequence(const SynthParams&) {}

void Arpeggiator::reset()
{
    keysDown.clear();
    heldNotes.clear();
    sounding.clear();
    beatPos = 0.0;
    noteOffBeat = -1.0;
    stepCounter = 0;
    prevSlide = wasOn = false;
    currentStep.store(-1);
}

} // namespace morvek
