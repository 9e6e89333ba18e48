#pragma once

#include "presets/PresetManager.h"

// Points the user bank of every preset manager made while it lives at a
// fresh temporary folder, and removes the folder afterwards, so tests never
// read or write the user's real bank. The folder's name is unique, so test
// programs running side by side never share a bank.
class TempBankFolder
{
public:
    TempBankFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("morvek_bank_test_" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        morvek::PresetManager::setBankFolder(folder);
    }

    ~TempBankFolder()
    {
        morvek::PresetManager::setBankFolder({});
        folder.deleteRecursively();
    }

    juce::File bank() const { return folder.getChildFile("user_presets.xml"); }

    const juce::File folder;
};
