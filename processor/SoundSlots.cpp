/*
 * Keeps the inactive sound as one state tree and moves sounds in and out only through the capture
 * and apply callbacks the owner hands in. Switching, copying and undo each replace that tree, and
 * toXml and fromTree carry it and the active index through the plug-in state.
 */
#include "processor/SoundSlots.h"

namespace morvek
{

SoundSlots::SoundSlots(Capture captureSound, Apply applySound)
    : capture(std::move(captureSound)), apply(std::move(applySound))
{
}

void SoundSlots::switchSlot()
{
    juce::ValueTree live = capture();
    // While the other slot is unused, switching applies nothing and only flips the index, so the
    // live sound stays and becomes the other slot's first sound.
    if (other.isValid())
        // A copy, so that the live state never shares a tree with a slot.
        apply(other.createCopy());
    other = std::move(live);
    inUse = 1 - inUse;
}

void SoundSlots::copyToOther()
{
    other = capture();
}

void SoundSlots::setOtherSound(const juce::ValueTree& sound)
{
    other = sound;
}

std::unique_ptr<juce::XmlElement> SoundSlots::toXml() const
{
    if (!other.isValid() && inUse == 0)
        return nullptr;
    auto element = std::make_unique<juce::XmlElement>(xmlTag);
    element->setAttribute(activeAttribute, inUse);
    if (other.isValid())
        if (auto sound = other.createXml())
            element->addChildElement(sound.release());
    return element;
}

void SoundSlots::fromTree(const juce::ValueTree& slots)
{
    inUse = slots.isValid() && (int)slots[activeAttribute] == 1 ? 1 : 0;
    other =
        slots.isValid() && slots.getNumChildren() > 0 ? slots.getChild(0).createCopy() : juce::ValueTree();
}

} // namespace morvek
