/*
 * Builds the save panel: four tag lists (collection, category, types, timbres), each with an add
 * field and button under it, and name, author and notes boxes on the right. A SaveFormModel holds
 * all of the form's state. Box edits reach the model through boxTextChanged, and the model writes
 * text back through onBoxTextSet. The panel listens to the metadata library and the patch manager:
 * a selected entry fills the form, and a removed entry rebuilds the lists while keeping the form's
 * tags. The form is restored from the IVT_State child of the GUI properties at construction, and
 * stored there again at destruction, which creates that child if it is missing.
 */
#include "browser/VOReze_UPB_Saving.h"

#include "browser/BrowserIcons.h"
#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"

namespace
{

// Indexed by box number in the constructor's loop; the last four are the macro boxes, which get
// bars and headers but are not shown.
const char* const boxHints[] { "Add Patch Name", "Add Author", "Add Notes", "Add Macro", "Add Macro", "Add Macro", "Add Macro" };
const char* const boxTitles[] { "Name", "Author", "Notes", "Macro 1", "Macro 2", "Macro 3", "Macro 4" };
// Indexed by list position 0 to 3, in the order listAt returns the lists.
const char* const addHints[] { "Add Collection Tag", "Add Category Tag", "Add Type Tag", "Add Timbre Tag" };

/** Walks the save panel's focus order. */
class SaveFocusTraverser : public juce::ComponentTraverser
{
public:
    explicit SaveFocusTraverser (std::vector<juce::Component*> orderToUse)
        : order (std::move (orderToUse))
    {
    }

    juce::Component* getDefaultComponent (juce::Component*) override
    {
        // The default is whatever already holds focus, so a traversal continues from there.
        return juce::Component::getCurrentlyFocusedComponent();
    }

    juce::Component* getNextComponent (juce::Component* current) override { return step (current, true); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, false); }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return order; }

private:
    juce::Component* step (juce::Component* current, bool forwards)
    {
        // A component missing from the order gets index -1. SaveFormModel::focusStep takes the
        // index, the direction, the count and 4, and a negative result keeps focus where it is.
        const auto it = std::find (order.begin(), order.end(), current);
        const auto index = it == order.end() ? -1 : (int) std::distance (order.begin(), it);
        const auto next = SaveFormModel::focusStep (index, forwards, (int) order.size(), 4);
        return next < 0 ? current : order[(size_t) next];
    }

    std::vector<juce::Component*> order;
};
} // namespace

VOReze_UPB_Saving::AutoFillComponent::AutoFillComponent()
    : juce::ShapeButton ("Triangle", juce::Colours::white, juce::Colours::white, juce::Colours::white)
{
    const juce::Rectangle<float> area (10.0f, 25.0f, 45.0f, 20.0f);
    juce::Path down;
    // A downward triangle: top left, bottom centre and top right of the rectangle from (10, 25) to
    // (55, 45).
    down.addTriangle (area.getX(), area.getY(), area.getCentreX(), area.getBottom(), area.getRight(), area.getY());
    setShape (down, true, true, false);
    popup.itemHeight = 30.0f;
}

void VOReze_UPB_Saving::WhiteBorder::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    // A 2-pixel vertical line two pixels in from the right edge, over the full height.
    g.drawLine ((float) getWidth() - 2.0f, 0.0f, (float) getWidth() - 2.0f, (float) getHeight(), 2.0f);
}

VOReze_UPB_Saving::VOReze_UPB_Saving (std::shared_ptr<juce::ValueTree>& guiPropertiesToUse,
                                      VOReze_UniversalPatchManager& patchManagerToUse,
                                      VOReze_UPB_AlertManager& alertManagerToUse,
                                      BrowserFileServices& fileServices)
    : alertManager (alertManagerToUse)
    , patchManager (patchManagerToUse)
    , metadataLibrary (patchManagerToUse.metadataLibrary.get())
    , guiProperties (guiPropertiesToUse)
    , files (fileServices)
    , form (patchManagerToUse.getFactoryCollectionOrder())
    , formTree (form.formTree)
    , collectionList (form.collection)
    , categoryList (form.category)
    , typesList (form.types)
    , timbresList (form.timbres)
{
    // Registered here and removed first in the destructor.
    metadataLibrary->listeners.add (this);

    for (int i = 0; i < 4; ++i)
        addAndMakeVisible (listAt (i));

    for (auto* header : { &collectionHeader, &categoryHeader, &typesHeader, &timbresHeader, &metadataHeader })
        addAndMakeVisible (header);

    collectionList.listPosition = -1;
    timbresList.listPosition = 1;
    // Types and timbres take several tags each, and a click toggles a row.
    typesList.setMultipleSelectionEnabled (true);
    typesList.setClickingTogglesRowSelection (true);
    timbresList.setMultipleSelectionEnabled (true);
    timbresList.setClickingTogglesRowSelection (true);

    saveLocation = PerUserBrowserState::getLastSaveFolder (*patchManager.getPerUserState(), patchManager.defaultDirectories);

    const auto plus = BrowserIcons::plus();

    for (int i = 0; i < 4; ++i)
    {
        auto& field = addFields[(size_t) i];
        addAndMakeVisible (field);
        field.setName ("textbar");
        field.placeholderText = juce::String (" ") + addHints[i];
        field.setWantsKeyboardFocus (true);
        field.setMultiLine (false);
        // Return adds the tag after the key event has finished.
        field.onReturnKey = [&field]
        { field.addButton.triggerClick(); };
        BrowserIcons::setImages (field.addButton, plus);
        addAndMakeVisible (field.addButton);
        // i is captured by value, so each button adds to its own list.
        field.addButton.onClick = [this, i]
        { addTag (i); };
    }

    for (int box = 0; box < SaveFormModel::numBoxes; ++box)
    {
        auto& bar = boxes[(size_t) box];
        bar.setName ("textbar");
        bar.placeholderText = juce::String (" ") + boxHints[box];
        bar.setWantsKeyboardFocus (true);
        bar.onTextChange = [this, box, &bar]
        {
            // Each change reapplies the font to all text, shows the placeholder only while the bar
            // is empty, and then tells the model.
            bar.applyFontToAllText (bar.getFont(), true);
            bar.showPlaceholder = bar.getText().isEmpty();
            bar.repaint();
            form.boxTextChanged (box, bar.getText());
        };

        boxHeaders[(size_t) box] = std::make_unique<VOReze_UPB_ListHeader> (boxTitles[box]);

        // The macro labels are edited nowhere on this page (the macro section shows them).
        if (box < SaveFormModel::macro1Box)
        {
            addAndMakeVisible (bar);
            addAndMakeVisible (*boxHeaders[(size_t) box]);
        }
    }

    form.onBoxTextSet = [this] (int box, const juce::String& text)
    { boxes[(size_t) box].setText (text, false); boxes[(size_t) box].showPlaceholder = text.isEmpty(); };

    addAndMakeVisible (authorAutoFill);
    authorAutoFill.onClick = [this]
    { showAuthorSuggestions(); };

    BrowserIcons::setImages (folderButton, BrowserIcons::folder());
    BrowserIcons::setImages (refreshButton, BrowserIcons::refresh());
    addAndMakeVisible (folderButton);
    addAndMakeVisible (refreshButton);
    addAndMakeVisible (whiteBorder);

    const auto state = guiProperties->getChildWithName (PerUserBrowserState::IDs::IVT_State);
    // The lists are built from the library tree before the stored form is restored onto them.
    setSaveMenuVTs();
    form.restore (state);

    patchManager.listeners.add (this);
}

VOReze_UPB_Saving::~VOReze_UPB_Saving()
{
    metadataLibrary->listeners.remove (this);

    auto state = guiProperties->getChildWithName (PerUserBrowserState::IDs::IVT_State);

    // Creates the state child when it is missing, so the store below always lands in the GUI
    // properties.
    if (! state.isValid())
    {
        state = juce::ValueTree (PerUserBrowserState::IDs::IVT_State);
        guiProperties->appendChild (state, nullptr);
    }

    form.store (state);
    patchManager.listeners.remove (this);
}

VOReze_UPB_EditList& VOReze_UPB_Saving::listAt (int index)
{
    // Index 0 to 3 picks a list in column order; any other value gives the timbres list.
    return index == 0 ? collectionList : index == 1 ? categoryList
        : index == 2                                ? typesList
                                                    : timbresList;
}

void VOReze_UPB_Saving::setSaveMenuVTs (bool keepFormTags)
{
    form.setSaveMenuVTs (metadataLibrary->libraryTree, keepFormTags);
}

void VOReze_UPB_Saving::refreshListboxes()
{
    for (int i = 0; i < 4; ++i)
        listAt (i).triggerAsyncUpdate();
}

void VOReze_UPB_Saving::clearTextBoxes()
{
    form.clearTextBoxes();
}

void VOReze_UPB_Saving::patchSelected (juce::ValueTree& entry)
{
    form.patchSelected (entry);
}

void VOReze_UPB_Saving::nodeSelected (juce::ValueTree& entry)
{
    // Only entries whose selected property is true fill the form.
    if ((bool) entry[selectedID])
        patchSelected (entry);
}

void VOReze_UPB_Saving::nodeRemoved (juce::ValueTree&)
{
    // The form is kept whole, tags included: a half-typed form is the user's, and a form
    // showing the deleted patch shows what still plays, which a save writes back.
    form.setSaveMenuVTs (metadataLibrary->libraryTree, true);
}

void VOReze_UPB_Saving::addTag (int listIndex)
{
    auto& field = addFields[(size_t) listIndex];
    // An empty result means the text was invalid, and the user is warned instead.
    const auto tag = TagEditListModel::checkNewTag (field.getText());

    if (tag.isEmpty())
    {
        alertManager.createAndShowAlert ([] (int) {}, "WARNING", "Invalid text, please use valid characters.", "OK", {}, {}, false, false);
        return;
    }

    auto& list = listAt (listIndex);
    // Runs any pending list update first, so findRow and canPickAnother see the current rows.
    list.handleUpdateNowIfNeeded();

    // A tag the list has is neither added again nor picked; a new one needs room among the
    // ten, and the text stays for when the user has made it.
    if (list.model.findRow (tag) < 0 && ! list.model.canPickAnother())
    {
        // The message names "types" for list 2 and "timbres" for every other list index.
        alertManager.createAndShowAlert ([] (int) {}, "WARNING", TagEditListModel::tooManyTagsMessage (listIndex == 2 ? "types" : "timbres", tag),
                                         "OK", {}, {}, false, false);
        return;
    }

    // The field is cleared only when the tag was added. Focus returns to the field either way.
    if (list.model.addTag (tag))
        field.setText ({}, true);

    field.grabKeyboardFocus();
}

void VOReze_UPB_Saving::showAuthorSuggestions()
{
    // The first current directory is passed as the factory folder; with none, a default File is
    // passed.
    const auto factoryFolder = patchManager.currentDirectories.isEmpty() ? juce::File() : patchManager.currentDirectories[0];
    authorAutoFill.suggestions = SaveFormModel::authorSuggestions (metadataLibrary->libraryTree, factoryFolder);
    authorAutoFill.popup.menu.clear();

    // Menu ids start at 1, so id - 1 indexes the suggestions. A dismissed menu gives id 0 or less
    // and is ignored.
    for (int i = 0; i < authorAutoFill.suggestions.size(); ++i)
        authorAutoFill.popup.menu.addItem (i + 1, authorAutoFill.suggestions[i]);

    juce::Component::SafePointer<VOReze_UPB_Saving> safe (this);
    authorAutoFill.popup.showPopupMenu ([safe] (int id)
                                        {
                                            if (safe == nullptr || id <= 0)
                                                return;

                                            const auto author = safe->authorAutoFill.suggestions[id - 1];

                                            if (author.isNotEmpty())
                                                safe->form.setBoxText (SaveFormModel::authorBox, author); },
                                        this);
}

void VOReze_UPB_Saving::chooseDirectory()
{
    juce::Component::SafePointer<VOReze_UPB_Saving> safe (this);
    files.chooseDirectory ("Select a directory to save your patch...", juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                           [safe] (juce::File result)
                           {
                               // A result with an empty file name is treated as no choice.
                               // Otherwise the folder is kept, stored under LastDirectorySaved in
                               // the per-user state and reported.
                               if (safe == nullptr || result.getFileName().isEmpty())
                                   return;

                               safe->saveLocation = result;
                               auto state = safe->patchManager.getPerUserState()->getOrCreateChildWithName (PerUserBrowserState::IDs::LastDirectorySaved, nullptr);
                               state.setProperty (PerUserBrowserState::IDs::state, result.getFullPathName(), nullptr);

                               if (safe->onSaveLocationChanged != nullptr)
                                   safe->onSaveLocationChanged (result.getFullPathName());
                           });
}

void VOReze_UPB_Saving::showInvalidLocationWarning()
{
    alertManager.createAndShowAlert ([] (int) {}, "WARNING", "Invalid save location!", "OK", {}, {}, false, false);
}

void VOReze_UPB_Saving::lookAndFeelChanged()
{
    // Fonts are reapplied only under the custom look and feel; any other leaves them as they are.
    if (auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
    {
        const auto font = look->getStyleSheet().getCustomFont();

        for (auto& box : boxes)
            box.applyFontToAllText (font, true);

        for (auto& field : addFields)
            field.applyFontToAllText (font, true);
    }
}

std::vector<juce::Component*> VOReze_UPB_Saving::getFocusOrder()
{
    std::vector<juce::Component*> order;

    // Each add field comes before its own button, then come the name, author and notes boxes. The
    // hidden macro boxes are left out.
    for (auto& field : addFields)
    {
        order.push_back (&field);
        order.push_back (&field.addButton);
    }

    for (auto box : { SaveFormModel::nameBox, SaveFormModel::authorBox, SaveFormModel::notesBox })
        order.push_back (&boxes[(size_t) box]);

    return order;
}

std::unique_ptr<juce::ComponentTraverser> VOReze_UPB_Saving::createKeyboardFocusTraverser()
{
    return std::make_unique<SaveFocusTraverser> (getFocusOrder());
}

void VOReze_UPB_Saving::paint (juce::Graphics& g)
{
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    g.setColour (background);
    g.fillRect (getLocalBounds().expanded (1));

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // An 80 % shade of the background fills the strip under the lists (the bottom 11 % of the left
    // 74 %) and the whole right column.
    g.setColour (juce::Colour ((juce::uint8) (background.getRed() * 0.8f), (juce::uint8) (background.getGreen() * 0.8f),
                               (juce::uint8) (background.getBlue() * 0.8f), background.getAlpha()));
    g.fillRect (0.0f, 0.89f * h, 0.74f * w, 0.11f * h);
    g.fillRect (0.74f * w, 0.0f, 0.26f * w, h);
}

void VOReze_UPB_Saving::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto w = (float) W;
    const auto h = (float) H;
    // r is a tenth of the height, each tag column takes 18.5 % of the width, and the four columns
    // end at L, 74 % of the width, matching paint. At a width of 1000, c is 185 and L is 740.
    const auto r = (int) (0.1f * h);
    const auto c = (int) (w * 0.2f * 0.925f);
    const auto L = 4 * c;
    const auto listHeight = (int) (h - 0.2f * h);

    VOReze_UPB_ListHeader* headers[] { &collectionHeader, &categoryHeader, &typesHeader, &timbresHeader };

    for (int k = 0; k < 4; ++k)
    {
        headers[k]->setBounds (k * c, 0, c, r);
        listAt (k).setBounds (k * c, r, c, listHeight);

        auto& field = addFields[(size_t) k];
        // The margin is taken from the field's height before setBounds, so it follows the previous
        // layout's size.
        const auto m = (int) (0.05f * (float) field.getHeight());
        field.setBounds (k * c + m, (int) (0.9f * h) + m, juce::jmax (0, c - 2 * m), juce::jmax (0, r - 2 * m));
        field.addButton.setBounds ((int) ((float) c * ((float) k + 0.8f)), (int) (0.925f * h), (int) (0.04f * w), (int) (0.05f * h));
    }

    // Placed over the fourth column, so its right-edge line falls on the boundary with the right
    // panel. It reaches a tenth of the height below the lists.
    whiteBorder.setBounds (3 * c, r, c, listHeight + H / 10);
    metadataHeader.setBounds (L, 0, W - L, r);

    const struct
    {
        int box;
        float headerY, boxY, boxHeight;
    } rows[] { { SaveFormModel::nameBox, 0.1f, 0.2f, 0.1f }, { SaveFormModel::authorBox, 0.3f, 0.4f, 0.1f }, { SaveFormModel::notesBox, 0.5f, 0.6f, 0.3f } };

    for (const auto& row : rows)
    {
        auto& box = boxes[(size_t) row.box];
        const auto m = (int) (0.05f * (float) box.getHeight());
        boxHeaders[(size_t) row.box]->setBounds (L, (int) (row.headerY * h), W - L, (int) (0.1f * h));
        box.setBounds (L + m, (int) (row.boxY * h) + m, juce::jmax (0, W - L - 2 * m), juce::jmax (0, (int) (row.boxHeight * h) - 2 * m));
    }

    // The author suggestion button sits at 92.5 % across the right panel, level with the author
    // header.
    authorAutoFill.setBounds ((int) (0.925f * (float) (W - L) + (float) L), (int) (0.3f * h), (int) (0.05f * (float) (W - L)), (int) (0.05f * h));
    folderButton.setBounds (juce::roundToInt (0.00925f * w), juce::roundToInt (0.025f * h), juce::roundToInt (0.05f * w), juce::roundToInt (0.05f * h));
    refreshButton.setBounds (juce::roundToInt (0.124875f * w), juce::roundToInt (0.025f * h), juce::roundToInt (0.05f * w), juce::roundToInt (0.05f * h));
}
