#pragma once

// A test rig that drives the arpeggiator block by block as the engine does.

#include "engine/sequencer/Arpeggiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace arptest
{
using namespace morvek;

constexpr double fs = 44100.0;

// One event with its absolute sample since the rig started.
struct Played
{
    int64_t sample = 0;
    NoteEvent event;
};

// The engine's handling of internal notes reduced to what decides a stuck note:
// which voices are gated and on which note. Voices are never stolen here.
struct GateModel
{
    std::vector<std::pair<int, bool>> voices; // note, gated
    int last = -1;

    void handle(const NoteEvent& e)
    {
        if (e.type == AllNotesOff)
            for (auto& v : voices)
                v.second = false;
        if (!e.internal)
            return;
        if (e.type == NoteOn)
        {
            if (e.slide && last >= 0 && voices[(size_t)last].second)
                voices[(size_t)last].first = e.note;
            else
            {
                voices.push_back({e.note, true});
                last = (int)voices.size() - 1;
            }
        }
        else if (e.type == NoteOff)
            for (auto& v : voices)
                if (v.second && v.first == e.note)
                    v.second = false;
    }

    std::multiset<int> gatedNotes() const
    {
        std::multiset<int> notes;
        for (const auto& v : voices)
            if (v.second)
                notes.insert(v.first);
        return notes;
    }
};

// Drives an arpeggiator block by block, as the engine does, and keeps every
// event it writes with its absolute sample.
struct ArpRig
{
    Arpeggiator arp;
    SynthParams params;
    Transport transport;
    // The pattern as the tests edit it; each block hands it whole to the live
    // pattern the arpeggiator reads.
    PatternSet patterns;
    Pattern& pattern = patterns.patterns[0];
    LivePatterns live;
    std::vector<NoteEvent> in;
    std::vector<NoteEvent> out;
    std::vector<Played> played;
    GateModel gates;
    int64_t now = 0;
    bool hostRuns = false; // advance the host position with the blocks

    ArpRig()
    {
        arp.sampleRate = fs;
        params.arpOn = true;
        params.arpSync = false;
        params.arpBpm = 120.0f;
    }

    void press(int note, int at = 0, float velocity = 1.0f) { in.push_back({at, NoteOn, note, velocity}); }
    void lift(int note, int at = 0) { in.push_back({at, NoteOff, note, 1.0f}); }
    void allOff(int at = 0) { in.push_back({at, AllNotesOff, 0, 1.0f}); }

    void block(int n)
    {
        out.clear();
        live.store(patterns);
        arp.process(params, transport, n, in, out, live);
        in.clear();
        for (const auto& e : out)
        {
            played.push_back({now + e.sample, e});
            if (n > 0) // the engine hands no event of an empty block to the voices
                gates.handle(e);
        }
        now += n;
        if (hostRuns)
            transport.ppqPosition += n * transport.bpm / 60.0 / fs;
    }

    void run(int64_t samples, int blockSize)
    {
        for (int64_t left = samples; left > 0; left -= blockSize)
            block((int)std::min<int64_t>(left, blockSize));
    }

    // Runs blocks from now on and presses the keys at an absolute sample.
    void runPressing(const std::vector<int>& keys, int64_t at, int64_t samples, int blockSize)
    {
        const int64_t end = now + samples;
        while (now < end)
        {
            if (at >= now && at < now + blockSize)
                for (int key : keys)
                    press(key, (int)(at - now));
            block(blockSize);
        }
    }

    std::vector<Played> of(int type, int64_t from = 0) const
    {
        std::vector<Played> found;
        for (const auto& p : played)
            if (p.event.internal && p.event.type == type && p.sample >= from)
                found.push_back(p);
        return found;
    }

    std::vector<int> notesOn(int64_t from = 0) const
    {
        std::vector<int> notes;
        for (const auto& p : of(NoteOn, from))
            notes.push_back(p.event.note);
        return notes;
    }

    std::vector<int64_t> onsets(int64_t from = 0) const
    {
        std::vector<int64_t> samples;
        for (const auto& p : of(NoteOn, from))
            samples.push_back(p.sample);
        return samples;
    }
};

// Samples per step at 120 BPM and 44.1 kHz, by "arp_rate".
constexpr double stepSamples[6] = {22050.0, 11025.0, 7350.0, 5512.5, 3675.0, 2756.25};

// A step lands on floor of its exact position, or one sample earlier when the
// double-precision division falls just below a whole number.
inline void expectOnGrid(int64_t sample, double exact, const std::string& what)
{
    EXPECT_LE((double)sample, exact) << what;
    EXPECT_GE((double)sample, std::floor(exact) - 1.0) << what;
}
} // namespace arptest
