#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace morvek
{

// Two sound slots, A and B, to compare a sound with where it started. The
// slot in use is the live sound (what plays, saves and exports); the other
// is kept as the same tree the plug-in state holds for a sound, so switching
// carries everything a state carries, whatever that comes to include.
// Until a slot is switched to or copied into, the other slot is a copy of
// the live sound and holds nothing of its own, so a state written then is
// what it was before there were slots.
// Threads: message thread only.
class SoundSlots
{
public:
    // The live sound as a state tree, and the live sound made from one.
    using Capture = std::function<juce::ValueTree()>;
    using Apply = std::function<void(const juce::ValueTree&)>;

    static constexpr const char* xmlTag = "SOUND_SLOTS";
    static constexpr const char* activeAttribute = "active";

    SoundSlots(Capture capture, Apply apply);

    // 0 for A, 1 for B.
    int active() const { return inUse; }
    // True once the other slot holds a sound of its own.
    bool used() const { return other.isValid(); }
    const juce::ValueTree& otherSound() const { return other; }

    // The live sound goes into the other slot and the other slot's sound
    // becomes the live one. Switching twice gives back exactly what was.
    void switchSlot();
    // The live sound is copied into the other slot.
    void copyToOther();
    // Makes the other slot hold `sound` (an invalid tree: a copy of the
    // live one), as an undo of a copy does.
    void setOtherSound(const juce::ValueTree& sound);

    // The slots as a state keeps them: the slot in use and the other one's
    // sound; nothing while the other slot is unused and A is in use.
    std::unique_ptr<juce::XmlElement> toXml() const;
    // From the element toXml wrote, read back as a tree; an invalid tree (a
    // state from before slots) leaves A in use and B a copy of it.
    void fromTree(const juce::ValueTree& slots);

private:
    Capture capture;
    Apply apply;
    juce::ValueTree other;
    int inUse = 0;
};

} // namespace morvek
