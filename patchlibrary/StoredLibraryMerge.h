#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

/** Joins what this instance holds of the library with what another instance stored in the
    library file since this one last read or wrote it, so that no write of the file undoes
    another instance's changes (two tracks of one song share one data folder).

    Three trees of type `MD_LIB`, none carrying `selected`: `base`, the file as this instance
    last read or wrote it; `mine`, this instance's index now; `theirs`, the file now. Entries
    are matched by name (a repeated name in a damaged file by its place among the entries of
    that name).

    - An entry in all three: each field this instance changed since `base` is its own, every
      other field is taken from `theirs`. A field is one property, but the numbered `types`
      and `timbres` are each one field, and the entry's children are one.
    - An entry this instance removed (in `base`, not in `mine`) leaves, and only such an entry
      leaves on this instance's account; one another instance removed (in `base` and `mine`,
      not in `theirs`) leaves too, unless this instance changed it.
    - An entry another instance added (not in `base`) stays. When this instance added one of
      the same name (a scan), the other's stays in its place while `isCurrent` finds that it
      still names its file (the other may have marked it since this scan read the file);
      otherwise this instance's, which found the file where it is now, takes it.
    - An entry named in `ownWhole` (a patch this instance has just saved) is this instance's
      whole: it is what its file now holds.
    - An entry of `mine` still as `readBack` holds it (see readBackOnly) holds nothing of this
      instance's own: what it holds differently from `base` a scan read from the patch files,
      where another instance may have written it. Another instance's removal of it holds, and
      each field another instance stored since `base` is taken from `theirs`.
      One that neither `base` nor `theirs` holds is this instance's addition only while
      `isCurrent` finds that it still names its file (a patch file no instance stored yet);
      otherwise another instance stored it after this one last read the library file and
      removed it since the scan read it, and it leaves.
    - The root's properties follow the field rule.
    - Values are compared as stored values (ThreeWayMerge::sameStoredValue): a scan reads "1"
      from a patch file where a click stored the number 1, and that is no change.
    - A `theirs` rebuilt over another index (see markedRebuiltOver) was changed by its writer
      only where it differs from that index; elsewhere `base` stands, and an entry only it
      holds stays.

    The result keeps this instance's order, with the entries only another instance holds
    after them in their stored order. Pure: reads no file. */
namespace StoredLibraryMerge
{
juce::ValueTree merge (const juce::ValueTree& base,
                       const juce::ValueTree& mine,
                       const juce::ValueTree& theirs,
                       const std::set<juce::String>& ownWhole = {},
                       const std::function<bool (const juce::ValueTree& entry)>& isCurrent = {},
                       const juce::ValueTree& readBack = {});

/** The entries of `scanned`, an index a scan of the patch files made of `before`, that hold
    nothing this instance changed since `base`: those whose entry in `before` is as `base` holds
    it, or that `before` does not hold, unless the scan found the patch at another path than
    `base` holds (it followed a moved file). For merge's `readBack`. */
juce::ValueTree readBackOnly (const juce::ValueTree& base, const juce::ValueTree& before, const juce::ValueTree& scanned);

/** Takes again from its patch file each entry of `readBack` that `base` holds otherwise and
    `mine` still holds as read back, in both: another instance may have stored in that file,
    since the scan read it, the value `base` holds (an un-heart of a heart this instance never
    took in), which the library file alone cannot tell from a file edited outside. `readNow`
    gives the entry as its file holds it now, or an invalid tree where the file no longer holds
    that patch: that entry stays as read, and a removal of it holds as ever. Called with the
    library file read and still locked, so that each file holds whatever the other stored
    before its write of the library. */
void readAgain (juce::ValueTree& readBack,
                juce::ValueTree& mine,
                const juce::ValueTree& base,
                const std::function<juce::ValueTree (const juce::ValueTree& entry)>& readNow);

/** Makes `index` (an index in use, whose entries listeners and the selection hold) equal to
    `merged`, keeping each entry's tree where one stays and its `selected` flag, and changing
    only what differs, without undo.
    @returns true when anything changed */
bool adopt (juce::ValueTree& index, const juce::ValueTree& merged);

/** Where adopt would change an index that holds what `before` holds (an index's stored form,
    taken as a merge began) to make it `merged`: the places of the entries that differ, when
    both hold the same names in the same order; nothing when they do not. Any thread: it only
    reads, so that the thread that merged finds what the index in use must take. */
std::optional<std::vector<int>> changedPlaces (const juce::ValueTree& before, const juce::ValueTree& merged);

/** adopt, for an index that still holds what changedPlaces was given as `before`: only the
    entries at `places` and the root are looked at.
    @returns true when anything changed */
bool adoptChanged (juce::ValueTree& index, const juce::ValueTree& merged, const std::vector<int>& places);

/** adopt for the root's own properties alone (the entries left as they are).
    @returns true when anything changed */
bool adoptRoot (juce::ValueTree& index, const juce::ValueTree& merged);

/** A copy of an index as it is stored: without `selected`, nor the mark of markedRebuiltOver. */
juce::ValueTree storedForm (const juce::ValueTree& index);

/** storedForm made of the tree itself, which no one else holds. */
void makeStoredForm (juce::ValueTree& index);

/** The library to store in place of a file that could not be read (damaged, or gone), marked
    with the index its writer last read or wrote (`over`): the file held what other instances
    stored since, which this writer never saw, so its entries say nothing of their changes.
    Another instance's next merge takes from it only what differs from `over`. */
juce::ValueTree markedRebuiltOver (const juce::ValueTree& stored, const juce::ValueTree& over);

/** The index a stored library was rebuilt over (see markedRebuiltOver), or an invalid tree. */
juce::ValueTree rebuiltOver (const juce::ValueTree& stored);
} // namespace StoredLibraryMerge
