#pragma once

#include "browser/TagEditListModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <vector>

/** The save panel without its display: the form of the patch about to be saved (a tree of
    type `IVT`), the four tag lists that feed its collection, category, types and timbres, and
    the texts of its boxes (name, author, notes, four macro labels). The form is restored from
    and stored to the browser's `IVT_State`, so a half-typed form survives the editor closing.
    Message thread only. */
class SaveFormModel : private juce::ValueTree::Listener
{
public:
    explicit SaveFormModel (juce::StringArray factoryCollectionOrder = {});
    ~SaveFormModel() override;

    enum Box
    {
        nameBox,
        authorBox,
        notesBox,
        macro1Box,
        macro2Box,
        macro3Box,
        macro4Box,
        numBoxes
    };

    /** The form key each box writes. */
    static const std::array<juce::Identifier, numBoxes> boxKeys;

    /** A box's text changed (typed or set from code): the form follows. */
    void boxTextChanged (int box, const juce::String& text);

    /** Sets a box from code: the box is told through onBoxTextSet, the form follows. */
    void setBoxText (int box, const juce::String& text);

    /** Empties every box and so the form's name, author, notes and macro labels. */
    void clearTextBoxes();

    /** Rebuilds the four lists from the library's entries and selects their tags again. With
        `keepFormTags`, the tags the form holds stay rows though no entry has them any more
        (after the patch the form shows was deleted: it still plays, and a save writes it back). */
    void setSaveMenuVTs (const juce::ValueTree& library, bool keepFormTags = false);

    /** Shows a library entry's metadata in the form, boxes and lists; the "Init" patch only
        empties them. */
    void patchSelected (const juce::ValueTree& entry);

    /** Whether the form was last filled from this entry (its file or, before any, its name). */
    bool showsEntry (const juce::ValueTree& entry) const;

    /** Whether the form is still the one a new instance starts with: "Untitled" in "Init",
        nothing chosen or typed. */
    bool isNewInstanceForm() const;

    /** Fills form, boxes and lists from a stored `IVT_State`. */
    void restore (const juce::ValueTree& state);

    /** Copies the form into `IVT_State`. */
    void store (juce::ValueTree& state) const;

    /** Selects in a list the tags the source names under `key` (or `key0` ... `key9`);
        "NO TAG" when it names none. */
    void setListboxState (bool multiKey, const juce::String& key, TagEditListModel& list, const juce::ValueTree& source);

    /** Authors of the library's patches, once each in library order, leaving out factory
        patches outside the "User" collection. */
    static juce::StringArray authorSuggestions (const juce::ValueTree& library, const juce::File& factoryFolder);

    /** The next (or previous) position in a focus order whose first `numFieldPairs` pairs are
        an add-tag field followed by its add button; a field skips its own button. The same
        position when the step leaves the order; from outside (-1), forwards gives 0. */
    static int focusStep (int index, bool forwards, int orderSize, int numFieldPairs);

    /** Told when a box's text is set from code. */
    std::function<void (int box, const juce::String& text)> onBoxTextSet;

    juce::ValueTree formTree { "IVT" };
    TagEditListModel collection, category, types, timbres;
    std::array<juce::String, numBoxes> boxTexts;

private:
    void valueTreePropertyChanged (juce::ValueTree& row, const juce::Identifier& property) override;
    void setTagKeys (TagEditListModel& list, const juce::String& key);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveFormModel)
};
