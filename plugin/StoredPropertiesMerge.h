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
    - each property of the `UPB_Props` children, each directory of `GlobalDirectoryList` (by
      its path, numbered again in the merged order) and each program-change slot as a whole
      (by its place: its patch and path never come from two instances);
    - `learn`, `param` and each `MAPPING` of `MIDICC`, a mapping by the control it moves.

    A child this instance removed stays away; one another instance removed goes, unless this
    one changed it since; one another instance added stays. A whole section missing from
    `theirs` (a file of an older or damaged writer) is taken from `mine`. Values compare by
    what they store, whatever kind they were read or set as (440, 440.0 and "440" are one
    tuning). Pure: reads no file.
*/
namespace StoredPropertiesMerge
{
juce::ValueTree merge (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs);

/** True when the two trees store the same settings: the same children in the same order,
    with the same properties and values as merge compares them. */
bool sameContent (const juce::ValueTree& a, const juce::ValueTree& b);
} // namespace StoredPropertiesMerge
