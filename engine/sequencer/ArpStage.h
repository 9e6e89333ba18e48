#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/Transport.h"
#include "engine/sequencer/ArpKeyShelf.h"
#include "engine/sequencer/Arpeggiator.h"
#include "engine/sequencer/StepPattern.h"

#include <cstddef>
#include <vector>

namespace morvek
{

// The arpeggiator and pattern sequencer as one stage of the engine: the
// block's MIDI in, the notes to play out (the MIDI itself while it is off, its
// steps while it is on), and the keys it holds shelved for the arpeggio's
// export.
//
// Threads: the constructor allocates; prepare and process on the audio thread;
// keys().read(), currentStep(), playingPattern() and
// playingChainPosition() from any thread.
class ArpStage
{
public:
    // What a block may carry: the MIDI's room plus the steps and note-offs the
    // arpeggiator adds.
    explicit ArpStage(size_t eventRoom) { out.reserve(eventRoom); }

    void prepare(double sampleRate)
    {
        arp.sampleRate = sampleRate;
        arp.reset();
    }

    // The block's notes to play, in the arpeggiator's order (not yet by sample).
    const std::vector<NoteEvent>& process(const SynthParams& params, const Transport& transport,
                                          int numSamples, const std::vector<NoteEvent>& midi,
                                          const LivePatterns& patterns)
    {
        out.clear();
        arp.process(params, transport, numSamples, midi, out, patterns);
        shelf.publish(params, transport, midi, arp);
        return out;
    }

    // What the last block's process gave.
    const std::vector<NoteEvent>& events() const noexcept { return out; }
    // The pattern step playing, -1 for none.
    int currentStep() const noexcept { return arp.currentStep.load(); }
    // The pattern playing (0 for A), whatever is queued.
    int playingPattern() const noexcept { return arp.playingPattern.load(); }
    // The chain entry playing, -1 while the chain does not play.
    int playingChainPosition() const noexcept { return arp.playingChainPosition.load(); }
    const ArpKeyShelf& keys() const noexcept { return shelf; }

private:
    Arpeggiator arp;
    ArpKeyShelf shelf;
    std::vector<NoteEvent> out;
};

} // namespace morvek
