// A patch folder holding more files than one walk may meet: its walk stops at its bound, the
// library says which folder it holds only in part and stores that with the index, and the
// next refresh goes on from where the walk stopped until every patch of the folder is listed;
// after that its walks go on in turns without it counting as held in part. Each folder is
// judged by its own walk. A folder holding more entries directly inside it than a walk lists
// is stepped past and named.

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
    stopped, `change` made once after the first; every file met, in the order met. Of every
    file there, each walk is told to have met exactly those it met. */
juce::Array<juce::File> walkInSteps (const juce::File& folder, int budget, const std::function<void (const juce::File& stoppedAt)>& change)
{
    juce::Array<juce::File> met;
    juce::File goOnFrom;

    for (int walks = 0; walks < 40; ++walks)
    {
        juce::Array<juce::File> metNow, there;
        PatchFolderWalk walk (budget, 0.0, nullptr);
        const auto meet = [&metNow] (const juce::File& f)
        { metNow.add (f); };
        const auto outcome = walk.walk (folder, false, meet, goOnFrom);
        met.addArray (metNow);

        PatchFolderWalk (1 << 20, 0.0, nullptr).walk (folder, false, [&there] (const juce::File& f)
                                                      { there.add (f); });

        for (const auto& file : there)
            EXPECT_EQ (PatchFolderWalk::met (folder, goOnFrom, walk.getStoppedAt(), file), metNow.contains (file))
                << file.getRelativePathFrom (folder) << " from " << goOnFrom.getRelativePathFrom (folder)
                << " to " << walk.getStoppedAt().getRelativePathFrom (folder);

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

// A folder holding more entries directly inside it than a walk lists is stepped past and named,
// and the walk goes on with the rest of its tree, linked folders included: wherever it lies,
// and when an earlier walk stopped at it (as one did before such a folder was stepped past).
// The start folder itself that large is stepped past whole.
TEST (PatchFolderWalk, AFolderTooLargeToListIsSteppedPastAndTheRestWalked)
{
    ScratchFolder scratch;
    const auto top = scratch.folder.getChildFile ("top");
    const auto big = top.getChildFile ("big");
    constexpr int most = 16;

    for (const auto* path : { "a.txt", "big/Inner/x.txt", "c.txt", "d/e.txt" })
    {
        ASSERT_TRUE (top.getChildFile (path).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (top.getChildFile (path).create().wasOk());
    }

    ASSERT_TRUE (crowdFolder (big, most));
    ASSERT_TRUE (scratch.folder.getChildFile ("store/w.txt").create().wasOk());
    ASSERT_TRUE (scratch.folder.getChildFile ("store").createSymbolicLink (top.getChildFile ("Linked"), false));

    const struct
    {
        const char* what;
        juce::File folder, goOnFrom;
        juce::StringArray met; // below `top`, in the order met
        std::vector<juce::File> steppedPast;
    } cases[] {
        { "walked from its start", top, {}, { "a.txt", "c.txt", "d/e.txt", "Linked/w.txt" }, { big } },
        { "going on from the folder", top, big, { "c.txt", "d/e.txt", "Linked/w.txt" }, { big } },
        { "the start folder itself", big, {}, {}, { big } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PatchFolderWalk walk (1000, 0.0, nullptr);
        walk.setMostEntriesOfOneFolder (most);
        juce::StringArray met;
        const auto meet = [&] (const juce::File& f)
        { met.add (f.getRelativePathFrom (top)); };
        const auto outcome = walk.walk (c.folder, false, meet, c.goOnFrom);

        EXPECT_EQ (outcome, PatchFolderWalk::Outcome::complete);
        EXPECT_EQ (met.joinIntoString ("|"), c.met.joinIntoString ("|"));
        EXPECT_EQ (walk.getSteppedPast(), c.steppedPast);
    }

    // One entry fewer, and it is walked like any.
    ASSERT_TRUE (big.getChildFile ("a00000.txt").deleteFile());
    PatchFolderWalk walk (1000, 0.0, nullptr);
    walk.setMostEntriesOfOneFolder (most);
    juce::StringArray met;
    EXPECT_EQ (walk.walk (top, false, [&] (const juce::File& f)
                          { met.add (f.getRelativePathFrom (top)); }),
               PatchFolderWalk::Outcome::complete);
    EXPECT_TRUE (met.contains ("big/Inner/x.txt"));
    EXPECT_TRUE (walk.getSteppedPast().empty());
}

// Two folders, each holding a link into one shared folder, walked in turn by one object: the
// second passes over the shared folder, which the first entered, and says so, by the path it
// reached it by, whenever the first did not meet all below it: cut short there, going on from
// inside it, or stepping past a folder it holds. One that met all of it is passed over silently.
TEST (PatchFolderWalk, AFolderAnotherWalkEnteredWithoutMeetingAllOfItIsSaidToBePassedOver)
{
    ScratchFolder scratch;
    const auto first = scratch.folder.getChildFile ("first");
    const auto second = scratch.folder.getChildFile ("second");
    const auto shared = scratch.folder.getChildFile ("shared");
    constexpr int most = 16;

    for (const auto* name : { "a.txt", "b.txt", "c.txt", "d.txt", "zz.txt" })
        ASSERT_TRUE (shared.getChildFile (name).create().wasOk());

    ASSERT_TRUE (second.getChildFile ("own.txt").create().wasOk());
    ASSERT_TRUE (first.createDirectory().wasOk());

    for (const auto& folder : { first, second })
        ASSERT_TRUE (shared.createSymbolicLink (folder.getChildFile ("Link"), false));

    const auto crowdShared = [&]
    { return crowdFolder (shared.getChildFile ("Big"), most + 1); };

    const struct
    {
        const char* what;
        int budget;
        juce::String goOnFrom; // below `first`
        std::function<bool()> change;
        PatchFolderWalk::Outcome firstOutcome;
        bool passedOver;
    } cases[] {
        { "the first walk met all of it", 1000, {}, nullptr, PatchFolderWalk::Outcome::complete, false },
        { "the first walk was cut short inside it", 4, {}, nullptr, PatchFolderWalk::Outcome::cutShort, true },
        { "the first walk went on from inside it", 1000, "Link/c.txt", nullptr, PatchFolderWalk::Outcome::complete, true },
        { "the first walk stepped past a folder inside it", 1000, {}, crowdShared, PatchFolderWalk::Outcome::complete, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.change != nullptr)
            ASSERT_TRUE (c.change());

        PatchFolderWalk walk (c.budget, 0.0, nullptr);
        walk.setMostEntriesOfOneFolder (most);
        walk.setStarts ({ first, second });
        const auto ignore = [] (const juce::File&) {};
        const auto goOnFrom = c.goOnFrom.isEmpty() ? juce::File() : first.getChildFile (c.goOnFrom);
        EXPECT_EQ (walk.walk (first, false, ignore, goOnFrom), c.firstOutcome);
        EXPECT_TRUE (walk.getPassedOver().empty());

        juce::StringArray met;
        EXPECT_EQ (walk.walk (second, false, [&] (const juce::File& f)
                              { met.add (f.getRelativePathFrom (second)); }),
                   PatchFolderWalk::Outcome::complete);
        EXPECT_EQ (met, juce::StringArray ("own.txt")) << "the shared folder is walked once";
        juce::Array<juce::File> passedOver;

        for (const auto& folder : walk.getPassedOver())
            passedOver.add (folder);

        EXPECT_EQ (pathsBelow (scratch.folder, passedOver), c.passedOver ? juce::StringArray ("second/Link") : juce::StringArray());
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
// refresh goes on from there, lists the rest and stores the index as complete. The refresh
// after that walks the folder from its beginning again, as whole: nothing is said of it.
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

    {
        SCOPED_TRACE ("the refresh after");
        rescan (&task);
        EXPECT_EQ (indexedNames().size(), 4);
        EXPECT_TRUE (library->foldersCutShort.empty());
        EXPECT_TRUE (library->getFoldersInPart().empty());
        EXPECT_EQ (library->getWalksToGoOn(), (VOReze_UPB_MDL_Manager::FoldersInPart { { extra, firstStop, true } }));
        EXPECT_TRUE (storedFoldersInPart().empty());
    }

    // Taken off the list while marked, the folder loses its mark: added again, its walk
    // starts from its beginning, where the entries it holds may no longer be, as one in part.
    {
        SCOPED_TRACE ("the folder taken off the list and added again");
        directories.removeLast();
        rescan (&task);
        EXPECT_TRUE (library->getWalksToGoOn().empty());
        directories.add (extra);
        rescan (&task);
        EXPECT_EQ (library->getWalksToGoOn(), (VOReze_UPB_MDL_Manager::FoldersInPart { { extra, firstStop, false } }));
        EXPECT_EQ (library->foldersCutShort, std::vector<juce::File> { extra });
    }
}

// With an extra folder of 60,000 files listed whole once (its patches first and last in the
// walk), patches deleted by hand from folders that hold others: one from the User folder, one
// from the part of the extra folder a walk meets first, and one from the part it meets last. A
// start lets go of the User patch, whose folder it looked through, and keeps the others, whose
// folder it could not. Each refresh lets go of what is gone where its walks reached and keeps
// the rest: the first of the User patch and the early one, the one that goes on from there of
// the late one. Nothing is said of the extra folder: every patch it holds is listed.
TEST_F (IndexedInPartTest, EachFolderLetsGoOfWhatIsGoneWhereItsOwnWalkReached)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Mine"));
    const auto gone = writePatch (user.getChildFile ("Gone.xml"), makePatch ("Gone", "Mine"));
    const auto early = writePatch (extra.getChildFile ("0 Early.xml"), makePatch ("Early", "Drive"));
    writePatch (extra.getChildFile ("0 Stays.xml"), makePatch ("Stays", "Drive"));
    ASSERT_TRUE (crowdFolder (extra));
    const auto late = writePatch (extra.getChildFile ("zz Late/Late.xml"), makePatch ("Late", "Drive"));
    writePatch (extra.getChildFile ("zz Late/Later.xml"), makePatch ("Later", "Drive"));

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);
    rescan (&task);
    rescan (&task);

    const auto sortedNames = [] (const juce::ValueTree& index)
    {
        juce::StringArray names;

        for (const auto& entry : index)
            names.add (entry[nameID].toString());

        names.sort (false);
        return names;
    };

    ASSERT_EQ (sortedNames (library->libraryTree), juce::StringArray ({ "Bass", "Early", "Gone", "Late", "Later", "Pad", "Stays" }));
    ASSERT_TRUE (library->getFoldersInPart().empty());

    for (const auto& file : { gone, early, late })
        ASSERT_TRUE (file.deleteFile());

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        // Its looks end at their entry bounds alone: listing the extra folder must not spend,
        // on a slow machine, the moment the User folder's look needs.
        started->momentSeconds = 0.0;
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_EQ (sortedNames (started->libraryTree), juce::StringArray ({ "Bass", "Early", "Late", "Later", "Pad", "Stays" }));
    }

    const struct
    {
        const char* what;
        juce::StringArray listed;
    } refreshes[] {
        { "a refresh walking the extra folder from its beginning", { "Bass", "Late", "Later", "Pad", "Stays" } },
        { "the refresh going on from where that one stopped", { "Bass", "Later", "Pad", "Stays" } },
    };

    for (const auto& r : refreshes)
    {
        SCOPED_TRACE (r.what);
        rescan (&task);
        EXPECT_EQ (sortedNames (library->libraryTree), r.listed);
        EXPECT_TRUE (library->foldersCutShort.empty());
        EXPECT_TRUE (library->getFoldersInPart().empty());
    }
}

// The User folder and an extra folder each hold a link into one folder outside them, which holds
// more entries than one walk meets and a patch last. Listed through the extra folder's link
// alone, the patch is listed and stays at every refresh. With the User folder's link too, whose
// walk comes first and stops inside the shared folder, the extra folder's walk passes over it:
// the patch whose file is there stays listed at every refresh all the same.
TEST_F (IndexedInPartTest, APatchReachedThroughAFolderAnotherWalkLeftUnfinishedStaysListed)
{
    directories.add (extra);
    library->mostEntriesOfOneWalk = 4;
    const auto shared = root.getChildFile ("Shared");

    for (const auto* name : { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" })
        ASSERT_TRUE (shared.getChildFile (name).create().wasOk());

    const auto pad = writePatch (shared.getChildFile ("zz Pad.xml"), makePatch ("Pad", "Shared"));
    ASSERT_TRUE (extra.createDirectory().wasOk());
    ASSERT_TRUE (shared.createSymbolicLink (extra.getChildFile ("Link"), false));

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);

    for (int refresh = 0; refresh < 6 && ! indexedNames().contains ("Pad"); ++refresh)
        rescan (&task);

    ASSERT_EQ (indexedNames(), juce::StringArray ("Pad"));

    const auto refreshesKeepPad = [&] (const char* what)
    {
        for (int refresh = 1; refresh <= 6; ++refresh)
        {
            SCOPED_TRACE (juce::String (what) + ", refresh " + juce::String (refresh));
            rescan (&task);
            EXPECT_EQ (indexedNames(), juce::StringArray ("Pad"));
            const auto listedAt = PatchFile::fileFromStoredPath (library->libraryTree.getChildWithProperty (nameID, "Pad")[pathID].toString());
            EXPECT_EQ (listedAt.getFileName(), pad.getFileName());
            EXPECT_TRUE (listedAt.existsAsFile()) << listedAt.getFullPathName();
        }
    };

    refreshesKeepPad ("the extra folder's link alone");

    ASSERT_TRUE (shared.createSymbolicLink (user.getChildFile ("Link"), false));
    refreshesKeepPad ("the User folder's link too");
}

// An extra folder holding a folder with more entries directly inside it than a walk lists,
// among patches and a linked folder met after it: every refresh lists the patches beside it,
// names it as not indexed and holds nothing in part.
TEST_F (IndexedInPartTest, AFolderTooLargeToListIsNamedAndTheRestListedAtEveryRefresh)
{
    directories.add (extra);
    library->mostEntriesOfOneFolder = 16;
    writePatch (extra.getChildFile ("A.xml"), makePatch ("A", "Drive"));
    writePatch (extra.getChildFile ("Big/Inside.xml"), makePatch ("Inside", "Drive"));
    ASSERT_TRUE (crowdFolder (extra.getChildFile ("Big"), 16));
    writePatch (extra.getChildFile ("C.xml"), makePatch ("C", "Drive"));
    writePatch (root.getChildFile ("Elsewhere/Linked.xml"), makePatch ("Linked", "Elsewhere"));
    ASSERT_TRUE (root.getChildFile ("Elsewhere").createSymbolicLink (extra.getChildFile ("Far"), false));

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);

    for (const auto* refresh : { "the first refresh", "the next" })
    {
        SCOPED_TRACE (refresh);
        rescan (&task);
        auto names = indexedNames();
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "A", "C", "Linked" }));
        EXPECT_EQ (library->foldersNotIndexed, std::vector<juce::File> { extra.getChildFile ("Big") });
        EXPECT_TRUE (library->foldersCutShort.empty());
        EXPECT_TRUE (library->getWalksToGoOn().empty());
    }
}
// An extra folder holding more files than a look for a patch file meets, its patches last: one
// deleted by hand is said to be not found (nothing is known of the rest of the folder), and the
// refresh that walks the folder and meets the other patch there lets go of it.
TEST_F (IndexedInPartTest, APatchDeletedBeyondWhatALookMeetsLeavesWithTheRefreshThatWalkedThere)
{
    // The look ends at its entry bound, not at a moment a slow machine spends sooner.
    library->momentSeconds = 0.0;
    directories.add (extra);
    ASSERT_TRUE (crowdFolder (extra, 20001));
    writePatch (extra.getChildFile ("zz Keep.xml"), makePatch ("Keep", "Drive"));
    const auto gone = writePatch (extra.getChildFile ("zz Gone.xml"), makePatch ("Gone", "Drive"));

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);
    rescan (&task);
    ASSERT_EQ (indexedNames(), juce::StringArray ({ "Gone", "Keep" }));
    ASSERT_TRUE (gone.deleteFile());

    EXPECT_EQ (library->whyNoOwnFile ("Gone").reason, "its file cannot be found.");

    rescan (&task);
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Keep" }));
}

} // namespace
