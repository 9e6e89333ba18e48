#pragma once

#include "Records.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace morvek
{

// Arpeggiator and acid-pattern sequencer. Once per block it takes the block's
// converted MIDI, keeps the held keys, runs a step clock on the internal tempo
// or the host's position and writes internal note events at their samples.
// Threads: process, buildSequence and reset run on the audio thread only;
// currentStep may be loaded from any thread.
class Arpeggiator
{
public:
    struct Held
    {
        int32_t note = 0;
        float velocity = 0.0f;
    };

    // Step length in beats, indexed by "arp_rate".
    static const double beats[6];

    Arpeggiator();

    void process(const SynthParams& params, const Transport& transport, int numSamples,
                 const std::vector<NoteEvent>& in, std::vector<NoteEvent>& out, const StepPattern& pattern);
    void buildSequence(const SynthParams& params);
    void reset();

    double sampleRate = 44100.0;
    double beatPos = 0.0;
    double noteOffBeat = -1.0;
    int64_t stepCounter = 0;
    bool prevSlide = false;
    bool wasOn = false;
    bool latchWas = false;
    uint32_t rng = 2463534242u;
    std::vector<Held> keysDown;
    std::vector<Held> heldNotes;
    std::vector<Held> sequence;
    std::vector<int32_t> sounding;
    std::atomic<int32_t> currentStep{-1};
};

} // namespace morvek
