#include "plugin/StoredPropertiesMerge.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ThreeWayMerge.h"
#include "plugin/MidiCCManager.h"
#include "plugin/PluginPropertiesFile.h"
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

// Stored beside the settings, never merged as one.
const juce::Identifier knownAtID { "knownAt" };
const juce::Identifier writtenAtID { "writtenAt" };
const auto& rootType = PluginPropertiesFile::rootType;

bool isStoredBeside (const juce::Identifier& property)
{
    return property == rebuiltOverID || property == knownAtID || property == writtenAtID;
}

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
    // The mark and the time belong to one stored file, never to the settings.
    if (shape == Shape::root && isStoredBeside (property))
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

Tree settingsOnly (const Tree& root)
{
    auto settings = root.createCopy();

    for (const auto* property : { &rebuiltOverID, &knownAtID, &writtenAtID })
        settings.removeProperty (*property, nullptr);

    return settings;
}
} // namespace

namespace StoredPropertiesMerge
{
Stored fromFile (const juce::ValueTree& root)
{
    if (! root.hasType (rootType))
        return {};

    Stored stored;
    stored.settings = settingsOnly (root);

    if (const auto over = ThreeWayMerge::rebuiltOverOf (root); over.hasType (rootType))
    {
        stored.over = settingsOnly (over);
        stored.knownAt = root.getProperty (knownAtID, -1);
    }
    else
    {
        stored.knownAt = writtenAtOf (root);
    }

    return stored;
}

juce::ValueTree toFile (const Stored& stored, juce::int64 writtenAt)
{
    auto root = stored.isMarked() ? ThreeWayMerge::withRebuiltOver (stored.settings, stored.over) : stored.settings.createCopy();

    if (stored.isMarked())
        root.setProperty (knownAtID, stored.knownAt, nullptr);

    root.setProperty (writtenAtID, writtenAt, nullptr);
    return root;
}

juce::int64 writtenAtOf (const juce::ValueTree& root)
{
    return root.getProperty (writtenAtID, 0);
}

juce::ValueTree merge (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs)
{
    return mergeTree (base, mine, theirs, Shape::root);
}

Stored merge (const juce::ValueTree& base, const juce::ValueTree& mine, const Stored& theirs, const Stored& view)
{
    if (! theirs.isMarked())
        return { merge (base, mine, theirs.settings), {}, -1 };

    // The stand-ins, as good as anyone has put back so far, and what tells them from settings
    // a writer set (a setting is a stand-in while it holds what `over` holds).
    auto standIns = theirs.settings;
    auto over = theirs.over;
    auto knownAt = theirs.knownAt;

    if (view.settings.isValid() && view.knownAt > theirs.knownAt)
    {
        // Seen later: what the view held goes in where a stand-in is; what the view does not
        // hold at all is no removal, and stays.
        standIns = mergeTree (heldAlsoBy (theirs.over, view.settings, Shape::root), theirs.settings, view.settings, Shape::root);
        over = mergeTree (theirs.settings, theirs.over, standIns, Shape::root);
        knownAt = view.knownAt;
    }

    // This instance's own changes go on top and are no stand-ins; the rest stay as they were.
    const auto stored = mergeTree (base, mine, standIns, Shape::root);
    return { stored, mergeTree (stored, standIns, over, Shape::root), knownAt };
}

Stored rebuild (const juce::ValueTree& base, const juce::ValueTree& mine, const Stored& view)
{
    if (view.settings.isValid())
        return merge (base, mine, { view.settings, view.isMarked() ? view.over : view.settings, view.knownAt }, {});

    const auto own = base.isValid() ? base : juce::ValueTree (mine.getType());
    return merge (own, mine, { own, own, -1 }, {});
}
bool sameContent (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return ::sameContent (a, b, Shape::root);
}
} // namespace StoredPropertiesMerge
