/*
 * Implements the shared merge rules: a tree's properties are grouped into fields and each field is
 * compared as a sorted list of its properties, while children are matched across the three trees
 * by a key of identity plus rank among siblings of that identity. mergeChildren walks `mine` in
 * order, deciding each child by whether its key is in `base` and `theirs`, then appends what only
 * `theirs` added. Values compare by number when both read as one. A tree written over an
 * unreadable file is carried inside the stored root as a binary property and parsed back on
 * demand.
 */
#include "patchlibrary/ThreeWayMerge.h"

#include "patchlibrary/ZD_GzipHandler.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ThreeWayMerge
{
namespace
{
using FieldValue = std::vector<std::pair<juce::String, juce::var>>;
using FieldValues = std::map<juce::String, FieldValue>;

// Properties whose field name is empty are dropped, so they never take part in a comparison or a
// merge.
FieldValues fieldsOf (const juce::ValueTree& tree, const Fields& fields)
{
    FieldValues values;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto property = tree.getPropertyName (i);

        if (const auto field = fields.fieldOf (property); field.isNotEmpty())
            values[field].emplace_back (property.toString(), tree[property]);
    }

    // Stored property order says nothing: a property set again keeps its place, a new one goes last.
    for (auto& [field, value] : values)
        std::sort (value.begin(), value.end(), [] (const auto& a, const auto& b)
                   { return a.first < b.first; });

    return values;
}

// An absent field is an empty list here, so a field held on one side only never equals the other
// side's; names must match pairwise in sorted order.
bool sameValue (const FieldValue& a, const FieldValue& b, const Fields& fields)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [&fields] (const auto& x, const auto& y)
                       { return x.first == y.first && fields.sameValue (x.second, y.second); });
}

// A shared static empty list stands for a missing field, so the caller can hold a reference
// without any temporary.
const FieldValue& valueOf (const FieldValues& values, const juce::String& field)
{
    static const FieldValue none;
    const auto found = values.find (field);
    return found != values.end() ? found->second : none;
}

/** A child's identity and its place among the siblings of that identity. */
using Key = std::pair<juce::String, int>;

struct KeyHash
{
    // Identity hash xor rank; collisions only cost speed, since the map still compares whole keys.
    size_t operator() (const Key& key) const noexcept { return (size_t) key.first.hashCode64() ^ (size_t) key.second; }
};

struct IdentityHash
{
    size_t operator() (const juce::String& identity) const noexcept { return (size_t) identity.hashCode64(); }
};

// Children with identities A, B, A get keys (A,0), (B,0), (A,1), so the second A of `mine` is
// matched with the second A of `base` and `theirs`.
std::vector<Key> keysOf (const juce::ValueTree& parent, const Children& rules)
{
    std::vector<Key> keys;
    keys.reserve ((size_t) parent.getNumChildren());
    std::unordered_map<juce::String, int, IdentityHash> seen;

    for (const auto& child : parent)
    {
        const auto identity = rules.identityOf (child);
        keys.emplace_back (identity, seen[identity]++);
    }

    return keys;
}

// Keys are unique within one parent, so no emplace is ever dropped.
std::unordered_map<Key, juce::ValueTree, KeyHash> childrenByKey (const juce::ValueTree& parent, const Children& rules)
{
    std::unordered_map<Key, juce::ValueTree, KeyHash> children;
    children.reserve ((size_t) parent.getNumChildren());
    const auto keys = keysOf (parent, rules);

    for (int i = 0; i < parent.getNumChildren(); ++i)
        children.emplace (keys[(size_t) i], parent.getChild (i));

    return children;
}

/** The number a value holds, when it holds one: a text only when it is all number. */
bool readNumber (const juce::var& value, double& number)
{
    // Switches count as numbers too: true reads as 1.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
        return true;
    }

    if (! value.isString())
        return false;

    // Trimmed first, so " 440 " still reads as a number.
    const auto text = value.toString().trim();

    if (text.isEmpty())
        return false;

    // readDoubleValue moves the pointer past what it read: "440" leaves it at the end, while
    // "440Hz" stops at 'H' and fails.
    auto characters = text.getCharPointer();
    number = juce::CharacterFunctions::readDoubleValue (characters);
    return characters.isEmpty();
}
} // namespace

bool sameFields (const juce::ValueTree& a, const juce::ValueTree& b, const Fields& fields)
{
    // A field is the same on both sides exactly when each of its properties is: comparing
    // property by property needs no grouping, which a merge of thousands of entries would pay
    // for many times over.
    int aCount = 0, bCount = 0;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto property = a.getPropertyName (i);

        // Uncounted properties are skipped on both sides, so they never make two trees differ.
        if (! fields.counts (property))
            continue;

        ++aCount;
        const auto* other = b.getPropertyPointer (property);

        if (other == nullptr || ! fields.sameValue (a[property], *other))
            return false;
    }

    // The count check catches counted properties that only `b` holds, which the first loop cannot
    // see.
    for (int i = 0; i < b.getNumProperties(); ++i)
        if (fields.counts (b.getPropertyName (i)))
            ++bCount;

    return aCount == bCount;
}

void takeUnchangedFields (juce::ValueTree& result,
                          const juce::ValueTree& base,
                          const juce::ValueTree& mine,
                          const juce::ValueTree& theirs,
                          const Fields& fields)
{
    // Mostly neither side changed anything: there is nothing to take.
    if (sameFields (mine, theirs, fields))
        return;

    const auto baseFields = fieldsOf (base, fields), mineFields = fieldsOf (mine, fields), theirFields = fieldsOf (theirs, fields);
    std::set<juce::String> all;

    for (const auto* values : { &baseFields, &mineFields, &theirFields })
        for (const auto& [field, value] : *values)
            all.insert (field);

    for (const auto& field : all)
    {
        const auto& own = valueOf (mineFields, field);
        const auto& stored = valueOf (theirFields, field);

        // Only a field `mine` still holds as `base` does and `theirs` holds otherwise is taken:
        // base rank 3, mine 3, theirs 5 becomes 5; mine 4 keeps 4.
        if (! sameValue (own, valueOf (baseFields, field), fields) || sameValue (own, stored, fields))
            continue;

        // Removing first drops properties of the field that `theirs` no longer has, before its own
        // are set.
        for (const auto& [property, value] : own)
            result.removeProperty (juce::Identifier (property), nullptr);

        for (const auto& [property, value] : stored)
            result.setProperty (juce::Identifier (property), value, nullptr);
    }
}

void mergeChildren (juce::ValueTree& result,
                    const juce::ValueTree& base,
                    const juce::ValueTree& mine,
                    const juce::ValueTree& theirs,
                    const Children& rules)
{
    const auto baseChildren = childrenByKey (base, rules);
    const auto theirChildren = childrenByKey (theirs, rules);
    const auto mineKeys = keysOf (mine, rules);

    for (int i = 0; i < mine.getNumChildren(); ++i)
    {
        const auto& key = mineKeys[(size_t) i];
        const auto own = mine.getChild (i);
        const auto inBase = baseChildren.find (key);
        const auto stored = theirChildren.find (key);

        // Unknown to `base`: either both sides added the key, or only this instance holds it, in
        // which case addedHere decides whether it stays.
        if (inBase == baseChildren.end())
        {
            if (stored != theirChildren.end())
                result.appendChild (rules.addedByBoth (own, stored->second), nullptr);
            else if (rules.addedHere == nullptr || rules.addedHere (own))
                result.appendChild (rules.copy (own), nullptr);
        }
        else if (stored == theirChildren.end())
        {
            // Another instance removed it: it goes, unless this one changed it since.
            if (rules.changed (inBase->second, own))
                result.appendChild (rules.copy (own), nullptr);
        }
        else
        {
            // Present in all three: the rules decide how the child itself merges.
            result.appendChild (rules.merge (inBase->second, own, stored->second), nullptr);
        }
    }

    // A key of `theirs` that `base` held but `mine` lacks was removed here and stays removed.
    const std::unordered_set<Key, KeyHash> mineKeySet (mineKeys.begin(), mineKeys.end());
    const auto theirKeys = keysOf (theirs, rules);

    for (int i = 0; i < theirs.getNumChildren(); ++i)
    {
        const auto& key = theirKeys[(size_t) i];

        // Not this instance's, and not one it removed: another instance added it.
        if (mineKeySet.count (key) == 0 && baseChildren.count (key) == 0)
            result.appendChild (rules.copy (theirs.getChild (i)), nullptr);
    }
}

bool sameStoredValue (const juce::var& a, const juce::var& b)
{
    // Same kind and value first; only otherwise are both read as numbers, so int 440 and text
    // "440.0" match.
    if (a.equalsWithSameType (b))
        return true;

    double x = 0.0, y = 0.0;

    if (readNumber (a, x) && readNumber (b, y))
        return x == y;

    return false;
}

juce::ValueTree withRebuiltOver (const juce::ValueTree& stored, const juce::ValueTree& over)
{
    // `over` is serialised to binary and stored as a memory block on a copy, leaving `stored`
    // untouched.
    juce::MemoryOutputStream binaryForm;
    over.writeToStream (binaryForm);

    auto marked = stored.createCopy();
    marked.setProperty (rebuiltOverID, binaryForm.getMemoryBlock(), nullptr);
    return marked;
}

juce::ValueTree rebuiltOverOf (const juce::ValueTree& stored)
{
    // Null when the property is missing or holds no binary data, giving an invalid tree.
    const auto* binaryForm = stored[rebuiltOverID].getBinaryData();

    if (binaryForm == nullptr)
        return {};

    return ZD_GzipHandler::readValueTree (*binaryForm);
}
} // namespace ThreeWayMerge
