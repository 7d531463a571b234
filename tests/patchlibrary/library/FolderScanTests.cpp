// What a scan of the patch folders finds there besides patch files, what it makes of a folder
// that holds no patch file (a drive's mount point while the drive is away), where the entry of
// a patch moved or copied by hand between the folders goes, and which entries leave: those the
// user took away (a folder removed from the list, a file deleted from a folder that reads),
// never those only out of reach for a while.

#include "LibraryTestSupport.h"

#include "patchlibrary/PatchFolderWalk.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/CrowdedFolder.h"
#include "support/LinkedFolders.h"
#include "support/MessagePump.h"
#include "support/RecordingTaskAlertHost.h"

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vellix::test;

namespace
{
/** A Unix socket bound at the path, as a running program leaves one; -1 when none can be. */
int bindSocketAt (const juce::File& file)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();

    if (path.size() >= sizeof (address.sun_path))
        return -1;

    std::copy (path.begin(), path.end(), address.sun_path);
    const auto handle = socket (AF_UNIX, SOCK_STREAM, 0);

    if (handle >= 0 && bind (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        close (handle);
        return -1;
    }

    return handle;
}

/** Lets a reader blocked opening the pipe go on (it then reads nothing), so that a test of a
    scan that waits there fails instead of blocking the run. */
void releaseReaderOf (const juce::File& pipe)
{
    const auto handle = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

    if (handle >= 0)
        close (handle);
}

class FolderScanTest : public LibraryFixture
{
protected:
    RecordingTaskAlertHost alertManager;
    juce::File extra = root.getChildFile ("Drive/Vellix");

    juce::ValueTree storedLibrary() const { return ZD_GzipHandler::getValueTreeFromFile (library->libraryFile); }

    /** What leaves with the change of directories, as the Directories page hears it: once the
        library's thread has looked. */
    VOReze_UPB_MDL_Manager::Leaving leavingWith (const juce::Array<juce::File>& before, const juce::Array<juce::File>& after)
    {
        std::optional<VOReze_UPB_MDL_Manager::Leaving> heard;
        library->entriesLeavingWith (before, after, [&heard] (VOReze_UPB_MDL_Manager::Leaving leaving)
                                     { heard = std::move (leaving); });
        library->finishBackgroundWork();
        EXPECT_TRUE (heard.has_value()) << "no answer";
        return heard.value_or (VOReze_UPB_MDL_Manager::Leaving());
    }
};

// A pipe, a socket and a device, each named like a patch, beside patch files in the folders a
// refresh scans: the refresh opens none of them, lists none as an invalid patch, and indexes
// the patches. A refresh that waits on the pipe is freed and fails.
TEST_F (FolderScanTest, ARefreshReadsOnlyRegularFiles)
{
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));

    const auto pipes = { factory.getChildFile ("Pipe.xml"), user.getChildFile ("Deeper/Pipe.xml") };

    for (const auto& pipe : pipes)
    {
        ASSERT_TRUE (pipe.getParentDirectory().createDirectory().wasOk());
        ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    }

    const auto socketHandle = bindSocketAt (user.getChildFile ("Socket.xml"));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (factory.getChildFile ("Zero.xml"), false));

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);
    bool completed = false;
    task.runTask = [&]
    { rescan (&task); };
    task.onComplete = [&]
    { completed = true; };
    task.launchThread();

    const auto ended = pumpUntil ([&]
                                  { return completed; },
                                  20000);

    ASSERT_TRUE (ended || pumpUntil ([&]
                                     {
                                         for (const auto& pipe : pipes)
                                             releaseReaderOf (pipe);

                                         return completed; }));

    if (socketHandle >= 0)
        close (socketHandle);

    EXPECT_TRUE (ended) << "the refresh waited on a pipe";
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Pad" }));
    EXPECT_EQ (fileNames (library->invalidFiles), juce::StringArray());
    EXPECT_DOUBLE_EQ (task.progress.load(), 1.0);
}

// An extra folder that is there but holds nothing is a drive's mount point while the drive is
// away: a start and a refresh keep its patches as for a folder that is gone, with their
// favourites, and find them again when the drive is back. An extra folder that still holds
// something reads as ever: a patch deleted from it leaves at the next refresh, and so does one
// deleted from the User folder, emptied or not.
TEST_F (FolderScanTest, AnEmptyExtraFolderKeepsItsPatchesAtAStartAndARefresh)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    writePatch (extra.getChildFile ("Drive Bass.xml"), makePatch ("Drive Bass", "Drive"));
    // Marked as the browser marks a favourite: in its file, which the library follows.
    auto lead = makePatch ("Drive Lead", "Drive");
    lead.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
    writePatch (extra.getChildFile ("Leads/Drive Lead.xml"), lead);

    rescan();
    ASSERT_EQ (library->libraryTree.getNumChildren(), 4);
    const auto stored = storedLibrary();
    ASSERT_EQ (stored.getChildWithProperty (nameID, "Drive Lead")[favID].toString(), "1");

    const auto away = root.getChildFile ("Drive away");
    ASSERT_TRUE (extra.moveFileTo (away));
    ASSERT_TRUE (extra.createDirectory().wasOk());

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        EXPECT_TRUE (started->populateVTFromFile());
        EXPECT_TRUE (started->libraryTree.isEquivalentTo (stored));
        EXPECT_TRUE (storedLibrary().isEquivalentTo (stored));
    }

    {
        SCOPED_TRACE ("a refresh");
        rescan();
        EXPECT_EQ (library->libraryTree.getNumChildren(), 4);
        EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Drive Lead")[favID].toString(), "1");
        EXPECT_EQ (storedLibrary().getNumChildren(), 4);
    }

    ASSERT_TRUE (extra.deleteRecursively());
    ASSERT_TRUE (away.moveFileTo (extra));
    rescan();
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Pad", "Drive Bass", "Drive Lead" }));
    EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Drive Lead")[favID].toString(), "1");

    // A folder that still holds patch files reads as ever: what is gone from it leaves. The
    // User folder emptied holds no patch file, as a folder away for a while: its patch stays.
    ASSERT_TRUE (extra.getChildFile ("Drive Bass.xml").deleteFile());
    ASSERT_TRUE (user.getChildFile ("Pad.xml").deleteFile());
    rescan();
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Pad", "Bass", "Drive Lead" }));
}

// Patches moved by hand from an extra folder into User: the entry goes with its file when the
// file keeps its file name and holds the same patch, at a start (the entry itself, favourite
// and collection included) and at a refresh (the entry of the file, which carries them too);
// an extra folder emptied that way is not a drive away. A file of that name holding another
// patch, or the patch under another file name, is not followed. Nothing is trashed.
TEST_F (FolderScanTest, APatchMovedToAnotherFolderTakesItsEntryAlong)
{
    directories.add (extra);
    const auto driveBass = extra.getChildFile ("Drive Bass.xml");
    const auto driveLead = extra.getChildFile ("Leads/Drive Lead.xml");

    struct Case
    {
        const char* what;
        std::function<bool()> move;
        std::map<juce::String, juce::File> atAStart, atARefresh; // where each patch's entry is
    };

    const auto moveTo = [] (const juce::File& from, const juce::File& to)
    { return to.getParentDirectory().createDirectory().wasOk() && from.moveFileTo (to); };
    const auto other = makePatch ("Someone Else", "Pads");

    const Case cases[] {
        { "the extra folder emptied into User",
          [&]
          { return moveTo (driveBass, user.getChildFile ("Drive Bass.xml")) && moveTo (driveLead, user.getChildFile ("Drive Lead.xml"))
                && extra.getChildFile ("Leads").deleteRecursively(); },
          { { "Drive Bass", user.getChildFile ("Drive Bass.xml") }, { "Drive Lead", user.getChildFile ("Drive Lead.xml") } },
          { { "Drive Bass", user.getChildFile ("Drive Bass.xml") }, { "Drive Lead", user.getChildFile ("Drive Lead.xml") } } },
        { "one patch moved into a folder of User, the other left",
          [&]
          { return moveTo (driveBass, user.getChildFile ("Moved/Drive Bass.xml")); },
          { { "Drive Bass", user.getChildFile ("Moved/Drive Bass.xml") }, { "Drive Lead", driveLead } },
          { { "Drive Bass", user.getChildFile ("Moved/Drive Bass.xml") }, { "Drive Lead", driveLead } } },
        { "the extra folder emptied, and a file of that name in User holds another patch",
          [&]
          { return driveBass.deleteFile() && extra.getChildFile ("Leads").deleteRecursively()
                && writePatch (user.getChildFile ("Drive Bass.xml"), other).existsAsFile(); },
          { { "Drive Bass", driveBass }, { "Drive Lead", driveLead } },
          { { "Drive Bass", driveBass }, { "Drive Lead", driveLead }, { "Someone Else", user.getChildFile ("Drive Bass.xml") } } },
        { "its file deleted, and a file of that name in User holds someone else's patch of its name",
          [&]
          {
              auto theirs = makePatch ("Drive Lead", "Drive");
              theirs.getChildWithName (metaDataID).setProperty (authorID, "Someone Else", nullptr);
              return driveLead.deleteFile() && writePatch (user.getChildFile ("Drive Lead.xml"), theirs).existsAsFile();
          },
          { { "Drive Bass", driveBass }, { "Drive Lead", driveLead } },
          { { "Drive Bass", driveBass }, { "Drive Lead", user.getChildFile ("Drive Lead.xml") } } },
        { "the patch moved under another file name",
          [&]
          { return moveTo (driveBass, user.getChildFile ("Bass Copy.xml")); },
          { { "Drive Lead", driveLead } },
          { { "Drive Bass", user.getChildFile ("Bass Copy.xml") }, { "Drive Lead", driveLead } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (extra.deleteRecursively() && user.deleteRecursively() && user.createDirectory().wasOk());

        // Marked as the browser marks them: in the file, which the library follows.
        auto bass = makePatch ("Drive Bass", "Drive");
        bass.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
        writePatch (driveBass, bass);
        writePatch (driveLead, makePatch ("Drive Lead", "Drive"));

        // Each case builds a library of its own: what an earlier case stored is no other
        // instance's to keep.
        ASSERT_TRUE (juce::File (library->libraryFile).deleteFile());
        library = makeLibrary (juce::File (library->libraryFile));
        rescan();
        ASSERT_EQ (library->libraryTree.getNumChildren(), 2);
        ASSERT_TRUE (c.move());

        const auto expect = [] (const juce::ValueTree& index, const std::map<juce::String, juce::File>& where)
        {
            EXPECT_EQ (index.getNumChildren(), (int) where.size());

            for (const auto& [name, file] : where)
            {
                const auto entry = index.getChildWithProperty (nameID, name);
                EXPECT_EQ (entry[pathID].toString(), file.getFullPathName()) << name;

                if (name == "Drive Bass")
                {
                    EXPECT_EQ (entry[favID].toString(), "1");
                }
            }
        };

        {
            SCOPED_TRACE ("a start");
            auto started = makeLibrary (juce::File (library->libraryFile));
            ASSERT_TRUE (started->populateVTFromFile());
            expect (started->libraryTree, c.atAStart);
            expect (storedLibrary(), c.atAStart);
        }

        {
            // The instance that was open while the files moved.
            SCOPED_TRACE ("a refresh");
            rescan();
            expect (library->libraryTree, c.atARefresh);
            expect (storedLibrary(), c.atARefresh);
            EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
        }

        EXPECT_FALSE (trash.exists() && trash.getNumberOfChildFiles (juce::File::findFiles) > 0);
    }
}
/** The same entries, in any order (a refresh puts what it keeps first). */
bool holdsTheSameEntries (const juce::ValueTree& index, const juce::ValueTree& expected)
{
    if (index.getNumChildren() != expected.getNumChildren())
        return false;

    for (const auto& entry : expected)
        if (! index.getChildWithProperty (nameID, entry[nameID]).isEquivalentTo (entry))
            return false;

    return true;
}

// What is only out of reach for a start: a patch file for a while not a regular file, and a
// folder, built-in or extra, or a subfolder, that holds no patch file. A start and a refresh
// keep every entry with its favourite and rank, and a click names the true reason.
TEST_F (FolderScanTest, WhatIsOnlyOutOfReachKeepsItsEntriesWithFavouritesAndRanks)
{
    directories.add (extra);
    const auto pad = user.getChildFile ("Pad.xml");
    const auto pluck = user.getChildFile ("Sub/Pluck.xml");
    const auto aside = root.getChildFile ("aside");

    const auto replacePad = [&] (std::function<bool()> make)
    { return [&pad, make]
      { return pad.deleteFile() && make(); }; };
    const auto moveContents = [&] (const juce::File& folder)
    {
        return [&aside, folder]
        {
            auto ok = aside.createDirectory().wasOk();

            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                ok = child.moveFileTo (aside.getChildFile (child.getFileName())) && ok;

            return ok;
        };
    };

    struct Case
    {
        const char* what;
        std::function<bool()> takeAway;
        juce::String reasonForPad; // what a click on Pad says meanwhile, when it says something
    };

    const Case cases[] {
        { "a named pipe in place of a patch file", replacePad ([&]
                                                               { return mkfifo (pad.getFullPathName().toRawUTF8(), 0644) == 0; }),
          "its file cannot be read" },
        { "a link to /dev/zero", replacePad ([&]
                                             { return juce::File ("/dev/zero").createSymbolicLink (pad, false); }),
          "its file cannot be read" },
        { "a dangling link", replacePad ([&]
                                         { return root.getChildFile ("nowhere.xml").createSymbolicLink (pad, false); }),
          "its file cannot be read" },
        { "a folder", replacePad ([&]
                                  { return pad.createDirectory().wasOk(); }),
          "its file cannot be read" },
        { "Patches emptied", moveContents (factory), {} },
        { "User Patches emptied", moveContents (user), "its file cannot be found in this folder, which holds no patch now" },
        { "User Patches moved away and made again", [&]
          { return user.moveFileTo (aside) && user.createDirectory().wasOk(); },
          "its file cannot be found in this folder, which holds no patch now" },
        { "a subfolder emptied", [&]
          { return aside.createDirectory().wasOk() && pluck.moveFileTo (aside.getChildFile ("Pluck.xml")); },
          {} },
        { "the extra folder emptied", moveContents (extra), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (factory.deleteRecursively() && user.deleteRecursively() && extra.deleteRecursively() && aside.deleteRecursively());

        // Marked as the browser marks them: in the files, which the library follows.
        auto bass = makePatch ("Bass", "Basses");
        bass.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
        writePatch (factory.getChildFile ("Bass.xml"), bass);
        writePatch (factory.getChildFile ("Keys/Keys.xml"), makePatch ("Keys", "Keys"));
        auto padPatch = makePatch ("Pad", "Pads");
        padPatch.getChildWithName (metaDataID).setProperty (favID, "1", nullptr).setProperty (alphaID, 1, nullptr);
        writePatch (pad, padPatch);
        writePatch (pluck, makePatch ("Pluck", "Leads"));
        writePatch (extra.getChildFile ("Drive.xml"), makePatch ("Drive", "Drive"));

        library = makeLibrary (juce::File (library->libraryFile));
        rescan();
        const auto stored = storedLibrary();
        ASSERT_EQ (stored.getNumChildren(), 5);

        ASSERT_TRUE (c.takeAway());

        {
            SCOPED_TRACE ("a start");
            auto started = makeLibrary (juce::File (library->libraryFile));
            ASSERT_TRUE (started->populateVTFromFileAtStart());
            EXPECT_TRUE (started->libraryTree.isEquivalentTo (stored));
            EXPECT_TRUE (storedLibrary().isEquivalentTo (stored));

            if (c.reasonForPad.isNotEmpty())
            {
                EXPECT_TRUE (started->whyNoOwnFile ("Pad").reason.startsWith (c.reasonForPad)) << started->whyNoOwnFile ("Pad").reason;
            }
        }

        {
            SCOPED_TRACE ("a refresh");
            rescan();
            EXPECT_TRUE (holdsTheSameEntries (library->libraryTree, stored));
            EXPECT_TRUE (holdsTheSameEntries (storedLibrary(), stored));
            EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
        }
    }
}

// A patch deleted by hand from a folder that reads and still holds patch files leaves at the
// next start or refresh, wherever the folder lies; meanwhile a click says the file is gone. A
// folder that is missing or holds no patch file (outside the patch folders, or User Patches
// left without one) says nothing of it: the entry stays, and a click says what is true of a
// folder that reads, that the file is not in it; that the folder holds no patch only when the
// look met all of it.
TEST_F (FolderScanTest, APatchDeletedFromAFolderThatReadsLeaves)
{
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    const auto mySounds = root.getChildFile ("My Sounds");

    struct Case
    {
        const char* what;
        juce::File saved;
        std::function<bool()> remove;
        bool leaves;
        juce::String reason;
    };

    const auto saved = mySounds.getChildFile ("Saved.xml");
    const Case cases[] {
        { "outside, beside other patch files", saved, [&]
          { return writePatch (mySounds.getChildFile ("Other.xml"), makePatch ("Other", "Mine")).existsAsFile() && saved.deleteFile(); },
          true,
          "its file cannot be found." },
        { "outside, the folder holding no patch file", saved, [&]
          { return mySounds.getChildFile ("notes.txt").replaceWithText ("notes") && saved.deleteFile(); },
          false,
          "its file cannot be found in this folder, which holds no patch now" },
        { "outside, the folder gone", saved, [&]
          { return mySounds.deleteRecursively(); },
          false,
          "its folder cannot be read" },
        { "outside, the folder holding more files than a look meets and no patch file among them", saved, [&]
          { return crowdFolder (mySounds.getChildFile ("Notes"), 20001) && saved.deleteFile(); },
          false,
          "its file cannot be found." },
        { "in User, beside other patch files", user.getChildFile ("Saved.xml"), [&]
          { return user.getChildFile ("Saved.xml").deleteFile(); },
          true,
          "its file cannot be found." },
        { "in User, the last patch there", user.getChildFile ("Saved.xml"), [&]
          { return user.getChildFile ("Saved.xml").deleteFile() && user.getChildFile ("Pad.xml").deleteFile(); },
          false,
          "its file cannot be found in this folder, which holds no patch now" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (mySounds.deleteRecursively());
        ASSERT_TRUE (juce::File (library->libraryFile).deleteFile());
        library = makeLibrary (juce::File (library->libraryFile));
        rescan();

        // Saved as a Save As answered "No" saves it: the entry added by hand.
        writePatch (c.saved, makePatch ("Saved", "Mine"));
        library->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (makePatch ("Saved", "Mine"), c.saved.getFullPathName()), nullptr);
        ASSERT_TRUE (library->writeToFile());
        ASSERT_TRUE (c.remove());

        EXPECT_TRUE (library->whyNoOwnFile ("Saved").reason.startsWith (c.reason)) << library->whyNoOwnFile ("Saved").reason;

        const juce::StringArray after = c.leaves ? juce::StringArray ({ "Bass", "Pad" }) : juce::StringArray ({ "Bass", "Pad", "Saved" });

        {
            SCOPED_TRACE ("a start");
            auto started = makeLibrary (juce::File (library->libraryFile));
            ASSERT_TRUE (started->populateVTFromFileAtStart());
            juce::StringArray names;

            for (const auto& entry : started->libraryTree)
                names.add (entry[nameID].toString());

            names.sort (false);
            EXPECT_EQ (names, after);
        }

        {
            SCOPED_TRACE ("a refresh");
            ASSERT_TRUE (library->writeToFile());
            rescan();
            auto names = indexedNames();
            names.sort (false);
            EXPECT_EQ (names, after);
        }
    }
}

// A copy of the patch folders listed in a new place while the old copy stays on disk: an entry
// whose file lies outside every listed folder follows the listed file of its file name that
// holds its patch, at a start and at a refresh, keeping its favourite, rank and collection;
// the listed copy is no duplicate. A listed file of that name holding another patch is not it.
TEST_F (FolderScanTest, AnEntryOutsideTheListedFoldersFollowsTheListedCopyOfItsFile)
{
    const auto oldUser = root.getChildFile ("Old Home/User Patches");
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));

    for (const auto* name : { "Pad", "Other" })
        writePatch (oldUser.getChildFile (juce::String (name) + ".xml"), makePatch (name, "Pads"));

    // The old User folder was the listed one; what the user gave Pad is in its entry.
    directories.set (1, oldUser);
    rescan();
    auto pad = library->libraryTree.getChildWithProperty (nameID, "Pad");
    pad.setProperty (favID, "1", nullptr).setProperty (alphaID, 2, nullptr).setProperty (collectionID, "Keepers", nullptr);
    ASSERT_TRUE (library->writeToFile());
    const auto stored = storedLibrary();

    // The copy is listed now: Pad copied as it is, and another patch under Other's file name.
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    writePatch (user.getChildFile ("Other.xml"), makePatch ("Someone Else", "Pads"));
    directories.set (1, user);

    auto expected = stored.createCopy();
    expected.getChildWithProperty (nameID, "Pad").setProperty (pathID, user.getChildFile ("Pad.xml").getFullPathName(), nullptr);

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_TRUE (started->libraryTree.isEquivalentTo (expected));
        EXPECT_TRUE (storedLibrary().isEquivalentTo (expected));
    }

    {
        // The instance open while the list changed.
        SCOPED_TRACE ("a refresh");
        auto toStore = stored.createCopy();
        ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (toStore, library->libraryFile));
        directories.set (1, oldUser);
        library->populateVTFromFile();
        directories.set (1, user);
        ASSERT_EQ (library->libraryTree.getChildWithProperty (nameID, "Pad")[pathID].toString(), oldUser.getChildFile ("Pad.xml").getFullPathName());
        rescan();

        const auto entry = library->libraryTree.getChildWithProperty (nameID, "Pad");
        EXPECT_TRUE (entry.isEquivalentTo (expected.getChildWithProperty (nameID, "Pad")));
        EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Other")[pathID].toString(), oldUser.getChildFile ("Other.xml").getFullPathName());
        EXPECT_TRUE (library->libraryTree.getChildWithProperty (nameID, "Someone Else").isValid());
        EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
    }

    EXPECT_TRUE (oldUser.getChildFile ("Pad.xml").existsAsFile());
    EXPECT_FALSE (trash.exists() && trash.getNumberOfChildFiles (juce::File::findFiles) > 0);
}

// With an extra folder away, a copy of one of its patches in User is the patch the user can
// load: it takes the away entry's place at the next start, and at the first refresh. With the
// folder back, the copy stays listed and the folder's file is the duplicate.
TEST_F (FolderScanTest, AReadableFileTakesThePlaceOfAnEntryWhoseFolderIsAway)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (extra.getChildFile ("Drive Bass.xml"), makePatch ("Drive Bass", "Drive"));
    writePatch (extra.getChildFile ("Drive Lead.xml"), makePatch ("Drive Lead", "Drive"));
    rescan();
    ASSERT_EQ (library->libraryTree.getNumChildren(), 3);

    const auto away = root.getChildFile ("Drive away");
    ASSERT_TRUE (extra.moveFileTo (away));
    const auto copy = writePatch (user.getChildFile ("Drive Bass.xml"), makePatch ("Drive Bass", "Drive"));

    const auto pathOf = [] (const juce::ValueTree& index, const char* name)
    { return index.getChildWithProperty (nameID, name)[pathID].toString(); };

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_EQ (pathOf (started->libraryTree, "Drive Bass"), copy.getFullPathName());
        EXPECT_EQ (pathOf (started->libraryTree, "Drive Lead"), extra.getChildFile ("Drive Lead.xml").getFullPathName());
        EXPECT_TRUE (started->canLoadPatch ("Drive Bass"));
    }

    {
        SCOPED_TRACE ("one refresh of the instance open meanwhile");
        rescan();
        EXPECT_EQ (pathOf (library->libraryTree, "Drive Bass"), copy.getFullPathName());
        EXPECT_EQ (pathOf (library->libraryTree, "Drive Lead"), extra.getChildFile ("Drive Lead.xml").getFullPathName());
        EXPECT_EQ (library->libraryTree.getNumChildren(), 3);
        EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
    }

    ASSERT_TRUE (away.moveFileTo (extra));
    rescan();
    EXPECT_EQ (pathOf (library->libraryTree, "Drive Bass"), copy.getFullPathName());
    EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray ("Drive Bass.xml"));
}

// A folder that holds no patch file for a while (an extra folder's drive unmounted, its mount
// point left empty; the Factory folder emptied) while one of its patches has a copy in User
// Patches: that entry follows the copy, and every other entry of the folder stays as away with
// what only the library holds of it (favourite, rank, collection), at that start, at the start
// with the folder back, and at a refresh while it is empty.
TEST_F (FolderScanTest, AFolderEmptyForAWhileKeepsEveryEntryButTheOneCopiedElsewhere)
{
    directories.add (extra);
    const auto aside = root.getChildFile ("aside");

    struct Case
    {
        const char* what;
        juce::File folder;
        const char* kept;
        const char* copied;
    };

    const Case cases[] {
        { "an extra folder, an empty mount point", extra, "Drive Zap", "Drive Two" },
        { "the Factory folder", factory, "Bass", "Keys" },
    };

    const auto moveAll = [] (const juce::File& from, const juce::File& to)
    {
        auto ok = to.createDirectory().wasOk();

        for (const auto& child : from.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            ok = child.moveFileTo (to.getChildFile (child.getFileName())) && ok;

        return ok;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (factory.deleteRecursively() && user.deleteRecursively() && extra.deleteRecursively() && aside.deleteRecursively());
        ASSERT_TRUE (user.createDirectory().wasOk());
        writePatch (factory.getChildFile ("Init.xml"), makePatch ("Init", "Factory"));
        writePatch (extra.getChildFile ("Other.xml"), makePatch ("Other", "Drive"));

        for (const auto* name : { c.kept, c.copied })
            writePatch (c.folder.getChildFile (juce::String (name) + ".xml"), makePatch (name, "Mine"));

        ASSERT_TRUE (juce::File (library->libraryFile).deleteFile());
        library = makeLibrary (juce::File (library->libraryFile));
        rescan();
        ASSERT_EQ (library->libraryTree.getNumChildren(), 4);

        // What only the library holds of the patch that stays.
        library->libraryTree.getChildWithProperty (nameID, c.kept).setProperty (favID, "1", nullptr).setProperty (alphaID, 2, nullptr).setProperty (collectionID, "Keepers", nullptr);
        ASSERT_TRUE (library->writeToFile());
        const auto stored = storedLibrary();

        const auto copy = c.folder.getChildFile (juce::String (c.copied) + ".xml").copyFileTo (user.getChildFile (juce::String (c.copied) + ".xml"));
        ASSERT_TRUE (copy);
        ASSERT_TRUE (moveAll (c.folder, aside));

        auto expected = stored.createCopy();
        expected.getChildWithProperty (nameID, c.copied).setProperty (pathID, user.getChildFile (juce::String (c.copied) + ".xml").getFullPathName(), nullptr);

        {
            SCOPED_TRACE ("a refresh of the instance open while the folder is empty");
            rescan();
            EXPECT_TRUE (library->libraryTree.getChildWithProperty (nameID, c.kept).isEquivalentTo (stored.getChildWithProperty (nameID, c.kept)));
            EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, c.copied)[pathID].toString(), user.getChildFile (juce::String (c.copied) + ".xml").getFullPathName());
            EXPECT_EQ (library->libraryTree.getNumChildren(), 4);
            EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
        }

        ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (stored, library->libraryFile));

        {
            SCOPED_TRACE ("the start with the folder empty");
            auto started = makeLibrary (juce::File (library->libraryFile));
            ASSERT_TRUE (started->populateVTFromFileAtStart());
            EXPECT_TRUE (started->libraryTree.isEquivalentTo (expected));
            EXPECT_TRUE (storedLibrary().isEquivalentTo (expected));
        }

        ASSERT_TRUE (moveAll (aside, c.folder));

        {
            SCOPED_TRACE ("the start with the folder back");
            auto started = makeLibrary (juce::File (library->libraryFile));
            ASSERT_TRUE (started->populateVTFromFileAtStart());
            EXPECT_TRUE (started->libraryTree.isEquivalentTo (expected));
            EXPECT_TRUE (started->canLoadPatch (c.kept));
        }
    }
}

// Removing a folder from the list, or resetting the list, takes the entries of the folders that
// leave it out of the library, touching no file; the listeners hear it once. A patch saved
// outside every folder stays. Listing the folder again brings its patches back.
TEST_F (FolderScanTest, EntriesOfAFolderTakenOffTheListLeaveTheLibraryAndComeBackWithIt)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));

    for (const auto* name : { "One", "Two", "Three" })
        writePatch (extra.getChildFile (juce::String (name) + ".xml"), makePatch (name, "Extra"));

    const auto otherUser = root.getChildFile ("Other User");
    writePatch (otherUser.getChildFile ("Mine.xml"), makePatch ("Mine", "Mine"));
    const auto outside = writePatch (root.getChildFile ("Saved/Outside.xml"), makePatch ("Outside", "Mine"));

    directories.set (1, otherUser);
    rescan();
    library->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (makePatch ("Outside", "Mine"), outside.getFullPathName()), nullptr);
    ASSERT_EQ (library->libraryTree.getNumChildren(), 6);

    struct Listener : VOReze_UPB_MDL_Manager::Listener
    {
        void nodeRemoved (juce::ValueTree&) override { ++removals; }
        int removals = 0;
    } listener;

    library->listeners.add (&listener);

    auto withoutExtra = directories;
    withoutExtra.remove (2);
    auto reset = directories;
    reset.set (1, user);

    auto leaving = leavingWith (directories, withoutExtra).leave;
    leaving.sort (false);
    EXPECT_EQ (leaving, juce::StringArray ({ "One", "Three", "Two" }));
    EXPECT_EQ (leavingWith (directories, reset).leave, juce::StringArray ("Mine"));

    EXPECT_EQ (library->forgetPatches (leaving), 3);
    library->finishBackgroundWork(); // stored on the library's thread
    directories = withoutExtra;
    EXPECT_EQ (listener.removals, 1);
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Mine", "Outside" }));
    EXPECT_TRUE (holdsTheSameEntries (storedLibrary(), library->libraryTree));

    // A refresh of the list without the folder, and a start: they stay out.
    rescan();
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Outside", "Bass", "Mine" }));
    auto started = makeLibrary (juce::File (library->libraryFile));
    ASSERT_TRUE (started->populateVTFromFile());
    EXPECT_EQ (started->libraryTree.getNumChildren(), 3);

    for (const auto* name : { "One", "Two", "Three" })
        EXPECT_TRUE (extra.getChildFile (juce::String (name) + ".xml").existsAsFile()) << name;

    directories.add (extra);
    rescan();
    EXPECT_EQ (library->libraryTree.getNumChildren(), 6);
    library->listeners.remove (&listener);
}

// A folder taken off the list while User Patches has since been given, by hand, a copy of one
// of its patches and another patch under the name of a second: only the third leaves the
// browser and is counted. The copied patch's entry stays and follows the copy at the refresh
// with what only the library held of it; the other patch of the name takes its entry's place.
TEST_F (FolderScanTest, OnlyWhatNoRemainingFolderHoldsLeavesWithAFolder)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));

    for (const auto* name : { "One", "Two", "Three" })
        writePatch (extra.getChildFile (juce::String (name) + ".xml"), makePatch (name, "Extra"));

    rescan();
    library->libraryTree.getChildWithProperty (nameID, "Two").setProperty (alphaID, 3, nullptr).setProperty (collectionID, "Keepers", nullptr);
    ASSERT_TRUE (library->writeToFile());

    ASSERT_TRUE (extra.getChildFile ("Two.xml").copyFileTo (user.getChildFile ("Two.xml")));
    auto theirs = makePatch ("Three", "Theirs", "Lead");
    theirs.getChildWithName (paramDataID).getChild (0).setProperty (PatchFile::valueID, "0.75", nullptr);
    writePatch (user.getChildFile ("Three.xml"), theirs);

    auto withoutExtra = directories;
    withoutExtra.remove (2);
    const auto leaving = leavingWith (directories, withoutExtra);
    EXPECT_EQ (leaving.leave, juce::StringArray ("One"));
    EXPECT_EQ (leaving.replaced, juce::StringArray ("Three"));

    auto taken = leaving.leave;
    taken.addArray (leaving.replaced);
    EXPECT_EQ (library->forgetPatches (taken), 2);
    directories = withoutExtra;
    rescan();

    auto names = indexedNames();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Bass", "Three", "Two" }));
    const auto two = library->libraryTree.getChildWithProperty (nameID, "Two");
    EXPECT_EQ (two[pathID].toString(), user.getChildFile ("Two.xml").getFullPathName());
    EXPECT_EQ ((int) two[alphaID], 3);
    EXPECT_EQ (two[collectionID].toString(), "Keepers");
    EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Three")[collectionID].toString(), "Theirs");
    EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
}

// The question of what leaves with a folder is worked out on the library's thread, where no
// one's interface waits: a copy of a leaving patch that a staying folder holds behind more
// entries than a look of a moment meets is still found, and its entry does not count as leaving;
// behind more than a walk in the background meets, the look ends all the same and the entry is
// said to leave. The look works on its own copy of the index and of both lists, taken as it was
// asked: what the message thread changes meanwhile changes nothing of its answer.
TEST_F (FolderScanTest, WhatLeavesWithAFolderIsLookedForInTheBackgroundWithinItsBound)
{
    directories.add (extra);
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));

    for (const auto* name : { "One", "Two" })
        writePatch (extra.getChildFile (juce::String (name) + ".xml"), makePatch (name, "Extra"));

    rescan();
    ASSERT_EQ (library->libraryTree.getNumChildren(), 3);
    auto withoutExtra = directories;
    withoutExtra.removeLast();

    {
        SCOPED_TRACE ("asked, then the index and the lists change before the look runs");
        std::optional<VOReze_UPB_MDL_Manager::Leaving> heard;
        auto before = directories;
        auto after = withoutExtra;
        library->entriesLeavingWith (before, after, [&heard] (VOReze_UPB_MDL_Manager::Leaving leaving)
                                     { heard = std::move (leaving); });
        library->libraryTree.removeAllChildren (nullptr);
        before.clear();
        after.clear();
        library->finishBackgroundWork();
        ASSERT_TRUE (heard.has_value());
        auto leave = heard->leave;
        leave.sort (false);
        EXPECT_EQ (leave, juce::StringArray ({ "One", "Two" }));
        rescan();
        ASSERT_EQ (library->libraryTree.getNumChildren(), 3);
    }

    const struct
    {
        const char* what;
        int entriesBefore; // entries of the User folder a walk meets before the copy of "One"
        juce::StringArray leave;
    } cases[] {
        { "behind more than a moment's look meets", 2 * PatchFolderWalk::momentEntries, { "Two" } },
        { "behind more than a walk in the background meets", PatchFolderWalk::backgroundEntries + 10, { "One", "Two" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto crowd = user.getChildFile ("Crowd");
        ASSERT_TRUE (crowd.deleteRecursively());
        ASSERT_TRUE (crowdFolder (crowd, c.entriesBefore));
        const auto copy = crowd.getChildFile ("zz copies/One.xml");
        ASSERT_TRUE (copy.getParentDirectory().createDirectory().wasOk() && extra.getChildFile ("One.xml").copyFileTo (copy));

        auto leave = leavingWith (directories, withoutExtra).leave;
        leave.sort (false);
        EXPECT_EQ (leave, c.leave);
    }
}

// Links in a folder a walk is asked to walk. Every file below it is met once, under the path a
// user knows it by: a linked folder like any, a folder reached both directly and through a link
// under its own path, a folder several links lead to through the fewest links, then the fewest
// folders, whatever their names, and a link back up or a loop of links adds nothing. A link out
// to a folder whose subfolders link back into it (as a process's folders under /proc do) shows
// each file under its plain path there. The system's own folders are never entered; a folder
// on an in-memory file system is. A link to the disk's root ends the walk at its budget, after
// the folder's own files.
TEST (PatchFolderWalkTest, ALinkedFolderIsWalkedOnceUnderThePathAUserKnowsItBy)
{
    const juce::TemporaryFile scratch;
    const auto top = scratch.getFile().getChildFile ("top");
    const auto store = scratch.getFile().getChildFile ("store");

    // Where the system keeps one (of the type the devices' own reads as), else a scratch folder.
    const juce::File shared ("/dev/shm");
    const ScratchFolder memory (shared.isDirectory() && shared.hasWriteAccess() ? shared : scratch.getFile());
    const auto& inMemory = memory.folder;

    const auto file = [] (const juce::File& f)
    { return f.getParentDirectory().createDirectory().wasOk() && f.replaceWithText ("<x/>"); };
    const auto link = [] (const juce::File& target, const juce::File& at)
    { return at.getParentDirectory().createDirectory().wasOk() && target.createSymbolicLink (at, false); };

    const struct
    {
        const char* what;
        std::function<bool()> setUp;
        juce::StringArray met; // below `top`, sorted
        PatchFolderWalk::Outcome outcome;
    } cases[] {
        { "a linked folder beside a file",
          [&]
          { return file (top.getChildFile ("own.xml")) && file (store.getChildFile ("Elsewhere/a.xml"))
                && file (store.getChildFile ("Elsewhere/Deeper/b.xml")) && link (store.getChildFile ("Elsewhere"), top.getChildFile ("More")); },
          { "More/Deeper/b.xml", "More/a.xml", "own.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a folder reached directly and through a link named before it",
          [&]
          { return file (top.getChildFile ("Real/d.xml")) && link (top.getChildFile ("Real"), top.getChildFile ("Alias")); },
          { "Real/d.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a folder three links lead to, one of them in a subfolder walked before the others",
          [&]
          { return file (store.getChildFile ("Shared/s.xml")) && link (store.getChildFile ("Shared"), top.getChildFile ("B"))
                && link (store.getChildFile ("Shared"), top.getChildFile ("A")) && link (store.getChildFile ("Shared"), top.getChildFile ("Sub/C")); },
          { "A/s.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a folder linked from the start and from inside a linked folder walked before it",
          [&]
          { return file (store.getChildFile ("Target/t.xml")) && link (store.getChildFile ("Target"), top.getChildFile ("B"))
                && link (store.getChildFile ("Target"), store.getChildFile ("Other/to-target")) && link (store.getChildFile ("Other"), top.getChildFile ("A")); },
          { "B/t.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a link out to a folder whose process-like subfolders link back into it, named before its plain path",
          [&]
          { return file (store.getChildFile ("work/extra/Drive Zap.xml")) && file (store.getChildFile ("work/extra/Sub/Deep.xml"))
                && link (store.getChildFile ("work/extra"), store.getChildFile ("proc/10484/task/10484/cwd"))
                && link (store.getChildFile ("work"), store.getChildFile ("proc/self/root")) && link (store, top.getChildFile ("More")); },
          { "More/work/extra/Drive Zap.xml", "More/work/extra/Sub/Deep.xml" },
          PatchFolderWalk::Outcome::complete },
        { "links to the system's own folders",
          [&]
          { return file (top.getChildFile ("own.xml")) && link (juce::File ("/proc"), top.getChildFile ("Proc"))
                && link (juce::File ("/sys"), top.getChildFile ("Sys"))
                && link (juce::File ("/dev"), top.getChildFile ("Dev")); },
          { "own.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a linked folder on an in-memory file system",
          [&]
          { return file (inMemory.getChildFile ("m.xml")) && link (inMemory, top.getChildFile ("Memory")); },
          { "Memory/m.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a link back up to the folder and folders linked into each other",
          [&]
          { return file (top.getChildFile ("own.xml")) && link (top, top.getChildFile ("Loop"))
                && makeLinkedFolders (top.getChildFile ("Endless"), store, 40); },
          { "own.xml" },
          PatchFolderWalk::Outcome::complete },
        { "a link to the disk's root named before the folder's own files",
          [&]
          { return file (top.getChildFile ("Zz/own.xml")) && link (juce::File ("/"), top.getChildFile ("AA")); },
          { "Zz/own.xml" },
          PatchFolderWalk::Outcome::cutShort },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (top.deleteRecursively (false) && store.deleteRecursively (false));
        ASSERT_TRUE (c.setUp());

        // A budget far above what the folders hold, far below what the disk holds.
        PatchFolderWalk walk (2000, 0.0, nullptr);
        juce::StringArray met;
        const auto outcome = walk.walk (top, false, [&] (const juce::File& f)
                                        { met.add (f.getRelativePathFrom (top)); });

        EXPECT_EQ (outcome, c.outcome);

        if (c.outcome == PatchFolderWalk::Outcome::complete)
        {
            met.sort (false);
            EXPECT_EQ (met.joinIntoString ("|"), c.met.joinIntoString ("|"));
        }
        else
        {
            for (const auto& path : c.met)
                EXPECT_TRUE (met.contains (path)) << path;
        }
    }
}

// Linked folders in the User folder: "More" leads to a folder outside every patch folder, and
// "Loop" back up to the User folder. A refresh lists the linked patches under "More" once, and
// so do the next refresh and a start, entry for entry; a patch moved by hand into the linked
// folder is followed there. While the link leads nowhere (its drive not mounted) its patches
// stay as they were, and they are there again once it leads somewhere.
TEST_F (FolderScanTest, APatchInALinkedFolderIsListedAtEveryRefreshAndStartUnderTheLinksPath)
{
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    const auto elsewhere = root.getChildFile ("Elsewhere");
    auto favourite = makePatch ("Linked One", "Elsewhere");
    favourite.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
    writePatch (elsewhere.getChildFile ("Linked One.xml"), favourite);
    writePatch (elsewhere.getChildFile ("Sub/Linked Two.xml"), makePatch ("Linked Two", "Elsewhere"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (user.getChildFile ("More"), false));
    ASSERT_TRUE (user.createSymbolicLink (user.getChildFile ("Loop"), false));

    const auto linkedPath = [this] (const char* name)
    { return user.getChildFile ("More").getFullPathName() + "/" + name; };

    rescan();
    auto names = indexedNames();
    names.sort (false);
    ASSERT_EQ (names, juce::StringArray ({ "Linked One", "Linked Two", "Pad" }));
    EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Linked One")[pathID].toString(), linkedPath ("Linked One.xml"));
    EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Linked One")[favID].toString(), "1");
    EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Linked Two")[pathID].toString(), linkedPath ("Sub/Linked Two.xml"));
    EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
    const auto listed = library->libraryTree.createCopy();

    {
        SCOPED_TRACE ("the next refresh");
        rescan();
        EXPECT_TRUE (holdsTheSameEntries (library->libraryTree, listed));
        EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());
    }

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_TRUE (holdsTheSameEntries (started->libraryTree, listed));
    }

    // A User patch moved by hand into the linked folder.
    const auto moved = user.getChildFile ("Moved.xml");
    writePatch (moved, makePatch ("Moved", "Mine"));
    rescan();
    ASSERT_TRUE (moved.moveFileTo (elsewhere.getChildFile ("Moved.xml")));

    {
        SCOPED_TRACE ("a start after a move into the linked folder");
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_EQ (started->libraryTree.getChildWithProperty (nameID, "Moved")[pathID].toString(), linkedPath ("Moved.xml"));
    }

    rescan();
    const auto withMoved = library->libraryTree.createCopy();
    ASSERT_EQ (withMoved.getChildWithProperty (nameID, "Moved")[pathID].toString(), linkedPath ("Moved.xml"));
    const auto away = root.getChildFile ("Elsewhere (away)");
    ASSERT_TRUE (elsewhere.moveFileTo (away));

    {
        SCOPED_TRACE ("a refresh while the link leads nowhere");
        rescan();
        EXPECT_TRUE (holdsTheSameEntries (library->libraryTree, withMoved));
        EXPECT_EQ (library->findUnreadableFolder (PatchFile::fileFromStoredPath (linkedPath ("Linked One.xml"))), user.getChildFile ("More"));
    }

    {
        SCOPED_TRACE ("a start while the link leads nowhere");
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_TRUE (holdsTheSameEntries (started->libraryTree, withMoved));
    }

    ASSERT_TRUE (away.moveFileTo (elsewhere));

    {
        SCOPED_TRACE ("a refresh with the link leading there again");
        rescan();
        EXPECT_TRUE (holdsTheSameEntries (library->libraryTree, withMoved));
    }
}

// An extra folder that a link in User Patches also leads to, walked after User Patches: its
// patches are listed under the folder the user listed, not through the link, and reported as
// no duplicates. Taken off the list, the folder is still reached through the link: nothing
// leaves, and the refresh lists its patch there, keeping its favourite.
TEST_F (FolderScanTest, AListedFolderALinkAlsoLeadsToIsListedUnderItsOwnPath)
{
    directories.add (extra);
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    auto bass = makePatch ("Drive Bass", "Drive");
    bass.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
    writePatch (extra.getChildFile ("Basses/Drive Bass.xml"), bass);
    ASSERT_TRUE (extra.createSymbolicLink (user.getChildFile ("Drive"), false));

    const auto pathOf = [this] (const char* name)
    { return library->libraryTree.getChildWithProperty (nameID, name)[pathID].toString(); };

    rescan();
    EXPECT_EQ (pathOf ("Drive Bass"), extra.getChildFile ("Basses/Drive Bass.xml").getFullPathName());
    EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());

    auto withoutExtra = directories;
    withoutExtra.removeLast();
    const auto leaving = leavingWith (directories, withoutExtra);
    EXPECT_TRUE (leaving.leave.isEmpty()) << leaving.leave.joinIntoString (", ");
    EXPECT_TRUE (leaving.replaced.isEmpty()) << leaving.replaced.joinIntoString (", ");

    directories = withoutExtra;
    rescan();
    EXPECT_EQ (pathOf ("Drive Bass"), user.getChildFile ("Drive/Basses/Drive Bass.xml").getFullPathName());
    EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Drive Bass")[favID].toString(), "1");
}

// Entries an earlier walk made through a link into a process's folders (a User subfolder linked
// to "/proc", or to "/", where each process links to the folders it has open), for a process
// that has ended since: their folders went with it. A refresh and a start take them out, as a
// patch deleted from a folder that reads, with no walk through the link cut short by the
// process folders; they are never kept as away.
TEST_F (FolderScanTest, EntriesMadeThroughAProcesssFoldersLeaveWithThem)
{
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (user.getChildFile ("More"), false));

    const auto storeTheOldEntry = [this]
    {
        auto zap = makePatch ("Drive Zap", "Drive");
        zap.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
        const auto path = user.getChildFile ("More/999999999/task/999999999/cwd/extra/Drive Zap.xml").getFullPathName();
        library->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (zap, path), nullptr);
        ASSERT_TRUE (library->writeToFile());
    };

    {
        SCOPED_TRACE ("a refresh");
        rescan();
        storeTheOldEntry();
        rescan();
        EXPECT_EQ (indexedNames(), juce::StringArray ("Pad"));
        EXPECT_TRUE (library->getFoldersInPart().empty());
        EXPECT_FALSE (storedLibrary().getChildWithProperty (nameID, "Drive Zap").isValid());
    }

    {
        SCOPED_TRACE ("a start");
        storeTheOldEntry();
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFileAtStart());
        EXPECT_FALSE (started->libraryTree.getChildWithProperty (nameID, "Drive Zap").isValid());
        EXPECT_TRUE (started->libraryTree.getChildWithProperty (nameID, "Pad").isValid());
    }
}

// Whether a folder holds a patch file, asked for a patch whose file is not there: its folder is
// walked as a scan walks it, linked folders included, and looked into once in a pass (a start,
// a refresh, the rows painted until the next update), whatever file of it is asked about.
TEST_F (FolderScanTest, AFolderIsLookedIntoForPatchFilesAsAScanWalksItOncePerPass)
{
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    const auto elsewhere = root.getChildFile ("Elsewhere");
    writePatch (elsewhere.getChildFile ("Far.xml"), makePatch ("Far", "Elsewhere"));
    const auto linked = user.getChildFile ("Linked");
    ASSERT_TRUE (linked.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createSymbolicLink (linked.getChildFile ("Inner"), false));

    // Its folder holds a patch file through its link: the file was deleted, not taken away.
    EXPECT_EQ (library->findUnreadableFolder (linked.getChildFile ("Deleted.xml")), juce::File());

    const auto empty = user.getChildFile ("Empty");
    ASSERT_TRUE (empty.getChildFile ("notes.txt").create().wasOk());
    VOReze_UPB_MDL_Manager::FolderLooks pass;
    EXPECT_EQ (library->findUnreadableFolder (empty.getChildFile ("A.xml"), &pass), empty);

    writePatch (empty.getChildFile ("Now.xml"), makePatch ("Now", "Mine"));
    EXPECT_EQ (library->findUnreadableFolder (empty.getChildFile ("B.xml"), &pass), empty) << "looked into again in one pass";

    VOReze_UPB_MDL_Manager::FolderLooks next;
    EXPECT_EQ (library->findUnreadableFolder (empty.getChildFile ("B.xml"), &next), juce::File());
}

// An extra folder holding more entries than a walk on the message thread may look at, one
// patch first in its walk: a refresh made there, and a start, judge each folder by its own
// walk. They let go of the User patch deleted by hand, whose folder they walked whole, however
// much of the extra folder they did not reach; and keep the extra folder's patch deleted from
// where they did not reach, as it was.
TEST_F (FolderScanTest, AWalkCutShortKeepsWhatItDidNotReachAsItWas)
{
    // The walks end at their entry bounds alone, whatever the machine's speed.
    library->momentSeconds = 0.0;
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Gone.xml"), makePatch ("Gone", "Mine"));
    writePatch (extra.getChildFile ("0 Stays.xml"), makePatch ("Stays", "Drive"));
    writePatch (extra.getChildFile ("zz Far.xml"), makePatch ("Far", "Drive"));
    rescan();
    ASSERT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Gone", "Stays", "Far" }));

    for (int i = 0; i <= PatchFolderWalk::momentEntries; ++i)
        ASSERT_TRUE (extra.getChildFile ("note " + juce::String (i) + ".txt").create().wasOk());

    ASSERT_TRUE (user.getChildFile ("Gone.xml").deleteFile());
    ASSERT_TRUE (extra.getChildFile ("zz Far.xml").deleteFile());
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        started->momentSeconds = 0.0;
        ASSERT_TRUE (started->populateVTFromFile());
        EXPECT_FALSE (started->libraryTree.getChildWithProperty (nameID, "Gone").isValid());
        EXPECT_TRUE (started->libraryTree.getChildWithProperty (nameID, "Far").isValid());
    }

    {
        SCOPED_TRACE ("a refresh");
        rescan();
        auto names = indexedNames();
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "Bass", "Far", "Pad", "Stays" }));
    }
}
} // namespace
