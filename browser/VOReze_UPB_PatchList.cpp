/*
 * Shows the browser's patch column: a list box whose rows are the children of the filter model's
 * data tree, each painted by the look-and-feel with a row component on top that carries an alpha
 * mark and a heart toggle. Clicks, double clicks, the arrow keys and the editor's previous and
 * next keys all go through whyUnavailable or canLoadRow, so only patches that can load reach
 * library.selectPatch. The library's selection notice then brings the highlight back through
 * updatePaintedPatchRow, under isRestoringSelection so that moving the highlight never loads a
 * patch again. In program-change mode rows are marked with multidragID and dragged instead of
 * loaded. Whether a row's file is out of reach is cached per file until lookAfresh, which each
 * click and each async update calls.
 */
#include "browser/VOReze_UPB_PatchList.h"

#include "browser/LibraryReports.h"
#include "browser/ListboxSorter.h"
#include "browser/OutOfReachMark.h"
#include "browser/RowDrag.h"
#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/RegularFile.h"

namespace
{
constexpr int deleteItemId = 1;
constexpr int revealItemId = 2;

int rowHeightForFontSize()
{
    // 35 pixels at a multiplier of 1; at 0.5 it is 17 (17.5 truncated), and never below 1, so a
    // tiny multiplier cannot give the list box a zero row height.
    return juce::jmax (1, (int) (35.0f * UPB_StyleSheet::fontSizeMultiplier));
}

juce::Path heartPath (juce::Rectangle<float> area)
{
    juce::Path heart;
    // The heart is drawn in the largest square centred in the area, so a wide button still gets a
    // heart as wide as it is tall.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s, s).withCentre (area.getCentre());
    // Starts at the bottom point; the first cubic climbs the left lobe to a dip 30% of the side
    // below the top centre, and the second mirrors it down the right lobe back to the point.
    heart.startNewSubPath (box.getCentreX(), box.getBottom());
    heart.cubicTo (box.getX() - s * 0.1f, box.getY() + s * 0.55f, box.getX() + s * 0.1f, box.getY(), box.getCentreX(), box.getY() + s * 0.3f);
    heart.cubicTo (box.getRight() - s * 0.1f, box.getY(), box.getRight() + s * 0.1f, box.getY() + s * 0.55f, box.getCentreX(), box.getBottom());
    heart.closeSubPath();
    return heart;
}
} // namespace

//==============================================================================
bool PatchListboxRowComponent::FavButton::hitTest (int x, int y)
{
    bool self = false, children = false;
    getInterceptsMouseClicks (self, children);

    // When the button itself takes no clicks, no point hits it.
    if (! self)
        return false;

    // Only the middle 55% of the width counts: on a 20-pixel button live is 11 and left is 4, so x
    // from 4 to 14 hits and clicks in the margins fall through to the row.
    const auto live = (int) (getWidth() * 0.55);
    const auto left = (getWidth() - live) / 2;
    return x >= left && x < left + live && y >= 0 && y < getHeight();
}

void PatchListboxRowComponent::FavButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto heart = heartPath (getLocalBounds().toFloat().reduced (2.0f));
    // Grey at rest; activeColour, which update sets to black on the selected row and white
    // otherwise, while hovered or pressed.
    g.setColour (highlighted || down ? activeColour : juce::Colours::grey);

    if (getToggleState() || down)
        g.fillPath (heart);
    else
        g.strokePath (heart, juce::PathStrokeType (1.5f));
}

PatchListboxRowComponent::PatchListboxRowComponent (VOReze_UPB_PatchList& owner, int rowToShow)
    : list (owner)
{
    addAndMakeVisible (alphaIcon);
    // The alpha mark is only drawn; clicks on it pass to the row beneath.
    alphaIcon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (favButton);
    favButton.setClickingTogglesState (true);
    // A click on a row leaves the keyboard focus with the column, whose arrow keys step over
    // patches that cannot load; from the heart they would reach the list box, which moves
    // the highlight row by row without loading.
    favButton.setWantsKeyboardFocus (false);
    // Writes the new toggle state into the row's tree; with no valid row data nothing is written.
    favButton.onClick = [this]
    {
        if (rowData.isValid())
            rowData.setProperty (favID, favButton.getToggleState(), nullptr);
    };

    update (rowToShow);
}

void PatchListboxRowComponent::update (int rowToShow)
{
    row = rowToShow;
    rowData = list.dataTree().getChild (row);
    // The row component takes clicks itself only in program-change mode, for marking and dragging;
    // otherwise they reach the list box beneath, while the heart still takes its own.
    setInterceptsMouseClicks (list.isProgChangeMode(), true);
    alphaIcon.setVisible (rowData.hasProperty (alphaID));

    // The heart's colour changes and repaints only when the row's selection differs from the one
    // it was last drawn with.
    if (const auto selected = list.listBox.getSelectedRow (0) == row; selected != wasSelected)
    {
        wasSelected = selected;
        favButton.activeColour = selected ? juce::Colours::black : juce::Colours::white;
        favButton.repaint();
    }

    // Without notification, so showing the stored state does not run onClick and write it back.
    favButton.setToggleState ((bool) rowData[favID], juce::dontSendNotification);
    repaint();
}

void PatchListboxRowComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The alpha mark spans 75% to 85% of the width and the heart 85% to 95%, matching the 0.75 and
    // 0.85 text widths of paintListBoxItem so names stop short of them.
    alphaIcon.setBounds (juce::roundToInt (0.75f * w), juce::roundToInt (0.08f * h), juce::roundToInt (0.1f * w), juce::roundToInt (0.8f * h));
    favButton.setBounds (juce::roundToInt (0.85f * w), juce::roundToInt (0.1f * h), juce::roundToInt (0.1f * w), juce::roundToInt (0.8f * h));
}

void PatchListboxRowComponent::paint (juce::Graphics& g)
{
    if (alphaIcon.isVisible())
    {
        g.setColour (wasSelected ? juce::Colours::black : juce::Colours::white);
        g.setFont (alphaIcon.getHeight() * 0.8f);
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x3b1), alphaIcon.getBounds(), juce::Justification::centred, false);
    }

    // Outside program-change mode the list box's paintListBoxItem draws the name; here only the
    // alpha is added.
    if (! list.isProgChangeMode())
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour (findColour (juce::ListBox::textColourId));

    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        g.setFont (lf->getStyleSheet().getCustomFont());

    const auto inset = 0.015f;
    // In program-change mode paintListBoxItem draws the pill alone, so the name is drawn here,
    // inset 1.5% and stopping 20% short of the right edge.
    g.drawFittedText (rowData.getType().toString(), (int) (inset * w), 0, (int) ((1.0f - inset - 0.2f) * w), h, juce::Justification::left, 1, 0.0f);

    if ((bool) rowData[multidragID])
    {
        g.setColour (juce::Colours::white);
        // Marked rows get a white rounded outline; jmax keeps its size from going negative on rows
        // under 6 pixels.
        g.drawRoundedRectangle (juce::Rectangle<int> (3, 3, juce::jmax (w - 6, 0), juce::jmax (h - 6, 0)).toFloat(), 8.0f, 2.0f);
    }
}

void PatchListboxRowComponent::mouseDown (const juce::MouseEvent& e)
{
    // Runs only in program-change mode, since update lets the component take clicks only then.
    list.markRow (row, e.mods);
}

void PatchListboxRowComponent::mouseDrag (const juce::MouseEvent&)
{
    if (! list.isProgChangeMode() || ! rowData.isValid())
        return;

    const auto marked = list.getSortedMultiDragChildren().getNumChildren();

    // With a marked set, dragging an unmarked row does nothing, since the drag stands for the
    // marked set.
    if (marked > 0 && ! (bool) rowData[multidragID])
        return;

    auto label = rowData.getType().toString();

    // E.g. dragging "Bass" with 3 rows marked gives the label "Bass + 2 more" and the multi
    // description; with 0 or 1 marked the single description is used.
    if (marked >= 2)
    {
        dragDescription = "ProgramChangeMulti";
        label << " + " << juce::String (marked - 1) << " more";
    }
    else
    {
        dragDescription = "ProgramChange";
    }

    RowDrag::start (*this, label, dragDescription);
}

//==============================================================================
VOReze_UPB_PatchList::VOReze_UPB_PatchList (LibraryFilterModel& filterModel,
                                            VOReze_UPB_MDL_Manager& metadataLibrary,
                                            VOReze_UPB_AlertManager& alerts,
                                            BrowserFileServices& fileServices)
    : model (filterModel)
    , library (metadataLibrary)
    , alertManager (alerts)
    , files (fileServices)
    , listBox ({}, this)
{
    listBox.setRowHeight (rowHeightForFontSize());
    // Vertical steps of one row, horizontal steps of 20 pixels.
    listBox.getViewport()->setSingleStepSizes (20, rowHeightForFontSize());
    // The keys go to this component rather than the list box, so keyPressed steps only over
    // patches that can load.
    listBox.setWantsKeyboardFocus (false);
    addAndMakeVisible (listBox);
    setWantsKeyboardFocus (true);

    listPopup.addItem (deleteItemId, "Delete Patch", [this]
                       { deleteSelectedPatch(); });
    listPopup.addItem (revealItemId, "Show Patch File", [this]
                       { revealSelectedPatch(); });

    library.listeners.add (this);
    // Listens for the library's selection notices and starts on the patch it holds now.
    currentEntry = library.selectedNode;
    listBox.updateContent();
}

VOReze_UPB_PatchList::~VOReze_UPB_PatchList()
{
    // A pending update must not run on a panel being destroyed, and the list box must not call
    // back into its model while it goes.
    cancelPendingUpdate();
    listBox.setModel (nullptr);
    library.listeners.remove (this);
}

int VOReze_UPB_PatchList::getNumRows()
{
    return dataTree().getNumChildren();
}

void VOReze_UPB_PatchList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel());

    if (lf == nullptr)
        return;

    // In program-change mode only the pill is drawn here; the row component draws the name.
    if (progChangeMode)
    {
        lf->drawPatchListboxRow (row, g, width, height, width, {}, rowIsSelected);
        return;
    }

    const auto child = dataTree().getChild (row);
    // Narrower text when the row shows the alpha mark, so it stops where the mark begins.
    const auto textWidth = (int) (width * (child.hasProperty (alphaID) ? 0.75 : 0.85));
    if (! isRowOutOfReach (row))
    {
        lf->drawPatchListboxRow (row, g, width, height, textWidth, child.getType().toString(), rowIsSelected);
        return;
    }

    // Out of reach: the pill alone, then the name marked.
    lf->drawPatchListboxRow (row, g, width, height, textWidth, {}, rowIsSelected);
    const auto colour = rowIsSelected ? juce::Colours::black : lf->findColour (juce::ListBox::textColourId);
    const auto textX = (int) (lf->listRowTextInset * (float) textWidth);
    // The marked text runs from the inset to at most textWidth: with an inset of 0.1 and a
    // textWidth of 200, x is 20 and the right edge min(20 + 180, 200) = 200.
    const auto right = (float) juce::jmin (textX + (int) ((1.0f - lf->listRowTextInset) * (float) textWidth), textWidth);
    OutOfReachMark::drawMarkedText (g, child.getType().toString(), { (float) textX, 0.0f, right - (float) textX, (float) height },
                                    colour, lf->getStyleSheet().getCustomFont());
}

bool VOReze_UPB_PatchList::isRowOutOfReach (int row)
{
    const auto file = PatchFile::fileFromStoredPath (dataTree().getChild (row)[pathID].toString());

    // An entry with no stored path is never shown as out of reach.
    if (file == juce::File())
        return false;

    // By file: outside the patch folders one file of a folder may be there and another not.
    auto known = outOfReachFolders.find (file.getFullPathName());

    // The first look at a file asks the library for an unreadable folder on its way; the answer is
    // kept until lookAfresh clears the cache.
    if (known == outOfReachFolders.end())
        known = outOfReachFolders.emplace (file.getFullPathName(), library.findUnreadableFolder (file, &folderLooks) != juce::File()).first;

    // A folder that can be entered but not listed still hands out the files it holds.
    return known->second && ! isRegularFile (file);
}

void VOReze_UPB_PatchList::lookAfresh()
{
    // Every cached answer is dropped and a new FolderLooks started, so the next paint asks the
    // disk again.
    outOfReachFolders.clear();
    folderLooks = VOReze_UPB_MDL_Manager::FolderLooks (true);
}

juce::String VOReze_UPB_PatchList::whyUnavailable (const juce::String& name)
{
    const auto why = LibraryReports::whyCannotLoad (library, name);
    // Empty when the patch can load; otherwise the reason behind the quoted name, e.g. "\"Pad\"
    // cannot be used: " followed by it.
    return why.isEmpty() ? why : "\"" + name + "\" cannot be used: " + why;
}

juce::String VOReze_UPB_PatchList::whyNoOwnFile (const juce::String& name)
{
    const auto why = LibraryReports::whyNoOwnFile (library, name);
    return why.isEmpty() ? why : "\"" + name + "\" cannot be used: " + why;
}

void VOReze_UPB_PatchList::showWarning (const juce::String& message)
{
    alertManager.createAndShowAlert ({}, "WARNING", message, "OK", {}, {}, false, false);
}

void VOReze_UPB_PatchList::selectedRowsChanged (int lastRow)
{
    // A selection change with no row left (-1) is ignored.
    if (lastRow >= 0)
        doRowSelected (lastRow);
}

void VOReze_UPB_PatchList::doRowSelected (int row)
{
    // isRestoringSelection is set while this list moves the highlight itself, so a restore never
    // loads; in program-change mode a selection never loads either.
    if (isRestoringSelection || progChangeMode)
        return;

    const auto name = model.getPatchName (row);

    // A patch that cannot load is not selected: the current patch stays, and the click says why.
    if (name.isNotEmpty() && whyUnavailable (name).isEmpty())
        library.selectPatch (name, true);
}

void VOReze_UPB_PatchList::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // The second click of a double click neither warns nor loads again; listBoxItemDoubleClicked
    // handles it.
    if (e.getNumberOfClicks() > 1)
        return;

    // A popup or command click opens the menu, except in program-change mode.
    const auto menu = ! progChangeMode && (e.mods.isPopupMenu() || e.mods.isCommandDown());
    // Looked at afresh: a drive mounted since the rows were drawn makes its patches load again.
    lookAfresh();

    if (const auto why = progChangeMode ? juce::String() : whyUnavailable (model.getPatchName (row)); why.isNotEmpty())
    {
        // The row stays selected for the menu's items to act on; otherwise the current patch
        // takes the highlight back.
        if (! menu)
        {
            showWarning (why);
            // Puts the highlight back on the current patch's row.
            updatePaintedPatchRow ({});
        }
    }
    else if (row == lastClickedRow && e.mods.isLeftButtonDown())
    {
        // A repeated left click on the last clicked row loads it directly, even when the click
        // does not change the list box's selection.
        doRowSelected (row);
    }

    if (menu)
        listPopup.showPopupMenu ({}, this);

    lastClickedRow = row;
    // Redraws the rows with the reach cache just cleared.
    triggerAsyncUpdate();
}

void VOReze_UPB_PatchList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // The browser stays open over a patch that did not load, with the alert saying why.
    if (onPatchDoubleClicked != nullptr && ! progChangeMode && whyUnavailable (model.getPatchName (row)).isEmpty())
        onPatchDoubleClicked();
}

juce::Component* VOReze_UPB_PatchList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box can ask for rows past the data: the component it hands over is deleted and none
    // is returned.
    if (row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }

    // A row component is reused for its new row; anything else handed over is deleted, as the list
    // box keeps only what is returned.
    if (auto* component = dynamic_cast<PatchListboxRowComponent*> (existing))
    {
        component->update (row);
        return component;
    }

    delete existing;
    return new PatchListboxRowComponent (*this, row);
}

void VOReze_UPB_PatchList::nodeSelected (juce::ValueTree& entry)
{
    // Only the notice for an entry now selected moves the highlight; its row is looked up again,
    // so the remembered one is reset.
    if ((bool) entry[selectedID])
    {
        currentEntry = entry;
        currentPatchRow = -1;
        updatePaintedPatchRow ({});
    }
}

void VOReze_UPB_PatchList::updatePaintedPatchRow (const juce::String& name)
{
    // The rows follow every rebuild, also while the library holds no current patch (then
    // nothing is highlighted).
    const auto current = currentEntry.isValid() ? currentEntry[nameID].toString() : juce::String();
    // A given name overrides the current patch; the row stays -1 when neither is set or the filter
    // hides it.
    const auto shown = name.isNotEmpty() ? name : current;
    const auto row = shown.isNotEmpty() ? model.findPatchRow (shown) : -1;

    // A pending async update (fresh row height, cleared reach cache) runs first, only when on the
    // message thread.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        handleUpdateNowIfNeeded();

    // Remembers where the current patch stood, for step once its entry has left the library.
    if (row >= 0 && shown == current)
        currentPatchRow = row;

    {
        // The guard keeps selectRow from loading through selectedRowsChanged.
        const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);
        listBox.updateContent();

        if (row >= 0 && ! progChangeMode)
            listBox.selectRow (row);
        else
            listBox.deselectAllRows();
    }

    triggerAsyncUpdate();
}

void VOReze_UPB_PatchList::followCurrentPatch (const juce::ValueTree& entry)
{
    // As nodeSelected, but taken whatever the entry's selected flag says.
    currentEntry = entry;
    currentPatchRow = -1;
    updatePaintedPatchRow ({});
}

void VOReze_UPB_PatchList::selectPrev (bool)
{
    // Every step comes here: the editor's previous and next patch keys, which a key press
    // reaches past a modal alert, and the list's own arrows, which keep the keys until an
    // alert just made shows. Under a question or a progress alert they load nothing, as a click.
    if (! VOReze_UPB_AlertManager::holdsWindowOf (*this))
        step (-1);
}

void VOReze_UPB_PatchList::selectNext (bool)
{
    if (! VOReze_UPB_AlertManager::holdsWindowOf (*this))
        step (1);
}

void VOReze_UPB_PatchList::step (int delta)
{
    if (! currentEntry.isValid())
        return;

    const auto current = currentEntry[nameID].toString();
    auto row = model.findPatchRow (current);

    // E.g. the current patch stood at row 5 and was deleted: the old row 6 is now row 5, so next
    // tries 5 and previous tries 4.
    if (row >= 0)
        row += delta;
    else if (currentPatchRow >= 0 && ! library.libraryTree.getChildWithProperty (nameID, current).isValid())
        row = delta > 0 ? currentPatchRow : currentPatchRow - 1; // the rows below moved up into its place
    else
        return; // filtered out: the column does not know where it would stand

    // A selection the load cannot follow would leave the highlight, the information and the
    // save form on a patch the header and the sound do not play.
    for (; row >= 0 && row < getNumRows(); row += delta)
    {
        if (canLoadRow (row))
        {
            library.selectPatch (model.getPatchName (row), true);
            return;
        }
    }
}

bool VOReze_UPB_PatchList::canLoadRow (int row) const
{
    return library.canLoadPatch (entryOfRow (row));
}

juce::ValueTree VOReze_UPB_PatchList::entryOfRow (int row) const
{
    const auto name = model.getPatchName (row);

    if (name.isEmpty())
        return {};

    // The rows are rebuilt after the library changed: until then an entry may have left it or
    // been renamed.
    if (auto entry = model.getPatchEntry (row); entry.getParent() == library.libraryTree && entry[nameID].toString() == name)
        return entry;

    return library.libraryTree.getChildWithProperty (nameID, name);
}

juce::String VOReze_UPB_PatchList::selectedName() const
{
    return model.getPatchName (selection.getSelectedRow (0));
}

void VOReze_UPB_PatchList::deleteSelectedPatch()
{
    const auto name = selectedName();

    if (name.isEmpty())
        return;

    // A file that holds the patch goes to the trash even when it no longer loads.
    const auto why = whyNoOwnFile (name);
    // With a file of its own the patch goes to the trash; without one only its entry is removed
    // from the library.
    const auto question = why.isEmpty() ? "Move \"" + name + "\" to the trash?"
                                        : why + "\n\nRemove \"" + name + "\" from the library?";

    // The name is captured, so the patch asked about is the one deleted even if the selection
    // moves; the SafePointer makes a list that has gone do nothing; button 0 is the first button,
    // Delete or Remove.
    alertManager.createAndShowAlert ([safeThis = juce::Component::SafePointer<VOReze_UPB_PatchList> (this), name] (int button)
                                     {
                                         if (button == 0 && safeThis != nullptr)
                                             safeThis->deletePatchNamed (name); },
                                     "DELETE PATCH", question, why.isEmpty() ? "Delete" : "Remove", "Cancel", {}, false, false);
}

void VOReze_UPB_PatchList::deletePatchNamed (const juce::String& name)
{
    if (library.undoManager != nullptr)
        library.undoManager->clearUndoHistory();

    // Only the entry's own file goes to the trash; without one the entry alone goes.
    const auto removal = library.removePatches ({ name }, true, [this] (const juce::File& file)
                                                { return files.moveToTrash (file); });

    for (size_t i = 0; i < removal.notMoved.size(); ++i)
    {
        const auto reason = LibraryReports::trashReasonLine (removal.whyNotMoved[(int) i]);
        showWarning ("\"" + name + "\" could not be moved to the trash, so it stays in the library.\n" + removal.notMoved[i].getFullPathName()
                     + (reason.isEmpty() ? juce::String() : "\n" + reason));
    }
}

void VOReze_UPB_PatchList::revealSelectedPatch()
{
    const auto name = selectedName();

    if (name.isEmpty())
        return;

    // Revealed only when the entry has a file of its own; otherwise the warning says why.
    if (const auto why = whyNoOwnFile (name); why.isNotEmpty())
        showWarning (why);
    else
        files.revealToUser (library.locatePatchFile (name));
}

void VOReze_UPB_PatchList::setProgChangeMode (bool on)
{
    progChangeMode = on;

    if (on)
    {
        // Under the guard: clearing the highlight must not load a patch.
        const juce::ScopedValueSetter<bool> restoring (isRestoringSelection, true);

        if (const auto first = listBox.getSelectedRow (0); first >= 0)
            listBox.deselectRow (first);
    }
    else
    {
        updatePaintedPatchRow ({});
    }

    triggerAsyncUpdate();
}

void VOReze_UPB_PatchList::setAllMultiDragFalse()
{
    // Clears every mark and the shift anchor.
    for (auto child : dataTree())
        child.setProperty (multidragID, false, nullptr);

    multiDragAnchor = -1;
    triggerAsyncUpdate();
}

juce::ValueTree VOReze_UPB_PatchList::getSortedMultiDragChildren() const
{
    juce::ValueTree marked ("multidragVT");

    // Copies of the marked rows, sorted by the column's sort id; changing them leaves the rows as
    // they are.
    for (const auto& child : dataTree())
        if ((bool) child[multidragID])
            marked.appendChild (child.createCopy(), nullptr);

    ListboxSorter::sortPatchRows (marked, model.getSortId());
    return marked;
}

void VOReze_UPB_PatchList::markRow (int row, juce::ModifierKeys mods)
{
    auto rowData = dataTree().getChild (row);

    if (! rowData.isValid())
        return;

    const auto anyMarked = getSortedMultiDragChildren().getNumChildren() > 0;

    // Command toggles one row; shift marks from the anchor to the row; a plain click on an
    // unmarked row makes it the only mark, and on a marked row keeps the set so it can be dragged.
    if (mods.isCommandDown())
    {
        rowData.setProperty (multidragID, ! (bool) rowData[multidragID], nullptr);
    }
    else if (mods.isShiftDown())
    {
        if (anyMarked)
        {
            // E.g. anchor 2 and a shift click on row 6 mark rows 2 to 6 besides those already
            // marked.
            const auto from = juce::jmin (multiDragAnchor < 0 ? row : multiDragAnchor, row);
            const auto to = juce::jmax (multiDragAnchor < 0 ? row : multiDragAnchor, row);

            for (int r = from; r <= to; ++r)
                dataTree().getChild (r).setProperty (multidragID, true, nullptr);
        }
        else
        {
            // With nothing marked, a shift click marks every row from the top down to the clicked
            // one.
            setAllMultiDragFalse();

            for (int r = 0; r <= row; ++r)
                dataTree().getChild (r).setProperty (multidragID, true, nullptr);
        }
    }
    else if (! (bool) rowData[multidragID])
    {
        setAllMultiDragFalse();
        rowData.setProperty (multidragID, true, nullptr);
    }

    multiDragAnchor = row;
    triggerAsyncUpdate();
}

bool VOReze_UPB_PatchList::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        // In program-change mode the arrows are not used here and pass on.
        if (progChangeMode)
            return false;

        if (key == juce::KeyPress::upKey)
            selectPrev();
        else
            selectNext();

        return true;
    }

    if (key == juce::KeyPress::leftKey)
    {
        // The left arrow gives focus to the nearest earlier sibling that wants focus and is a list
        // model, i.e. the column to the left; the key is used up even when there is none.
        if (auto* parent = getParentComponent())
            for (int i = parent->getIndexOfChildComponent (this) - 1; i >= 0; --i)
                if (auto* sibling = parent->getChildComponent (i); sibling->getWantsKeyboardFocus() && dynamic_cast<juce::ListBoxModel*> (sibling) != nullptr)
                {
                    sibling->grabKeyboardFocus();
                    break;
                }

        return true;
    }

    // The right arrow is used up and does nothing; any other key passes on.
    return key == juce::KeyPress::rightKey;
}

void VOReze_UPB_PatchList::resized()
{
    listBox.setBounds (getLocalBounds());
    // The scroll bar is 3% of the width, at least 1 pixel.
    listBox.getViewport()->setScrollBarThickness (juce::jmax (1, (int) (0.03f * (float) getWidth())));
}

void VOReze_UPB_PatchList::handleAsyncUpdate()
{
    // Each async update clears the reach cache, takes the row height from the current font
    // multiplier, then rebuilds and repaints the rows.
    lookAfresh();
    const auto height = rowHeightForFontSize();
    listBox.setRowHeight (height);
    listBox.getViewport()->setSingleStepSizes (20, height);
    listBox.updateContent();
    repaint();
}
