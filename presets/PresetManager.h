#pragma once

#include "presets/BankLock.h"
#include "presets/FileResult.h"
#include "presets/PresetData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/sequencer/StepPattern.h"

namespace morvek
{

// The 200 programs: 100 factory presets (0..99) and 100 user slots (100..199)
// kept in the user bank file. Threads: message thread only; the audio thread
// sees its effects through the parameters' atomics and the pattern's atomic
// elements.
class PresetManager
{
public:
    static constexpr int numFactory = programsPerBank;
    static constexpr int numUser = programsPerBank;
    static constexpr int numPrograms = numFactory + numUser;

    // Builds the factory presets and the user slots and reads the user bank.
    PresetManager(juce::AudioProcessorValueTreeState& state, LivePatterns& livePatterns);

    // Makes program `index` (clamped to 0..199) current and applies it to the
    // parameters and the pattern.
    void load(int index);

    // Applies `program` to the parameters and the pattern, each missing
    // value at its default; the current program number stays.
    void apply(const PresetData& program);

    // Stores the current sound into user slot `slotNumber` (1..100, clamped)
    // under `name` (trimmed, upper-cased, at most 22 characters; blank gives
    // "USER nnn"), makes it current and rewrites the bank. Slots that other
    // instances stored in the meantime are kept. The bank is locked against
    // other processes while it is re-read and written; when the lock cannot
    // be had within lockWaitMs, or the file cannot be written, the slot is
    // stored in memory only and the result says why.
    juce::Result storeUser(int slotNumber, const juce::String& name);

    // Stores `program` as it is into user slot `slotNumber` (1..100, clamped)
    // and rewrites the bank under the same lock as storeUser, keeping what
    // other instances stored; the current program stays. A failure leaves
    // the slot stored in memory only and says why.
    juce::Result putUser(int slotNumber, PresetData program);

    // Replaces the 100 user slots with `slots` and writes them as the bank,
    // after copying the bank file there was to a sibling backup (the name
    // userbank::nextCopyOf gives), holding the bank's lock. Failed, with
    // nothing changed, when the lock, the backup or the write fails; on
    // success `backup` names the copy written (none when there was no bank).
    FileResult replaceUserBank(std::vector<PresetData> slots, juce::File& backup);
    FileResult replaceUserBank(std::vector<PresetData> slots);

    // What the user should hear of once: the bank could not be read at
    // start and where it was kept. Empty when all was well; cleared by
    // reading it.
    juce::String takeNotice();
    // Adds `message` to what takeNotice gives.
    void tell(const juce::String& message);

    // The sound the parameters and the pattern hold now, under the current
    // program's name and category.
    PresetData currentSound() const;

    // The program a host or the editor names by `index`: above 99 a user
    // slot, otherwise a factory preset, the index clamped into range.
    const PresetData& program(int index) const;

    // The user bank file; creates its folder when missing.
    static juce::File bankFile();

    // Points bankFile() into `folder` instead of the user's application-data
    // folder, so tests never touch a real bank; an empty File undoes it.
    static void setBankFolder(const juce::File& folder);

    juce::AudioProcessorValueTreeState* apvts;
    LivePatterns* patterns;
    std::vector<PresetData> factory;
    std::vector<PresetData> user;
    int current = 0;
    // How long a store waits for another program to finish with the bank.
    int lockWaitMs = BankLock::defaultWaitMs;

private:
    void readBankAtStart();
    FileResult keepUnreadableBank(const juce::File& file);

    juce::String notice;
    // Where the bank this instance could not read was kept.
    juce::File keptCopy;

    PresetData captureSlot(int index, const juce::String& name) const;
};

} // namespace morvek
