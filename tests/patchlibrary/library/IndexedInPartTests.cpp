// A patch folder holding more files than one walk may meet: its walk stops at its bound, the
// library says which folder it holds only in part and stores that with the index, and the
// next refresh goes on from where the walk stopped until every patch of the folder is listed.

#include "LibraryTestSupport.h"

#include "patchlibrary/PatchFolderWalk.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/CrowdedFolder.h"
#include "support/RecordingTaskAlertHost.h"

using namespace vellix::test;

namespace
{
juce::StringArray pathsBelow (const juce::File& folder, const juce::Array<juce::File>& files)
{
    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (folder));

    return paths;
}

/** Walks of `budget` entries until one completes, each going on from where the one before
    stopped, `change` made once after the first; every file met, in the order met. */
juce::Array<juce::File> walkInSteps (const juce::File& folder, int budget, const std::function<void (const juce::File& stoppedAt)>& change)
{
    juce::Array<juce::File> met;
    const auto meet = [&met] (const juce::File& f)
    { met.add (f); };
    juce::File goOnFrom;

    for (int walks = 0; walks < 40; ++walks)
    {
        PatchFolderWalk walk (budget, 0.0, nullptr);
        const auto outcome = walk.walk (folder, false, meet, goOnFrom);

        if (outcome == PatchFolderWalk::Outcome::complete)
            return met;

        EXPECT_EQ (outcome, PatchFolderWalk::Outcome::cutShort);
        goOnFrom = walk.getStoppedAt();
        EXPECT_TRUE (goOnFrom.isAChildOf (folder)) << goOnFrom.getFullPathName();

        if (change != nullptr && walks == 0)
            change (goOnFrom);
    }

    ADD_FAILURE() << "the walks never completed at a budget of " << budget;
    return met;
}

// Walks of a small budget, each going on from where the one before stopped, meet every file
// once and in the order of one walk, whatever the budget; and go on past the entry they stopped
// at when that entry, or the folder it lay in, has gone by then.
TEST (PatchFolderWalk, WalksGoingOnFromWhereTheLastStoppedMeetEveryFileOnce)
{
    ScratchFolder scratch;
    const auto& top = scratch.folder;

    for (const auto* path : { "a.txt", "b/1.txt", "b/2.txt", "b/c/3.txt", "b/d.txt", "e.txt", "f/g.txt", ".hidden/h.txt" })
    {
        ASSERT_TRUE (top.getChildFile (path).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (top.getChildFile (path).create().wasOk());
    }

    const juce::StringArray everyFile { "a.txt", "b/1.txt", "b/2.txt", "b/c/3.txt", "b/d.txt", "e.txt", "f/g.txt" };

    {
        SCOPED_TRACE ("one walk");
        EXPECT_EQ (pathsBelow (top, walkInSteps (top, 1000, nullptr)), everyFile);
    }

    // Every entry is a step, folders included: ten of them.
    for (int budget = 1; budget <= 10; ++budget)
    {
        SCOPED_TRACE ("walks of " + juce::String (budget) + " entries");
        EXPECT_EQ (pathsBelow (top, walkInSteps (top, budget, nullptr)), everyFile);
    }

    // Walks of three entries: the first meets "a.txt", "b" and "b/1.txt" and stops at "b/2.txt".
    const struct
    {
        const char* what;
        std::function<void (const juce::File& stoppedAt)> change;
        juce::StringArray expected;
    } changes[] {
        { "the entry it stopped at deleted",
          [] (const juce::File& stoppedAt)
          { stoppedAt.deleteRecursively(); },
          { "a.txt", "b/1.txt", "b/c/3.txt", "b/d.txt", "e.txt", "f/g.txt" } },
        { "the folder it stopped inside renamed",
          [] (const juce::File& stoppedAt)
          { stoppedAt.getParentDirectory().moveFileTo (stoppedAt.getParentDirectory().getSiblingFile ("bb")); },
          { "a.txt", "b/1.txt", "bb/1.txt", "bb/2.txt", "bb/c/3.txt", "bb/d.txt", "e.txt", "f/g.txt" } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder copy;
        ASSERT_TRUE (top.copyDirectoryTo (copy.folder));
        EXPECT_EQ (pathsBelow (copy.folder, walkInSteps (copy.folder, 3, c.change)), c.expected);
    }
}

// A folder's linked folders come after its own files and folders, and walks going on from where
// the one before stopped keep that order at every budget: wherever they stopped, inside a
// linked folder or before one, each file is met once. A link to a folder of the start's own
// tree, or back up to the start, adds nothing: that folder is met under its own path; so does
// a link inside a linked folder to a folder of that one's tree, though it comes first.
TEST (PatchFolderWalk, WalksGoingOnMeetTheLinkedFoldersOnceAfterTheRest)
{
    ScratchFolder scratch;
    const auto top = scratch.folder.getChildFile ("top");
    const auto store = scratch.folder.getChildFile ("store");

    for (const auto& file : { top.getChildFile ("a.txt"), top.getChildFile ("b/1.txt"), top.getChildFile ("b/2.txt"),
                              top.getChildFile ("e.txt"), store.getChildFile ("Inner/w.txt"), store.getChildFile ("Outer/x.txt"),
                              store.getChildFile ("Outer/y/z.txt") })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.create().wasOk());
    }

    ASSERT_TRUE (store.getChildFile ("Inner").createSymbolicLink (top.getChildFile ("b/k"), false));
    ASSERT_TRUE (store.getChildFile ("Outer").createSymbolicLink (top.getChildFile ("m"), false));
    ASSERT_TRUE (top.getChildFile ("b").createSymbolicLink (top.getChildFile ("Again"), false));
    ASSERT_TRUE (top.createSymbolicLink (top.getChildFile ("e-up"), false));
    ASSERT_TRUE (store.getChildFile ("Outer/a").createDirectory().wasOk());
    ASSERT_TRUE (store.getChildFile ("Outer/y").createSymbolicLink (store.getChildFile ("Outer/a/to-y"), false));

    const juce::StringArray everyFile { "a.txt", "b/1.txt", "b/2.txt", "b/k/w.txt", "e.txt", "m/x.txt", "m/y/z.txt" };

    for (int budget = 1; budget <= 16; ++budget)
    {
        SCOPED_TRACE ("walks of " + juce::String (budget) + " entries");
        EXPECT_EQ (pathsBelow (top, walkInSteps (top, budget, nullptr)).joinIntoString ("|"), everyFile.joinIntoString ("|"));
    }
}

class IndexedInPartTest : public LibraryFixture
{
protected:
    RecordingTaskAlertHost alertManager;
    juce::File extra = root.getChildFile ("Drive/Vellix");

    /** The marks of the library file as a new instance reads them. */
    VOReze_UPB_MDL_Manager::FoldersInPart storedFoldersInPart()
    {
        auto reader = makeLibrary (juce::File (library->libraryFile));
        EXPECT_TRUE (reader->populateVTFromFile());
        return reader->getFoldersInPart();
    }
};

// An extra folder of 60,000 files whose patches come last in the walk, one patch first. A
// refresh (a task's walk) lists the first patch, says the folder was walked in part and stores
// the index marked so, in a way a reader that does not know the mark leaves alone; the next
// refresh goes on from there, lists the rest and stores the index as complete.
TEST_F (IndexedInPartTest, ARefreshGoesOnWhereTheWalkOfALargeFolderStoppedUntilItsPatchesAreListed)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (extra.getChildFile ("0 Early.xml"), makePatch ("Early", "Drive"));
    ASSERT_TRUE (crowdFolder (extra));
    writePatch (extra.getChildFile ("zz Late/Late.xml"), makePatch ("Late", "Drive"));
    writePatch (extra.getChildFile ("zz Late/Later.xml"), makePatch ("Later", "Drive"));

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);

    juce::File firstStop;

    {
        SCOPED_TRACE ("the first refresh");
        rescan (&task);
        EXPECT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Early" }));
        EXPECT_EQ (library->foldersCutShort, std::vector<juce::File> { extra });

        const auto inPart = library->getFoldersInPart();
        ASSERT_EQ (inPart.size(), 1u);
        EXPECT_EQ (inPart.front().folder, extra);
        EXPECT_TRUE (inPart.front().stoppedAt.isAChildOf (extra)) << inPart.front().stoppedAt.getFullPathName();
        EXPECT_EQ (storedFoldersInPart(), inPart) << "stored with the index";
        firstStop = inPart.front().stoppedAt;

        // The index itself is stored as ever: entries only.
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (library->libraryFile);
        EXPECT_EQ (stored.getNumChildren(), 2);

        for (const auto& child : stored)
            EXPECT_EQ (child.getType(), MdlChildID);
    }

    {
        SCOPED_TRACE ("the next refresh");
        rescan (&task);
        auto names = indexedNames();
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "Bass", "Early", "Late", "Later" }));
        EXPECT_TRUE (library->foldersCutShort.empty());
        EXPECT_TRUE (library->getFoldersInPart().empty());
        EXPECT_TRUE (storedFoldersInPart().empty());
        EXPECT_FALSE (ZD_GzipHandler::getValueTreeFromFile (library->libraryFile).hasProperty ("indexedInPart"));
    }

    // Taken off the list while marked, the folder loses its mark: added again, its walk
    // starts from its beginning, where the entries it holds may no longer be.
    {
        SCOPED_TRACE ("the folder taken off the list and added again");
        rescan (&task);
        ASSERT_FALSE (library->getFoldersInPart().empty());
        directories.removeLast();
        rescan (&task);
        EXPECT_TRUE (library->getFoldersInPart().empty());
        directories.add (extra);
        rescan (&task);
        ASSERT_EQ (library->getFoldersInPart().size(), 1u);
        EXPECT_EQ (library->getFoldersInPart().front().stoppedAt, firstStop);
    }
}
} // namespace
