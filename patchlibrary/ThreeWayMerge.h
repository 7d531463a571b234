#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The parts every merge of a per-user file shares (the library file, props.xml): three trees
    of one kind, `base` (the file as this instance last read or wrote it), `mine` (what this
    instance holds now) and `theirs` (the file now, which another instance may have written
    since). What this instance changed since `base` is its own; everything else is taken from
    `theirs`. Pure: reads no file.
*/
namespace ThreeWayMerge
{
/** How the properties of one kind of tree are compared and merged. */
struct Fields
{
    /** The field a property belongs to: the properties of one field change together and are
        taken from one side as a whole. An empty name leaves the property out of comparisons
        and merges. */
    std::function<juce::String (const juce::Identifier& property)> fieldOf;

    /** Whether two stored values are the same. */
    std::function<bool (const juce::var& a, const juce::var& b)> sameValue;

    /** Whether a property belongs to any field (fieldOf gives it a name), where that is quicker
        to tell than its field; unset, fieldOf tells. */
    std::function<bool (const juce::Identifier& property)> isField;

    bool counts (const juce::Identifier& property) const
    {
        return isField != nullptr ? isField (property) : fieldOf (property).isNotEmpty();
    }
};

/** True when both trees hold the same fields with the same values (children not looked at). */
bool sameFields (const juce::ValueTree& a, const juce::ValueTree& b, const Fields& fields);

/** Gives `result` (which holds the properties of `mine`) the value `theirs` holds, or its
    absence, of each field that `mine` holds as `base` does. */
void takeUnchangedFields (juce::ValueTree& result,
                          const juce::ValueTree& base,
                          const juce::ValueTree& mine,
                          const juce::ValueTree& theirs,
                          const Fields& fields);

/** How the children of one kind of tree are matched and merged. */
struct Children
{
    /** What identifies a child among its siblings; the child's place among those with the same
        identity completes it (an empty identity for all matches children by place). */
    std::function<juce::String (const juce::ValueTree& child)> identityOf;

    /** A child in all three trees. */
    std::function<juce::ValueTree (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs)> merge;

    /** A child this instance added that another instance added too. */
    std::function<juce::ValueTree (const juce::ValueTree& mine, const juce::ValueTree& theirs)> addedByBoth;

    /** Whether this instance changed a child since `base`: a child another instance removed
        stays when it did. */
    std::function<bool (const juce::ValueTree& base, const juce::ValueTree& mine)> changed;

    /** Whether a child only this instance holds (in neither `base` nor `theirs`) is its own
        addition, which stays; one that is not leaves. Each is when unset. */
    std::function<bool (const juce::ValueTree& mine)> addedHere;

    /** The stored form of a child taken whole from either side. */
    std::function<juce::ValueTree (const juce::ValueTree& child)> copy = [] (const juce::ValueTree& child)
    { return child.createCopy(); };
};

/** Appends the merged children to `result`: those of `mine` in their order, less those this
    instance kept but another removed (unless this one changed them) and those only it holds
    that are not its additions (see Children::addedHere), followed by those only another
    instance added, in their stored order. A child this instance removed stays away. */
void mergeChildren (juce::ValueTree& result,
                    const juce::ValueTree& base,
                    const juce::ValueTree& mine,
                    const juce::ValueTree& theirs,
                    const Children& rules);

/** Two values a setting stores alike, whatever kind each was read or set as: numbers (and
    switches, and texts that are exactly a number) by their value, so that 440, 440.0 and
    "440" are one tuning; other texts by their characters; anything else only when equal and
    of one kind. */
bool sameStoredValue (const juce::var& a, const juce::var& b);

/** The property of a stored root that holds what its writer held when it wrote over a file
    that did not read, so that another instance's next merge takes from it only that writer's
    changes. */
inline const juce::Identifier rebuiltOverID { "rebuiltOver" };

/** A copy of `stored` carrying `over` as rebuiltOverID. */
juce::ValueTree withRebuiltOver (const juce::ValueTree& stored, const juce::ValueTree& over);

/** What withRebuiltOver put on `stored`, or an invalid tree when it carries none that reads. */
juce::ValueTree rebuiltOverOf (const juce::ValueTree& stored);
} // namespace ThreeWayMerge
