#include "PanelTestSupport.h"

#include "browser/LibraryReports.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/BuildFolder.h"

#include <algorithm>
#include <atomic>
#include <set>

using namespace vellix::test;
using Column = LibraryFilterModel::Column;

namespace
{
class LibraryPanel : public PanelFixture
{
protected:
    int rowOf (const juce::String& name) { return panel->model.findPatchRow (name); }

    void clickPatch (const juce::String& name)
    {
        const auto row = rowOf (name);
        ASSERT_GE (row, 0) << name;
        clickRow (panel->patchList.listBox, row);
        settle();
    }

    void clickTag (VOReze_UPB_List& list, const juce::String& name, juce::ModifierKeys mods = {})
    {
        const auto row = list.model.findRow (name);
        ASSERT_GE (row, 0) << name;
        clickRow (list.listBox, row, mods);
        settle();
    }

    /** Cuts a patch file short inside its parameters, as a write or copy that stopped there leaves it. */
    static void cutShort (const juce::File& file)
    {
        const auto text = file.loadFileAsString();
        const auto at = text.indexOf ("<parameter_data");
        ASSERT_GT (at, 0) << file.getFullPathName();
        ASSERT_TRUE (file.replaceWithText (text.substring (0, at + 6), false, false, nullptr));
    }
    /** Five damaged patches of ours in the User folder, and a Refresh until it offers them to the trash. */
    void refreshUntilFiveAreOffered (std::vector<juce::File>& broken)
    {
        for (int i = 0; i < 5; ++i)
            broken.push_back (writePatch (user, { "broken " + juce::String (i), "", "Keys", "", "", {} }));

        panel->refreshButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! panel->refreshTask.isRunInProgress() && newestAlert() != nullptr && newestAlert()->isVisible()
                                      && newestAlert()->getTitle() == "WARNING"; }));
    }
};
} // namespace

TEST_F (LibraryPanel, AClickLoadsThePatchThroughThePatchManager)
{
    clickPatch ("Pad");
    EXPECT_EQ (currentPatchName(), "Pad");
    EXPECT_FLOAT_EQ (plain (ParameterIDs::VCFFreq), 4000.0f);
    EXPECT_EQ (panel->patchList.selection.getSelectedRow (0), rowOf ("Pad"));

    // Loading from elsewhere moves the highlight without loading twice.
    manager().metadataLibrary->selectPatch ("Zing", true);
    settle();
    EXPECT_EQ (currentPatchName(), "Zing");
    EXPECT_EQ (panel->patchList.selection.getSelectedRow (0), rowOf ("Zing"));
}

TEST_F (LibraryPanel, PreviousAndNextStepThroughTheListWithoutWrapping)
{
    panel->sortTypeChanged (1);
    ASSERT_EQ (listed(), juce::StringArray ({ "Bass One", "Bass Two", "Pad", "Roduzaraded Ived", "Zing" }));

    struct Step
    {
        bool next;
        const char* expected;
    };

    clickPatch ("Bass One");
    const Step steps[] = { { false, "Bass One" }, { true, "Bass Two" }, { true, "Pad" }, { false, "Bass Two" }, { true, "Pad" }, { true, "Roduzaraded Ived" }, { true, "Zing" }, { true, "Zing" } };

    for (const auto& s : steps)
    {
        s.next ? panel->patchList.selectNext() : panel->patchList.selectPrev();
        settle();
        EXPECT_EQ (currentPatchName(), s.expected);
    }

    // A current patch the filters hide: neither direction moves.
    clickTag (panel->collectionList, "Factory");
    ASSERT_EQ (listed().size(), 3);
    panel->patchList.selectNext();
    panel->patchList.selectPrev();
    settle();
    EXPECT_EQ (currentPatchName(), "Zing");
}

// Patches of an extra folder whose drive went stay listed; a step passes over them, and over a
// patch whose file no longer holds a usable one, to the nearest patch that loads, and at either
// end, past such rows alone, stays where it is.
TEST_F (LibraryPanel, PreviousAndNextPassOverPatchesThatCannotLoad)
{
    const auto extra = factory.getSiblingFile ("Drive").getChildFile ("Extra");
    ASSERT_TRUE (extra.createDirectory().wasOk());

    for (const auto* name : { "Bass Away", "Pad Away 1", "Pad Away 2", "Zz Away" })
        writePatch (extra, { name, "Extra", "Leads", "", "", {} });

    manager().currentDirectories.add (extra);
    panel->refreshButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! panel->refreshTask.isRunInProgress() && ! manager().metadataLibrary->hasBackgroundWork()
                                  && listed().contains ("Zz Away"); }));
    settle();

    ASSERT_TRUE (extra.getParentDirectory().moveFileTo (factory.getSiblingFile ("Drive (not mounted)")));
    cutShort (factory.getChildFile ("Bass Two.xml"));
    panel->sortTypeChanged (1);
    ASSERT_EQ (listed(), juce::StringArray ({ "Bass Away", "Bass One", "Bass Two", "Pad", "Pad Away 1", "Pad Away 2", "Roduzaraded Ived", "Zing", "Zz Away" }));

    struct Step
    {
        bool next;
        const char* expected;
    };

    clickPatch ("Bass One");
    ASSERT_EQ (currentPatchName(), "Bass One");
    const Step steps[] = { { false, "Bass One" }, { true, "Pad" }, { true, "Roduzaraded Ived" }, { false, "Pad" }, { false, "Bass One" }, { true, "Pad" }, { true, "Roduzaraded Ived" }, { true, "Zing" }, { true, "Zing" }, { false, "Roduzaraded Ived" } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.next ? "next to " : "previous to ") + s.expected);
        s.next ? panel->patchList.selectNext() : panel->patchList.selectPrev();
        settle();
        EXPECT_EQ (currentPatchName(), s.expected);
        EXPECT_EQ (panel->patchList.selection.getSelectedRow (0), rowOf (s.expected));
    }
}

TEST_F (LibraryPanel, DeleteMovesTheFileToTheTrashOnlyWhenTheTrashTakesIt)
{
    const auto file = factory.getChildFile ("Pad.xml");
    clickPatch ("Pad");

    // The trash refuses: the entry and the file stay, and an alert says why in the trash's words.
    files.accept = false;
    files.refusal = "the trash's info file cannot be written in /data/Trash/info: No space left on device";
    panel->patchList.deleteSelectedPatch();
    answerAlert (0);
    ASSERT_TRUE (pumpUntil ([this]
                            { return newestAlert() != nullptr && newestAlert()->getTitle() == "WARNING"; }));
    EXPECT_EQ (newestAlert()->getMessage(), "\"Pad\" could not be moved to the trash, so it stays in the library.\n" + file.getFullPathName() + "\nReason: " + files.refusal);
    answerAlert (0);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (listed().contains ("Pad"));
    EXPECT_TRUE (manager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "Pad").isValid());

    // "Cancel" asks the trash nothing.
    files.asked.clear();
    files.accept = true;
    panel->patchList.deleteSelectedPatch();
    answerAlert (1);
    EXPECT_TRUE (files.asked.empty());

    // The trash takes it: the entry leaves the library, its file and the list.
    panel->patchList.deleteSelectedPatch();
    answerAlert (0);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (files.trash.getChildFile ("Pad.xml").existsAsFile());
    EXPECT_FALSE (listed().contains ("Pad"));
    EXPECT_FALSE (manager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "Pad").isValid());

    manager().metadataLibrary->finishBackgroundWork();
    VOReze_UPB_MDL_Manager reread (nullptr, manager().metadataLibrary->libraryFile);
    reread.directories = &manager().currentDirectories;
    reread.populateVTFromFile();
    EXPECT_FALSE (reread.libraryTree.getChildWithProperty (nameID, "Pad").isValid()) << "the library file follows";
}

TEST_F (LibraryPanel, RefreshRunsOnItsThreadAndReportsDuplicatesAndInvalidFilesWithFullCounts)
{
    writePatch (user, { "Fresh", "User", "Keys", "Poly,", "", {} });

    // Thirteen more files of a patch the library has: all duplicates.
    const auto dups = user.getChildFile ("dups");
    ASSERT_TRUE (dups.createDirectory().wasOk());
    const auto copy = writePatch (dups, { "Pad", "Factory", "Pads", "", "", {} });

    for (int i = 1; i < 13; ++i)
        ASSERT_TRUE (copy.copyFileTo (dups.getChildFile ("Pad copy " + juce::String (i) + ".xml")));

    // Patches of ours without a collection: damaged, and in the User folder.
    for (int i = 0; i < 3; ++i)
        writePatch (user, { "broken " + juce::String (i), "", "", "", "", {} });

    panel->refreshButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return listed().contains ("Fresh") && alerts->notifications.size() >= 2; }))
        << listed().joinIntoString (",") << " alerts " << (int) alerts->notifications.size();

    auto* invalidAlert = newestAlert();
    auto* duplicateAlert = dynamic_cast<VOReze_UPB_Alert*> (alerts->notifications[alerts->notifications.size() - 2].get());
    ASSERT_NE (duplicateAlert, nullptr);

    EXPECT_EQ (duplicateAlert->getMessage(), LibraryReports::duplicatesMessage (manager().metadataLibrary->duplicateFiles));
    EXPECT_TRUE (duplicateAlert->getMessage().startsWith ("13 duplicate patch(es) detected.\nOnly one version of these patches will be available.\n\n"));
    EXPECT_TRUE (duplicateAlert->getMessage().endsWith ("..."));
    EXPECT_TRUE (invalidAlert->getMessage().startsWith ("3 invalid patch(es) detected.\nWould you like to move these files to trash?\n\n"));
    EXPECT_EQ (invalidAlert->button1.getButtonText(), "Yes");

    // The new patch is listed under its collection; the collection column is back on "ALL".
    EXPECT_TRUE (panel->model.getColumn (Column::collectionColumn).isAllSelected());
    EXPECT_GE (panel->model.getColumn (Column::collectionColumn).findRow ("User"), 0);

    files.accept = true;
    answerAlert (0);

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (user.getChildFile ("broken " + juce::String (i) + ".xml").exists());

    answerAlert (0);
    EXPECT_TRUE (alerts->notifications.empty());
}

// The invalid files a Refresh offers, and the trash refuses them all for one reason: they stay,
// and one report names their folder and gives the reason once.
TEST_F (LibraryPanel, InvalidFilesTheTrashRefusesStayAndTheReportGivesItsReasonOnce)
{
    juce::Array<juce::File> broken;

    for (int i = 0; i < 3; ++i)
        broken.add (writePatch (user, { "broken " + juce::String (i), "", "", "", "", {} }));

    panel->refreshButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! panel->refreshTask.isRunInProgress() && newestAlert() != nullptr && newestAlert()->isVisible(); }));
    ASSERT_TRUE (newestAlert()->getMessage().startsWith ("3 invalid patch(es) detected.\nWould you like to move these files to trash?"))
        << newestAlert()->getMessage();

    files.accept = false;
    files.refusal = "the trash's info file cannot be written in /data/Trash/info: No space left on device";
    answerAlert (0);

    ASSERT_TRUE (pumpUntil ([this]
                            { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
    const auto report = newestAlert()->getMessage();
    EXPECT_TRUE (report.startsWith ("3 file(s) could not be moved to the trash and stay where they are:\n\nIn "
                                    + LibraryReports::shownName (user.getFullPathName(), LibraryReports::longestShownPath) + ": "))
        << report;
    EXPECT_TRUE (report.endsWith ("\nReason: " + files.refusal)) << report;
    EXPECT_EQ (report.indexOf ("Reason:"), report.lastIndexOf ("Reason:")) << report;

    for (const auto& file : broken)
        EXPECT_TRUE (file.existsAsFile());

    answerAlert (0);
    EXPECT_TRUE (alerts->notifications.empty());
}

TEST_F (LibraryPanel, RefreshesWhileTheMessageThreadSelectsPatchesLeaveOneWholeLibrary)
{
    // Enough files that each scan takes a while, so the selections below keep running
    // against it (a program change, a host restore and the start-up selection all select).
    constexpr int numExtra = 300;
    juce::StringArray names;

    for (int i = 0; i < numExtra; ++i)
    {
        const auto name = "Many " + juce::String (i).paddedLeft ('0', 3);
        writePatch (user, { name, "User", "Keys", "Poly,", "Warm,", {} });
        names.add (name);
    }

    names.addArray ({ "Bass One", "Pad", "Zing" });
    int selections = 0;

    // Whoever listens to the library (the browser's columns, the patch manager) hears its
    // changes on the thread that makes them.
    struct ThreadWatch final : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { check(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { check(); }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { check(); }
        void check() { offMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1; }
        std::atomic<int> offMessageThread { 0 };
    } watch;

    manager().metadataLibrary->libraryTree.addListener (&watch);

    for (int refresh = 0; refresh < 3; ++refresh)
    {
        // The click's own handler, at once: a posted click can start and finish a scan
        // within one turn of the loop, before anything sees it run.
        panel->refreshButton.onClick();
        ASSERT_TRUE (panel->refreshTask.isRunInProgress());

        while (panel->refreshTask.isRunInProgress())
        {
            // Mostly marks, now and then a load, and the message loop in between.
            for (int i = 0; i < 200; ++i, ++selections)
                manager().metadataLibrary->selectPatch (names[selections % names.size()], selections % 100 == 0);

            settle();
        }
    }

    auto& library = manager().metadataLibrary->libraryTree;
    library.removeListener (&watch);
    EXPECT_EQ (watch.offMessageThread.load(), 0) << "the library changed on the refresh's task thread";

    std::set<juce::String> indexed;

    for (const auto& entry : library)
        EXPECT_TRUE (indexed.insert (entry[nameID].toString()).second) << "twice: " << entry[nameID].toString();

    EXPECT_EQ ((int) indexed.size(), (int) patches().size() + numExtra);
    EXPECT_EQ (listed().size(), (int) indexed.size());

    // The refreshed library still selects and loads.
    manager().metadataLibrary->selectPatch ("Pad", true);
    settle();
    EXPECT_EQ (currentPatchName(), "Pad");
    int selected = 0;

    for (const auto& entry : library)
        selected += (bool) entry[selectedID] ? 1 : 0;

    EXPECT_EQ (selected, 1);
    EXPECT_TRUE (manager().metadataLibrary->invalidFiles.empty());
    EXPECT_TRUE (manager().metadataLibrary->duplicateFiles.empty());
}

// The Refresh button keeps the patches of a Factory folder it cannot find, as they were, in the
// list and in the library file, and finds them all again once the folder is back.
TEST_F (LibraryPanel, RefreshWithoutTheFactoryFolderKeepsItsPatchesWithTheirMarks)
{
    // The lists are rebuilt once the library's thread has put in what the Refresh began there.
    const auto refresh = [this]
    {
        panel->refreshButton.onClick();
        const auto ended = pumpUntil ([this]
                                      { return ! panel->refreshTask.isRunInProgress() && ! manager().metadataLibrary->hasBackgroundWork(); });
        settle();
        return ended;
    };

    const auto stored = [this]
    {
        manager().metadataLibrary->finishBackgroundWork();
        return ZD_GzipHandler::getValueTreeFromFile (manager().metadataLibrary->libraryFile);
    };

    // Marked as the browser marks a patch: in its file, which the library follows.
    ASSERT_TRUE (PatchFile::rewrite (factory.getChildFile ("Pad.xml"), [] (juce::ValueTree& patch)
                                     { patch.getChildWithName (metaDataID).setProperty (favID, "1", nullptr).setProperty (alphaID, 2, nullptr); }));
    ASSERT_TRUE (refresh());
    const auto before = stored();
    const auto listedBefore = listed();
    ASSERT_EQ (before.getNumChildren(), (int) patches().size());
    ASSERT_EQ (before.getChildWithProperty (nameID, "Pad")[favID].toString(), "1");

    const auto movedAway = factory.getSiblingFile ("Patches moved away");

    for (const auto away : { true, false })
    {
        SCOPED_TRACE (away ? "the Factory folder away" : "the Factory folder back");

        if (away)
        {
            ASSERT_TRUE (factory.moveFileTo (movedAway));
        }

        const auto refreshed = refresh();

        if (away)
        {
            ASSERT_TRUE (movedAway.moveFileTo (factory));
        }

        ASSERT_TRUE (refreshed);
        EXPECT_TRUE (stored().isEquivalentTo (before));
        EXPECT_EQ (listed(), listedBefore);

        const auto pad = panel->model.patchTree.getChildWithName ("Pad");
        EXPECT_EQ ((int) pad[favID], 1);
        EXPECT_EQ ((int) pad[alphaID], 2);
    }
}

TEST_F (LibraryPanel, LegacyFilesFoundByARefreshAreOfferedForConversionBeforeTheInvalidReport)
{
    // Only a product that recognises legacy files has any; this one stands in for it.
    user.getChildFile ("old bank.xml").replaceWithText ("<notapatch/>");
    writePatch (user, { "broken", "", "", "", "", {} });
    manager().legacyPatchTest = [] (juce::File file)
    { return file.getFileName() == "old bank.xml"; };

    for (const auto answer : { 1, 0 })
    {
        panel->refreshButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlert() != nullptr && newestAlert()->isVisible()
                                         && newestAlert()->getTitle() == "WARNING"; }));
        auto* question = newestAlert();
        EXPECT_EQ (question->getMessage(), "1 legacy patches/banks detected.\n Would you like to convert them to be compatible with this "
                                           "instrument?\n(These will be saved into your default save location).");
        EXPECT_EQ (question->button1.getButtonText(), "Yes");
        EXPECT_EQ (question->button2.getButtonText(), "No");
        EXPECT_EQ (alerts->notifications.size(), 1u) << "the invalid-file report waits";
        answerAlert (answer);

        if (answer == 1)
        {
            // No: nothing more is shown.
            settle();
            EXPECT_TRUE (alerts->notifications.empty());
            continue;
        }

        // Yes: the conversion runs under its own alert, then the invalid file is reported.
        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlert() != nullptr && newestAlert()->getTitle() == "WARNING"
                                         && newestAlert()->getMessage().startsWith ("1 invalid patch(es) detected."); }));
        answerAlert (1);
    }
}

// A real patch, a damaged one of ours, one of ours cut short, another program's XML preset and a
// text file named .xml, in the User folder and in a folder outside it, reached through a link from
// the User folder and then listed directly, and files another instance deletes while the scan
// runs: a Refresh offers for the trash only our damaged patches inside the User folder, names
// every other file by its folder with an OK alone, says nothing of the files gone, and keeps the
// question's buttons clear of its text however many files it has to name.
TEST_F (LibraryPanel, ARefreshOffersOnlyOurDamagedPatchesInTheUserFolderForTheTrash)
{
    const auto home = files.trash.getParentDirectory().getChildFile ("Home");

    for (const auto& [folder, prefix] : { std::pair { user, juce::String() }, std::pair { home, juce::String ("Far ") } })
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        writePatch (folder, { prefix + "Real", "User", "Keys", "", "", {} });
        writePatch (folder, { prefix + "Broken", "", "Keys", "", "", {} });
        cutShort (writePatch (folder, { prefix + "Cut", "User", "Keys", "", "", {} }));
        ASSERT_TRUE (folder.getChildFile (prefix + "Preset.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<Preset format=\"2\"><param id=\"cutoff\" value=\"0.5\"/></Preset>"));
        ASSERT_TRUE (folder.getChildFile (prefix + "notes.xml").replaceWithText ("milk, bread, strings for the cello"));
    }

    // Deleted by another instance after the walk listed them, before they are read.
    writePatch (user, { "Gone Broken", "", "Keys", "", "", {} });
    cutShort (writePatch (user, { "Gone Cut", "User", "Keys", "", "", {} }));
    ASSERT_TRUE (user.getChildFile ("Gone notes.xml").replaceWithText ("eggs"));
    manager().legacyPatchTest = [] (juce::File file)
    {
        if (file.getFileName().startsWith ("Gone "))
            file.deleteFile();

        return false;
    };

    const auto link = user.getChildFile ("Music");
    ASSERT_TRUE (home.createSymbolicLink (link, false));
    const auto shown = [] (const juce::File& folder)
    { return LibraryReports::shownName (folder.getFullPathName(), LibraryReports::longestShownPath); };

    const auto refresh = [this]
    {
        EXPECT_TRUE (alerts->notifications.empty());
        panel->refreshButton.triggerClick();
        return pumpUntil ([this]
                          { return ! panel->refreshTask.isRunInProgress() && newestAlert() != nullptr && newestAlert()->isVisible()
                                && newestAlert()->getTitle() == "WARNING"; });
    };

    const auto hasOneButton = [] (VOReze_UPB_Alert* alert)
    {
        return alert != nullptr && alert->button1.getButtonText() == "OK" && alert->button1.isVisible()
            && alert->button2.getButtonText().isEmpty() && ! alert->button2.isVisible();
    };

    {
        SCOPED_TRACE ("the outside folder reached through a link");
        ASSERT_TRUE (refresh());
        EXPECT_TRUE (listed().contains ("Real") && listed().contains ("Far Real")) << "the real patches are listed";
        ASSERT_EQ (alerts->notifications.size(), 3u) << "a report of each kind, and the question";

        auto* question = newestAlert();
        const auto asked = question->getMessage(); // the alert goes with its answer
        EXPECT_EQ (asked, "2 invalid patch(es) detected.\nWould you like to move these files to trash?\n\nBroken, Cut");
        EXPECT_EQ (question->button1.getButtonText(), "Yes");
        EXPECT_EQ (question->button2.getButtonText(), "No");

        files.accept = true;
        files.asked.clear();
        answerAlert (0);
        EXPECT_EQ (files.asked, (std::vector<juce::File> { user.getChildFile ("Broken.xml"), user.getChildFile ("Cut.xml") }));
        EXPECT_TRUE (files.trash.getChildFile ("Cut.xml").existsAsFile()) << "the cut patch is asked again at Yes, and moved";

        auto* report = newestAlert();
        ASSERT_TRUE (hasOneButton (report));
        const auto text = report->getMessage();
        EXPECT_TRUE (text.startsWith ("4 file(s) are not patches of this instrument and are left as they are.\n\n")) << text;

        // Named by folder as far as the alert holds them: each name under its own folder, and
        // with the counts of those left unnamed, all four files accounted for.
        const std::map<juce::String, juce::File> folderOf { { "notes", user }, { "Preset", user }, { "Far notes", link }, { "Far Preset", link } };
        int accounted = 0;

        for (const auto& line : juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("\n\n", false, false)))
        {
            if (line.startsWith ("and ") && line.endsWith (" other folder(s)"))
            {
                accounted += line.substring (4).getIntValue();
                continue;
            }

            ASSERT_TRUE (line.startsWith ("In ")) << line;
            auto named = line.fromLastOccurrenceOf (": ", false, false);

            if (named.endsWith (" file(s)"))
            {
                accounted += named.getIntValue();
                continue;
            }

            if (named.endsWith (" more"))
            {
                accounted += named.fromLastOccurrenceOf (" and ", false, false).getIntValue();
                named = named.upToLastOccurrenceOf (" and ", false, false);
            }

            for (const auto& name : juce::StringArray::fromTokens (named, ",", {}))
            {
                const auto folder = folderOf.find (name.trim());
                ASSERT_NE (folder, folderOf.end()) << line;
                const auto path = folder->second.getFullPathName();
                EXPECT_TRUE (line.startsWith ("In " + LibraryReports::shownName (path, LibraryReports::longestShownPath) + ": ")
                             || line.startsWith ("In " + LibraryReports::shownName (path, LibraryReports::shortestShownPath) + ": "))
                    << line;
                ++accounted;
            }
        }

        EXPECT_EQ (accounted, 4) << text;
        EXPECT_FALSE (text.contains (", \n") || text.endsWith (", ")) << text;
        answerAlert (0);

        auto* outside = newestAlert();
        ASSERT_TRUE (hasOneButton (outside));
        const auto outsideText = outside->getMessage();
        EXPECT_EQ (outsideText, "2 invalid patch(es) detected outside the User folder.\n\nIn " + shown (link) + ": Far Broken, Far Cut");
        EXPECT_FALSE (text.contains ("Gone") || outsideText.contains ("Gone") || asked.contains ("Gone")) << "files gone are not reported";

        answerAlert (0);
        EXPECT_TRUE (alerts->notifications.empty());
        EXPECT_EQ (files.asked.size(), 2u);

        for (const auto& folder : { user, home })
            for (const auto& name : { "Preset.xml", "notes.xml" })
                EXPECT_TRUE (folder.getChildFile (folder == home ? juce::String ("Far ") + name : juce::String (name)).existsAsFile()) << name;

        EXPECT_TRUE (home.getChildFile ("Far Broken.xml").existsAsFile());
        EXPECT_TRUE (home.getChildFile ("Far Cut.xml").existsAsFile());
    }

    {
        SCOPED_TRACE ("forty damaged patches: eleven names, and the buttons stay clear of the text");

        for (int i = 0; i < 40; ++i)
            writePatch (user, { "Damaged patch with a long name number " + juce::String (i), "", "", "", "", {} });

        ASSERT_TRUE (refresh());
        auto* question = newestAlert();
        EXPECT_TRUE (question->getMessage().startsWith ("40 invalid patch(es) detected.\nWould you like to move these files to trash?\n\n"));
        EXPECT_TRUE (question->getMessage().endsWith ("..."));

        const auto layout = lookAndFeel.layoutAlertMessage (question->getLocalBounds(), question->getMessage());
        ASSERT_FALSE (layout.lines.isEmpty());
        EXPECT_TRUE (layout.lines[0].startsWith ("40 invalid patch(es) detected.")) << "the text is whole, not cut";
        EXPECT_TRUE (layout.lines[layout.lines.size() - 1].endsWith ("..."));

        for (auto* button : { &question->button1, &question->button2 })
        {
            EXPECT_TRUE (button->isShowing());
            EXPECT_TRUE (question->getLocalBounds().contains (button->getBounds()));
            EXPECT_LE (layout.text.getBottom(), button->getY()) << "the text runs under " << button->getButtonText();
        }

        const auto folder = screenshotFolder();
        folder.createDirectory();
        juce::FileOutputStream out (folder.getChildFile ("refresh-trash-question.png"));

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds()), out);
        }

        files.asked.clear();
        answerAlert (1);
        EXPECT_TRUE (files.asked.empty());
        answerAlert (0);
        answerAlert (0);
    }

    {
        SCOPED_TRACE ("the outside folder listed directly");
        ASSERT_TRUE (link.deleteFile());

        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE (user.getChildFile ("Damaged patch with a long name number " + juce::String (i) + ".xml").deleteFile());

        manager().currentDirectories.add (home);
        ASSERT_TRUE (refresh());
        ASSERT_EQ (alerts->notifications.size(), 2u) << "nothing is offered";
        auto* outside = dynamic_cast<VOReze_UPB_Alert*> (alerts->notifications.front().get());
        EXPECT_TRUE (hasOneButton (outside) && hasOneButton (newestAlert()));
        EXPECT_EQ (outside->getMessage(), "2 invalid patch(es) detected outside the User folder.\n\nIn " + shown (home) + ": Far Broken, Far Cut");
        EXPECT_TRUE (newestAlert()->getMessage().startsWith ("4 file(s) are not patches of this instrument")) << newestAlert()->getMessage();
        answerAlert (0);
        answerAlert (0);
        EXPECT_TRUE (home.getChildFile ("Far Broken.xml").existsAsFile());
        EXPECT_TRUE (home.getChildFile ("Far Cut.xml").existsAsFile());
    }
}

// The Directories page replaced the User row with another folder, or removed it: a Refresh offers
// for the trash the damaged patches of ours in the folder the User row names now, at the question
// and again at its Yes, and reports those of the install's own User folder, listed as an extra
// folder, as outside the User folder; a removed row offers none.
TEST_F (LibraryPanel, TheTrashOfferFollowsTheFolderTheUserRowNames)
{
    const auto elsewhere = files.trash.getParentDirectory().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto oldCut = writePatch (user, { "Old Cut", "User", "Keys", "", "", {} });
    const auto newCut = writePatch (elsewhere, { "New Cut", "User", "Keys", "", "", {} });
    cutShort (oldCut);
    cutShort (newCut);

    struct Case
    {
        const char* what;
        juce::Array<juce::File> rows;
        std::vector<juce::File> offered;
        juce::String outside; // how the report of damaged patches outside the User folder begins
    };

    const Case cases[] = {
        { "User row removed", { factory, {}, elsewhere, user }, {}, "2 invalid patch(es) detected outside the User folder.\n\nIn " },
        { "User row replaced", { factory, elsewhere, user }, { newCut }, "1 invalid patch(es) detected outside the User folder.\n\nIn " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager().currentDirectories = c.rows;
        panel->refreshButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! panel->refreshTask.isRunInProgress() && newestAlert() != nullptr && newestAlert()->isVisible(); }));

        if (! c.offered.empty())
        {
            EXPECT_EQ (newestAlert()->getMessage(), LibraryReports::invalidMessage (c.offered));
            files.accept = true;
            files.asked.clear();
            answerAlert (0);
            EXPECT_EQ (files.asked, c.offered) << "asked again at Yes, in the folder the row names";
        }

        ASSERT_NE (newestAlert(), nullptr);
        EXPECT_EQ (newestAlert()->button1.getButtonText(), "OK");
        EXPECT_TRUE (newestAlert()->getMessage().startsWith (c.outside)) << newestAlert()->getMessage();
        EXPECT_TRUE (newestAlert()->getMessage().contains ("Old Cut")) << newestAlert()->getMessage();
        answerAlert (0);
        EXPECT_TRUE (alerts->notifications.empty());
    }

    EXPECT_TRUE (oldCut.existsAsFile());
    EXPECT_FALSE (newCut.existsAsFile());
}

namespace
{
/** Holds the trash's job as it begins to move its file number `at` (from 0), until released or
    until its thread is asked to stop. A move asked on the message thread is counted, never held. */
struct HeldMove
{
    HeldMove (ScriptedFiles& scripted, int at)
        : files (scripted)
    {
        files.beforeMove = [this, at] (const juce::File&)
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                ++onMessageThread;
                return;
            }

            if (moves++ != at)
                return;

            reached = true;

            while (! juce::Thread::currentThreadShouldExit() && ! release.wait (5))
            {
            }
        };
    }

    ~HeldMove() { files.beforeMove = nullptr; }

    ScriptedFiles& files;
    std::atomic<int> moves { 0 }, onMessageThread { 0 };
    std::atomic<bool> reached { false };
    juce::WaitableEvent release;
};
} // namespace

// Five damaged patches of ours in the User folder, one repaired between the question and its
// Yes: the Yes returns at once, before any file is moved, and a progress alert shows while a task
// asks each file again and moves it to the trash; the repaired one stays, nothing is reported.
TEST_F (LibraryPanel, TheTrashOffersYesMovesTheFilesOnATaskBehindAProgressAlert)
{
    std::vector<juce::File> broken;
    ASSERT_NO_FATAL_FAILURE (refreshUntilFiveAreOffered (broken));
    auto* question = newestAlert();
    ASSERT_TRUE (question->getMessage().startsWith ("5 invalid patch(es) detected.\nWould you like to move these files to trash?\n\n"))
        << question->getMessage();
    ASSERT_EQ (alerts->notifications.size(), 1u);

    const auto repaired = writePatch (user, { "broken 2", "User", "Keys", "", "", {} });
    ASSERT_EQ (repaired, broken[2]);

    {
        HeldMove held (files, 0);
        files.accept = true;
        question->button1.triggerClick();
        ASSERT_TRUE (pumpUntil ([this, &held]
                                { return (held.reached && alerts->notifications.size() == 1u && newestAlert() != nullptr
                                          && newestAlert()->getTitle() != "WARNING")
                                      || held.onMessageThread > 0; }));

        EXPECT_EQ (held.onMessageThread.load(), 0) << "the Yes moved files in its answer";
        ASSERT_TRUE (held.reached.load());
        EXPECT_EQ (newestAlert()->getTitle(), "MOVING TO TRASH...");
        EXPECT_TRUE (newestAlert()->isVisible());

        for (const auto& file : broken)
            EXPECT_TRUE (file.existsAsFile()) << "moved before the answer returned: " << file.getFileName();

        held.release.signal();
        settle();
    }

    EXPECT_EQ (files.asked.size(), 4u);

    for (const auto& file : broken)
        EXPECT_EQ (file.existsAsFile(), file == repaired) << file.getFileName();

    EXPECT_TRUE (files.trash.getChildFile ("broken 0.xml").existsAsFile());
    EXPECT_TRUE (alerts->notifications.empty()) << "nothing to report";
}

// The browser goes away while the Yes's task works through five files: it stops at the next
// file (the one it was moving goes, the rest stay), its progress alert goes with it and nothing
// is reported or left running.
TEST_F (LibraryPanel, ThePanelGoingAwayStopsTheTrashOffersYesAtTheNextFile)
{
    std::vector<juce::File> broken;
    ASSERT_NO_FATAL_FAILURE (refreshUntilFiveAreOffered (broken));

    HeldMove held (files, 2);
    files.accept = true;
    newestAlert()->button1.triggerClick();
    ASSERT_TRUE (pumpUntil ([&held]
                            { return held.reached || held.onMessageThread > 0; }));
    EXPECT_EQ (held.onMessageThread.load(), 0) << "the Yes moved files in its answer";

    closePanel();

    EXPECT_EQ (files.asked.size(), 3u);

    for (const auto& file : files.asked)
        EXPECT_FALSE (file.exists()) << file.getFileName();

    EXPECT_EQ (std::count_if (broken.begin(), broken.end(), [] (const juce::File& f)
                              { return f.existsAsFile(); }),
               2);
    EXPECT_TRUE (alerts->notifications.empty()) << "the progress alert went with the panel";
}

// Seven damaged patches of ours outside the User folder, 46 files that are not patches and a
// whole patch of ours past the reader's size bound: a Refresh reports each kind in a notice of
// its own at the alert's normal text size in the default editor, naming fewer files and saying
// how many more, and never offers the large patch for the trash.
TEST_F (LibraryPanel, RefreshReportsKeepTheNormalTextSizeAndNeverOfferAFileTooLargeToRead)
{
    const auto drive = files.trash.getParentDirectory().getChildFile ("Drive");
    ASSERT_TRUE (drive.createDirectory().wasOk());
    manager().currentDirectories.add (drive);

    for (int i = 0; i < 7; ++i)
        writePatch (drive, { "Damaged patch " + juce::String (i), "", "Keys", "", "", {} });

    for (int i = 0; i < 46; ++i)
        ASSERT_TRUE ((i < 40 ? user : drive).getChildFile ("Preset " + juce::String (i) + ".xml").replaceWithText ("<Preset format=\"2\"/>"));

    const auto broken = writePatch (user, { "Broken", "", "Keys", "", "", {} });
    const auto large = writePatch (user, { "Large", "User", "Keys", "", "", {} });
    {
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk() && out.writeRepeatedByte (' ', (size_t) 17 * 1024 * 1024));
    }

    panel->refreshButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! panel->refreshTask.isRunInProgress() && alerts->notifications.size() == 4u && newestAlert()->isVisible(); }));

    const auto normalHeight = lookAndFeel.layoutAlertMessage (newestAlert()->getLocalBounds(), "OK").font.getHeight();
    const auto expectNormalSize = [&] (VOReze_UPB_Alert* alert, const juce::String& heading, const char* screenshot)
    {
        ASSERT_NE (alert, nullptr);
        const auto message = alert->getMessage();
        EXPECT_TRUE (message.startsWith (heading)) << message;
        EXPECT_EQ (alert->getLocalBounds(), window.getLocalBounds());

        const auto layout = lookAndFeel.layoutAlertMessage (alert->getLocalBounds(), message);
        EXPECT_EQ (layout.font.getHeight(), normalHeight) << message;
        EXPECT_FALSE (layout.cut) << message;

        const auto folder = screenshotFolder();
        folder.createDirectory();
        juce::FileOutputStream out (folder.getChildFile (screenshot));

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds()), out);
        }
    };

    auto* question = newestAlert();
    expectNormalSize (question, "1 invalid patch(es) detected.\nWould you like to move these files to trash?\n\nBroken", "refresh-reports-question.png");
    files.accept = true;
    files.asked.clear();
    answerAlert (0);
    EXPECT_EQ (files.asked, (std::vector<juce::File> { broken }));
    EXPECT_TRUE (large.existsAsFile());

    const std::pair<juce::String, const char*> reports[] = {
        { "46 file(s) are not patches of this instrument and are left as they are.\n\nIn ", "refresh-reports-not-ours.png" },
        { "1 file(s) are larger than 16 MB, too large to be read, and are left as they are.\n\nIn ", "refresh-reports-too-large.png" },
        { "7 invalid patch(es) detected outside the User folder.\n\nIn ", "refresh-reports-outside.png" },
    };

    for (const auto& [heading, screenshot] : reports)
    {
        SCOPED_TRACE (screenshot);
        expectNormalSize (newestAlert(), heading, screenshot);
        EXPECT_EQ (newestAlert()->button1.getButtonText(), "OK");
        EXPECT_FALSE (newestAlert()->button2.isVisible());

        if (heading.startsWith ("1 file(s)"))
            EXPECT_TRUE (newestAlert()->getMessage().endsWith (": Large")) << newestAlert()->getMessage();
        else
            EXPECT_TRUE (newestAlert()->getMessage().contains (" more")) << newestAlert()->getMessage();

        answerAlert (0);
    }

    EXPECT_TRUE (alerts->notifications.empty());
}

// Files named with forty line breaks or 240 characters: the Refresh's question and report name
// them shortened and on one line each, so the question stays readable and whole.
TEST_F (LibraryPanel, OddAndLongFileNamesLeaveTheRefreshAlertsReadable)
{
    const auto breaks = juce::String::repeatedString ("\n", 40);
    const auto longName = juce::String::repeatedString ("Long name ", 24).trimEnd() + "!";
    ASSERT_EQ (longName.length(), 240);

    // Renamed once written: a write goes through a temporary file whose name is longer still.
    const auto named = [this] (const juce::File& file, const juce::String& name)
    {
        const auto target = user.getChildFile (name + ".xml");
        EXPECT_TRUE (file.moveFileTo (target)) << name;
        return target;
    };

    const auto oddPatch = writePatch (user, { "Odd" + breaks + "patch", "", "Keys", "", "", {} });
    const auto longPatch = named (writePatch (user, { "Long", "", "Keys", "", "", {} }), longName);
    const auto otherName = "Other" + breaks + juce::String::repeatedString ("abcdefghij", 20);
    ASSERT_TRUE (user.getChildFile ("Other.xml").replaceWithText ("<preset/>"));
    named (user.getChildFile ("Other.xml"), otherName);

    panel->refreshButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! panel->refreshTask.isRunInProgress() && alerts->notifications.size() == 2u
                                  && newestAlert()->isVisible(); }));

    const auto snapshot = [this] (const char* name)
    {
        const auto folder = screenshotFolder();
        folder.createDirectory();
        juce::FileOutputStream out (folder.getChildFile (name));

        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds()), out);
        }
    };

    const auto expectReadable = [this] (VOReze_UPB_Alert* alert, const juce::String& heading)
    {
        const auto message = alert->getMessage();
        EXPECT_TRUE (message.startsWith (heading)) << message;

        const auto layout = lookAndFeel.layoutAlertMessage (alert->getLocalBounds(), message);
        const auto plain = lookAndFeel.layoutAlertMessage (alert->getLocalBounds(), heading);
        // A few lines of names cost a step or two of the font a lone heading gets; a name
        // spread over many lines shrinks it to the smallest and cuts the text.
        EXPECT_GE (layout.font.getHeight(), 0.5f * plain.font.getHeight()) << message;
        ASSERT_FALSE (layout.lines.isEmpty());
        EXPECT_TRUE (layout.lines.joinIntoString (" ").startsWith (heading.replace ("\n", " "))) << "the question is shown whole";
        EXPECT_FALSE (layout.lines[layout.lines.size() - 1].endsWith ("...")) << "the text is not cut";
    };

    auto* question = newestAlert();
    expectReadable (question, "2 invalid patch(es) detected.\nWould you like to move these files to trash?");
    EXPECT_TRUE (question->getMessage().endsWith ("\n\n" + LibraryReports::shownName (longName, LibraryReports::longestShownName)
                                                  + ", Odd patch"))
        << question->getMessage();
    snapshot ("refresh-odd-names-question.png");

    files.accept = true;
    files.asked.clear();
    answerAlert (0);
    EXPECT_EQ (files.asked, (std::vector<juce::File> { longPatch, oddPatch }));

    auto* report = newestAlert();
    ASSERT_NE (report, nullptr);
    expectReadable (report, "1 file(s) are not patches of this instrument and are left as they are.");
    EXPECT_TRUE (report->getMessage().endsWith (": " + LibraryReports::shownName (otherName, LibraryReports::longestShownName)))
        << report->getMessage();
    snapshot ("refresh-odd-names-report.png");
    answerAlert (0);
}

TEST_F (LibraryPanel, ChoicesSurviveClosingAndReopeningByTagName)
{
    clickTag (panel->collectionList, "Factory");
    clickTag (panel->categoryList, "Basses");
    panel->typeAndOrButton.triggerClick();
    settle();
    clickTag (panel->typesList, "Mono");
    clickTag (panel->typesList, "Analog", juce::ModifierKeys::commandModifier);
    panel->sortTypeChanged (2);
    panel->patchHeader.searchBox.setText ("~bass", true);
    settle();

    const auto before = listed();
    ASSERT_EQ (before, juce::StringArray ({ "Bass Two", "Bass One" }));

    closePanel();
    // A new collection that sorts before "Factory" arrives while the browser is closed.
    writePatch (factory, { "Alpha", "Aardvark", "Aa", "Mono,", "", {} });
    manager().metadataLibrary->rescanFromPatchFiles (nullptr, manager().currentDirectories, manager().scannedPatchFiles, manager().legacyPatchTest);
    openPanel();

    EXPECT_EQ (panel->model.getColumn (Column::collectionColumn).getSelectedNames(), juce::StringArray ({ "Factory" }));
    EXPECT_EQ (panel->model.getColumn (Column::categoryColumn).getSelectedNames(), juce::StringArray ({ "Basses" }));
    EXPECT_EQ (panel->model.getColumn (Column::typesColumn).getSelectedNames(), juce::StringArray ({ "Analog", "Mono" }));
    EXPECT_EQ (panel->typeAndOrButton.getButtonText(), "AND");
    EXPECT_EQ (panel->patchHeader.searchBox.getText(), "~bass");
    EXPECT_EQ (panel->sortPopup.currentItemId, 2);
    EXPECT_EQ (listed(), before);

    panel->patchHeader.searchBox.setText ({}, true);
    settle();
    EXPECT_EQ (listed(), juce::StringArray ({ "Bass One" }));
}

TEST_F (LibraryPanel, RenameOffersOnlyRealCollectionsAndChecksTheNewName)
{
    std::vector<std::pair<juce::String, juce::String>> renames;
    panel->collectionList.onRenameCollection = [&] (juce::String newName, juce::String oldName)
    { renames.emplace_back (newName, oldName); };

    struct Case
    {
        const char* typed;
        int answer;
        const char* expectedNew; // empty: no rename
        const char* followUp; // title of the alert that follows, if any
    };

    const Case cases[] = {
        { "  Basses  ", 0, "Basses", "" },
        { "Factory", 0, "", "WARNING" }, // unchanged
        { "", 0, "", "WARNING" }, // refused
        { "Init", 0, "", "WARNING" }, // reserved
        { "Extra", 0, "", "WARNING" }, // exists: merging is asked first, here refused
        { "Keys", 1, "", "" }, // cancelled
    };

    clickTag (panel->collectionList, "Factory");

    for (const auto& c : cases)
    {
        renames.clear();
        panel->collectionList.showRenameAlert();
        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
        ASSERT_NE (newestAlert()->textBox, nullptr);
        EXPECT_EQ (newestAlert()->textBox->getText(), "Factory");
        newestAlert()->textBox->setText (c.typed, true);
        answerAlert (c.answer);

        if (juce::String (c.followUp).isNotEmpty())
        {
            ASSERT_TRUE (pumpUntil ([this]
                                    { return newestAlert() != nullptr && newestAlert()->isVisible(); }))
                << c.typed;
            EXPECT_EQ (newestAlert()->getTitle(), c.followUp);
            answerAlert (newestAlert()->button2.isVisible() ? 1 : 0); // "Cancel" where there is one
        }

        settle();
        EXPECT_TRUE (alerts->notifications.empty()) << c.typed;

        if (juce::String (c.expectedNew).isEmpty())
            EXPECT_TRUE (renames.empty()) << c.typed;
        else
            EXPECT_EQ (renames, (std::vector<std::pair<juce::String, juce::String>> { { c.expectedNew, "Factory" } })) << c.typed;
    }

    // "Init" is never offered for renaming.
    clickTag (panel->collectionList, "Init");
    panel->collectionList.showRenameAlert();
    settle();
    EXPECT_TRUE (alerts->notifications.empty());
}

TEST_F (LibraryPanel, ShowPatchFileRevealsTheSelectedPatchesFile)
{
    panel->patchList.listBox.deselectAllRows();
    panel->patchList.revealSelectedPatch();
    EXPECT_TRUE (files.revealed.empty()) << "no selected row, nothing to show";

    clickPatch ("Zing");
    panel->patchList.revealSelectedPatch();
    ASSERT_EQ (files.revealed.size(), 1u);
    EXPECT_EQ (files.revealed[0], factory.getChildFile ("Zing.xml"));
}
