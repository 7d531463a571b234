#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The processor's two property trees besides the host parameters.

    `processor_data` belongs to one plug-in instance (view choices, locks, tempo, sequencer
    modes) and travels in the host session. `userStateNode` belongs to the user (editor size,
    preferences) and is kept in the properties file, shared by every instance.

    Both are flat trees changed on the message thread only; the audio thread must not touch them.
*/
namespace StateTrees
{
// Keys of the per-user tree that have no constant of their own elsewhere.
inline const juce::Identifier width { "width" };
inline const juce::Identifier height { "height" };
inline const juce::Identifier timeoutLength { "TimeoutLength" };

/** The effects' sub-block length when the stored setting is unusable. */
constexpr int defaultSubBlockSize = 32;

/** A fresh `userStateNode` holding the ten per-user defaults in their fixed order. */
juce::ValueTree createUserStateDefaults();

/** Gives an empty `processor_data` its thirteen properties in their fixed order; the
    tree's listeners hear each one. */
void addProcessorStateDefaults (juce::ValueTree& processorState);

/** Lays the keys stored in the `userStateNode` child of a properties file's root over the
    per-user tree. Only keys the tree already has are taken, and only values of a usable
    kind inside their range: anything else keeps the value the tree holds. An invalid root
    or one without that child changes nothing. Listeners hear only real changes. */
void overlayStoredUserState (juce::ValueTree& userState, const juce::ValueTree& propertiesRoot);

/** The per-user tree the processor and its voices share: the defaults with the stored keys
    of the properties file's root laid over them (the root may be invalid). */
std::shared_ptr<juce::ValueTree> createUserState (const juce::ValueTree& propertiesRoot);

/** Whether a value read from the properties file is usable for a per-user key. Keys the
    defaults do not have are never usable. */
bool isUsableStoredValue (const juce::Identifier& key, const juce::var& value);

/** Sends every listener of both trees a property-changed message for each property, in the
    trees' order, `processor_data` first and without `ReverbPreset`, so that everything
    listening takes the start-up values without a change having happened. */
void reannounce (juce::ValueTree& processorState, juce::ValueTree& userState);

/** The sub-block length in samples for a stored `subBlockProcessingSize` index k:
    1 << (k + 3) for k in 0..5 (8 to 256 samples), otherwise 32. A value read from a file can
    be anything, and a shift outside that range overflows or makes the block loop stall. */
int getSubBlockSize (const juce::var& storedIndex);
} // namespace StateTrees
