#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The block of bytes a host keeps for one instance in its session: the magic "VC2!", the
    length of the text as a little-endian 32-bit number, the tree `STATE` as single-line
    UTF-8 XML, and a zero byte. `STATE` holds the current patch's `metadata`, the host
    parameters (`parameter_data`) and the per-instance tree (`processor_data`).

    Blocks come back from session files that may have been damaged or made elsewhere, so the
    reader is strict: a block that is short, foreign or does not parse reads as nothing.
*/
namespace SessionState
{
/** `STATE` with deep copies of the three trees, in this order; invalid ones are left out. */
juce::ValueTree createState (const juce::ValueTree& metadata,
                             const juce::ValueTree& parameterData,
                             const juce::ValueTree& processorData);

/** The block for a tree (any tree; the processor passes `STATE`). */
juce::MemoryBlock writeBlock (const juce::ValueTree& state);

/** The `STATE` root of a block (its type compared without regard to case, properties as
    text), or an invalid tree when the block is shorter than 9 bytes, has another magic, a
    length of 0 or less, text that is not a well-formed document or another root. A length
    larger than the block reads the bytes that are there. */
juce::ValueTree readBlock (const void* data, int numBytes);

/** The per-instance tree a session's stored `processor_data` gives, every value checked: the
    keys the program knows, each as a number, whole number or flag inside its range (a value
    out of range is limited to it, one that is no finite number takes the key's default), no
    other keys and no children. `ReverbPreset` is -1, so that a restore applies no preset. A
    known key the stored tree lacks stays absent. */
juce::ValueTree readProcessorState (const juce::ValueTree& stored);

/** The first child whose type equals name without regard to case; invalid when none. */
juce::ValueTree findChildIgnoringCase (const juce::ValueTree& parent, const juce::Identifier& name);
} // namespace SessionState
