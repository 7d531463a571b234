// The library panel while the patch folders are scanned: the background scan of a first start
// that comes in while the panel shows, a Refresh over a folder holding a named pipe, and
// Refreshes of a folder too large to be walked at once.

#include "PanelTestSupport.h"

#include "support/CrowdedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellix::test;
using Column = LibraryFilterModel::Column;

namespace
{
/** The library panel of a first start: no library file, and patches of the user's own in the
    User folder already. The panel opens before the background scan of that folder is in. */
class FirstStartPanel : public PanelFixture
{
protected:
    void SetUp() override
    {
        const auto userFolder = configHome.factoryPatchFolder().getSiblingFile ("User Patches");
        ASSERT_TRUE (userFolder.createDirectory().wasOk());
        writePatch (userFolder, { "Mine", "My Own", "Keys", "Poly,", "Warm,", {} });
        PanelFixture::SetUp();
    }
};

TEST_F (FirstStartPanel, TheUsersPatchesAndCollectionsAreListedOnceTheScanIsIn)
{
    const auto total = (int) patches().size() + 1;
    ASSERT_TRUE (pumpUntil ([this, total]
                            { return manager().metadataLibrary->libraryTree.getNumChildren() == total; }));
    settle();
    settle();

    EXPECT_TRUE (listed().contains ("Mine")) << listed().joinIntoString (",");
    EXPECT_EQ (listed().size(), total);
    EXPECT_GE (panel->model.getColumn (Column::collectionColumn).findRow ("My Own"), 0);
    EXPECT_GE (panel->collectionList.model.findRow ("My Own"), 0);

    // The patch loads from its row like any other.
    const auto row = panel->model.findPatchRow ("Mine");
    ASSERT_GE (row, 0);
    clickRow (panel->patchList.listBox, row);
    settle();
    EXPECT_EQ (currentPatchName(), "Mine");
}

/** Lets a reader blocked opening the pipe go on, so that a refresh that waits there fails
    instead of blocking the run. */
void releaseReaderOf (const juce::File& pipe)
{
    const auto handle = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

    if (handle >= 0)
        close (handle);
}

class LibraryPanelScan : public PanelFixture
{
};

// A named pipe named like a patch in the Factory folder: Refresh ends, lists every patch and
// reports nothing, and the panel closes.
TEST_F (LibraryPanelScan, RefreshWithANamedPipeInAPatchFolderEnds)
{
    const auto pipe = factory.getChildFile ("Pipe.xml");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    writePatch (user, { "Fresh", "User", "Keys", "Poly,", "", {} });

    panel->refreshButton.onClick();
    ASSERT_TRUE (panel->refreshTask.isRunInProgress());
    const auto ended = pumpUntil ([this]
                                  { return ! panel->refreshTask.isRunInProgress(); },
                                  20000);

    ASSERT_TRUE (ended || pumpUntil ([this, &pipe]
                                     {
                                         releaseReaderOf (pipe);
                                         return ! panel->refreshTask.isRunInProgress(); }));
    settle();

    EXPECT_TRUE (ended) << "the refresh waited on the pipe";
    EXPECT_TRUE (listed().contains ("Fresh"));
    EXPECT_EQ (listed().size(), (int) patches().size() + 1);
    EXPECT_TRUE (manager().metadataLibrary->invalidFiles.empty());
    EXPECT_TRUE (alerts->notifications.empty()) << "a report for the pipe: "
                                                << (newestAlert() != nullptr ? newestAlert()->getMessage() : juce::String());

    // The panel goes, its refresh thread with it.
    closePanel();
}
// An extra folder of 60,000 files whose patches come last in the walk. Refresh lists what its
// walk reached and says which folder it indexed only in part; the next Refresh goes on from
// there, lists the patches and has nothing more to say, nor has the one after it, which walks
// the folder from its beginning again.
TEST_F (LibraryPanelScan, ARefreshThatIndexedAFolderInPartSaysWhichAndTheNextListsTheRest)
{
    const auto extra = configHome.factoryPatchFolder().getSiblingFile ("Large Drive");
    ASSERT_TRUE (crowdFolder (extra));
    ASSERT_TRUE (extra.getChildFile ("zz Late").createDirectory().wasOk());
    writePatch (extra.getChildFile ("zz Late"), { "Late", "Drive", "Keys", "Poly,", "", {} });
    manager().currentDirectories.add (extra);

    const auto refresh = [this]
    {
        panel->refreshButton.onClick();
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! panel->refreshTask.isRunInProgress(); }));
        settle();
        settle();
    };

    refresh();
    EXPECT_FALSE (listed().contains ("Late"));
    EXPECT_EQ (listed().size(), (int) patches().size());
    ASSERT_NE (newestAlert(), nullptr);
    EXPECT_EQ (newestAlert()->getTitle(), "WARNING");
    EXPECT_TRUE (newestAlert()->getMessage().startsWith ("This folder holds too many files to be read at once, so only part of it was indexed:\n"
                                                         + extra.getFullPathName() + "\n"))
        << newestAlert()->getMessage();
    answerAlert (0);
    EXPECT_TRUE (alerts->notifications.empty());

    for (const auto* which : { "the next Refresh", "the one after it" })
    {
        SCOPED_TRACE (which);
        refresh();
        EXPECT_TRUE (listed().contains ("Late"));
        EXPECT_TRUE (alerts->notifications.empty()) << (newestAlert() != nullptr ? newestAlert()->getMessage() : juce::String());
    }
}

// An extra folder holding a folder with more entries directly inside it than a walk lists, and
// a patch after it. Refresh lists the patch and names the folder as left out of the index.
TEST_F (LibraryPanelScan, ARefreshNamesAFolderTooLargeToListAndListsTheRest)
{
    const auto extra = configHome.factoryPatchFolder().getSiblingFile ("Drive");
    const auto big = extra.getChildFile ("Big");
    ASSERT_TRUE (crowdFolder (big, 40));
    writePatch (big, { "Inside", "Drive", "Keys", "Poly,", "", {} });
    writePatch (extra, { "Later", "Drive", "Keys", "Poly,", "", {} });
    manager().currentDirectories.add (extra);
    manager().metadataLibrary->mostEntriesOfOneFolder = 40;

    panel->refreshButton.onClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! panel->refreshTask.isRunInProgress(); }));
    settle();
    settle();

    EXPECT_TRUE (listed().contains ("Later"));
    EXPECT_FALSE (listed().contains ("Inside"));
    ASSERT_NE (newestAlert(), nullptr);
    EXPECT_EQ (newestAlert()->getMessage(),
               "This folder holds more than 40 files and folders directly inside it, too many to be read, so its patches are "
               "not listed:\n"
                   + big.getFullPathName());
}
} // namespace
