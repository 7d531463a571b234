#include "plugin/StoredPropertiesMerge.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ThreeWayMerge.h"
#include "plugin/MidiCCManager.h"
#include "plugin/StateTrees.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
namespace SN = Constants::StateNodes;
namespace IDs = PerUserBrowserState::IDs;
using Tree = juce::ValueTree;

using ThreeWayMerge::rebuiltOverID;

/** Dir0 and Dir1 are the Factory and User rows, whatever they hold; the rows after them are
    the extra folders. */
constexpr int firstExtraDirectory = 2;

/** What a tree holds, which decides how its settings and children are matched. */
enum class Shape
{
    root,
    settings,
    browserState,
    directories,
    slots,
    slot,
    mappings,
    plain
};

Shape shapeOfChild (Shape parent, const Tree& child)
{
    switch (parent)
    {
        case Shape::root:
            if (child.hasType (SN::UserStateNode))
                return Shape::settings;
            if (child.hasType (IDs::UPB_Props))
                return Shape::browserState;
            if (child.hasType (zandrel::MidiCCManager::treeType))
                return Shape::mappings;
            return Shape::plain;

        case Shape::browserState:
            if (child.hasType (IDs::GlobalDirectoryList))
                return Shape::directories;
            if (child.hasType (IDs::ProgChangeSlots))
                return Shape::slots;
            return Shape::plain;

        case Shape::slots:
            return Shape::slot;

        case Shape::settings:
        case Shape::directories:
        case Shape::slot:
        case Shape::mappings:
        case Shape::plain:
            break;
    }

    return Shape::plain;
}

juce::String fieldOf (Shape shape, const juce::Identifier& property)
{
    // The mark belongs to one stored file, never to the settings.
    if (shape == Shape::root && property == rebuiltOverID)
        return {};

    // One assignment: a slot never holds one instance's patch with another's path.
    if (shape == Shape::slot)
        return "slot";

    // One size: a window is never given one instance's width with another's height.
    if (shape == Shape::settings && (property == StateTrees::width || property == StateTrees::height))
        return "width,height";

    // The Factory and User rows are read by their place, each a setting of its own; the extra
    // folders are matched by path, not by number.
    if (shape == Shape::directories)
    {
        if (const auto index = PerUserBrowserState::directoryIndex (property); index >= firstExtraDirectory)
            return {};
        else if (index >= 0)
            return PerUserBrowserState::directoryProperty (index).toString();
    }

    return property.toString();
}

ThreeWayMerge::Fields fieldsOf (Shape shape)
{
    return { [shape] (const juce::Identifier& property)
             { return fieldOf (shape, property); },
             ThreeWayMerge::sameStoredValue };
}

juce::String identityOf (Shape parent, const Tree& child)
{
    switch (parent)
    {
        case Shape::slots:
            return {}; // by place: a program number is a slot's place
        case Shape::mappings:
            return child.getType().toString() + ":" + child[SN::ParameterID].toString();
        case Shape::root:
        case Shape::settings:
        case Shape::browserState:
        case Shape::directories:
        case Shape::slot:
        case Shape::plain:
            break;
    }

    return child.getType().toString();
}

/** The extra directories in their numbered order, one child each, so that they merge by path. */
Tree directoryEntries (const Tree& list)
{
    std::vector<std::pair<int, juce::var>> numbered;

    for (int i = 0; i < list.getNumProperties(); ++i)
    {
        const auto property = list.getPropertyName (i);

        if (const auto index = PerUserBrowserState::directoryIndex (property); index >= firstExtraDirectory)
            numbered.emplace_back (index, list[property]);
    }

    std::stable_sort (numbered.begin(), numbered.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });

    Tree entries (IDs::GlobalDirectoryList);

    for (const auto& [index, path] : numbered)
        entries.appendChild (Tree (IDs::path).setProperty (IDs::path, path, nullptr), nullptr);

    return entries;
}

bool sameContent (const Tree& a, const Tree& b, Shape shape)
{
    if (a.getType() != b.getType() || a.getNumChildren() != b.getNumChildren()
        || ! ThreeWayMerge::sameFields (a, b, fieldsOf (shape)))
        return false;

    if (shape == Shape::directories)
    {
        const auto aPaths = directoryEntries (a), bPaths = directoryEntries (b);

        if (aPaths.getNumChildren() != bPaths.getNumChildren())
            return false;

        for (int i = 0; i < aPaths.getNumChildren(); ++i)
            if (! ThreeWayMerge::sameStoredValue (aPaths.getChild (i)[IDs::path], bPaths.getChild (i)[IDs::path]))
                return false;
    }

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameContent (a.getChild (i), b.getChild (i), shapeOfChild (shape, a.getChild (i))))
            return false;

    return true;
}

Tree mergeDirectories (const Tree& base, const Tree& mine, const Tree& theirs)
{
    Tree result (mine.getType());
    const auto fields = fieldsOf (Shape::directories);

    for (int i = 0; i < mine.getNumProperties(); ++i)
        if (const auto property = mine.getPropertyName (i); fields.fieldOf (property).isNotEmpty())
            result.setProperty (property, mine[property], nullptr);

    ThreeWayMerge::takeUnchangedFields (result, base, mine, theirs, fields);

    // A path is all a directory is: one both sides hold is the same directory.
    ThreeWayMerge::Children paths;
    paths.identityOf = [] (const Tree& entry)
    { return entry[IDs::path].toString(); };
    paths.merge = [] (const Tree&, const Tree& own, const Tree&)
    { return own.createCopy(); };
    paths.addedByBoth = [] (const Tree& own, const Tree&)
    { return own.createCopy(); };
    paths.changed = [] (const Tree&, const Tree&)
    { return false; };

    Tree merged (IDs::GlobalDirectoryList);
    ThreeWayMerge::mergeChildren (merged, directoryEntries (base), directoryEntries (mine), directoryEntries (theirs), paths);

    for (int i = 0; i < merged.getNumChildren(); ++i)
        result.setProperty (PerUserBrowserState::directoryProperty (firstExtraDirectory + i), merged.getChild (i)[IDs::path], nullptr);

    return result;
}

Tree mergeTree (const Tree& base, const Tree& mine, const Tree& theirs, Shape shape)
{
    if (shape == Shape::directories)
        return mergeDirectories (base, mine, theirs);

    Tree result (mine.getType());
    result.copyPropertiesFrom (mine, nullptr);
    ThreeWayMerge::takeUnchangedFields (result, base, mine, theirs, fieldsOf (shape));

    // A slot is one assignment, whatever it holds.
    if (shape == Shape::slot)
    {
        const auto& from = sameContent (mine, base, shape) ? theirs : mine;

        for (const auto& child : from)
            result.appendChild (child.createCopy(), nullptr);

        return result;
    }

    ThreeWayMerge::Children children;
    children.identityOf = [shape] (const Tree& child)
    { return identityOf (shape, child); };
    children.merge = [shape] (const Tree& inBase, const Tree& own, const Tree& stored)
    { return mergeTree (inBase, own, stored, shapeOfChild (shape, own)); };
    children.addedByBoth = [shape] (const Tree& own, const Tree& stored)
    { return mergeTree (Tree (own.getType()), own, stored, shapeOfChild (shape, own)); };
    children.changed = [shape] (const Tree& inBase, const Tree& own)
    {
        // A whole section missing from the file tells nothing: no instance removes one.
        return shape == Shape::root || ! sameContent (inBase, own, shapeOfChild (shape, own));
    };

    ThreeWayMerge::mergeChildren (result, base, mine, theirs, children);
    return result;
}
/** `over` without what `base` does not hold: the sections, slots, mappings and extra
    directories that `base` has too, each cut the same way. */
Tree heldAlsoBy (const Tree& over, const Tree& base, Shape shape)
{
    Tree result (over.getType());
    result.copyPropertiesFrom (over, nullptr);

    if (shape == Shape::directories)
    {
        std::set<juce::String> listed;

        for (const auto& entry : directoryEntries (base))
            listed.insert (entry[IDs::path].toString());

        for (int i = over.getNumProperties(); --i >= 0;)
            if (const auto property = over.getPropertyName (i);
                PerUserBrowserState::directoryIndex (property) >= firstExtraDirectory && listed.count (over[property].toString()) == 0)
                result.removeProperty (property, nullptr);

        return result;
    }

    // A slot is one assignment: nothing of it is cut.
    if (shape == Shape::slot)
    {
        for (const auto& child : over)
            result.appendChild (child.createCopy(), nullptr);

        return result;
    }

    // By identity and place among the siblings of that identity, as the merge matches them.
    std::map<std::pair<juce::String, int>, Tree> inBase;
    std::map<juce::String, int> seen;

    for (const auto& child : base)
    {
        const auto identity = identityOf (shape, child);
        inBase.emplace (std::pair { identity, seen[identity]++ }, child);
    }

    seen.clear();

    for (const auto& child : over)
    {
        const auto identity = identityOf (shape, child);

        if (const auto found = inBase.find ({ identity, seen[identity]++ }); found != inBase.end())
            result.appendChild (heldAlsoBy (child, found->second, shapeOfChild (shape, child)), nullptr);
    }

    return result;
}
} // namespace

namespace StoredPropertiesMerge
{
juce::ValueTree merge (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs)
{
    // A file written over one that did not read holds its writer's view, stale wherever others
    // stored what it never saw: its writer changed only what differs from what it held then,
    // and everywhere else this instance's base stands. What base does not hold is no removal
    // of this instance's: it stays.
    if (const auto over = rebuiltOver (theirs); over.isValid())
        return mergeTree (base, mine, mergeTree (heldAlsoBy (over, base, Shape::root), unmarked (theirs), base, Shape::root), Shape::root);

    return mergeTree (base, mine, theirs, Shape::root);
}

juce::ValueTree markedRebuiltOver (const juce::ValueTree& stored, const juce::ValueTree& over)
{
    return ThreeWayMerge::withRebuiltOver (stored, unmarked (over));
}

juce::ValueTree rebuiltOver (const juce::ValueTree& stored)
{
    const auto over = ThreeWayMerge::rebuiltOverOf (stored);
    return over.isValid() && over.getType() == stored.getType() ? over : juce::ValueTree();
}

juce::ValueTree unmarked (const juce::ValueTree& stored)
{
    auto copy = stored.createCopy();
    copy.removeProperty (rebuiltOverID, nullptr);
    return copy;
}

bool sameContent (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return ::sameContent (a, b, Shape::root);
}
} // namespace StoredPropertiesMerge
