#include "patchlibrary/StoredLibraryMerge.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/ThreeWayMerge.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
using ThreeWayMerge::rebuiltOverID;

/** Whether a property is part of what an index holds: the selection lives in memory only, and
    the rebuild mark belongs to one stored file. */
bool isIndexProperty (const juce::Identifier& property)
{
    return property != selectedID && property != rebuiltOverID;
}

/** The field a property belongs to: the numbered tags of one list change together (a save
    writes the whole list), so that two lists are never mixed item by item. The selection and
    the rebuild mark are no fields. */
juce::String fieldOf (const juce::Identifier& property)
{
    if (! isIndexProperty (property))
        return {};

    const auto name = property.toString();

    for (const auto* list : { &typesID, &timbresID })
    {
        const auto& prefix = list->toString();

        if (! name.startsWith (prefix))
            continue;

        // Only digits after the list's name (none at all is the list itself).
        auto rest = name.getCharPointer() + prefix.length();

        while (! rest.isEmpty() && juce::CharacterFunctions::isDigit (*rest))
            ++rest;

        if (rest.isEmpty())
            return prefix;
    }

    return name;
}

const ThreeWayMerge::Fields& entryFields()
{
    // A patch file holds text and a click stores a number: a scan reading back "1" where a
    // click stored 1 changed nothing.
    static const ThreeWayMerge::Fields fields { fieldOf, ThreeWayMerge::sameStoredValue, isIndexProperty };
    return fields;
}

bool sameChildren (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! a.getChild (i).isEquivalentTo (b.getChild (i)))
            return false;

    return true;
}

bool differs (const juce::ValueTree& base, const juce::ValueTree& mine)
{
    return ! ThreeWayMerge::sameFields (base, mine, entryFields()) || ! sameChildren (base, mine);
}

juce::ValueTree copyOfEntry (const juce::ValueTree& entry)
{
    auto copy = entry.createCopy();
    copy.removeProperty (selectedID, nullptr);
    return copy;
}

juce::ValueTree mergeEntry (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs)
{
    auto result = copyOfEntry (mine);
    ThreeWayMerge::takeUnchangedFields (result, base, mine, theirs, entryFields());

    if (sameChildren (mine, base) && ! sameChildren (mine, theirs))
    {
        result.removeAllChildren (nullptr);

        for (const auto& child : theirs)
            result.appendChild (child.createCopy(), nullptr);
    }

    return result;
}

/** An entry's name and its place among the entries of that name. */
using EntryKey = std::pair<juce::String, int>;

struct NameHash
{
    size_t operator() (const juce::String& name) const noexcept { return (size_t) name.hashCode64(); }
};

struct KeyHash
{
    size_t operator() (const EntryKey& key) const noexcept { return (size_t) key.first.hashCode64() ^ (size_t) key.second; }
};

using EntriesByName = std::unordered_map<juce::String, juce::ValueTree, NameHash>;

std::vector<EntryKey> keysOf (const juce::ValueTree& index)
{
    std::vector<EntryKey> keys;
    keys.reserve ((size_t) index.getNumChildren());
    std::unordered_map<juce::String, int, NameHash> seen;

    for (const auto& entry : index)
    {
        const auto name = entry[nameID].toString();
        keys.emplace_back (name, seen[name]++);
    }

    return keys;
}

/** Each name's first entry, as getChildWithProperty finds it: built once, so that looking an
    entry up costs no search of the tree. */
EntriesByName firstEntryByName (const juce::ValueTree& index)
{
    EntriesByName entries;
    entries.reserve ((size_t) index.getNumChildren());

    for (const auto& entry : index)
        entries.emplace (entry[nameID].toString(), entry);

    return entries;
}

juce::ValueTree entryNamed (const EntriesByName& entries, const juce::var& name)
{
    const auto found = entries.find (name.toString());
    return found != entries.end() ? found->second : juce::ValueTree();
}

std::unordered_map<EntryKey, juce::ValueTree, KeyHash> entriesByKey (const juce::ValueTree& index)
{
    std::unordered_map<EntryKey, juce::ValueTree, KeyHash> entries;
    entries.reserve ((size_t) index.getNumChildren());
    const auto keys = keysOf (index);

    for (int i = 0; i < index.getNumChildren(); ++i)
        entries.emplace (keys[(size_t) i], index.getChild (i));

    return entries;
}

/** `index` without the entries `other` does not hold. */
juce::ValueTree entriesAlsoIn (const juce::ValueTree& index, const juce::ValueTree& other)
{
    const auto otherKeys = keysOf (other);
    const std::unordered_set<EntryKey, KeyHash> held (otherKeys.begin(), otherKeys.end());
    const auto keys = keysOf (index);

    juce::ValueTree result (index.getType());
    result.copyPropertiesFrom (index, nullptr);

    for (int i = 0; i < index.getNumChildren(); ++i)
        if (held.count (keys[(size_t) i]) > 0)
            result.appendChild (index.getChild (i).createCopy(), nullptr);

    return result;
}

/** Calls `gone` with each index property of `tree` that `wanted` lacks (from the last, so that
    it may remove it), then `differing` with each of `wanted` that `tree` lacks or holds
    otherwise; the first call that returns true ends the search.
    @returns whether a call returned true */
template <typename Gone, typename Differing>
bool findDifferentProperties (const juce::ValueTree& tree, const juce::ValueTree& wanted, Gone&& gone, Differing&& differing)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto property = tree.getPropertyName (i);

        if (isIndexProperty (property) && ! wanted.hasProperty (property) && gone (property))
            return true;
    }

    for (int i = 0; i < wanted.getNumProperties(); ++i)
    {
        const auto property = wanted.getPropertyName (i);

        if (! isIndexProperty (property))
            continue;

        const auto* current = tree.getPropertyPointer (property);

        if ((current == nullptr || ! ThreeWayMerge::sameStoredValue (*current, wanted[property])) && differing (property))
            return true;
    }

    return false;
}

/** Whether syncTree would change anything of an entry. */
bool syncChanges (const juce::ValueTree& tree, const juce::ValueTree& wanted)
{
    const auto found = [] (const juce::Identifier&)
    { return true; };

    return findDifferentProperties (tree, wanted, found, found) || ! sameChildren (tree, wanted);
}

/** Makes the properties (but `selected`) and children of `tree` those of `wanted`. */
bool syncTree (juce::ValueTree& tree, const juce::ValueTree& wanted, bool withChildren)
{
    bool changed = false;

    const auto remove = [&] (const juce::Identifier& property)
    {
        tree.removeProperty (property, nullptr);
        changed = true;
        return false;
    };
    const auto take = [&] (const juce::Identifier& property)
    {
        tree.setProperty (property, wanted[property], nullptr);
        changed = true;
        return false;
    };

    findDifferentProperties (tree, wanted, remove, take);

    if (withChildren && ! sameChildren (tree, wanted))
    {
        tree.removeAllChildren (nullptr);

        for (const auto& child : wanted)
            tree.appendChild (child.createCopy(), nullptr);

        changed = true;
    }

    return changed;
}
} // namespace

namespace StoredLibraryMerge
{
juce::ValueTree merge (const juce::ValueTree& base,
                       const juce::ValueTree& mine,
                       const juce::ValueTree& theirs,
                       const std::set<juce::String>& ownWhole,
                       const std::function<bool (const juce::ValueTree& entry)>& isCurrent,
                       const juce::ValueTree& readBack)
{
    // A file rebuilt by an instance that could not read the one before holds that instance's
    // view, stale wherever others stored changes it never saw: what it changed is what differs
    // from the index it was rebuilt over, and everywhere else this instance's base stands. An
    // entry that base does not hold is no removal of this instance's: it stays.
    if (const auto over = rebuiltOver (theirs); over.isValid())
        return merge (base, mine, merge (entriesAlsoIn (over, base), theirs, base, {}, isCurrent), ownWhole, isCurrent, readBack);

    juce::ValueTree result (mine.isValid() ? mine.getType() : MetadataLibraryID);
    result.copyPropertiesFrom (mine, nullptr);
    result.removeProperty (selectedID, nullptr);
    result.removeProperty (rebuiltOverID, nullptr);
    ThreeWayMerge::takeUnchangedFields (result, base, mine, theirs, entryFields());

    // A patch this instance has just saved: its entry is what its file now holds.
    const auto savedHere = [&ownWhole] (const juce::ValueTree& entry)
    { return ownWhole.count (entry[nameID].toString()) > 0; };

    // Still as a scan read it from the patch files: another instance may have written what
    // differs from base there, and what it stored since is newer than what the scan read.
    const auto readBackByName = firstEntryByName (readBack);
    const auto asReadBack = [&readBackByName] (const juce::ValueTree& entry)
    {
        const auto read = entryNamed (readBackByName, entry[nameID]);
        return read.isValid() && ! differs (read, entry);
    };

    ThreeWayMerge::Children entries;
    entries.identityOf = [] (const juce::ValueTree& entry)
    { return entry[nameID].toString(); };
    entries.copy = copyOfEntry;
    entries.merge = [&] (const juce::ValueTree& inBase, const juce::ValueTree& own, const juce::ValueTree& stored)
    {
        if (savedHere (own))
            return copyOfEntry (own);

        // What the scan read stands only where no other instance stored a change since base.
        return asReadBack (own) ? mergeEntry (inBase, stored, own) : mergeEntry (inBase, own, stored);
    };
    entries.changed = [&] (const juce::ValueTree& inBase, const juce::ValueTree& own)
    { return savedHere (own) || (differs (inBase, own) && ! asReadBack (own)); };
    entries.addedHere = [&] (const juce::ValueTree& own)
    {
        // Read back by a scan, in neither base nor the file now: another instance stored it
        // and removed it since, unless its file still holds it (a patch file put there that no
        // instance has stored yet).
        return savedHere (own) || ! asReadBack (own) || isCurrent == nullptr || isCurrent (own);
    };
    entries.addedByBoth = [&] (const juce::ValueTree& own, const juce::ValueTree& stored)
    {
        // Added here, by a scan: another instance's entry of that name, added since, may
        // hold what was marked after this scan read the file, while it names that file.
        const auto takeTheirs = ! savedHere (own)
            && (stored.isEquivalentTo (own) || isCurrent == nullptr || isCurrent (stored));
        return copyOfEntry (takeTheirs ? stored : own);
    };

    ThreeWayMerge::mergeChildren (result, base, mine, theirs, entries);
    return result;
}

juce::ValueTree readBackOnly (const juce::ValueTree& base, const juce::ValueTree& before, const juce::ValueTree& scanned)
{
    const auto baseEntries = entriesByKey (base);
    const auto beforeEntries = entriesByKey (before);
    const auto keys = keysOf (scanned);

    juce::ValueTree result (MetadataLibraryID);

    for (int i = 0; i < scanned.getNumChildren(); ++i)
    {
        const auto held = beforeEntries.find (keys[(size_t) i]);
        const auto stored = baseEntries.find (keys[(size_t) i]);

        const auto entry = scanned.getChild (i);

        // An entry this instance added or changed and has not stored yet is its own, and so is
        // where the scan found a patch that moved: no other instance wrote that.
        const auto own = (held != beforeEntries.end() && (stored == baseEntries.end() || differs (stored->second, held->second)))
            || (stored != baseEntries.end() && ! ThreeWayMerge::sameStoredValue (stored->second[pathID], entry[pathID]));

        if (! own)
            result.appendChild (copyOfEntry (entry), nullptr);
    }

    return result;
}

void readAgain (juce::ValueTree& readBack,
                juce::ValueTree& mine,
                const juce::ValueTree& base,
                const std::function<juce::ValueTree (const juce::ValueTree& entry)>& readNow)
{
    if (readBack.getNumChildren() == 0)
        return;

    const auto baseByName = firstEntryByName (base);
    const auto mineByName = firstEntryByName (mine);

    for (auto read : readBack)
    {
        const auto stored = entryNamed (baseByName, read[nameID]);
        auto own = entryNamed (mineByName, read[nameID]);

        // An entry base does not hold, or holds as read, says nothing of another's write.
        if (! stored.isValid() || ! differs (stored, read) || ! own.isValid() || differs (read, own))
            continue;

        const auto now = readNow (read);

        if (! now.isValid() || now[nameID] != read[nameID])
            continue;

        const auto entry = copyOfEntry (now);
        read.copyPropertiesAndChildrenFrom (entry, nullptr);
        own.copyPropertiesAndChildrenFrom (entry, nullptr);
    }
}

bool adopt (juce::ValueTree& index, const juce::ValueTree& merged)
{
    bool changed = syncTree (index, merged, false);

    const auto indexKeys = keysOf (index);
    std::unordered_map<EntryKey, int, KeyHash> placeOf;
    placeOf.reserve (indexKeys.size());

    for (int i = 0; i < (int) indexKeys.size(); ++i)
        placeOf.emplace (indexKeys[(size_t) i], i);

    std::vector<bool> staying ((size_t) index.getNumChildren(), false);
    std::vector<juce::ValueTree> wanted;
    std::vector<bool> isNew;
    const auto mergedKeys = keysOf (merged);

    for (int i = 0; i < merged.getNumChildren(); ++i)
    {
        const auto entry = merged.getChild (i);

        if (const auto found = placeOf.find (mergedKeys[(size_t) i]); found != placeOf.end())
        {
            auto own = index.getChild (found->second);
            changed = syncTree (own, entry, true) || changed;
            staying[(size_t) found->second] = true;
            wanted.push_back (own);
            isNew.push_back (false);
        }
        else
        {
            wanted.push_back (entry.createCopy());
            isNew.push_back (true);
        }
    }

    for (int i = index.getNumChildren(); --i >= 0;)
    {
        if (! staying[(size_t) i])
        {
            index.removeChild (i, nullptr);
            changed = true;
        }
    }

    for (int i = 0; i < (int) wanted.size(); ++i)
    {
        if (index.getChild (i) == wanted[(size_t) i])
            continue;

        // A new entry is in no place yet: only one that stays is looked for (rarely, as the
        // merge keeps this index's order).
        if (isNew[(size_t) i])
            index.addChild (wanted[(size_t) i], i, nullptr);
        else
            index.moveChild (index.indexOf (wanted[(size_t) i]), i, nullptr);

        changed = true;
    }

    return changed;
}

std::optional<std::vector<int>> changedPlaces (const juce::ValueTree& before, const juce::ValueTree& merged)
{
    if (before.getNumChildren() != merged.getNumChildren())
        return std::nullopt;

    std::vector<int> places;

    for (int i = 0; i < merged.getNumChildren(); ++i)
    {
        const auto was = before.getChild (i);
        const auto wanted = merged.getChild (i);

        // The same names in the same order: adopt keeps every entry where it is.
        if (was[nameID].toString() != wanted[nameID].toString())
            return std::nullopt;

        if (syncChanges (was, wanted))
            places.push_back (i);
    }

    return places;
}

bool adoptChanged (juce::ValueTree& index, const juce::ValueTree& merged, const std::vector<int>& places)
{
    bool changed = syncTree (index, merged, false);

    for (const auto place : places)
    {
        auto own = index.getChild (place);
        changed = syncTree (own, merged.getChild (place), true) || changed;
    }

    return changed;
}

bool adoptRoot (juce::ValueTree& index, const juce::ValueTree& merged)
{
    return syncTree (index, merged, false);
}

juce::ValueTree storedForm (const juce::ValueTree& index)
{
    auto copy = index.createCopy();
    makeStoredForm (copy);
    return copy;
}

void makeStoredForm (juce::ValueTree& index)
{
    index.removeProperty (rebuiltOverID, nullptr);

    for (auto entry : index)
        entry.removeProperty (selectedID, nullptr);
}

juce::ValueTree markedRebuiltOver (const juce::ValueTree& stored, const juce::ValueTree& over)
{
    return ThreeWayMerge::withRebuiltOver (stored, storedForm (over));
}

juce::ValueTree rebuiltOver (const juce::ValueTree& stored)
{
    const auto over = ThreeWayMerge::rebuiltOverOf (stored);
    return over.hasType (MetadataLibraryID) ? over : juce::ValueTree();
}
} // namespace StoredLibraryMerge
