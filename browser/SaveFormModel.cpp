/*
 * Holds the save form in formTree: seven text boxes are mirrored by index through boxKeys, and
 * four tag lists are watched so a selection change rewrites the matching form properties. restore
 * and patchSelected fill the lists and boxes from stored state or from a library entry, and store
 * copies the form out. A multi-tag field is stored as numbered properties, from "types0" up to one
 * below maxSelections. The remaining helpers answer questions about the form or the library.
 */
#include "browser/SaveFormModel.h"

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"

// The order gives each box its key: index 0 is the name, 1 the author, 2 the notes, and 3 to 6 the
// macro labels.
const std::array<juce::Identifier, SaveFormModel::numBoxes> SaveFormModel::boxKeys {
    nameID, authorID, notesID, macroLabel1ID, macroLabel2ID, macroLabel3ID, macroLabel4ID
};

namespace
{
juce::Identifier numberedKey (const juce::String& key, int i)
{
    // "types" with 2 gives the key "types2".
    return juce::Identifier (key + juce::String (i));
}
} // namespace

SaveFormModel::SaveFormModel (juce::StringArray factoryCollectionOrder)
    : collection ("Edit_Col_VT", std::move (factoryCollectionOrder))
    , category ("Edit_Cat_VT")
    , types ("Edit_Type_VT")
    , timbres ("Edit_Timbre_VT")
{
    // Only the two multi-tag lists are limited.
    types.limitSelections = true;
    timbres.limitSelections = true;

    // Each list's tree reports into valueTreePropertyChanged; the destructor removes the same four
    // listeners.
    for (auto* list : { &collection, &category, &types, &timbres })
        list->dataTree.addListener (this);
}

SaveFormModel::~SaveFormModel()
{
    for (auto* list : { &collection, &category, &types, &timbres })
        list->dataTree.removeListener (this);
}

void SaveFormModel::boxTextChanged (int box, const juce::String& text)
{
    // An index outside the seven boxes is ignored.
    if (! juce::isPositiveAndBelow (box, (int) numBoxes))
        return;

    boxTexts[(size_t) box] = text;
    formTree.setProperty (boxKeys[(size_t) box], text, nullptr);
}

void SaveFormModel::setBoxText (int box, const juce::String& text)
{
    // boxTextChanged only records the text; this also tells the display through onBoxTextSet when
    // that is set.
    boxTextChanged (box, text);

    if (onBoxTextSet != nullptr)
        onBoxTextSet (box, text);
}

void SaveFormModel::clearTextBoxes()
{
    for (int box = 0; box < numBoxes; ++box)
        setBoxText (box, {});
}

void SaveFormModel::setTagKeys (TagEditListModel& list, const juce::String& key)
{
    // Every numbered key is blanked first, so a deselected tag leaves no stale key behind.
    for (int i = 0; i < TagEditListModel::maxSelections; ++i)
        formTree.setProperty (numberedKey (key, i), juce::String(), nullptr);

    // Row 0, which is the row chosen when no tag is set, is skipped. With rows 3 and 1 selected,
    // key 0 gets row 1's name and key 1 gets row 3's.
    int next = 0;

    // Tags in the order of the list's rows, whatever order they were clicked in.
    for (int row = 1; row < list.getNumRows() && next < TagEditListModel::maxSelections; ++row)
        if ((bool) list.dataTree.getChild (row)[selectedID])
            formTree.setProperty (numberedKey (key, next++), list.getRowName (row), nullptr);
}

void SaveFormModel::valueTreePropertyChanged (juce::ValueTree& row, const juce::Identifier& property)
{
    const auto parent = row.getParent();
    // A property counts as on when it reads as a non-zero number or is a true bool.
    const auto isOn = row[property].toString().getIntValue() != 0 || (row[property].isBool() && (bool) row[property]);
    const auto isNoTag = row.hasType (TagEditListModel::noTagID);

    // Collection and category change only when a row turns on, so turning a row off keeps the
    // form's value. The NO TAG row stores Init for a collection and nothing for a category. Any
    // change in a tag list rebuilds all of that list's numbered keys.
    if (parent == collection.dataTree && isOn)
        formTree.setProperty (collectionID, isNoTag ? InitID.toString() : row.getType().toString(), nullptr);
    else if (parent == category.dataTree && isOn)
        formTree.setProperty (categoryID, isNoTag ? juce::String() : row.getType().toString(), nullptr);
    else if (parent == types.dataTree)
        setTagKeys (types, "types");
    else if (parent == timbres.dataTree)
        setTagKeys (timbres, "timbres");
}

void SaveFormModel::setSaveMenuVTs (const juce::ValueTree& library, bool keepFormTags)
{
    collection.setDataList (library, collectionID.toString(), false);
    category.setDataList (library, categoryID.toString(), false);
    types.setDataList (library, typesID.toString(), true);
    timbres.setDataList (library, timbresID.toString(), true);

    // Without their rows the lists' next refresh would choose "NO TAG" over the form's tags,
    // and the form would lose them.
    if (keepFormTags)
    {
        const auto keepNumbered = [this] (TagEditListModel& list, const juce::String& key)
        {
            juce::StringArray tags;

            for (int i = 0; i < TagEditListModel::maxSelections; ++i)
                tags.add (formTree[numberedKey (key, i)].toString());

            list.addRowsQuietly (tags);
        };

        // Each list is given the names the form holds for it.
        collection.addRowsQuietly ({ formTree[collectionID].toString() });
        category.addRowsQuietly ({ formTree[categoryID].toString() });
        keepNumbered (types, "types");
        keepNumbered (timbres, "timbres");
    }

    // The painted rows are updated whether or not any rows were added.
    for (auto* list : { &collection, &category, &types, &timbres })
        list->updatePaintedRows();
}

void SaveFormModel::setListboxState (bool multiKey, const juce::String& key, TagEditListModel& list, const juce::ValueTree& source)
{
    list.clearSelection();

    // Turning off every row fires valueTreePropertyChanged for each tag list, so the form's
    // numbered keys are blanked here.
    for (auto row : list.dataTree)
        row.setProperty (selectedID, false, nullptr);

    if (multiKey)
    {
        bool any = false;

        // Each non-empty tag found at a row past 0 is turned on; a tag with no row is skipped.
        for (int i = 0; i < TagEditListModel::maxSelections; ++i)
        {
            const auto tag = source[numberedKey (key, i)].toString();

            if (tag.isNotEmpty())
            {
                any = true;
                const auto row = list.findRow (tag);

                if (row > 0)
                    list.setToValue (row, false);
            }
        }

        // Row 0 comes on only when every numbered key is empty; if all the tags are unknown,
        // nothing is left on.
        if (! any)
            list.setToValue (0, false);

        return;
    }

    const auto tag = source[juce::Identifier (key)].toString();

    // An empty or Init value selects row 0; a name with no row leaves the list with nothing on.
    if (tag.isEmpty() || tag == InitID.toString())
        list.setToValue (0, true);
    else if (const auto row = list.findRow (tag); row > 0)
        list.setToValue (row, true);
}

void SaveFormModel::restore (const juce::ValueTree& state)
{
    if (! state.isValid())
        return;

    // Children are copied too, and they stay, since the later copy covers properties only.
    formTree.copyPropertiesAndChildrenFrom (state, nullptr);

    // The lists' own reports would rewrite the form's tags while they are being chosen.
    const auto saved = formTree.createCopy();
    setListboxState (false, collectionID.toString(), collection, saved);
    setListboxState (false, categoryID.toString(), category, saved);
    setListboxState (true, typesID.toString(), types, saved);
    setListboxState (true, timbresID.toString(), timbres, saved);
    // Putting the snapshot's properties back undoes what the lists' reports wrote.
    formTree.copyPropertiesFrom (saved, nullptr);

    // This goes through setBoxText, so the display shows the restored text as well.
    for (int box = 0; box < numBoxes; ++box)
        setBoxText (box, saved[boxKeys[(size_t) box]].toString());
}

void SaveFormModel::store (juce::ValueTree& state) const
{
    // The state's own properties and children are replaced by the form's.
    state.copyPropertiesAndChildrenFrom (formTree, nullptr);
}

void SaveFormModel::patchSelected (const juce::ValueTree& entry)
{
    for (auto* list : { &collection, &category, &types, &timbres })
        list->clearSelection();

    clearTextBoxes();

    // An Init entry leaves the boxes empty and every list unselected.
    if (entry[nameID].toString() == InitID.toString())
        return;

    setBoxText (nameBox, entry[nameID].toString());
    setBoxText (authorBox, entry[authorID].toString());
    setBoxText (notesBox, entry[notesID].toString());

    for (int i = 0; i < 4; ++i)
        setBoxText (macro1Box + i, entry[macroLabelID[(size_t) i]].toString());

    // Keys the entry lacks are copied as void.
    for (const auto& key : { nameID, pathID, authorID, collectionID, categoryID, favID })
        formTree.setProperty (key, entry[key], nullptr);

    // A negative rank such as -1 counts as none and removes the key.
    if (! entry.hasProperty (alphaID) || (int) entry[alphaID] < 0)
        formTree.removeProperty (alphaID, nullptr);
    else
        formTree.setProperty (alphaID, entry[alphaID], nullptr);

    // Missing numbered tags become empty strings, which clears whatever the previous patch left.
    for (int i = 0; i < TagEditListModel::maxSelections; ++i)
        for (const auto* key : { "types", "timbres" })
            formTree.setProperty (numberedKey (key, i), entry[numberedKey (key, i)].toString(), nullptr);

    // Selections are looked up from the form keys just set, so the lists and the form agree.
    collection.selectQuietly (collection.findRow (formTree[collectionID].toString()));
    category.selectQuietly (category.findRow (formTree[categoryID].toString()));

    for (int i = 0; i < TagEditListModel::maxSelections; ++i)
    {
        types.selectQuietly (types.findRow (formTree[numberedKey ("types", i)].toString()));
        timbres.selectQuietly (timbres.findRow (formTree[numberedKey ("timbres", i)].toString()));
    }
}

bool SaveFormModel::isNewInstanceForm() const
{
    const auto fresh = PerUserBrowserState::createDefaultGuiProperties().getChildWithName (PerUserBrowserState::IDs::IVT_State);

    // Any child means the form has been filled.
    if (formTree.getNumChildren() > 0)
        return false;

    // The panel stores its other fields empty; an empty field is one nobody filled.
    for (int i = 0; i < formTree.getNumProperties(); ++i)
    {
        const auto key = formTree.getPropertyName (i);

        // Every property must match the default as text; a key the default lacks reads as empty
        // there.
        if (formTree[key].toString() != fresh[key].toString())
            return false;
    }

    // The name is checked on its own because the loop sees only the form's keys: a form without a
    // name property must still match the default's name.
    return formTree[nameID].toString() == fresh[nameID].toString();
}

bool SaveFormModel::showsEntry (const juce::ValueTree& entry) const
{
    const auto path = formTree[pathID].toString();

    // A form with a path is matched by path; a form without one is matched by name.
    if (path.isNotEmpty())
        return path == entry[pathID].toString();

    return formTree[nameID].toString() == entry[nameID].toString();
}

juce::StringArray SaveFormModel::authorSuggestions (const juce::ValueTree& library, const juce::File& factoryFolder)
{
    juce::StringArray authors;

    for (const auto& entry : library)
    {
        const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());

        // An entry whose file lies in the factory folder is skipped unless its collection is
        // "User"; with no factory folder, nothing is skipped.
        if (entry[collectionID].toString() != "User" && factoryFolder != juce::File() && file.isAChildOf (factoryFolder))
            continue;

        const auto author = entry[authorID].toString();

        // Duplicates are dropped case-sensitively, and the authors keep library order.
        if (author.isNotEmpty() && ! authors.contains (author))
            authors.add (author);
    }

    return authors;
}

int SaveFormModel::focusStep (int index, bool forwards, int orderSize, int numFieldPairs)
{
    // From no focus, forwards goes to 0 and backwards stays at -1.
    if (index < 0)
        return forwards ? 0 : -1;

    // Even indices below 2 * numFieldPairs - 1 step by two. With 3 pairs, 0 goes to 2 and 4 goes
    // to 6, while 5 goes to 6.
    const auto isField = index < 2 * numFieldPairs - 1 && index % 2 == 0;
    const auto step = isField ? 2 : 1;
    const auto next = forwards ? index + step : index - step;
    // A step off either end keeps the index: with orderSize 8, index 7 going forwards stays 7.
    return juce::isPositiveAndBelow (next, orderSize) ? next : index;
}
