/*
 * Tests for the patch browser shell. The suite covers its load, save and add-collection pages,
 * what it keeps when reopened, and its layout. It also covers hearts and ranks, Quick Save and
 * Save As, collection renames run on a worker task, restoring the chosen filter rows, releasing
 * the audition note, painting, entries whose files lie outside the patch folders, and marks made
 * by another instance. Each test gets a browser from open(), drives it through its own methods or
 * simulated clicks, and then checks the widgets, the manager's trees, the library file and the
 * patch files on disk. The manager outlives browser.reset(), which lets a reopened browser be
 * compared with the one closed before it. Failures are provoked with a scoped file-size limit,
 * read-only or deleted files, a named pipe in place of the library file, and hooks on the rename
 * worker.
 */
#include "ShellTestSupport.h"
#include "gui/Vellix_LookAndFeel.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/BuildFolder.h"
#include "support/NamedPipeTrap.h"
#include "support/ScopedFileSizeLimit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vellix::test
{
namespace
{
// The steps run in order and each starts from the state the previous one left, so the table is one
// scripted session rather than independent cases. Reordering rows changes what every later row
// should expect.
TEST_F (BrowserShell, EveryModeShowsItsPanelsAndBar)
{
    auto& b = open();
    // Both helpers click and then settle, so the visibility checks see the menu after its show or
    // hide has taken effect.
    const auto openMenu = [&]
    { b.libraryPanel.addCollectionButton.triggerClick(); settle(); };
    const auto closeMenu = [&]
    { b.addCollectionMenu.closeButton.triggerClick(); settle(); };

    // savePanel and menu are the expected visibilities and bar is the bottom bar set expected.
    // saveFlag and menuFlag are the values stored under IDs::saveMenuVisible and
    // IDs::addCollectionVisible. For example, in "showSaveMenu hides the menu but keeps its flag"
    // menu is false while menuFlag stays true. That kept flag is why the following
    // showLoadMenu(false) brings the menu back, while showLoadMenu(true) clears both.
    const struct
    {
        const char* what;
        std::function<void()> operation;
        bool savePanel, menu;
        Bar bar;
        bool saveFlag, menuFlag;
    } steps[] = {
        { "a new instance", [] {}, false, false, Bar::load, false, false },
        { "showSaveMenu", [&]
          { b.showSaveMenu(); },
          true, false, Bar::save, true, false },
        { "open the menu over the save page", [&]
          { b.savePanel.folderButton.triggerClick(); settle(); },
          true, true, Bar::addCollection, true, true },
        { "close it again", closeMenu, true, false, Bar::save, true, false },
        { "showLoadMenu(true)", [&]
          { b.showLoadMenu (true); },
          false, false, Bar::load, false, false },
        { "open the menu in load mode", openMenu, false, true, Bar::addCollection, false, true },
        { "showSaveMenu hides the menu but keeps its flag", [&]
          { b.showSaveMenu(); },
          true, false, Bar::save, true, true },
        { "showLoadMenu(false) shows it again", [&]
          { b.showLoadMenu (false); },
          false, true, Bar::addCollection, false, true },
        { "showLoadMenu(true) clears it", [&]
          { b.showLoadMenu (true); },
          false, false, Bar::load, false, false },
    };

    for (const auto& s : steps)
    {
        s.operation();
        SCOPED_TRACE (s.what);
        EXPECT_EQ (b.savePanel.isVisible(), s.savePanel);
        EXPECT_EQ (b.addCollectionMenu.isVisible(), s.menu);
        EXPECT_EQ (barSet(), s.bar);
        EXPECT_EQ (flag (IDs::saveMenuVisible), s.saveFlag);
        EXPECT_EQ (flag (IDs::addCollectionVisible), s.menuFlag);
        // isSaveMenuVisible must agree with the stored flag and not only with the panel's
        // visibility.
        EXPECT_EQ (b.isSaveMenuVisible(), s.saveFlag);
    }
}

// The first browser is closed at the end of the inner block, so only what the manager keeps can
// reach the second open(). This covers the form text, the chosen collection row and the search
// text.
TEST_F (BrowserShell, AReopenedBrowserIsAsItWasLeft)
{
    {
        auto& b = open();
        // A new instance's form starts with the name "Untitled" and the collection "Init".
        EXPECT_EQ (b.savePanel.boxes[SaveFormModel::nameBox].getText(), "Untitled") << "a new instance's form";
        EXPECT_EQ (b.savePanel.formTree[collectionID].toString(), "Init");

        b.showSaveMenu();
        // The true argument sends the text-change message, so the form model hears the edit as if
        // it had been typed.
        b.savePanel.boxes[SaveFormModel::nameBox].setText ("Half Ty", true);
        b.savePanel.boxes[SaveFormModel::notesBox].setText ("warm pad", true);
        settle();
        auto& collections = b.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn);
        collections.setToValue (collections.findRow ("Init"), true);
        b.libraryPanel.model.setSearchText ("~mi");
        // The add-collection button is clicked while the save page is up. After the reopen, the
        // save page is shown and the menu is not.
        b.libraryPanel.addCollectionButton.triggerClick();
        browser.reset();
    }

    auto& again = open();
    settle();
    EXPECT_TRUE (again.savePanel.isVisible());
    EXPECT_FALSE (again.addCollectionMenu.isVisible()) << "save mode wins over the menu";
    EXPECT_EQ (barSet(), Bar::save);
    EXPECT_EQ (again.savePanel.boxes[SaveFormModel::nameBox].getText(), "Half Ty");
    EXPECT_EQ (again.savePanel.boxes[SaveFormModel::notesBox].getText(), "warm pad");
    EXPECT_EQ (again.savePanel.formTree[nameID].toString(), "Half Ty");
    EXPECT_EQ ((*manager->guiProperties)[IDs::searchBarText].toString(), "~mi");
    EXPECT_EQ (again.libraryPanel.patchHeader.searchBox.getText(), "~mi");
    EXPECT_EQ (again.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn).getSelectedNames().joinIntoString (","), "Init");
}

// The library, the save page, the add-collection menu and the alert area share one rectangle, so
// the pages and alerts cover the library exactly. The rectangle runs from y 260 to 670, which is
// where the 120-high bottom bar starts. The macro section spans x 360 to 1100 and the patch info
// spans x 1150 to 1470, both above it from y 30 to 240.
TEST_F (BrowserShell, ThePixelLayoutPutsThePagesOverTheLibraryAndAlertsThere)
{
    auto& b = open();
    const juce::Rectangle<int> middle (10, 260, 1480, 410);
    EXPECT_EQ (b.libraryPanel.getBounds(), middle);
    EXPECT_EQ (b.savePanel.getBounds(), middle);
    EXPECT_EQ (b.addCollectionMenu.getBounds(), middle);
    EXPECT_EQ (b.bottomBar.getBounds(), juce::Rectangle<int> (10, 670, 1480, 120));
    EXPECT_EQ (b.macroSection.getBounds(), juce::Rectangle<int> (360, 30, 740, 210));
    EXPECT_EQ (b.patchInfo.getBounds(), juce::Rectangle<int> (1150, 30, 320, 210));
    EXPECT_EQ (b.alertManager.alertBounds, middle);
    // Both flags start true, so a call that left them untouched would fail the check below rather
    // than pass it.
    bool self = true, children = true;
    b.border.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "the border takes no clicks";

    // Each row pairs a font multiplier with the popup item height it should give: 50 pixels per
    // unit, so 1.5 gives 75 and 1.0 gives 50. The second row checks that the height shrinks back
    // and does not merely grow.
    const struct
    {
        float multiplier;
        int itemHeight;
    } sizes[] = { { 1.5f, 75 }, { 1.0f, 50 } };

    for (const auto& s : sizes)
    {
        b.setFontSize (s.multiplier);
        EXPECT_EQ (b.libraryPanel.sortPopup.getShownItemHeight(), s.itemHeight);
        EXPECT_EQ (b.savePanel.authorAutoFill.popup.getShownItemHeight(), s.itemHeight);
    }
}

// A heart and a rank on a row that is not the current patch must reach that row's file and library
// entry only. Nothing is loaded, no "changed" event is sent, and the current patch's metadata and
// file keep their values.
TEST_F (BrowserShell, AHeartOnAnotherRowLeavesTheCurrentPatchAlone)
{
    auto& b = open();
    select ("Mine");
    ASSERT_EQ (currentName(), "Mine");
    const auto mineFile = user.getChildFile ("Mine.xml");
    // The log is cleared and the recorder is attached only now, so the opening selection's events
    // do not count toward the "changed" check.
    log.events.clear();
    manager->listeners.add (&recorder);

    auto bright = entryNamed ("Bright");
    b.setPatchFavState (true, bright);
    b.setPatchAlphaState (3, bright);

    // Bright lies in the factory folder, and the metadata child of its file must hold the new
    // heart as "1" and the rank as "3".
    const auto brightFile = PatchFile::readFile (factory.getChildFile ("Bright.xml")).getChildWithName (metaDataID);
    EXPECT_EQ (brightFile[favID].toString(), "1");
    EXPECT_EQ (brightFile[alphaID].toString(), "3");
    EXPECT_EQ ((int) entryNamed ("Bright")[favID], 1);
    EXPECT_EQ ((int) entryNamed ("Bright")[alphaID], 3);

    EXPECT_EQ (currentName(), "Mine") << "nothing was loaded";
    EXPECT_EQ (log.count ("changed"), 0);
    EXPECT_EQ (manager->currentMetadata[favID].toString(), "0");
    EXPECT_FALSE (manager->currentMetadata.hasProperty (alphaID));
    EXPECT_FALSE ((bool) entryNamed ("Bright")[selectedID]);
    EXPECT_EQ (PatchFile::readFile (mineFile).getChildWithName (metaDataID)[favID].toString(), "0");

    // The current patch's own heart reaches its file, its metadata and the form.
    b.savePanel.patchSelected (manager->metadataLibrary->selectedNode);
    auto mine = entryNamed ("Mine");
    b.setPatchFavState (true, mine);
    EXPECT_TRUE ((bool) manager->currentMetadata[favID]);
    EXPECT_TRUE ((bool) b.savePanel.formTree[favID]);
    EXPECT_EQ (PatchFile::readFile (mineFile).getChildWithName (metaDataID)[favID].toString(), "1");
    manager->listeners.remove (&recorder);
}

TEST_F (BrowserShell, QuickSaveReportsOnlyAWriteThatHappened)
{
    auto& b = open();
    select ("Mine");
    // With the stored confirmation state set false, doQuickSave writes without first asking. The
    // question-open test leaves it unset and so gets the question alert instead.
    manager->perUserState->getOrCreateChildWithName (IDs::QsConfimationState, nullptr).setProperty (IDs::state, false, nullptr);
    b.savePanel.patchSelected (manager->metadataLibrary->selectedNode);
    manager->listeners.add (&recorder);
    log.events.clear();

    // A written quick save reports one "overwritten" event and raises no alert.
    b.doQuickSave();
    EXPECT_EQ (log.count ("overwritten"), 1);
    EXPECT_TRUE (b.alertManager.notifications.empty());

    // The current file's folder is gone: a warning, and no report of a save.
    log.events.clear();
    // With Mine.xml deleted, the quick save must raise exactly one alert and send no "overwritten"
    // event.
    ASSERT_TRUE (user.getChildFile ("Mine.xml").deleteFile());
    b.doQuickSave();
    settle();
    EXPECT_EQ (log.count ("overwritten"), 0);
    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    manager->listeners.remove (&recorder);
}

// On a full disk (the file-size limit: no room at all, or room for part of the file) a heart, a
// rank, a Quick Save and a Save As change nothing: each says so with the patch or its file and
// the system's reason, and the file, the library and the rows keep what the file holds.
TEST_F (BrowserShell, OnAFullDiskAHeartARankOrASaveChangesNothingAndSaysWhy)
{
    auto& b = open();
    select ("Mine");
    // The quick-save question is turned off, so the quick-save case writes at once inside the size
    // limit.
    manager->perUserState->getOrCreateChildWithName (IDs::QsConfimationState, nullptr).setProperty (IDs::state, false, nullptr);
    settle();

    const auto mineFile = user.getChildFile ("Mine.xml");
    const auto mineText = mineFile.loadFileAsString();
    const auto fresh = user.getChildFile ("Fresh.xml");
    // The listing is recursive and sorted case-sensitively, and it keeps names only. This lets two
    // snapshots be compared regardless of the order the file system returns them in.
    const auto filesInUser = [this]
    {
        // Hidden ones too, where a temporary file would be.
        juce::StringArray names;

        for (const auto& file : user.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    };
    const auto filesBefore = filesInUser();

    // strerror(EFBIG) is the text the system gives for a write past the process's file-size limit,
    // which is how the limit surfaces as the reason.
    const auto reason = "Reason: " + juce::String (std::strerror (EFBIG));
    // The heart and the rank share one message naming Mine's file. The two saves name the file
    // they tried to write: Mine.xml for the quick save and Fresh.xml for the Save As.
    const auto notChanged = "\"Mine\" has not been changed: its file could not be written.\n" + mineFile.getFullPathName() + "\n" + reason;
    const auto notSaved = [&reason] (const juce::File& file)
    { return "Could not write the patch file:\n" + file.getFullPathName() + "\n" + reason + "\nNothing has been saved."; };

    const struct
    {
        const char* what;
        std::function<void()> action;
        juce::String message;
    } cases[] = {
        { "a heart", [&]
          {
              auto mine = entryNamed ("Mine");
              b.setPatchFavState (true, mine);
          },
          notChanged },
        { "a rank", [&]
          {
              auto mine = entryNamed ("Mine");
              b.setPatchAlphaState (2, mine);
          },
          notChanged },
        { "a quick save", [&]
          { b.doQuickSave(); },
          notSaved (mineFile) },
        { "a save as", [&]
          { b.saveAsChosen (fresh); },
          notSaved (fresh) },
    };

    // A limit of 0 bytes stops any write from starting. A limit of 64 bytes lets a write begin and
    // fail part way, which checks that no partial or temporary file is left behind.
    for (const rlim_t room : { (rlim_t) 0, (rlim_t) 64 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", room for " + juce::String ((int) room) + " bytes");
            auto mine = entryNamed ("Mine");
            // Every case starts with Mine shown in the form, so the quick save targets Mine.xml
            // and a heart on Mine also touches the form.
            b.savePanel.patchSelected (mine);

            {
                // The limit covers only the action. settle() and the checks run after the limit is
                // lifted, so the alert and the file reads are not limited themselves.
                ScopedFileSizeLimit fullDisk (room);
                c.action();
            }

            settle();
            ASSERT_EQ (b.alertManager.notifications.size(), 1u);
            EXPECT_EQ (b.alertManager.getNewestAlert()->getTitle(), "WARNING");
            EXPECT_EQ (b.alertManager.getNewestAlert()->getMessage(), c.message);
            // Dismissing the alert leaves no notifications, so the next case's size check counts
            // only its own alert.
            b.alertManager.getNewestAlert()->buttonPressed (0);
            settle();

            // After each failure, the file text, the folder listing, the library entry, the list
            // row and the current patch path must all be as before the action.
            EXPECT_EQ (mineFile.loadFileAsString(), mineText);
            EXPECT_EQ (filesInUser(), filesBefore) << "nothing half-written left behind";
            EXPECT_EQ (entryNamed ("Mine")[favID].toString(), "0") << "the library";
            EXPECT_FALSE (entryNamed ("Mine").hasProperty (alphaID));
            EXPECT_FALSE (entryNamed ("Fresh").isValid());

            const auto row = b.libraryPanel.model.findPatchRow ("Mine");
            ASSERT_GE (row, 0);
            EXPECT_FALSE ((bool) b.libraryPanel.model.patchTree.getChild (row)[favID]) << "the row";
            EXPECT_EQ (currentName(), "Mine");
            EXPECT_EQ (manager->currentPatchPath, mineFile.getFullPathName());
        }
    }
}

TEST_F (BrowserShell, AQuickSaveWritesTheCurrentFileOutsideThePatchFoldersAndNeverAFileItNoLongerHolds)
{
    // Kept outside the patch folders; the User folder holds another file of the same name.
    const auto stray = writePatch (root.getChildFile ("elsewhere/Stray.xml"), makePatch ("Stray", { { ids::VCFFreq, "100" } }));
    // The User folder gets its own Stray.xml with a different cutoff value. The test checks its
    // text stays byte-identical, so a save that picked the file by name would be caught.
    const auto sameName = writePatch (user.getChildFile ("Stray.xml"), makePatch ("Stray", { { ids::VCFFreq, "200" } }));
    const auto sameNameText = sameName.loadFileAsString();
    // Loading by full path makes the stray file outside the folders the current patch.
    manager->handlePatchLoad (stray.getFullPathName());

    auto& b = open();
    manager->perUserState->getOrCreateChildWithName (IDs::QsConfimationState, nullptr).setProperty (IDs::state, false, nullptr);
    // The form keeps the name "Stray", so the quick save is not under another name. The author
    // "Bob" is the change to look for in the file.
    b.savePanel.formTree.setProperty (nameID, "Stray", nullptr);
    b.savePanel.formTree.setProperty (authorID, "Bob", nullptr);

    b.doQuickSave();
    settle();
    EXPECT_TRUE (b.alertManager.notifications.empty());
    EXPECT_EQ (PatchFile::readFile (stray).getChildWithName (metaDataID)[authorID].toString(), "Bob");
    EXPECT_EQ (sameName.loadFileAsString(), sameNameText);
    EXPECT_EQ (manager->currentPatchPath, stray.getFullPathName());

    // Another patch in its place: not overwritten, and the alert names the file.
    writePatch (stray, makePatch ("Someone Else", {}));
    const auto otherText = stray.loadFileAsString();
    b.doQuickSave();
    settle();
    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    const auto message = b.alertManager.getNewestAlert()->getMessage();
    EXPECT_TRUE (message.contains (stray.getFullPathName()) && message.contains ("no longer holds the patch 'Stray'")) << message;
    EXPECT_EQ (stray.loadFileAsString(), otherText);
    EXPECT_EQ (sameName.loadFileAsString(), sameNameText);
}

// Another instance deletes the current file, or puts another patch in its place, while the
// quick-save question is open: OK says which, and writes nothing.
TEST_F (BrowserShell, AQuickSaveWhoseFileWentWhileItsQuestionWasOpenSaysSoAndWritesNothing)
{
    const auto mineFile = user.getChildFile ("Mine.xml");
    const auto mineText = mineFile.loadFileAsString();

    // replaced selects whether the file is swapped for another patch or deleted. message is the
    // exact report expected after OK is pressed.
    const struct
    {
        const char* what;
        bool replaced;
        juce::String message;
    } cases[] = {
        { "deleted", false, "'" + mineFile.getFullPathName() + "'\nThe file of the patch 'Mine' is gone, so nothing has been saved." },
        { "another patch in its place", true, "'" + mineFile.getFullPathName() + "'\nThis file no longer holds the patch 'Mine', so it has not been overwritten." },
    };

    auto& b = open();
    manager->listeners.add (&recorder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case restores Mine.xml first, because the previous case deleted or replaced it.
        ASSERT_TRUE (mineFile.replaceWithText (mineText));
        select ("Mine");
        b.savePanel.patchSelected (manager->metadataLibrary->selectedNode);
        b.doQuickSave();
        settle();
        // The confirmation state is not turned off here, so doQuickSave opens the question alert
        // instead of writing.
        ASSERT_EQ (b.alertManager.notifications.size(), 1u) << "the question";

        if (c.replaced)
            writePatch (mineFile, makePatch ("Someone Else", {}));
        else
            ASSERT_TRUE (mineFile.deleteFile());

        // What is on disk just before OK is captured, so the check after OK can show that the file
        // was not written. An empty string stands for a deleted file.
        const auto left = mineFile.existsAsFile() ? mineFile.loadFileAsString() : juce::String();
        log.events.clear();
        b.alertManager.getNewestAlert()->buttonPressed (0);
        settle();

        // After OK, exactly one notification remains: the report that replaced the question.
        ASSERT_EQ (b.alertManager.notifications.size(), 1u);
        EXPECT_EQ (b.alertManager.getNewestAlert()->getMessage(), c.message);
        EXPECT_EQ (mineFile.existsAsFile(), c.replaced) << "nothing written";
        EXPECT_EQ (mineFile.existsAsFile() ? mineFile.loadFileAsString() : juce::String(), left);
        EXPECT_EQ (log.count ("overwritten"), 0);
        b.alertManager.getNewestAlert()->buttonPressed (0);
        settle();
    }

    manager->listeners.remove (&recorder);
}

TEST_F (BrowserShell, AQuickSaveUnderAnotherNameNamesThisPlatformsCommandKey)
{
    auto& b = open();
    select ("Mine");
    b.savePanel.patchSelected (manager->metadataLibrary->selectedNode);
    // The form names "Mine 2" while the current file holds Mine, so the quick save does not write.
    // Instead it raises an alert naming the platform's key.
    b.savePanel.formTree.setProperty (nameID, "Mine 2", nullptr);

    b.doQuickSave();
    settle();
    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    const auto& message = b.alertManager.notifications.back()->getMessage();
   #if JUCE_MAC
    EXPECT_TRUE (message.contains ("without the Command key")) << message;
   #else
    EXPECT_TRUE (message.contains ("without the Ctrl key")) << message;
    EXPECT_FALSE (message.contains ("Command")) << message;
   #endif
}

TEST_F (BrowserShell, ARenameRewritesTheCollectionsFilesAndClosingWaitsForIt)
{
    // Writes 60 patch files, R0 to R59, all in the given collection, then rescans so the library
    // tree lists them.
    const auto writeCollection = [this] (const juce::String& collection)
    {
        for (int i = 0; i < 60; ++i)
        {
            auto patch = makePatch ("R" + juce::String (i), { { ids::VCFFreq, "300" } });
            patch.getChildWithName (metaDataID).setProperty (collectionID, collection, nullptr);
            writePatch (user.getChildFile ("R" + juce::String (i) + ".xml"), patch);
        }

        manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                        manager->legacyPatchTest);
    };

    // Reads every file back and checks that it still parses as a whole patch, which catches a file
    // cut short by the worker. It then counts those holding the collection.
    const auto countIn = [this] (const juce::String& collection)
    {
        int count = 0;

        for (int i = 0; i < 60; ++i)
        {
            const auto patch = PatchFile::readFile (user.getChildFile ("R" + juce::String (i) + ".xml"));
            EXPECT_TRUE (patch.hasType (PatchFile::patchID)) << "every file is whole";
            count += patch.getChildWithName (metaDataID)[collectionID].toString() == collection ? 1 : 0;
        }

        return count;
    };

    writeCollection ("Old");
    auto& b = open();
    b.renameCollection ("New", "Old");
    // The rename runs on a task, so the checks wait until the task is no longer in progress.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! b.renameTask.isRunInProgress(); }));
    EXPECT_EQ (countIn ("New"), 60);
    EXPECT_EQ (entryNamed ("R7")[collectionID].toString(), "New");
    // The collection row that was chosen follows the collection to its new name.
    EXPECT_EQ (b.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn).getSelectedNames().joinIntoString (","), "New");

    // The editor closes while the worker is busy: the rename still renames every patch.
    writeCollection ("Old");
    b.renameCollection ("New", "Old");
    browser.reset();
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return entryNamed ("R59")[collectionID].toString() == "New"; }));
    EXPECT_EQ (countIn ("New"), 60);
    EXPECT_EQ (entryNamed ("R0")[collectionID].toString(), "New");
}

/** The names of the patches the patch column lists, in order. */
juce::String listedPatches (Kortan_PatchBrowser& b)
{
    juce::StringArray names;

    for (const auto& row : b.libraryPanel.model.patchTree)
        names.add (row.getType().toString());

    return names.joinIntoString (",");
}

/** The rows a filter column's list box shows selected, by name. */
juce::String shownChoice (VOReze_UPB_List& list)
{
    juce::StringArray names;
    const auto rows = list.listBox.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        names.add (list.model.getRowName (rows[i]));

    return names.joinIntoString (",");
}

TEST_F (BrowserShell, TheChosenFilterRowsComeBackAfterSavesAndARename)
{
    // Writes a patch in the collection "Mine Col" with the given category. Mine and Other differ
    // only in name and category.
    const auto writeTagged = [this] (const juce::String& name, const juce::String& category)
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "700" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, "Mine Col", nullptr);
        patch.getChildWithName (metaDataID).setProperty (categoryID, category, nullptr);
        writePatch (user.getChildFile (name + ".xml"), patch);
    };

    writeTagged ("Mine", "Pads");
    writeTagged ("Other", "Leads");
    manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                    manager->legacyPatchTest);
    manager->perUserState->getOrCreateChildWithName (IDs::QsConfimationState, nullptr).setProperty (IDs::state, false, nullptr);

    auto& b = open();
    b.addToDesktop (0); // the form's add-tag fields take the focus back
    b.setVisible (true);
    settle();
    auto& panel = b.libraryPanel;

    const auto choose = [&] (VOReze_UPB_List& list, const juce::String& tag)
    {
        list.model.setToValue (list.model.findRow (tag), true);
        settle();
    };

    // Field 0 is the collection and field 1 the category: typing "Fresh" into 0 gives Mine 3 the
    // collection "Fresh", and typing "Basses" into 1 gives Other that category. The add button
    // commits the typed text.
    const auto typeIntoForm = [&] (int field, const juce::String& text)
    {
        b.savePanel.addFields[(size_t) field].setText (text, true);
        b.savePanel.addFields[(size_t) field].addButton.triggerClick();
        settle();
    };

    // Sets the name, the save location and files.nextChoice, the file the Save As is to use,
    // before doSaveAs runs.
    const auto saveAs = [&] (const juce::String& name)
    {
        b.savePanel.boxes[SaveFormModel::nameBox].setText (name, true);
        settle();
        b.savePanel.saveLocation = user;
        files.nextChoice = user.getChildFile (name + ".xml");
        b.doSaveAs();
        settle();
    };

    // Opens the rename alert from the collection list and waits until it is visible before typing
    // into it. It then confirms and waits for both the rename task and every alert to be gone.
    const auto renameChosenCollection = [&] (const juce::String& newName)
    {
        panel.collectionList.showRenameAlert();
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return b.alertManager.getNewestAlert() != nullptr && b.alertManager.getNewestAlert()->isVisible(); }));
        b.alertManager.getNewestAlert()->textBox->setText (newName, true);
        b.alertManager.getNewestAlert()->buttonPressed (0); // "Confirm"
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return ! b.renameTask.isRunInProgress() && b.alertManager.notifications.empty(); }));
        settle();
    };

    // loaded is the patch shown in the form first, and collection and category are the rows chosen
    // before the action. listedBefore is asserted, so a wrong setup fails early instead of skewing
    // the after-checks.
    const struct
    {
        const char* what;
        const char* loaded; // loaded and shown in the form first; none for a rename
        const char* collection; // the rows chosen before
        const char* category;
        const char* listedBefore;
        std::function<void()> action;
        const char* collectionAfter;
        const char* categoryAfter;
        const char* listedAfter;
    } steps[] = {
        { "a quick save", "Mine", "Mine Col", "Pads", "Mine", [&]
          { b.doQuickSave(); settle(); },
          "Mine Col", "Pads", "Mine" },
        { "a Save As under a new name", "Mine", "Mine Col", "Pads", "Mine", [&]
          { b.showSaveMenu(); saveAs ("Mine 2"); },
          "Mine Col", "Pads", "Mine,Mine 2" },
        { "a Save As into a collection and a category typed in the form: the rows chosen before stay", "Mine", "Mine Col", "Pads",
          "Mine,Mine 2", [&]
          { b.showSaveMenu(); typeIntoForm (0, "Fresh"); typeIntoForm (1, "Strings"); saveAs ("Mine 3"); },
          "Mine Col", "Pads", "Mine,Mine 2" },
        { "a rename of the chosen collection: it stays chosen under its new name", nullptr, "Mine Col", "Pads", "Mine,Mine 2", [&]
          { renameChosenCollection ("Our Col"); },
          "Our Col", "Pads", "Mine,Mine 2" },
        { "a quick save that leaves the chosen category without patches: that column alone goes back to ALL", "Other", "Our Col",
          "Leads", "Other", [&]
          { b.showSaveMenu(); typeIntoForm (1, "Basses"); b.doQuickSave(); settle(); },
          "Our Col", "ALL", "Mine,Mine 2,Other" },
    };

    // Step five traced: Other is the only Leads patch, and the quick save moves it to Basses.
    // Leads is left empty, so the category column falls back to ALL while the collection stays
    // "Our Col". The list then shows Mine, Mine 2 and Other, but not Mine 3, whose collection is
    // Fresh.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);

        if (s.loaded != nullptr)
        {
            select (s.loaded);
            b.savePanel.patchSelected (manager->metadataLibrary->selectedNode);
        }

        // Load mode is restored before each step, so the rows are chosen on the library page
        // whatever the previous step showed.
        b.showLoadMenu (true);
        choose (panel.collectionList, s.collection);
        choose (panel.categoryList, s.category);
        ASSERT_EQ (listedPatches (b), juce::String (s.listedBefore));

        s.action();
        EXPECT_TRUE (b.alertManager.notifications.empty());

        EXPECT_EQ (panel.model.getColumn (LibraryFilterModel::collectionColumn).getSelectedNames().joinIntoString (","), juce::String (s.collectionAfter));
        EXPECT_EQ (panel.model.getColumn (LibraryFilterModel::categoryColumn).getSelectedNames().joinIntoString (","), juce::String (s.categoryAfter));
        EXPECT_EQ (shownChoice (panel.collectionList), juce::String (s.collectionAfter));
        EXPECT_EQ (shownChoice (panel.categoryList), juce::String (s.categoryAfter));
        EXPECT_EQ (listedPatches (b), juce::String (s.listedAfter));

        // A reopened browser starts from the same rows.
        EXPECT_EQ ((*manager->guiProperties)[IDs::colLBState][0].toString(), juce::String (s.collectionAfter));
        EXPECT_EQ ((*manager->guiProperties)[IDs::catLBState][0].toString(), juce::String (s.categoryAfter));
    }

    // The values typed into the form reached the library entries, not only the files.
    EXPECT_EQ (entryNamed ("Mine 3")[collectionID].toString(), "Fresh");
    EXPECT_EQ (entryNamed ("Other")[categoryID].toString(), "Basses");
}

TEST_F (BrowserShell, ARenameThatCannotRewriteSomeFilesRenamesOnlyTheOthersAndNamesThem)
{
    const auto writeIn = [this] (const juce::String& name, const juce::String& collection)
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, collection, nullptr);
        return writePatch (user.getChildFile (name + ".xml"), patch);
    };

    writeIn ("Open 1", "Old");
    const auto locked = writeIn ("Locked 1", "Old");
    writeIn ("Open 2", "Old");
    const auto lockedToo = writeIn ("Locked 2", "Old");
    manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                    manager->legacyPatchTest);

    // Two of the four files are made read-only, so the worker can rewrite only the two open ones.
    for (const auto& file : { locked, lockedToo })
        ASSERT_TRUE (file.setReadOnly (true));

    const auto lockedText = locked.loadFileAsString();
    auto& b = open();
    b.renameCollection ("New", "Old");
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! b.renameTask.isRunInProgress(); }));
    settle();

    // The locked files are made writable again once the rename has finished.
    for (const auto& file : { locked, lockedToo })
        file.setReadOnly (false);

    const auto collectionOf = [this] (const juce::String& name)
    { return entryNamed (name)[collectionID].toString().toStdString(); };

    EXPECT_EQ (collectionOf ("Open 1"), "New");
    EXPECT_EQ (collectionOf ("Open 2"), "New");
    EXPECT_EQ (collectionOf ("Locked 1"), "Old") << "the library shows what the file holds";
    EXPECT_EQ (collectionOf ("Locked 2"), "Old");
    EXPECT_EQ (locked.loadFileAsString(), lockedText);

    // Also in the library file a new instance starts from.
    manager->metadataLibrary->populateVTFromFile();
    EXPECT_EQ (collectionOf ("Locked 1"), "Old");
    EXPECT_EQ (collectionOf ("Open 1"), "New");

    auto& collections = b.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn);
    // "Old" still has a row, so the two patches that kept it can still be filtered to, while the
    // chosen row moves to "New".
    EXPECT_GT (collections.findRow ("Old"), 0) << "the patches left behind stay reachable";
    EXPECT_EQ (collections.getSelectedNames().joinIntoString (","), "New");

    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    const auto message = b.alertManager.getNewestAlert()->getMessage();
    EXPECT_TRUE (message.startsWith ("2 patch file(s) could not be rewritten; these patches keep the collection \"Old\"")) << message;
    EXPECT_TRUE (message.contains ("Locked 1") && message.contains ("Locked 2")) << message;
    EXPECT_FALSE (message.contains ("Open")) << message;
}

TEST_F (BrowserShell, ARenameOnAFullDiskKeepsEveryPatchAndGivesTheSystemsReasonOnce)
{
    juce::Array<juce::File> files;

    for (int i = 1; i <= 3; ++i)
    {
        auto patch = makePatch ("Patch " + juce::String (i), { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, "Old", nullptr);
        files.add (writePatch (user.getChildFile ("Patch " + juce::String (i) + ".xml"), patch));
    }

    manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                    manager->legacyPatchTest);
    const auto before = files[0].loadFileAsString();

    // The disk is full while the job writes the patch files, not as the library is stored after.
    auto& task = manager->collectionRename->task;
    const auto job = task.runTask;
    task.runTask = [job]
    {
        ScopedFileSizeLimit fullDisk (0);
        job();
    };

    auto& b = open();
    b.renameCollection ("New", "Old");
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! b.renameTask.isRunInProgress(); }));
    settle();
    task.runTask = job;

    EXPECT_EQ (files[0].loadFileAsString(), before);

    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ (entryNamed ("Patch " + juce::String (i))[collectionID].toString(), "Old");

    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    const auto message = b.alertManager.getNewestAlert()->getMessage();
    EXPECT_TRUE (message.startsWith ("3 patch file(s) could not be rewritten; these patches keep the collection \"Old\"")) << message;
    EXPECT_TRUE (message.contains ("Patch 1") && message.contains ("Patch 2") && message.contains ("Patch 3")) << message;

    const auto lines = juce::StringArray::fromLines (message);
    // Three files fail for the same reason, yet the reason line must appear exactly once in the
    // message.
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "Reason: " + juce::String (std::strerror (EFBIG))), 1) << message;
}

TEST_F (BrowserShell, ClosingTheEditorDuringARenameLetsItRenameTheWholeCollection)
{
    constexpr int numPatches = 5;
    const auto fileOf = [this] (const juce::String& name)
    { return user.getChildFile (name + ".xml"); };
    const auto collectionInFile = [&] (const juce::String& name)
    { return PatchFile::readFile (fileOf (name)).getChildWithName (metaDataID)[collectionID].toString(); };

    const struct
    {
        const char* when;
        bool closes;
        // The cases cover closing while the first file is read, closing part way, closing after
        // the worker is done but before the completion runs, and not closing at all.
        int heldAt; // the patch (in library order) whose file the worker is reading when the editor closes; -1: none
    } cases[] = {
        { "closed while the first file is read", true, 0 },
        { "closed after some files", true, 2 },
        { "closed after all files, before the completion", true, -1 },
        { "left open until the rename completes", false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);

        for (int i = 0; i < numPatches; ++i)
        {
            auto patch = makePatch ("R" + juce::String (i), { { ids::VCFFreq, "300" } });
            patch.getChildWithName (metaDataID).setProperty (collectionID, "Old", nullptr);
            writePatch (fileOf ("R" + juce::String (i)), patch);
        }

        manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                        manager->legacyPatchTest);
        juce::StringArray order; // the collection's patches in the order the worker meets them

        // order holds the collection's patches in library order, the order the worker meets them.
        // It names the held file and the patch shown in the form.
        for (const auto& entry : manager->metadataLibrary->libraryTree)
            if (entry[collectionID].toString() == "Old")
                order.add (entry[nameID].toString());

        ASSERT_EQ (order.size(), numPatches);

        // The patch shown in the save form is the last one the rename rewrites.
        const auto current = order[numPatches - 1];
        // b is a pointer because a case that closes the browser opens a new one later and must
        // point at it.
        auto* b = &open();
        select (current);
        settle();
        ASSERT_EQ (b->savePanel.formTree[collectionID].toString(), "Old");

        // Both flags are shared between the test thread and the worker's hook, so they are atomic.
        std::atomic<bool> workerReading { false }, closed { false };
        const auto held = c.heldAt >= 0 ? fileOf (order[c.heldAt]) : juce::File();

        if (held != juce::File())
        {
            // The worker is held at this file until the editor has closed (or, should closing
            // wait for the worker, for a few seconds).
            manager->collectionRename->onReachingFile = [&workerReading, &closed, held] (const juce::File& file)
            {
                if (file != held)
                    return;

                workerReading = true;

                for (int waited = 0; ! closed && waited < 5000; ++waited)
                    juce::Thread::sleep (1);
            };

            b->renameCollection ("New", "Old");

            // The test thread waits until the worker has reached the held file, so the close
            // really happens during the read.
            while (! workerReading)
                juce::Thread::sleep (1);
        }
        else
        {
            b->renameCollection ("New", "Old");

            // Done with every file, but the completion has not had its turn.
            while (b->renameTask.isThreadRunning())
                juce::Thread::sleep (1);
        }

        if (c.closes)
        {
            browser.reset();
            closed = true;
        }

        const auto renamedInMemory = [&]
        {
            for (const auto& name : order)
                if (entryNamed (name)[collectionID].toString() != "New")
                    return false;

            return true;
        };

        EXPECT_TRUE (runMessageLoopUntil (renamedInMemory));
        // Setting closed again releases a worker that might still be held if the in-memory wait
        // timed out.
        closed = true;
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return ! manager->collectionRename->isRunning(); }));
        // The hook is cleared so the next case's rename is not held by this case's file.
        manager->collectionRename->onReachingFile = nullptr;
        settle();

        // The stored library is read through the gzip handler, so each entry's collection can be
        // checked as saved, not only in memory.
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);

        for (const auto& name : order)
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (collectionInFile (name), "New");
            EXPECT_EQ (entryNamed (name)[collectionID].toString(), "New") << "in memory";
            EXPECT_EQ (stored.getChildWithProperty (nameID, name)[collectionID].toString(), "New") << "in the library file";
        }

        // A quick save, of the patch the form still shows and of one chosen again, keeps the
        // new collection.
        if (c.closes)
            b = &open();

        settle();
        EXPECT_TRUE (b->alertManager.notifications.empty()) << "nothing was left behind";
        // The question is turned off, so each quick save writes at once and its file can be read
        // back.
        manager->perUserState->getOrCreateChildWithName (IDs::QsConfimationState, nullptr).setProperty (IDs::state, false, nullptr);

        // The patch the form still shows is saved first, then the first patch in order, selected
        // again. Both must keep "New".
        for (const auto& name : { current, order[0] })
        {
            SCOPED_TRACE ("quick save of " + name);

            if (name != currentName())
            {
                select (name);
                settle();
            }

            b->doQuickSave();
            settle();
            EXPECT_TRUE (b->alertManager.notifications.empty());
            EXPECT_EQ (collectionInFile (name), "New");
        }

        // Each case ends with the browser closed, so the next case starts from a fresh open().
        browser.reset();
        settle();
    }
}

TEST_F (BrowserShell, ARenameOverMissingAndUnwritableFilesSaysOnceWhatBecameOfEach)
{
    const auto writeIn = [this] (const juce::String& name, const juce::String& collection)
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, collection, nullptr);
        return writePatch (user.getChildFile (name + ".xml"), patch);
    };

    writeIn ("Here", "Old");
    const auto gone = writeIn ("Gone", "Old");
    const auto locked = writeIn ("Locked", "Old");
    manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                    manager->legacyPatchTest);
    // The file is deleted only after the rescan, so the library still holds an entry whose file is
    // gone.
    ASSERT_TRUE (gone.deleteFile());
    ASSERT_TRUE (locked.setReadOnly (true));

    auto& b = open();
    b.renameCollection ("New", "Old");
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! b.renameTask.isRunInProgress(); }));
    settle();
    locked.setReadOnly (false);

    EXPECT_EQ (entryNamed ("Here")[collectionID].toString(), "New");
    EXPECT_FALSE (entryNamed ("Gone").isValid());
    EXPECT_EQ (entryNamed ("Locked")[collectionID].toString(), "Old");

    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    const auto message = b.alertManager.getNewestAlert()->getMessage();
    // The message is cut into the part listing patches that keep "Old" and the part listing
    // patches removed from the library. This checks each patch is named in the right part only.
    const auto keptPart = message.fromFirstOccurrenceOf ("keep the collection \"Old\"", false, false).upToFirstOccurrenceOf ("\n\n1 patch", false, false);
    const auto removedPart = message.fromFirstOccurrenceOf ("removed from the library", false, false);
    EXPECT_TRUE (keptPart.contains ("Locked") && ! keptPart.contains ("Gone")) << message;
    EXPECT_TRUE (removedPart.contains ("Gone") && ! removedPart.contains ("Locked")) << message;
    EXPECT_FALSE (message.contains ("Here")) << message;
}

// The library file cannot take the rename (a pipe in its place): the patch files and the
// browser hold the new name all the same, and the browser says once that the library is not
// stored, never opening the pipe.
TEST_F (BrowserShell, ARenameTheLibraryFileCannotTakeRenamesTheFilesAndSaysTheLibraryIsNotStored)
{
    const juce::StringArray names { "One", "Two" };

    for (const auto& name : names)
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "300" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, "Old", nullptr);
        writePatch (user.getChildFile (name + ".xml"), patch);
    }

    manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles,
                                                    manager->legacyPatchTest);
    // A named pipe takes the library file's place, so storing the library must fail without the
    // browser opening it and blocking.
    ASSERT_TRUE (libraryFile.deleteFile());
    NamedPipeTrap pipe (libraryFile);
    ASSERT_TRUE (pipe.wasMade());

    auto& b = open();
    // The rename, the wait and settle() all run inside returnsWithoutOpening, so any attempt to
    // open the pipe in that span is caught.
    EXPECT_TRUE (pipe.returnsWithoutOpening ([&]
                                             {
                                                 b.renameCollection ("New", "Old");
                                                 ASSERT_TRUE (runMessageLoopUntil ([&]
                                                                                   { return ! b.renameTask.isRunInProgress(); }));
                                                 settle(); }));

    // The pipe must not have been replaced by a regular file.
    EXPECT_TRUE (pipe.isStillThere());

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (PatchFile::readFile (user.getChildFile (name + ".xml")).getChildWithName (metaDataID)[collectionID].toString(), "New");
        EXPECT_EQ (entryNamed (name)[collectionID].toString(), "New") << "the library shows what the files hold";
    }

    EXPECT_EQ (b.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn).getSelectedNames().joinIntoString (","), "New");
    ASSERT_EQ (b.alertManager.notifications.size(), 1u);
    const auto message = b.alertManager.getNewestAlert()->getMessage();
    EXPECT_TRUE (message.startsWith ("The patch library could not be stored in:\n" + libraryFile.getFullPathName())) << message;
}

TEST_F (BrowserShell, ClosingWithAuditionHeldReleasesTheNote)
{
    auto& b = open();
    // With auditionNote 64, pressing the audition button turns note 64 on, on channel 1.
    manager->auditionNote = 64;
    b.bottomBar.auditionButton.setState (juce::Button::buttonDown);
    EXPECT_TRUE (manager->auditionKeyboardState.isNoteOn (1, 64));

    manager->auditionNote = 70; // the slider moves while the note sounds
    browser.reset();
    // Closing must release the note that sounds, 64, and must not start or stop one for the
    // slider's new value, 70.
    EXPECT_FALSE (manager->auditionKeyboardState.isNoteOn (1, 64));
    EXPECT_FALSE (manager->auditionKeyboardState.isNoteOn (1, 70));
}
} // namespace
} // namespace vellix::test

namespace vellix::test
{
namespace
{
TEST_F (BrowserShell, TheFramedBrowserIsPaintedInBothModes)
{
    // Painted with the faces an open editor provides, as a user sees it.
    struct EditorsLook
    {
        EditorsLook()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            juce::Typeface::clearTypefaceCache();
        }

        ~EditorsLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        Vellix_LookAndFeel look;
    } editorsLook;

    // A global scale of 1 makes the snapshot's pixels line up with the component's bounds.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    auto& b = open();
    b.setBounds (0, 0, 2449, 1381); // the default editor's browser

    // Load mode is painted first. showSaveMenu is called only on the second pass, so the second
    // snapshot shows save mode.
    for (const auto* mode : { "load", "save" })
    {
        if (juce::String (mode) == "save")
            b.showSaveMenu();

        settle();
        const auto image = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);

        // The orange frame, the black rim inside it, the background inside that.
        EXPECT_EQ (image.getPixelAt (2, 700).withAlpha (1.0f), juce::Colour (0xffb23f23)) << mode;
        EXPECT_EQ (image.getPixelAt (7, 700).withAlpha (1.0f), juce::Colours::black) << mode;

        const auto folder = screenshotFolder();
        folder.createDirectory();
        // A JUCE FileOutputStream opens an existing file at its end, so the stream is moved to 0
        // and truncated before the PNG is written.
        juce::FileOutputStream out (folder.getChildFile (juce::String ("browser-") + mode + ".png"));

        // If the screenshot file cannot be opened, nothing is written and the test still passes on
        // its pixel checks.
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
}

// Library entries naming files outside the patch folders (an old copy of the data folder, a
// Save As kept elsewhere) act on those files; a file of the same name in the folders is another
// file and is never touched. An entry whose own file is gone is refused with the reason, or
// leaves the library with no file touched.
TEST_F (BrowserShell, HeartsRanksRenamesAndDeletesActOnEachEntrysOwnFileWhereverItLies)
{
    // The factory and User folders are copied into "old copy". Entries pointed there name files
    // outside the patch folders that share names with files in them.
    const auto oldFolder = root.getChildFile ("old copy");
    ASSERT_TRUE (factory.copyDirectoryTo (oldFolder.getChildFile ("Patches")));
    ASSERT_TRUE (user.copyDirectoryTo (oldFolder.getChildFile ("User Patches")));
    const auto oldBright = oldFolder.getChildFile ("Patches/Bright.xml");
    const auto oldMine = oldFolder.getChildFile ("User Patches/Mine.xml");

    // Appends a library entry whose path is the given file and returns the patch, so the caller
    // decides whether and where to write it.
    const auto addEntry = [this] (const juce::String& name, const juce::String& collection, const juce::File& file)
    {
        auto patch = makePatch (name, { { ids::VCFFreq, "100" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, collection, nullptr);
        manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (patch, file.getFullPathName()), nullptr);
        return patch;
    };

    // Bright and Mine are repointed at their old copies, so a heart, a rank or a delete must act
    // there and leave the folder files alone.
    entryNamed ("Bright").setProperty (pathID, oldBright.getFullPathName(), nullptr);
    entryNamed ("Mine").setProperty (pathID, oldMine.getFullPathName(), nullptr);
    const auto stray = writePatch (oldFolder.getChildFile ("Patches/Stray.xml"), addEntry ("Stray", "Strays", oldFolder.getChildFile ("Patches/Stray.xml")));
    // Lost's own file has gone; the User folder holds a patch file of its name.
    const auto lostInFolders = writePatch (user.getChildFile ("Lost.xml"), addEntry ("Lost", "Lost Ones", oldFolder.getChildFile ("User Patches/Lost.xml")));

    // Snapshots of the in-folder files. The last loop checks none of them changed during the test.
    std::map<juce::File, juce::String> inFolders;

    for (const auto& file : { factory.getChildFile ("Bright.xml"), user.getChildFile ("Mine.xml"), lostInFolders })
        inFolders[file] = file.loadFileAsString();

    auto& b = open();
    // Deleted patches are expected to appear in this trash folder.
    files.trash = root.getChildFile ("trash");
    ASSERT_TRUE (files.trash.createDirectory().wasOk());

    {
        SCOPED_TRACE ("a heart and a rank on an entry naming an old copy");
        auto bright = entryNamed ("Bright");
        b.setPatchFavState (true, bright);
        b.setPatchAlphaState (2, bright);
        const auto metadata = PatchFile::readFile (oldBright).getChildWithName (metaDataID);
        EXPECT_EQ (metadata[favID].toString(), "1");
        EXPECT_EQ (metadata[alphaID].toString(), "2");
        EXPECT_EQ (entryNamed ("Bright")[pathID].toString(), oldBright.getFullPathName());
        EXPECT_TRUE (b.alertManager.notifications.empty());
    }

    {
        SCOPED_TRACE ("a heart on an entry whose only file lies outside the folders");
        auto entry = entryNamed ("Stray");
        // setPatchFavState returns whether the change was made. Here it must be true, and the file
        // outside the folders gets the heart.
        EXPECT_TRUE (b.setPatchFavState (true, entry));
        EXPECT_EQ (PatchFile::readFile (stray).getChildWithName (metaDataID)[favID].toString(), "1");
        EXPECT_TRUE (b.alertManager.notifications.empty());
    }

    {
        SCOPED_TRACE ("a heart on an entry whose own file is gone is refused with the reason");
        // Pending library stores finish before the snapshot, so a later store cannot make the
        // comparison fail for another reason.
        manager->metadataLibrary->finishBackgroundWork();
        const auto storedLibrary = libraryFile.loadFileAsString();
        auto lost = entryNamed ("Lost");
        EXPECT_FALSE (b.setPatchFavState (true, lost));
        ASSERT_EQ (b.alertManager.notifications.size(), 1u);
        const auto message = b.alertManager.getNewestAlert()->getMessage();
        // The old copy's folder reads and holds patch files: the reason is the file, named.
        EXPECT_TRUE (message.startsWith ("\"Lost\" has not been changed: its file cannot be found.")) << message;
        EXPECT_TRUE (message.contains (oldFolder.getChildFile ("User Patches/Lost.xml").getFullPathName())) << message;
        // Clearing the notifications lets the delete block check that it raises none of its own.
        b.alertManager.notifications.clear();
        EXPECT_NE ((int) entryNamed ("Lost")[favID], 1);
        EXPECT_EQ (entryNamed ("Lost")[pathID].toString(), oldFolder.getChildFile ("User Patches/Lost.xml").getFullPathName());
        EXPECT_EQ (libraryFile.loadFileAsString(), storedLibrary);
    }

    {
        SCOPED_TRACE ("a delete");

        // Nothing of Lost's own is left: its entry alone goes. (Deleted first: a library stored
        // and read again would let the entry follow the User folder's file of its name and patch.)
        b.libraryPanel.patchList.deletePatchNamed ("Lost");
        EXPECT_FALSE (entryNamed ("Lost").isValid());
        EXPECT_FALSE (files.trash.getChildFile ("Lost.xml").exists());
        EXPECT_TRUE (b.alertManager.notifications.empty());

        // Mine's entry names its old copy, which must leave the old folder and appear in the
        // trash.
        b.libraryPanel.patchList.deletePatchNamed ("Mine");
        EXPECT_FALSE (oldMine.exists());
        EXPECT_TRUE (files.trash.getChildFile ("Mine.xml").existsAsFile());
    }

    {
        SCOPED_TRACE ("a rename");
        auto moved = makePatch ("Moved", { { ids::VCFFreq, "100" } });
        moved.getChildWithName (metaDataID).setProperty (collectionID, "Strays", nullptr);
        const auto movedInFolders = writePatch (user.getChildFile ("Moved.xml"), moved);
        const auto movedInFoldersText = movedInFolders.loadFileAsString();
        const auto oldMoved = writePatch (oldFolder.getChildFile ("User Patches/Moved.xml"), moved);
        // Moved exists both in the User folder and in the old copy, but its entry names the old
        // copy. The rename must rewrite only that file and leave the in-folder text
        // byte-identical.
        manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (moved, oldMoved.getFullPathName()), nullptr);

        b.renameCollection ("Kept", "Strays");
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return ! b.renameTask.isRunInProgress(); }));
        settle();

        // Both entries in "Strays" name files in the old copy, and both files must now hold
        // "Kept".
        for (const auto& file : { oldMoved, stray })
            EXPECT_EQ (PatchFile::readFile (file).getChildWithName (metaDataID)[collectionID].toString(), "Kept") << file.getFullPathName();

        EXPECT_EQ (movedInFolders.loadFileAsString(), movedInFoldersText);
        EXPECT_EQ (entryNamed ("Stray")[collectionID].toString(), "Kept");
        EXPECT_TRUE (b.alertManager.notifications.empty());
    }

    for (const auto& [file, text] : inFolders)
        EXPECT_EQ (file.loadFileAsString(), text) << "untouched: " << file.getFullPathName();
}

// Another instance on this data folder (another track of the song) marks and ranks patches
// through its own browser: this browser, shown again, lists them so, and its own next heart
// keeps them in the library file.
TEST_F (BrowserShell, AnotherInstancesHeartsAndRanksShowWhenTheBrowserIsShownAndStay)
{
    auto& b = open();
    b.setVisible (true);

    // Four time units and an empty value build the second instance's parameter layout, as the
    // first instance's host is built.
    zandrel::ohm::mppi::TimeUnit units[4];
    juce::UndoManager otherUndo;
    HostProcessor otherHost (VellixParameterLayout::create ({ units[0], units[1], units[2], units[3], {} }), &otherUndo);
    // The second manager shares the directories, the properties file and the library file, as a
    // second plugin instance on the same data folder would.
    Kortan_PatchManager other (otherHost.state, directories, directories, propertiesFile, libraryFile);
    const auto otherEntry = [&other] (const juce::String& name)
    { return other.metadataLibrary->libraryTree.getChildWithProperty (nameID, name); };
    // The wait ends once the second library lists both patches to be marked.
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return otherEntry ("Bright").isValid() && otherEntry ("Mine").isValid(); }));

    {
        // The second browser lives only for its block, so its marks are made through a browser
        // that is then closed.
        Kortan_PatchBrowser otherBrowser (other, files);
        auto bright = otherEntry ("Bright");
        auto mine = otherEntry ("Mine");
        ASSERT_TRUE (otherBrowser.setPatchFavState (true, bright));
        otherBrowser.setPatchAlphaState (2, mine);
    }

    // The other instance's stores reach the file, as they do in a moment, before this one looks.
    other.metadataLibrary->finishBackgroundWork();

    const auto row = [&b] (const juce::String& name)
    { return b.libraryPanel.model.patchTree.getChildWithName (name); };
    // The rows are not refreshed while the browser stays shown, so the other instance's heart must
    // not appear yet.
    EXPECT_NE ((int) row ("Bright")[favID], 1) << "not shown before the browser looks";

    // Hiding and showing the browser again is what makes it pick up the other instance's marks.
    b.setVisible (false);
    b.setVisible (true);
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      { return (int) row ("Bright")[favID] == 1 && (int) row ("Mine")[alphaID] == 2; }));
    EXPECT_EQ ((int) entryNamed ("Bright")[favID], 1);

    // Storing this instance's own heart must keep the other instance's heart and rank in the
    // library file instead of writing over them with older values.
    auto init = entryNamed ("Init");
    ASSERT_TRUE (b.setPatchFavState (true, init));
    manager->metadataLibrary->finishBackgroundWork();
    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
    EXPECT_EQ (stored.getChildWithProperty (nameID, "Bright")[favID].toString(), "1");
    EXPECT_EQ (stored.getChildWithProperty (nameID, "Mine")[alphaID].toString(), "2");
    EXPECT_EQ (stored.getChildWithProperty (nameID, "Init")[favID].toString(), "1");
}
} // namespace
} // namespace vellix::test
