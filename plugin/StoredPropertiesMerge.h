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
    tuning). Pure: reads no file.

    A file written over one that did not read cannot tell which of its settings anyone set:
    it is marked (Stored::over) with what its writer took to be there, and a setting that still
    holds that value is a stand-in, nobody's change, until a writer sets it. An instance that
    saw the file before the damage at a later moment than the stand-ins were known
    (Stored::knownAt) puts back what it saw there; one that knows no more leaves them, and the
    mark stays on for the instances still to come.
*/
namespace StoredPropertiesMerge
{
/** The settings file as stored, or as an instance last saw it. */
struct Stored
{
    juce::ValueTree settings; // `props`, without the fields below; invalid when nothing was read
    juce::ValueTree over; // what stands in for lost settings; invalid when the file is unmarked

    // When what the stand-ins hold was known to be stored (milliseconds); for an unmarked
    // file, when it was written; -1 when never (the writer had nothing but its own settings).
    juce::int64 knownAt = -1;

    bool isMarked() const { return over.isValid(); }
};

/** The stored root split into settings and mark; a root that is not `props` gives nothing. */
Stored fromFile (const juce::ValueTree& root);

/** The root to store for `stored`, written at `writtenAt` (milliseconds). */
juce::ValueTree toFile (const Stored& stored, juce::int64 writtenAt);

/** When a stored root was written, or 0 when it does not say. */
juce::int64 writtenAtOf (const juce::ValueTree& root);

/** A plain merge: all that differs between `theirs` and `base` and that this instance did not
    change is another instance's change. */
juce::ValueTree merge (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs);

/** What to store over `theirs` (a marked file, or an unmarked one as the plain merge), for an
    instance that last saw the file as `view`: the stand-ins take what `view` held where it was
    seen later than they were known, and the result is marked for the stand-ins left. */
Stored merge (const juce::ValueTree& base, const juce::ValueTree& mine, const Stored& theirs, const Stored& view);

/** What to store in place of a file that did not read, for an instance that last saw it as
    `view` (invalid settings when it never saw it): all it did not change itself is a stand-in
    for what the file held, as good as `view` (or its own `base`, when it saw nothing). */
Stored rebuild (const juce::ValueTree& base, const juce::ValueTree& mine, const Stored& view);

/** True when the two trees store the same settings: the same children in the same order,
    with the same properties and values as merge compares them. */
bool sameContent (const juce::ValueTree& a, const juce::ValueTree& b);
} // namespace StoredPropertiesMerge
