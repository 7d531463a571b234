/*
 * Shows the browser's patch directories in a list and lets the user add, replace, remove or reset
 * them, counting a folder's patch files on request. The list box and the menu share one directory
 * array, held by reference and edited in place. An edit calls the list box's triggerAsyncUpdate,
 * which clears the cached reach checks and repaints. A change that could take patches away goes
 * through confirmDirectoryChange: the metadata library reports which entries would leave,
 * askDirectoryChange turns that into a Yes/No alert, and only a Yes writes the new list and makes
 * the library forget those entries.
 */
#include "browser/VOReze_UPB_AddCollectionMenu.h"

#include "browser/BrowserIcons.h"
#include "browser/DirectoryListRules.h"
#include "browser/LibraryReports.h"
#include "browser/OutOfReachMark.h"
#include "browser/VOReze_UPB_Saving.h"
#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchFolderWalk.h"
#include "patchlibrary/PerUserBrowserState.h"

/** Counts a folder's patch files on a thread of its own, as a scan walks a folder, and shows
    the count on the message thread. Stopped by asking when the list goes or counts again. */
class AddCollectionListBox::FileCount final : public juce::Thread,
                                              private juce::AsyncUpdater
{
public:
    // startThread sits in the body so that every member, the atomics included, is initialised
    // before run() can read them.
    FileCount (AddCollectionListBox& ownerToUse, juce::File folderToCount)
        : juce::Thread ("Patch file count")
        , owner (ownerToUse)
        , folder (std::move (folderToCount))
    {
        startThread();
    }

    ~FileCount() override
    {
        // Waits without limit for run() to return. The walk's stop callback polls
        // threadShouldExit, so a long walk ends soon after being asked. Stopping before cancelling
        // means no update can be posted after the cancel.
        stopThread (-1);
        cancelPendingUpdate();
    }

    void run() override
    {
        // The walk is bounded by PatchFolderWalk::backgroundEntries, and the lambda lets it end as
        // soon as the thread is asked to exit.
        PatchFolderWalk walk (PatchFolderWalk::backgroundEntries, 0.0, [this]
                              { return threadShouldExit(); });
        int counted = 0;
        const auto count = [&counted] (const juce::File& file)
        {
            // Case is ignored where the file system ignores it, so on such a system "Pad.XML"
            // counts as well as "pad.xml".
            if (file.getFileName().matchesWildcard ("*.xml", ! juce::File::areFileNamesCaseSensitive()))
                ++counted;
        };

        const auto outcome = walk.walk (folder, true, count);

        // A stopped walk was asked to end, so its partial count is dropped and nothing is shown.
        if (outcome == PatchFolderWalk::Outcome::stopped)
            return;

        // Count thread -> message thread: the total is written before the update is posted.
        total = counted;
        // A folder stepped past holds more entries than the bound by itself.
        cutShort = outcome == PatchFolderWalk::Outcome::cutShort || ! walk.getSteppedPast().empty();
        // handleAsyncUpdate then runs later on the message thread, reading the two atomics written
        // just above.
        triggerAsyncUpdate();
    }

private:
    // Runs on the message thread and shows the total through the owner's alert manager. The
    // alert's callback does nothing because the alert only informs.
    void handleAsyncUpdate() override
    {
        owner.alertManager.createAndShowAlert ([] (int) {}, "Compatible Files Found",
                                               LibraryReports::fileCountMessage (total.load(), cutShort.load(), PatchFolderWalk::backgroundEntries),
                                               "OK", {}, {}, false, false);
    }

    AddCollectionListBox& owner;
    const juce::File folder;
    // Atomic because it is written on the count thread and read on the message thread.
    std::atomic<int> total { 0 };
    std::atomic<bool> cutShort { false };
};

AddCollectionListBox::AddCollectionListBox (VOReze_UPB_AlertManager& alertManagerToUse, juce::Array<juce::File>& directoriesToUse,
                                            BrowserFileServices& fileServices)
    : alertManager (alertManagerToUse)
    , directories (directoriesToUse)
    , files (fileServices)
{
    // The list box is its own model, so getNumRows and paintListBoxItem come from this class.
    setModel (this);
    popup.itemHeight = 30.0f;
    triggerAsyncUpdate();
    // Two text lines of 35 units, scaled by the font multiplier: at 1.0 a row is 70 px high. jmax
    // keeps a tiny multiplier from giving a zero height.
    setRowHeight (juce::jmax (1, 2 * (int) (35.0f * UPB_StyleSheet::fontSizeMultiplier)));
    updateContent();
}

AddCollectionListBox::~AddCollectionListBox()
{
    // The count thread is joined, and its alert cancelled, while the list box it refers to is
    // still whole.
    fileCount.reset();
    setModel (nullptr);
}

int AddCollectionListBox::getNumRows()
{
    return juce::jmax (0, directories.size());
}

void AddCollectionListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Without the browser's own look-and-feel there is no style sheet to draw from, so the row
    // stays blank.
    auto* look = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel());

    if (look == nullptr || ! juce::isPositiveAndBelow (row, directories.size()))
        return;

    const auto& sheet = look->getStyleSheet();
    // Even and odd rows alternate between the two background colours.
    auto background = row % 2 == 0 ? sheet.getBackgroundColour() : sheet.getDarkBackgroundColour();

    // Each channel moves 3/7 of the way toward white and alpha is kept: a channel of 45 becomes
    // 255 - 210 × 0.5714286 = 135.
    if (rowIsSelected)
        background = juce::Colour ((juce::uint8) (255 - (255 - background.getRed()) * 0.5714286f),
                                   (juce::uint8) (255 - (255 - background.getGreen()) * 0.5714286f),
                                   (juce::uint8) (255 - (255 - background.getBlue()) * 0.5714286f), background.getAlpha());

    // The fill reaches one pixel past every edge so that neighbouring rows leave no seam.
    const auto w2 = width + 2;
    const auto h2 = height + 2;
    g.setColour (background);
    g.fillRect (-1, -1, w2, h2);
    // The last 2.5% of the row is painted in the scroll bar's background colour: with width 398,
    // w2 is 400, so the strip starts at 390 and is 10 px wide.
    const auto strip = (int) (0.975f * (float) w2);
    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (strip, -1, (int) (0.025f * (float) w2), h2);

    const auto text = DirectoryListRules::rowText (directories, row, rowIsSelected);
    // With no '|' in the text, bar is -1, so left is empty and the whole text is drawn on the
    // right.
    const auto bar = text.indexOfChar ('|');
    const auto left = text.substring (0, bar + 1);
    const auto right = text.substring (bar);
    const auto font = sheet.getCustomFont();
    const auto textColour = findColour (juce::ListBox::textColourId);
    const auto away = isRowOutOfReach (row);
    g.setColour (away ? textColour.withMultipliedAlpha (0.45f) : textColour);
    g.setFont (font);

    // The left part is as wide as its text, but no less than 1/8 of the space and no more than all
    // of it. Example: w2 = 400 gives m = 30 and r = 370; a text 80 px wide gives lw = 80, r2 = 290
    // and gap = 20, so the right part starts at x = 129 and is 270 px wide.
    const auto m = juce::jmin (30, w2);
    const auto r = w2 - m;
    const auto lw = juce::jlimit (juce::jmin ((int) (0.125f * (float) r), r), r, (int) std::ceil (font.getStringWidthFloat (left)));
    const auto r2 = r - lw;
    const auto gap = juce::jmin (20, r2);
    g.drawText (left, m - 1, -1, lw, h2, juce::Justification::left, true);

    // A folder away or unreadable is marked as its patches are in the patch column, the mark
    // left of the strip at the row's end.
    if (away)
        OutOfReachMark::drawMarkedText (g, right, juce::Rectangle<int> (m - 1 + lw + gap, -1, r2 - gap, h2).withRight (strip).toFloat(),
                                        textColour, font);
    else
        g.drawText (right, m - 1 + lw + gap, -1, r2 - gap, h2, juce::Justification::left, true);
}

bool AddCollectionListBox::isRowOutOfReach (int row)
{
    // A row outside the list is never reported as away.
    if (! juce::isPositiveAndBelow (row, directories.size()))
        return false;

    // Looked at once per list update: painting must not wait on a slow drive at every repaint.
    const auto path = directories.getReference (row).getFullPathName();
    // The key includes the path, so a row whose folder changed is checked again rather than
    // answered from the old entry.
    auto known = outOfReach.find ({ row, path });

    if (known == outOfReach.end())
        known = outOfReach.emplace (std::pair { row, path }, VOReze_UPB_MDL_Manager::isDirectoryOutOfReach (directories[row], row)).first;

    return known->second;
}

void AddCollectionListBox::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    // Only a popup-menu click or a click with Command held opens the row menu.
    if (! (e.mods.isPopupMenu() || e.mods.isCommandDown()))
        return;

    popup.menu.clear();
    // Remove is offered only from the third row on, so the factory and user rows cannot be removed
    // from here. With no selection the row is -1, which also leaves it out.
    initPopup (getSelectedRow (0) >= 2);
    popup.showPopupMenu ([] (int) {}, this);
}

void AddCollectionListBox::initPopup (bool withRemove)
{
    // A menu action can run after the list box has gone, and each action checks this pointer
    // first.
    juce::Component::SafePointer<AddCollectionListBox> safe (this);

    if (withRemove)
        popup.addItem (1, "Remove", [safe]
                       {
                           if (safe == nullptr)
                               return;

                           // The menu sets onRemoveSelection to its askRemove, so removing asks
                           // first. Without that hook the row is deleted at once.
                           if (safe->onRemoveSelection != nullptr)
                               safe->onRemoveSelection();
                           else
                               safe->deleteSelection(); });

    popup.addItem (2, "Show Folder", [safe]
                   {
                       if (safe == nullptr)
                           return;

                       // The selection is read when the item is chosen, not when the menu was
                       // built.
                       const auto row = safe->getSelectedRow (0);

                       if (juce::isPositiveAndBelow (row, safe->directories.size()))
                       {
                           const auto dir = safe->directories[row];

                           // Only a non-empty path that exists is revealed.
                           if (dir.getFullPathName().isNotEmpty() && dir.exists())
                               safe->files.revealToUser (dir);
                       } });
    popup.addItem (3, "No. of Files", [safe]
                   { if (safe != nullptr) safe->showNumFiles(); });
}

void AddCollectionListBox::showNumFiles()
{
    const auto row = getSelectedRow (0);

    if (! juce::isPositiveAndBelow (row, directories.size()))
        return;

    // Not on the message thread: a folder holding a large tree would hang the interface.
    fileCount.reset();
    fileCount = std::make_unique<FileCount> (*this, directories[row]);
}

void AddCollectionListBox::deleteSelection()
{
    const auto row = getSelectedRow (0);

    // -1 means nothing is selected.
    if (row < 0)
        return;

    DirectoryListRules::removeRow (directories, row);
    // No question is asked here; the async update refreshes the cache, the height and the rows.
    triggerAsyncUpdate();
}

void AddCollectionListBox::mouseDown (const juce::MouseEvent&)
{
    // A press that reaches the list box component itself clears the selection.
    deselectAllRows();
}

void AddCollectionListBox::resized()
{
    juce::ListBox::resized();
    // The scroll bar is 0.75% of the width: 6 px on an 800 px list.
    getVerticalScrollBar().setSize ((int) (0.0075f * (float) getWidth()), getVerticalScrollBar().getHeight());
}

void AddCollectionListBox::handleAsyncUpdate()
{
    // The reach cache is cleared so the next paint checks drives again, and the row height is
    // recomputed in case the font multiplier changed.
    outOfReach.clear();
    setRowHeight (juce::jmax (1, 2 * (int) (35.0f * UPB_StyleSheet::fontSizeMultiplier)));
    updateContent();
    repaint();
}

void VOReze_UPB_AddCollectionMenu::WhiteBorder::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    // The 2 px line is centred on x = width - 2, at the right edge of the left column that the
    // border covers.
    g.drawLine ((float) getWidth() - 2.0f, 0.0f, (float) getWidth() - 2.0f, (float) getHeight(), 2.0f);
}

VOReze_UPB_AddCollectionMenu::VOReze_UPB_AddCollectionMenu (VOReze_UniversalPatchManager& patchManagerToUse,
                                                            juce::Array<juce::File>& directoriesToUse,
                                                            juce::Array<juce::File>& defaultDirectoriesToUse,
                                                            std::shared_ptr<juce::ValueTree>& guiStateToUse,
                                                            VOReze_UPB_MDL_Manager* library,
                                                            juce::String libraryFilePath,
                                                            VOReze_UPB_AlertManager& alertManagerToUse,
                                                            BrowserFileServices& fileServices)
    : guiState (guiStateToUse)
    , patchManager (patchManagerToUse)
    , directories (directoriesToUse)
    , defaultDirectories (defaultDirectoriesToUse)
    , alertManager (alertManagerToUse)
    , metadataLibrary (library)
    , files (fileServices)
    , directoryList (alertManagerToUse, directoriesToUse, fileServices)
    , importExportPanel (library, libraryFilePath, directoriesToUse, alertManagerToUse, fileServices)
{
    BrowserIcons::setImages (saveFolderButton, BrowserIcons::folder());
    BrowserIcons::setImages (closeButton, BrowserIcons::exit());
    BrowserIcons::setImages (addButton, BrowserIcons::plus());
    BrowserIcons::setImages (removeButton, BrowserIcons::remove());

    addButton.onClick = [this]
    { chooseDirectoryToAdd(); };
    removeButton.onClick = [this]
    { askRemove(); };
    // The row menu's Remove goes through the same confirmation as the remove button.
    directoryList.onRemoveSelection = [this]
    { askRemove(); };
    resetButton.onClick = [this]
    { askReset(); };
    saveFolderButton.onClick = [this]
    {
        // savePanel is set from outside and may still be null when clicked.
        if (savePanel != nullptr)
            savePanel->chooseDirectory();
    };
    closeButton.onClick = [this]
    {
        if (onMenuClosed != nullptr)
            onMenuClosed();
    };

    // With no LastDirectorySaved child, the value read is void and the label shows only "Save
    // Location: ".
    const auto saved = patchManager.getPerUserState()->getChildWithName (PerUserBrowserState::IDs::LastDirectorySaved);
    saveLocationLabel.setText ("Save Location: " + saved[PerUserBrowserState::IDs::state].toString(), juce::dontSendNotification);

    // Children stack in the order added, so whiteBorder, added last, is drawn over the rest; it
    // lets clicks pass through.
    for (auto* child : std::initializer_list<juce::Component*> { &directoriesHeader, &footerHeader, &directoryList, &closeButton,
                                                                 &addButton, &removeButton, &resetButton, &saveFolderButton,
                                                                 &saveLocationLabel, &importExportPanel, &whiteBorder })
        addAndMakeVisible (child);
}

VOReze_UPB_AddCollectionMenu::~VOReze_UPB_AddCollectionMenu() = default;

void VOReze_UPB_AddCollectionMenu::setOpened()
{
    // This snapshot is what directoriesChanged compares against.
    directoriesAtOpen = directories;
    patchesLeft = false;

    // A question still being worked out belongs to the page as it was before.
    ++openings;
    questionPending = false;

    // A drive may have come or gone since the list was last shown.
    directoryList.triggerAsyncUpdate();
}

bool VOReze_UPB_AddCollectionMenu::directoriesChanged() const
{
    // Patches that left with a folder come back with it only through a refresh, even when the
    // folder was listed again before the menu closed.
    return patchesLeft || DirectoryListRules::differs (directories, directoriesAtOpen);
}

void VOReze_UPB_AddCollectionMenu::showDuplicateWarning()
{
    alertManager.createAndShowAlert ([] (int) {}, "WARNING",
                                     "This directory already exists in the list or as a subfolder in a existing directory\n"
                                     "Cannot add it to the Directory list again.",
                                     "OK", {}, {}, false, false);
}

void VOReze_UPB_AddCollectionMenu::addDirectory (juce::File dir)
{
    const auto outcome = DirectoryListRules::addDirectory (directories, dir);

    // A refused folder gets the warning. An added one becomes lastChosenDirectory. The list is
    // refreshed whatever the outcome.
    if (outcome == DirectoryListRules::Outcome::refused)
        showDuplicateWarning();
    else if (outcome == DirectoryListRules::Outcome::added)
        lastChosenDirectory = dir.getFullPathName();

    directoryList.triggerAsyncUpdate();
}

void VOReze_UPB_AddCollectionMenu::chooseDirectoryToAdd()
{
    juce::Component::SafePointer<VOReze_UPB_AddCollectionMenu> safe (this);
    files.chooseDirectory ("Select a directory to add to the browser", juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                           [safe] (juce::File result)
                           {
                               // The folder is placed only if the menu still exists and the
                               // chooser gave a file with a name.
                               if (safe != nullptr && result.getFileName().isNotEmpty())
                                   safe->placeChosenDirectory (result, safe->directoryList.getSelectedRow (0)); });
}

void VOReze_UPB_AddCollectionMenu::placeChosenDirectory (const juce::File& chosen, int selectedRow)
{
    // The insertion is tried on a copy, so the real list changes only once it is accepted.
    auto after = directories;
    const auto outcome = DirectoryListRules::insertDirectory (after, chosen, selectedRow);

    if (outcome == DirectoryListRules::Outcome::refused)
        showDuplicateWarning();

    // Nothing happens unless the folder was added and the list really differs.
    if (outcome != DirectoryListRules::Outcome::added || ! DirectoryListRules::differs (after, directories))
        return;

    // A folder replaced leaves the list as a removed one does: its patches leave with it.
    if (DirectoryListRules::replacesListedFolder (directories, selectedRow))
    {
        // Replacing asks as a removal does. The chosen path is passed on so that a Yes also
        // records it as lastChosenDirectory.
        confirmDirectoryChange ("This will replace the " + DirectoryListRules::rowLabel (selectedRow) + " with the chosen folder.",
                                after, true, chosen.getFullPathName());
        return;
    }

    directories = after;
    lastChosenDirectory = chosen.getFullPathName();
    directoryList.triggerAsyncUpdate();
}

namespace
{
juce::String patchCount (int count)
{
    // Zero gives "0 patches"; only exactly one is singular.
    return count == 1 ? juce::String ("1 patch") : juce::String (count) + " patches";
}
} // namespace

void VOReze_UPB_AddCollectionMenu::askReset()
{
    auto after = directories;

    // As adding a folder: a default that would nest with a listed folder has it scanned twice.
    if (const auto overlap = DirectoryListRules::reset (after, defaultDirectories); overlap.row >= 0)
    {
        alertManager.createAndShowAlert ([] (int) {}, "WARNING",
                                         "The " + DirectoryListRules::rowLabel (overlap.row)
                                             + " cannot be reset to its default location: that folder is, holds or lies inside a directory in the list.\n"
                                             + overlap.listed.getFullPathName()
                                             + "\nRemove that directory from the list first.",
                                         "OK", {}, {}, false, false);
        return;
    }

    // Passing false means a reset that takes no patches adds no "No patches leave" line.
    confirmDirectoryChange ("This will reset the Factory and User Directory back to their default locations.", after, false);
}

void VOReze_UPB_AddCollectionMenu::askRemove()
{
    const auto row = directoryList.getSelectedRow (0);

    if (row < 0)
        return;

    auto after = directories;
    // Removal is tried on a copy; the real list changes only on a Yes.
    DirectoryListRules::removeRow (after, row);
    confirmDirectoryChange ("This will remove the directory from the list.", after, true);
}

void VOReze_UPB_AddCollectionMenu::confirmDirectoryChange (const juce::String& intro,
                                                           const juce::Array<juce::File>& after,
                                                           bool sayWhenNoneLeave,
                                                           const juce::String& chosen)
{
    // Taken now so that both later callbacks can tell whether the list changed in the meantime.
    const auto before = directories;

    if (metadataLibrary == nullptr)
    {
        // With no library, the question is asked at once with empty fates, so no patch count
        // appears.
        askDirectoryChange (intro, before, after, {}, sayWhenNoneLeave, chosen);
        return;
    }

    // One question at a time: what it says comes from the library's thread, which reads the
    // patch files of the folders that stay.
    if (questionPending)
        return;

    questionPending = true;
    const auto opening = openings;
    juce::Component::SafePointer<VOReze_UPB_AddCollectionMenu> safe (this);
    // Everything the answer needs is captured by value, because the callback runs after this call
    // has returned.
    metadataLibrary->entriesLeavingWith (before, after, [safe, opening, intro, before, after, sayWhenNoneLeave, chosen] (VOReze_UPB_MDL_Manager::Leaving fates)
                                         {
                                             // The page went, or was opened again since: the answer is no one's.
                                             if (safe == nullptr || opening != safe->openings)
                                                 return;

                                             // Cleared before the visibility check, so a page
                                             // closed while waiting can ask again once reopened.
                                             safe->questionPending = false;

                                             // The page closed, or the list changed, while the library looked.
                                             if (! safe->isVisible() || DirectoryListRules::differs (safe->directories, before))
                                                 return;

                                             safe->askDirectoryChange (intro, before, after, fates, sayWhenNoneLeave, chosen); });
}

void VOReze_UPB_AddCollectionMenu::askDirectoryChange (const juce::String& intro,
                                                       const juce::Array<juce::File>& before,
                                                       const juce::Array<juce::File>& after,
                                                       const VOReze_UPB_MDL_Manager::Leaving& fates,
                                                       bool sayWhenNoneLeave,
                                                       const juce::String& chosen)
{
    auto message = intro + "\n";

    // Only what will not come back is counted. An entry another patch of its name replaces
    // leaves too, uncounted: that patch is listed in its place.
    auto leaving = fates.leave;
    // Every entry in leave and replaced is forgotten on Yes, but only leave is counted: 3 leaving
    // and 2 replaced say "3 patches" and forget 5.
    leaving.addArray (fates.replaced);

    // A reset that takes no patches away asks as it always did.
    if (! fates.leave.isEmpty())
        message << "The browser will no longer list " << patchCount (fates.leave.size())
                << ". Their files stay where they are; adding the directory again brings them back.\n";
    else if (sayWhenNoneLeave)
        message << "No patches leave the browser.\n";

    message << "Do you want to continue?";

    juce::Component::SafePointer<VOReze_UPB_AddCollectionMenu> safe (this);
    // The alert passes the index of the pressed button, and 0 is the first button, "Yes".
    alertManager.createAndShowAlert ([safe, before, after, leaving, chosen] (int answer)
                                     {
                                         // The list may have changed while the question was open.
                                         if (safe == nullptr || answer != 0 || DirectoryListRules::differs (safe->directories, before))
                                             return;

                                         safe->directories = after;

                                         if (chosen.isNotEmpty())
                                             safe->lastChosenDirectory = chosen;

                                         // patchesLeft is set only when the library actually
                                         // forgot entries. It keeps directoriesChanged true even
                                         // if the list is later put back.
                                         if (safe->metadataLibrary != nullptr && safe->metadataLibrary->forgetPatches (leaving) > 0)
                                             safe->patchesLeft = true;

                                         safe->directoryList.triggerAsyncUpdate(); },
                                     "WARNING", message, "Yes", "No", {}, false, false);
}

void VOReze_UPB_AddCollectionMenu::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // The fill reaches one pixel past each edge so that no border line is left unpainted.
    g.fillRect (getLocalBounds().expanded (1));
}

void VOReze_UPB_AddCollectionMenu::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Each placement is a fraction of the menu's size, rounded: at 1000×600 the add button sits at
    // (150, 15) and is 50×30.
    const auto place = [w, h] (juce::Component& c, float x, float y, float cw, float ch)
    {
        c.setBounds (juce::roundToInt (x * w), juce::roundToInt (y * h), juce::roundToInt (cw * w), juce::roundToInt (ch * h));
    };

    place (directoriesHeader, 0.0f, 0.0f, 0.7f, 0.1f);
    place (closeButton, 0.01f, 0.025f, 0.05f, 0.05f);
    place (addButton, 0.15f, 0.025f, 0.05f, 0.05f);
    place (removeButton, 0.2f, 0.025f, 0.05f, 0.05f);
    place (resetButton, 0.45f, 0.025f, 0.05f, 0.05f);
    // The list truncates rather than rounds: at 1000×600 it covers (0, 60) with size 700×480.
    directoryList.setBounds (0, (int) (0.1f * h), (int) (0.7f * w), (int) (0.8f * h));
    place (importExportPanel, 0.7f, 0.0f, 0.3f, 1.0f);
    // The border covers the whole left column, so its line marks where that column meets the
    // import and export panel.
    place (whiteBorder, 0.0f, 0.0f, 0.7f, 1.0f);
    place (footerHeader, 0.0f, 0.9f, 0.7f, 0.1f);
    place (saveFolderButton, 0.01f, 0.92f, 0.05f, 0.06f);
    place (saveLocationLabel, 0.065f, 0.91f, 0.625f, 0.08f);
}
