#include "patchlibrary/StoredLibraryMerge.h"

#include "patchlibrary/PatchBrowserIDs.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace
{
/** An entry's name and its place among the entries of that name. */
using EntryKey = std::pair<juce::String, int>;

std::vector<EntryKey> keysOf (const juce::ValueTree& index)
{
    std::vector<EntryKey> keys;
    std::map<juce::String, int> seen;

    for (const auto& entry : index)
    {
        const auto name = entry[nameID].toString();
        keys.emplace_back (name, seen[name]++);
    }

    return keys;
}

std::map<EntryKey, juce::ValueTree> entriesByKey (const juce::ValueTree& index)
{
    std::map<EntryKey, juce::ValueTree> entries;
    const auto keys = keysOf (index);

    for (int i = 0; i < index.getNumChildren(); ++i)
        entries.emplace (keys[(size_t) i], index.getChild (i));

    return entries;
}

/** The field a property belongs to: the numbered tags of one list change together (a save
    writes the whole list), so that two lists are never mixed item by item. */
juce::String fieldOf (const juce::Identifier& property)
{
    const auto name = property.toString();

    for (const auto& list : { typesID.toString(), timbresID.toString() })
        if (name.startsWith (list) && name.substring (list.length()).containsOnly ("0123456789"))
            return list;

    return name;
}

using FieldValue = std::vector<std::pair<juce::String, juce::var>>;
using Fields = std::map<juce::String, FieldValue>;

Fields fieldsOf (const juce::ValueTree& tree)
{
    Fields fields;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto property = tree.getPropertyName (i);

        if (property != selectedID)
            fields[fieldOf (property)].emplace_back (property.toString(), tree[property]);
    }

    // Stored property order says nothing: a property set again keeps its place, a new one goes last.
    for (auto& [field, value] : fields)
        std::sort (value.begin(), value.end(), [] (const auto& a, const auto& b)
                   { return a.first < b.first; });

    return fields;
}

bool sameValue (const FieldValue& a, const FieldValue& b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [] (const auto& x, const auto& y)
                       { return x.first == y.first && x.second.equalsWithSameType (y.second); });
}

const FieldValue& valueOf (const Fields& fields, const juce::String& field)
{
    static const FieldValue none;
    const auto found = fields.find (field);
    return found != fields.end() ? found->second : none;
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
    const auto baseFields = fieldsOf (base), mineFields = fieldsOf (mine);

    if (baseFields.size() != mineFields.size())
        return true;

    for (const auto& [field, value] : mineFields)
        if (! sameValue (value, valueOf (baseFields, field)))
            return true;

    return ! sameChildren (base, mine);
}

/** Takes into `result` (a copy of `mine`) each property field this instance left as it was
    in `base` from `theirs`. */
void takeUnchangedFields (juce::ValueTree& result, const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs)
{
    const auto baseFields = fieldsOf (base), mineFields = fieldsOf (mine), theirFields = fieldsOf (theirs);
    std::set<juce::String> all;

    for (const auto* fields : { &baseFields, &mineFields, &theirFields })
        for (const auto& [field, value] : *fields)
            all.insert (field);

    for (const auto& field : all)
    {
        const auto& own = valueOf (mineFields, field);
        const auto& stored = valueOf (theirFields, field);

        if (! sameValue (own, valueOf (baseFields, field)) || sameValue (own, stored))
            continue;

        for (const auto& [property, value] : own)
            result.removeProperty (juce::Identifier (property), nullptr);

        for (const auto& [property, value] : stored)
            result.setProperty (juce::Identifier (property), value, nullptr);
    }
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
    takeUnchangedFields (result, base, mine, theirs);

    if (sameChildren (mine, base) && ! sameChildren (mine, theirs))
    {
        result.removeAllChildren (nullptr);

        for (const auto& child : theirs)
            result.appendChild (child.createCopy(), nullptr);
    }

    return result;
}

/** Makes the properties (but `selected`) and children of `tree` those of `wanted`. */
bool syncTree (juce::ValueTree& tree, const juce::ValueTree& wanted, bool withChildren)
{
    bool changed = false;

    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        const auto property = tree.getPropertyName (i);

        if (property != selectedID && ! wanted.hasProperty (property))
        {
            tree.removeProperty (property, nullptr);
            changed = true;
        }
    }

    for (int i = 0; i < wanted.getNumProperties(); ++i)
    {
        const auto property = wanted.getPropertyName (i);

        if (property == selectedID)
            continue;

        const auto* current = tree.getPropertyPointer (property);

        if (current == nullptr || ! current->equalsWithSameType (wanted[property]))
        {
            tree.setProperty (property, wanted[property], nullptr);
            changed = true;
        }
    }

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
                       const std::function<bool (const juce::ValueTree& entry)>& isCurrent)
{
    juce::ValueTree result (mine.isValid() ? mine.getType() : MetadataLibraryID);
    result.copyPropertiesFrom (mine, nullptr);
    result.removeProperty (selectedID, nullptr);
    takeUnchangedFields (result, base, mine, theirs);

    const auto baseEntries = entriesByKey (base);
    const auto theirEntries = entriesByKey (theirs);
    const auto mineKeys = keysOf (mine);

    for (int i = 0; i < mine.getNumChildren(); ++i)
    {
        const auto& key = mineKeys[(size_t) i];
        const auto own = mine.getChild (i);
        const auto inBase = baseEntries.find (key);
        const auto stored = theirEntries.find (key);

        // A patch this instance has just saved: its entry is what its file now holds.
        if (ownWhole.count (key.first) > 0)
            result.appendChild (copyOfEntry (own), nullptr);
        else if (inBase == baseEntries.end())
        {
            // Added here, by a scan: another instance's entry of that name, added since, may
            // hold what was marked after this scan read the file, while it names that file.
            const auto takeTheirs = stored != theirEntries.end()
                && (stored->second.isEquivalentTo (own) || isCurrent == nullptr || isCurrent (stored->second));
            result.appendChild (copyOfEntry (takeTheirs ? stored->second : own), nullptr);
        }
        else if (stored == theirEntries.end())
        {
            // Another instance removed it: it goes, unless this one changed it since.
            if (differs (inBase->second, own))
                result.appendChild (copyOfEntry (own), nullptr);
        }
        else
        {
            result.appendChild (mergeEntry (inBase->second, own, stored->second), nullptr);
        }
    }

    const std::set<EntryKey> mineKeySet (mineKeys.begin(), mineKeys.end());
    const auto theirKeys = keysOf (theirs);

    for (int i = 0; i < theirs.getNumChildren(); ++i)
    {
        const auto& key = theirKeys[(size_t) i];

        // Not this instance's, and not one it removed: another instance added it.
        if (mineKeySet.count (key) == 0 && baseEntries.count (key) == 0)
            result.appendChild (copyOfEntry (theirs.getChild (i)), nullptr);
    }

    return result;
}

bool adopt (juce::ValueTree& index, const juce::ValueTree& merged)
{
    bool changed = syncTree (index, merged, false);

    const auto indexKeys = keysOf (index);
    std::map<EntryKey, int> placeOf;

    for (int i = 0; i < (int) indexKeys.size(); ++i)
        placeOf.emplace (indexKeys[(size_t) i], i);

    std::vector<bool> staying ((size_t) index.getNumChildren(), false);
    std::vector<juce::ValueTree> wanted;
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
        }
        else
        {
            wanted.push_back (entry.createCopy());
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

        if (const auto at = index.indexOf (wanted[(size_t) i]); at >= 0)
            index.moveChild (at, i, nullptr);
        else
            index.addChild (wanted[(size_t) i], i, nullptr);

        changed = true;
    }

    return changed;
}

juce::ValueTree storedForm (const juce::ValueTree& index)
{
    auto copy = index.createCopy();

    for (auto entry : copy)
        entry.removeProperty (selectedID, nullptr);

    return copy;
}
} // namespace StoredLibraryMerge
