#pragma once

// A parameter by ID in its own units, read and set through the parameter
// object the way a host or an attachment does; the state block saved and
// restored as a host does.

#include "processor/PluginProcessor.h"

inline float real(morvek::MorvekOneAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter(id);
    return param->convertFrom0to1(param->getValue());
}

inline void setReal(morvek::MorvekOneAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

inline juce::MemoryBlock save(morvek::MorvekOneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

inline void restore(morvek::MorvekOneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}
