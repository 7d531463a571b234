#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** Joins what this instance would store in props.xml with what other instances stored there
    since this one read it, so that no write of the file undoes another instance's settings
    (two tracks of one song, two Standalone processes).

    Three trees `props`: `base`, what this instance held when it read the file or last wrote
    it; `mine`, what it holds now; `theirs`, the file now. Whatever this instance changed since
    `base` is its own, everything else is taken from `theirs`, setting by setting:

    - each property of `userStateNode`, the editor's width and height together as one size;
    - each property of the `UPB_Props` children, the Factory and User rows of
      `GlobalDirectoryList` (`Dir0` and `Dir1`, each by its place), each extra directory (by
      its path, numbered again from `Dir2` in the merged order) and each program-change slot as
      a whole (by its place: its patch and path never come from two instances);
    - `learn`, `param` and each `MAPPING` of `MIDICC`, a mapping by the control it moves.

    A child this instance removed stays away; one another instance removed goes, unless this
    one changed it since; one another instance added stays. A whole section missing from
    `theirs` (a file of an older or damaged writer) is taken from `mine`. Values compare by
    what they store, whatever kind they were read or set as (440, 440.0 and "440" are one
    tuning). A `theirs` written over a file that did not read (see markedRebuiltOver) was
    changed by its writer only where it differs from what that writer held then; elsewhere
    `base` stands. The result carries no such mark. Pure: reads no file.
*/
namespace StoredPropertiesMerge
{
juce::ValueTree merge (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs);

/** True when the two trees store the same settings: the same children in the same order,
    with the same properties and values as merge compares them. */
bool sameContent (const juce::ValueTree& a, const juce::ValueTree& b);

/** The settings to store in place of a file that could not be read, marked with what their
    writer held before (`over`): the file held what other instances stored since, which this
    writer never saw, so its settings say nothing of their changes. Another instance's next
    merge takes from it only what differs from `over`. */
juce::ValueTree markedRebuiltOver (const juce::ValueTree& stored, const juce::ValueTree& over);

/** What stored settings were written over (see markedRebuiltOver), or an invalid tree. */
juce::ValueTree rebuiltOver (const juce::ValueTree& stored);

/** A copy of stored settings without the mark of markedRebuiltOver. */
juce::ValueTree unmarked (const juce::ValueTree& stored);
} // namespace StoredPropertiesMerge
