#include "engine/voice/VoiceAllocator.h"

#include <algorithm>
#include <cmath>

namespace morvek
{

namespace
{
constexpr int sustainController = 64;
constexpr size_t monoStackRoom = 128;   // every key 0..127 can be held at once
constexpr float heldVoiceScore = 10.0f; // above any envelope level
constexpr float ageScore = 0.000001f;
constexpr float noVoiceScore = 1.0e9f;

float noteFrequency(int note) noexcept
{
    return 440.0f * std::exp2((float)(note - 69) / 12.0f);
}

// Events reach us from MIDI and the arpeggiator, both within 0-127; a stray
// number from elsewhere must not become an infinite frequency.
int clampedNote(int note) noexcept
{
    return std::clamp(note, 0, 127);
}

// The voice stays active until its amplitude envelope runs out in render.
void releaseVoice(Voice& v) noexcept
{
    v.gate = false;
    v.sustained = false;
    if (v.ampStage != Idle)
        v.ampStage = Release;
    if (v.filtStage != Idle)
        v.filtStage = Release;
}

void clearFilters(Voice& v) noexcept
{
    v.ladderL = Ladder{};
    v.ladderR = Ladder{};
}
} // namespace

VoiceAllocator::VoiceAllocator()
{
    monoStack.reserve(monoStackRoom);
}

void VoiceAllocator::prepare() noexcept
{
    for (auto& v : voices)
        v.silence();
    monoStack.clear();
    lastInternalVoice = -1;
    sustainDown = false;
}

void VoiceAllocator::handle(const NoteEvent& event, const SynthParams& params,
                            const BlockCoefs& coefs) noexcept
{
    NoteEvent e = event;
    switch (e.type)
    {
        case NoteOn:
            e.note = clampedNote(e.note);
            noteOn(e, params, coefs);
            break;
        case NoteOff:
            e.note = clampedNote(e.note);
            noteOff(e, params);
            break;
        case AllNotesOff:
            allNotesOff();
            break;
        case Controller:
            if (e.note == sustainController)
                setSustainPedal(e.value >= 0.5f);
            break;
        default:
            break;
    }
}

void VoiceAllocator::render(float* left, float* right, VoiceCtx& ctx) noexcept
{
    renderVoices(voices, numVoices, left, right, ctx, seed, voicePath, subBlockMemo);
}

int VoiceAllocator::soundingVoices() const noexcept
{
    return (int)std::count_if(begin(), end(), [](const Voice& v) { return v.active; });
}

void VoiceAllocator::noteOn(const NoteEvent& e, const SynthParams& params, const BlockCoefs& coefs) noexcept
{
    if (e.internal && e.slide && slideOntoLastInternalVoice(e, coefs.slide))
        return;
    if (params.mono)
        monoNoteOn(e, params);
    else
        polyNoteOn(e);
}

// A pattern slide retunes the voice of the previous internal note and lets it
// glide there at the slide rate; no new stamp and no new attack.
bool VoiceAllocator::slideOntoLastInternalVoice(const NoteEvent& e, float slideCoef) noexcept
{
    if (lastInternalVoice < 0 || lastInternalVoice >= numVoices)
        return false;
    Voice& v = voices[lastInternalVoice];
    if (!v.active || !v.gate)
        return false;
    v.note = e.note;
    v.targetFreq = noteFrequency(e.note);
    v.accent = e.accent;
    v.glideCoef = slideCoef;
    v.velocity = e.value;
    return true;
}

void VoiceAllocator::monoNoteOn(const NoteEvent& e, const SynthParams& params) noexcept
{
    Voice& v = voices[0];
    bool legato = false;
    if (!e.internal)
    {
        // Tested before the key joins the stack: legato needs another key held.
        legato = v.active && !monoStack.empty() && v.gate;
        removeMonoKey(e.note);
        monoStack.push_back(e.note);
    }

    for (int i = 1; i < numVoices; ++i)
        if (voices[i].active)
            releaseVoice(voices[i]);

    v.glideCoef = 0.0f;
    stampVoice(v);
    const bool wasActive = v.active;
    if (!wasActive)
    {
        legato = false;
        clearFilters(v);
    }
    const bool glide = wasActive && (legato || params.glide > 0.001f);
    startVoice(0, e, legato, wasActive, glide);
}

void VoiceAllocator::polyNoteOn(const NoteEvent& e) noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        if (!voices[i].active)
        {
            voices[i].glideCoef = 0.0f;
            stampVoice(voices[i]);
            clearFilters(voices[i]);
            startVoice(i, e, false, false, false);
            return;
        }
    }

    // A stolen voice keeps its filter state and levels, so its attack starts
    // from where it stood instead of clicking to zero.
    const int stolen = voiceToSteal();
    if (stolen < 0)
        return;
    voices[stolen].glideCoef = 0.0f;
    stampVoice(voices[stolen]);
    startVoice(stolen, e, false, true, false);
}

// Released voices go first, the quietest of them; then the oldest held one.
// Strict comparison: on equal scores the lower index wins.
int VoiceAllocator::voiceToSteal() const noexcept
{
    int best = -1;
    float bestScore = noVoiceScore;
    for (int i = 0; i < numVoices; ++i)
    {
        const Voice& v = voices[i];
        const float score = v.gate ? heldVoiceScore + ageScore * (float)v.age : v.ampLevel;
        if (score < bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void VoiceAllocator::stampVoice(Voice& v) noexcept
{
    v.age = voiceCounter;
    ++voiceCounter;
}

void VoiceAllocator::startVoice(int index, const NoteEvent& e, bool legato, bool wasActive,
                                bool glide) noexcept
{
    Voice& v = voices[index];
    v.note = e.note;
    v.velocity = e.value;
    v.active = true;
    v.gate = true;
    v.sustained = false;
    v.internal = e.internal;
    v.accent = e.accent;

    v.targetFreq = noteFrequency(e.note);
    if (!glide)
        v.freq = v.targetFreq;

    if (!legato)
    {
        v.ampStage = Attack;
        v.filtStage = Attack;
        if (!wasActive)
        {
            v.ampLevel = 0.0f;
            v.filtLevel = 0.0f;
        }
    }

    if (e.internal)
        lastInternalVoice = index;
}

// Played and internal notes stay apart: neither kind of note-off releases the
// other kind's voices.
void VoiceAllocator::noteOff(const NoteEvent& e, const SynthParams& params) noexcept
{
    if (e.internal)
        releaseInternalNote(e.note);
    else if (params.mono)
        monoNoteOff(e.note);
    else
        polyNoteOff(e.note);
}

// The pedal never holds arpeggiator and pattern notes.
void VoiceAllocator::releaseInternalNote(int note) noexcept
{
    for (auto& v : voices)
        if (v.active && v.gate && v.internal && v.note == note)
            releaseVoice(v);
}

void VoiceAllocator::monoNoteOff(int note) noexcept
{
    removeMonoKey(note);
    Voice& v = voices[0];
    if (!v.active)
        return;
    if (monoStack.empty())
    {
        if (sustainDown)
            v.sustained = true;
        else
            releaseVoice(v);
        return;
    }
    // Back to the newest key still held, without a new attack; render glides
    // there at the block's glide rate.
    v.note = monoStack.back();
    v.targetFreq = noteFrequency(v.note);
}

void VoiceAllocator::polyNoteOff(int note) noexcept
{
    for (auto& v : voices)
    {
        if (!v.active || !v.gate || v.internal || v.note != note)
            continue;
        if (sustainDown)
            v.sustained = true;
        else
            releaseVoice(v);
    }
}

// Leaves the pedal as it is: only the pedal itself changes sustainDown.
void VoiceAllocator::allNotesOff() noexcept
{
    for (auto& v : voices)
        if (v.active)
            releaseVoice(v);
    monoStack.clear();
    lastInternalVoice = -1;
}

void VoiceAllocator::setSustainPedal(bool down) noexcept
{
    if (sustainDown && !down)
        for (auto& v : voices)
            if (v.active && v.sustained)
                releaseVoice(v);
    sustainDown = down;
}

void VoiceAllocator::removeMonoKey(int note) noexcept
{
    monoStack.erase(std::remove(monoStack.begin(), monoStack.end(), note), monoStack.end());
}

} // namespace morvek
