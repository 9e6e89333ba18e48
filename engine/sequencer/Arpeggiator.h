#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/Transport.h"
#include "engine/sequencer/StepPattern.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace morvek
{

// Arpeggiator and acid-pattern sequencer. Once per block it takes the block's
// converted MIDI, keeps the held keys, runs a step clock on the internal tempo
// or the host's position and writes internal note events at their samples.
// The patterns take turns at the end of a cycle (the playing pattern's last
// step): the next chain entry with the chain on, else the selected pattern,
// which a stopped arpeggio takes at once. Under the host's clock the chain
// follows the song position from its first entry at position 0; on its own
// clock it starts from the first entry with the arpeggio.
// A step's chance and condition are decided by the cycle of its pattern:
// with the chain playing, the pattern's plays counted along the chain (a
// pattern entered twice in it has two cycles a pass), from the song's start
// under the host's clock and from the chain's first entry on its own clock;
// else the playing cycle's first step index over the pattern's length, so
// that under the host's clock the song position decides both. A ratchet
// divides its step, from its beat to the next step's, into equal notes.
// Threads: process, buildSequence and reset run on the audio thread only;
// currentStep, playingPattern and playingChainPosition may be loaded from any
// thread; tempo is pure and may run on any.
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

    // Appends the block's events to out: with the arpeggiator off, the input
    // unchanged (after ending what it still played); with it on, the input's
    // other events and the internal notes of the block's steps. A block of no
    // samples only takes in the keys; whatever they end or start waits for the
    // next block.
    void process(const SynthParams& params, const Transport& transport, int numSamples,
                 const std::vector<NoteEvent>& in, std::vector<NoteEvent>& out, const LivePatterns& patterns);

    // The tempo the steps run at: the host's when synced and reported, else
    // the arpeggiator's own, within the range the step grid can play.
    static double tempo(const SynthParams& params, const Transport& transport) noexcept;

    // Rebuilds sequence from heldNotes for the current mode and octave range.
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
    std::atomic<int32_t> playingPattern{0};
    // The chain entry playing, -1 while the chain does not play.
    std::atomic<int32_t> playingChainPosition{-1};

private:
    // The block's beat span and how beats map to its samples.
    struct Span
    {
        double start = 0.0;
        double end = 0.0;
        double bps = 0.0; // beats per sample
        int numSamples = 0;
        bool restarted = false;
        double firstStepBeat = 0.0; // steps before this beat belong to an earlier block

        int sampleOf(double beat) const noexcept;
    };

    struct StepData
    {
        bool on = true;
        bool accent = false;
        bool slide = false;
        int transpose = 0;
        int ratchet = 1;
    };

    // The notes of a ratchet still to come, each a part of its step.
    struct Ratchet
    {
        int left = 0;
        double beat = 0.0;
        double part = 0.0;
        bool slide = false;
    };

    Span blockSpan(const Transport& transport, bool usePpq, double bpm, int numSamples, int restart) const;
    void switchOff(std::vector<NoteEvent>& out);
    int takeEvents(const SynthParams& params, bool usePpq, bool canWrite, const std::vector<NoteEvent>& in,
                   std::vector<NoteEvent>& out);
    void takeNoteOn(const SynthParams& params, const NoteEvent& e, bool usePpq, int& restart);
    void takeNoteOff(const SynthParams& params, const NoteEvent& e, bool canWrite,
                     std::vector<NoteEvent>& out);
    void endStrandedNotes(std::vector<NoteEvent>& out);
    void restartClock(const SynthParams& params, double start);
    void startPatterns(const SynthParams& params);
    int patternStepAt(const SynthParams& params, int64_t k, bool usePpq);
    int chainStepAt(int64_t k);
    void playSteps(const SynthParams& params, const Span& span, bool usePpq, std::vector<NoteEvent>& out);
    void playStep(const SynthParams& params, const Span& span, int64_t k, double beat, double stepBeats,
                  double nextBeat, bool usePpq, std::vector<NoteEvent>& out);
    StepData readStep(const SynthParams& params, int patternStep) const;
    int64_t patternCycle() const noexcept;
    void startRatchet(const Held* chosen, size_t count, const StepData& step, double beat, double part);
    void playRatchet(const SynthParams& params, const Span& span, double until, std::vector<NoteEvent>& out);
    size_t pickIndex(const SynthParams& params);
    void playNotes(const SynthParams& params, const Held* chosen, size_t count, const StepData& step,
                   int sample, double beat, double stepBeats, std::vector<NoteEvent>& out);
    void endSounding(int sample, std::vector<NoteEvent>& out);
    void stopArpeggio(int sample, std::vector<NoteEvent>& out);

    // End of the previous block's beat span, on whichever clock ran it.
    double lastEnd = -std::numeric_limits<double>::infinity();

    // The patterns this block plays, taken whole from the live ones; while an
    // edit is being stored the block plays them as they were.
    PatternSet playing;
    int patternIndex = 0;
    int chainPosition = 0;
    bool chainPlaying = false;
    int64_t chainPass = 0;  // passes through the chain completed
    int64_t cycleStart = 0; // the step index of the playing pattern's step 0
    Ratchet ratchet;
    std::vector<Held> ratchetNotes;
};

} // namespace morvek
