#include "plugin/StoredPropertiesMerge.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ThreeWayMerge.h"
#include "plugin/MidiCCManager.h"
#include "plugin/StateTrees.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
namespace SN = Constants::StateNodes;
namespace IDs = PerUserBrowserState::IDs;
using Tree = juce::ValueTree;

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
    // One assignment: a slot never holds one instance's patch with another's path.
    if (shape == Shape::slot)
        return "slot";

    // One size: a window is never given one instance's width with another's height.
    if (shape == Shape::settings && (property == StateTrees::width || property == StateTrees::height))
        return "width,height";

    // The directories are matched by path, not by number.
    if (shape == Shape::directories && PerUserBrowserState::directoryIndex (property) >= 0)
        return {};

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

/** The directories in their numbered order, one child each, so that they merge by path. */
Tree directoryEntries (const Tree& list)
{
    std::vector<std::pair<int, juce::var>> numbered;

    for (int i = 0; i < list.getNumProperties(); ++i)
    {
        const auto property = list.getPropertyName (i);

        if (const auto index = PerUserBrowserState::directoryIndex (property); index >= 0)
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
        result.setProperty (PerUserBrowserState::directoryProperty (i), merged.getChild (i)[IDs::path], nullptr);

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
} // namespace

namespace StoredPropertiesMerge
{
juce::ValueTree merge (const juce::ValueTree& base, const juce::ValueTree& mine, const juce::ValueTree& theirs)
{
    return mergeTree (base, mine, theirs, Shape::root);
}

bool sameContent (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return ::sameContent (a, b, Shape::root);
}
} // namespace StoredPropertiesMerge
