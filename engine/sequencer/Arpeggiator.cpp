#include "engine/sequencer/Arpeggiator.h"

#include <algorithm>
#include <cmath>

namespace morvek
{

namespace
{
constexpr size_t keyRoom = 128;
constexpr size_t sequenceRoom = 1024; // U/D over 128 keys in four octaves
constexpr size_t soundingRoom = 128;
constexpr size_t maxChordNotes = 64;

// A step may lie this little before the block start and still be played in
// this block: the margin absorbs the rounding of a host's position.
constexpr double stepTolerance = 0.000000001;

// Beyond these tempos the grid stops making sense (several steps per sample,
// or a block that would visit thousands of steps); a host reporting them plays
// at the nearest sensible tempo instead of stalling the audio thread.
constexpr double minBpm = 1.0;
constexpr double maxBpm = 1000.0;

// A host position this far from zero (about 15 years at 120 BPM) no longer
// resolves single samples in double precision and would overflow the step
// index; it is treated as no position at all.
constexpr double maxHostBeats = 1.0e9;

NoteEvent internalNoteOff(int sample, int note) noexcept
{
    return NoteEvent{sample, NoteOff, note, 0.0f, false, false, true};
}

NoteEvent internalNoteOn(int sample, int note, float velocity, bool accent, bool slide) noexcept
{
    return NoteEvent{sample, NoteOn, note, velocity, accent, slide, true};
}

void removeNote(std::vector<Arpeggiator::Held>& list, int note) noexcept
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [note](const Arpeggiator::Held& h) { return h.note == note; }),
               list.end());
}

// The remainder that is never negative, for step indices before position 0.
int64_t floorMod(int64_t a, int64_t b) noexcept
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

int64_t floorDiv(int64_t a, int64_t b) noexcept
{
    return (a - floorMod(a, b)) / b;
}

// 32-bit xorshift of the RND mode.
uint32_t xorshift(uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace

const double Arpeggiator::beats[6] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

Arpeggiator::Arpeggiator()
{
    keysDown.reserve(keyRoom);
    heldNotes.reserve(keyRoom);
    sequence.reserve(sequenceRoom);
    sounding.reserve(soundingRoom);
    ratchetNotes.reserve(maxChordNotes);
}

int Arpeggiator::Span::sampleOf(double beat) const noexcept
{
    // Clamped while still a double: a far-away beat must not overflow the cast.
    const double x = std::floor((beat - start) / bps);
    if (!(x > 0.0))
        return 0;
    if (x >= (double)(numSamples - 1))
        return numSamples - 1;
    return (int)x;
}

void Arpeggiator::process(const SynthParams& params, const Transport& transport, int blockSamples,
                          const std::vector<NoteEvent>& in, std::vector<NoteEvent>& out,
                          const LivePatterns& patterns)
{
    const int numSamples = std::max(blockSamples, 0);
    const bool canWrite = numSamples > 0;
    if (!params.arpOn)
    {
        // With no sample to put them on, the note-offs wait for the next block.
        if (wasOn && canWrite)
            switchOff(out);
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    wasOn = true;

    const double bpm = tempo(params, transport);
    const bool usePpq = params.arpSync && transport.playing && transport.hasPpq &&
                        std::abs(transport.ppqPosition) <= maxHostBeats;

    if (!params.arpLatch && latchWas)
        heldNotes = keysDown;
    latchWas = params.arpLatch;

    const int restart = takeEvents(params, usePpq, canWrite, in, out);
    patterns.tryLoad(playing);
    if (heldNotes.empty())
        startPatterns(params);

    const Span span = blockSpan(transport, usePpq, bpm, numSamples, restart);
    if (span.restarted)
        restartClock(params, span.start);
    if (!usePpq)
        beatPos = span.end;
    lastEnd = span.end;

    if (!canWrite)
        return;

    endStrandedNotes(out);
    playSteps(params, span, usePpq, out);

    if (noteOffBeat >= 0.0 && noteOffBeat < span.end)
    {
        endSounding(span.sampleOf(noteOffBeat), out);
        noteOffBeat = -1.0;
    }
}

double Arpeggiator::tempo(const SynthParams& params, const Transport& transport) noexcept
{
    const double hostOrOwnBpm = params.arpSync && transport.hasBpm ? transport.bpm : (double)params.arpBpm;
    return std::clamp(hostOrOwnBpm, minBpm, maxBpm);
}

Arpeggiator::Span Arpeggiator::blockSpan(const Transport& transport, bool usePpq, double bpm, int numSamples,
                                         int restart) const
{
    Span span;
    span.bps = bpm / 60.0 / sampleRate;
    span.numSamples = numSamples;
    if (usePpq)
        span.start = transport.ppqPosition;
    else if (restart >= 0)
    {
        span.start = -restart * span.bps;
        span.restarted = true;
    }
    else
        span.start = beatPos;
    span.end = span.start + numSamples * span.bps;

    // The tolerance keeps a step that rounding put just before the block start.
    // When this block carries on where the last one ended, the last block's end
    // is the exact border instead: a step just before it was played there.
    const bool carriesOn = !span.restarted && std::abs(span.start - lastEnd) <= stepTolerance;
    span.firstStepBeat = carriesOn ? lastEnd : span.start - stepTolerance;
    return span;
}

void Arpeggiator::switchOff(std::vector<NoteEvent>& out)
{
    endSounding(0, out);
    ratchet = Ratchet{};
    keysDown.clear();
    heldNotes.clear();
    prevSlide = false;
    wasOn = false;
    noteOffBeat = -1.0;
    currentStep.store(-1);
}

int Arpeggiator::takeEvents(const SynthParams& params, bool usePpq, bool canWrite,
                            const std::vector<NoteEvent>& in, std::vector<NoteEvent>& out)
{
    int restart = -1;
    for (const NoteEvent& e : in)
    {
        switch (e.type)
        {
            case NoteOn:
                takeNoteOn(params, e, usePpq, restart);
                break;
            case NoteOff:
                takeNoteOff(params, e, canWrite, out);
                break;
            case AllNotesOff:
                keysDown.clear();
                heldNotes.clear();
                if (canWrite)
                    stopArpeggio(e.sample, out);
                out.push_back(e);
                break;
            default:
                out.push_back(e);
                break;
        }
    }
    return restart;
}

void Arpeggiator::takeNoteOn(const SynthParams& params, const NoteEvent& e, bool usePpq, int& restart)
{
    // With latch, the first key after all were lifted starts a new chord.
    if (params.arpLatch && keysDown.empty())
        heldNotes.clear();
    const bool wasEmpty = heldNotes.empty();
    const Held key{e.note, e.value};
    removeNote(keysDown, e.note);
    keysDown.push_back(key);
    removeNote(heldNotes, e.note);
    heldNotes.push_back(key);
    // A block without samples gives its events sample -1; its restart lands on
    // the next block's first sample.
    if (wasEmpty && !usePpq)
        restart = std::max(e.sample, 0);
}

void Arpeggiator::takeNoteOff(const SynthParams& params, const NoteEvent& e, bool canWrite,
                              std::vector<NoteEvent>& out)
{
    removeNote(keysDown, e.note);
    if (!params.arpLatch)
        removeNote(heldNotes, e.note);
    if (heldNotes.empty() && canWrite)
        stopArpeggio(e.sample, out);
}

void Arpeggiator::endStrandedNotes(std::vector<NoteEvent>& out)
{
    // The arpeggio stopped without writing its note-offs: latch was switched
    // off with no key down after a slide step, or the last key went up in a
    // block without samples. No step will end these notes, so end them now.
    if (heldNotes.empty() && !sounding.empty() && noteOffBeat < 0.0)
        stopArpeggio(0, out);
}

void Arpeggiator::restartClock(const SynthParams& params, double start)
{
    startPatterns(params);
    // The clock jumps from where the previous block ended (internal or host
    // beats) to start at this block's first sample; a note of the previous
    // arpeggio keeps its gate time.
    if (noteOffBeat >= 0.0 && std::isfinite(lastEnd))
        noteOffBeat = std::max(noteOffBeat - lastEnd + start, 0.0);
    stepCounter = 0;
    ratchet = Ratchet{};
}

void Arpeggiator::playSteps(const SynthParams& params, const Span& span, bool usePpq,
                            std::vector<NoteEvent>& out)
{
    const double stepBeats = beats[std::clamp((int)params.arpRate, 0, 5)];
    const double swing = (double)std::clamp(params.arpSwing, 0.0f, 1.0f) * 0.45 * stepBeats;

    int64_t k = (int64_t)std::floor(span.start / stepBeats) - 1;
    // After a restart beat 0 is the key's sample: a block longer than a step
    // must not play the steps before it.
    if (span.restarted)
        k = std::max<int64_t>(k, 0);
    const auto beatOf = [&](int64_t step)
    { return (double)step * stepBeats + ((step & 1) != 0 ? swing : 0.0); };
    // A ratchet left over from where the clock no longer runs is not played.
    if (ratchet.left > 0 && ratchet.beat < span.firstStepBeat)
        ratchet = Ratchet{};
    for (;; ++k)
    {
        const double beat = beatOf(k);
        playRatchet(params, span, std::min(beat, span.end), out);
        if (!(beat < span.end))
            break;
        if (beat < span.firstStepBeat)
            continue;
        playStep(params, span, k, beat, stepBeats, beatOf(k + 1), usePpq, out);
    }
}

void Arpeggiator::playStep(const SynthParams& params, const Span& span, int64_t k, double beat,
                           double stepBeats, double nextBeat, bool usePpq, std::vector<NoteEvent>& out)
{
    ratchet = Ratchet{};
    if (noteOffBeat >= 0.0 && beat >= noteOffBeat)
    {
        endSounding(span.sampleOf(noteOffBeat), out);
        noteOffBeat = -1.0;
    }
    if (heldNotes.empty())
        return;

    const int patternStep = patternStepAt(params, k, usePpq);
    currentStep.store(patternStep);
    playingPattern.store(patternIndex);
    playingChainPosition.store(chainPlaying ? chainPosition : -1);
    const int sample = span.sampleOf(beat);
    const StepData step = readStep(params, patternStep);

    buildSequence(params);
    if (sequence.empty())
        return;

    const Held* chosen = nullptr;
    size_t count = 1;
    if (params.arpMode == ArpMode::Chord)
    {
        chosen = heldNotes.data();
        count = std::min(heldNotes.size(), maxChordNotes);
    }
    else
        chosen = &sequence[pickIndex(params)];
    ++stepCounter;

    if (step.on && step.ratchet > 1)
    {
        const double part = (nextBeat - beat) / step.ratchet;
        StepData first = step;
        first.slide = false;
        playNotes(params, chosen, count, first, sample, beat, part, out);
        startRatchet(chosen, count, step, beat, part);
    }
    else if (step.on)
        playNotes(params, chosen, count, step, sample, beat, stepBeats, out);
    else if (prevSlide)
    {
        // A rest breaks the slide chain: the tied note ends here.
        endSounding(sample, out);
        prevSlide = false;
    }
}

Arpeggiator::StepData Arpeggiator::readStep(const SynthParams& params, int patternStep) const
{
    StepData step;
    if (!params.arpPattern)
        return step;
    const Pattern& pattern = playing.patterns[(size_t)patternIndex];
    const uint8_t flags = pattern.flags[(size_t)patternStep];
    step.on = (flags & StepOn) != 0;
    step.accent = (flags & StepAccent) != 0;
    step.slide = (flags & StepSlide) != 0;
    step.transpose = pattern.notes[(size_t)patternStep];
    if (pattern.options[(size_t)patternStep].isDefault())
        return step;
    step.on = step.on && pattern.stepPlays(patternStep, patternCycle());
    step.ratchet = std::clamp((int)pattern.options[(size_t)patternStep].ratchet, 1, StepOptions::maxRatchet);
    return step;
}

int64_t Arpeggiator::patternCycle() const noexcept
{
    if (!chainPlaying)
        return floorDiv(cycleStart, playing.lengthOf(patternIndex));
    int64_t perPass = 0;
    int64_t before = 0;
    for (int i = 0; i < playing.chainSize(); ++i)
        if (playing.chainEntry(i) == patternIndex)
        {
            ++perPass;
            before += i < chainPosition ? 1 : 0;
        }
    return chainPass * perPass + before;
}

void Arpeggiator::startRatchet(const Held* chosen, size_t count, const StepData& step, double beat,
                               double part)
{
    ratchetNotes.clear();
    for (size_t i = 0; i < count; ++i)
        ratchetNotes.push_back(
            Held{(int32_t)std::clamp<int64_t>((int64_t)chosen[i].note + step.transpose, 0, 127),
                 chosen[i].velocity});
    ratchet = Ratchet{step.ratchet - 1, beat + part, part, step.slide};
}

void Arpeggiator::playRatchet(const SynthParams& params, const Span& span, double until,
                              std::vector<NoteEvent>& out)
{
    for (; ratchet.left > 0 && ratchet.beat < until; ratchet.beat += ratchet.part)
    {
        if (noteOffBeat >= 0.0 && noteOffBeat <= ratchet.beat)
        {
            endSounding(span.sampleOf(noteOffBeat), out);
            noteOffBeat = -1.0;
        }
        --ratchet.left;
        // The accent belongs to the first note, the slide to the last.
        StepData next;
        next.slide = ratchet.slide && ratchet.left == 0;
        playNotes(params, ratchetNotes.data(), ratchetNotes.size(), next, span.sampleOf(ratchet.beat),
                  ratchet.beat, ratchet.part, out);
    }
}

void Arpeggiator::startPatterns(const SynthParams& params)
{
    chainPosition = 0;
    chainPass = 0;
    cycleStart = 0;
    chainPlaying = params.ptnChain;
    patternIndex = params.ptnChain ? playing.chainEntry(0)
                                   : std::clamp((int)params.ptnSelect, 0, PatternSet::numPatterns - 1);
    playingPattern.store(patternIndex);
    playingChainPosition.store(chainPlaying ? 0 : -1);
}

int Arpeggiator::patternStepAt(const SynthParams& params, int64_t k, bool usePpq)
{
    if (params.ptnChain && usePpq)
        return chainStepAt(k);
    int64_t sinceStart = k - cycleStart;
    if (sinceStart < 0 || sinceStart >= playing.lengthOf(patternIndex))
    {
        // A cycle ended (or the host moved): the next pattern starts on the
        // grid of the one that played.
        cycleStart = k - floorMod(sinceStart, playing.lengthOf(patternIndex));
        // A chain switched on while the line plays starts from its first entry.
        if (params.ptnChain)
        {
            const int next = chainPlaying ? (chainPosition + 1) % playing.chainSize() : 0;
            chainPass = !chainPlaying ? 0 : chainPass + (next <= chainPosition ? 1 : 0);
            chainPosition = next;
            patternIndex = playing.chainEntry(chainPosition);
        }
        else
            patternIndex = std::clamp((int)params.ptnSelect, 0, PatternSet::numPatterns - 1);
        chainPlaying = params.ptnChain;
        sinceStart = k - cycleStart;
    }
    return (int)floorMod(sinceStart, playing.lengthOf(patternIndex));
}

int Arpeggiator::chainStepAt(int64_t k)
{
    int64_t songSteps = 0;
    for (int i = 0; i < playing.chainSize(); ++i)
        songSteps += playing.lengthOf(playing.chainEntry(i));
    int64_t step = floorMod(k, songSteps);
    chainPass = floorDiv(k, songSteps);
    for (int i = 0;; ++i)
    {
        const int length = playing.lengthOf(playing.chainEntry(i));
        if (step < length || i + 1 == playing.chainSize())
        {
            chainPosition = i;
            chainPlaying = true;
            patternIndex = playing.chainEntry(i);
            cycleStart = k - step;
            return (int)step;
        }
        step -= length;
    }
}

size_t Arpeggiator::pickIndex(const SynthParams& params)
{
    if (params.arpMode == ArpMode::Random)
    {
        rng = xorshift(rng);
        return rng % sequence.size();
    }
    return (size_t)((uint64_t)stepCounter % sequence.size());
}

void Arpeggiator::playNotes(const SynthParams& params, const Held* chosen, size_t count, const StepData& step,
                            int sample, double beat, double stepBeats, std::vector<NoteEvent>& out)
{
    // Only one note can tie into one note: the voice of the last internal note
    // slides, so any other sounding note must get its note-off here.
    const bool legato = prevSlide && sounding.size() == 1 && count == 1;
    if (legato)
        sounding.clear();
    else
        endSounding(sample, out);

    for (size_t i = 0; i < count; ++i)
    {
        const int note = (int)std::clamp<int64_t>((int64_t)chosen[i].note + step.transpose, 0, 127);
        out.push_back(internalNoteOn(sample, note, chosen[i].velocity, step.accent, legato));
        sounding.push_back(note);
    }

    prevSlide = step.slide;
    if (step.slide)
        noteOffBeat = -1.0;
    else
    {
        const double gate = std::clamp((double)params.arpGate, 0.02, 1.0);
        noteOffBeat = std::min(beat + stepBeats - 0.001, beat + gate * stepBeats);
    }
}

void Arpeggiator::endSounding(int sample, std::vector<NoteEvent>& out)
{
    for (const int note : sounding)
        out.push_back(internalNoteOff(sample, note));
    sounding.clear();
}

void Arpeggiator::stopArpeggio(int sample, std::vector<NoteEvent>& out)
{
    endSounding(sample, out);
    prevSlide = false;
    noteOffBeat = -1.0;
    ratchet = Ratchet{};
}

void Arpeggiator::buildSequence(const SynthParams& params)
{
    const int octaves = std::clamp(params.arpOct, 1, 4);
    sequence.clear();

    if (params.arpMode == ArpMode::Played)
    {
        // Order of pressing; the note-on clamps what lies above 127.
        for (int i = 0; i < octaves; ++i)
            for (const Held& h : heldNotes)
                sequence.push_back(Held{h.note + 12 * i, h.velocity});
        return;
    }

    const size_t keys = heldNotes.size();
    sequence.assign(heldNotes.begin(), heldNotes.end());
    std::sort(sequence.begin(), sequence.end(), [](const Held& a, const Held& b) { return a.note < b.note; });
    // Octave copies in place, highest first so the sorted keys are read before
    // octave 0 overwrites them.
    sequence.resize(keys * (size_t)octaves);
    for (int i = octaves - 1; i >= 0; --i)
        for (size_t j = 0; j < keys; ++j)
            sequence[(size_t)i * keys + j] =
                Held{std::min(sequence[j].note + 12 * i, 127), sequence[j].velocity};

    const size_t len = sequence.size();
    switch (params.arpMode)
    {
        case ArpMode::Down:
            std::reverse(sequence.begin(), sequence.end());
            break;
        case ArpMode::UpDown:
        case ArpMode::DownUp:
            // The way back leaves out both ends so neither is played twice.
            if (len >= 3)
                for (size_t j = len - 2; j >= 1; --j)
                {
                    const Held h = sequence[j];
                    sequence.push_back(h);
                }
            if (params.arpMode == ArpMode::DownUp)
                std::reverse(sequence.begin(), sequence.end());
            break;
        default:
            break;
    }
}

void Arpeggiator::reset()
{
    keysDown.clear();
    heldNotes.clear();
    sounding.clear();
    beatPos = 0.0;
    noteOffBeat = -1.0;
    stepCounter = 0;
    prevSlide = false;
    wasOn = false;
    lastEnd = -std::numeric_limits<double>::infinity();
    currentStep.store(-1);
    chainPosition = 0;
    chainPass = 0;
    cycleStart = 0;
    ratchet = Ratchet{};
}

} // namespace morvek
