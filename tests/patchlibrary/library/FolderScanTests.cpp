// What a scan of the patch folders finds there besides patch files, what it makes of an extra
// folder that holds nothing at all (a drive's mount point while the drive is away), and where
// the entry of a patch moved by hand between the folders goes.

#include "LibraryTestSupport.h"

#include "patchlibrary/PatchFolderWalk.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/MessagePump.h"
#include "support/RecordingTaskAlertHost.h"

#include <atomic>
#include <map>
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

    // Folders that hold something, and the User folder emptied: what is gone leaves.
    ASSERT_TRUE (extra.getChildFile ("Drive Bass.xml").deleteFile());
    ASSERT_TRUE (user.getChildFile ("Pad.xml").deleteFile());
    rescan();
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Drive Lead" }));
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
// Links in the User folder: one to a folder outside every patch folder, holding a patch, and
// one back up to the User folder itself. A refresh indexes the folder's own patch once and
// nothing through a link; a start does not follow an entry whose file is gone to a file of its
// name that only a link reaches.
TEST_F (FolderScanTest, NoWalkFollowsALinkOutOfItsFolderOrRoundALoop)
{
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    const auto elsewhere = root.getChildFile ("Elsewhere");
    writePatch (elsewhere.getChildFile ("Outside.xml"), makePatch ("Outside", "Elsewhere"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (user.getChildFile ("Elsewhere"), false));
    ASSERT_TRUE (user.createSymbolicLink (user.getChildFile ("Loop"), false));

    rescan();
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Pad" }));
    EXPECT_EQ (fileNames (library->duplicateFiles), juce::StringArray());

    // Its file now lies only behind the link.
    const auto moved = user.getChildFile ("Moved.xml");
    writePatch (moved, makePatch ("Moved", "Mine"));
    rescan();
    ASSERT_TRUE (moved.moveFileTo (elsewhere.getChildFile ("Moved.xml")));

    auto started = makeLibrary (juce::File (library->libraryFile));
    ASSERT_TRUE (started->populateVTFromFile());
    const auto entry = started->libraryTree.getChildWithProperty (nameID, "Moved");
    EXPECT_TRUE (! entry.isValid() || entry[pathID].toString() == moved.getFullPathName()) << entry[pathID].toString();
}

// An extra folder holding more entries than a walk on the message thread may look at: a
// refresh made there, and a start, cannot tell whether the User patch deleted by hand was moved
// into the part they did not reach, and keep its entry as it was; what they reached reads as
// ever.
TEST_F (FolderScanTest, AWalkCutShortKeepsWhatItDidNotReachAsItWas)
{
    directories.add (extra);
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (user.getChildFile ("Gone.xml"), makePatch ("Gone", "Mine"));
    rescan();
    ASSERT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Gone" }));

    for (int i = 0; i <= PatchFolderWalk::momentEntries; ++i)
        ASSERT_TRUE (extra.getChildFile ("note " + juce::String (i) + ".txt").create().wasOk());

    ASSERT_TRUE (user.getChildFile ("Gone.xml").deleteFile());
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));

    {
        SCOPED_TRACE ("a start");
        auto started = makeLibrary (juce::File (library->libraryFile));
        ASSERT_TRUE (started->populateVTFromFile());
        EXPECT_TRUE (started->libraryTree.getChildWithProperty (nameID, "Gone").isValid());
    }

    {
        SCOPED_TRACE ("a refresh");
        rescan();
        auto names = indexedNames();
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "Bass", "Gone", "Pad" }));
    }
}
} // namespace
