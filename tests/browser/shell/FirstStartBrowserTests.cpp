// The browser opened at a first start, before the background scan of the User folder is in:
// once it is, every panel lists the user's own patches and collections.

#include "ShellTestSupport.h"

#include "patchlibrary/ZD_GzipHandler.h"
#include "support/ScopedFileSizeLimit.h"

#include <cerrno>
#include <cstring>
#include <optional>

using namespace vellix::test;

namespace
{
class FirstStartBrowser : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        installTolerantXErrorHandler();
        writeFactoryPatch ("Init", { { ids::VCFFreq, "500" } });
        auto mine = makePatch ("Mine", { { ids::VCFFreq, "700" } });
        mine.getChildWithName (metaDataID).setProperty (collectionID, "My Own", nullptr);
        writePatch (user.getChildFile ("Mine.xml"), mine);
    }

    void TearDown() override
    {
        browser.reset();
        settle();
        ManagerFixture::TearDown();
    }

    /** A browser opened as the editor opens one: built, then shown. */
    void openBrowser()
    {
        browser = std::make_unique<Kortan_PatchBrowser> (*manager, files);
        browser->setBounds (0, 0, 1500, 800);
        browser->setVisible (true);
    }

    ScriptedFiles files;
    std::unique_ptr<Kortan_PatchBrowser> browser;
};

TEST_F (FirstStartBrowser, EveryPanelListsTheUsersPatchesOnceTheBackgroundScanIsIn)
{
    // No library file: the Factory folder is indexed at once, the User folder in the background.
    makeManager();
    ASSERT_TRUE (entryNamed ("Init").isValid());
    ASSERT_FALSE (entryNamed ("Mine").isValid());

    browser = std::make_unique<Kortan_PatchBrowser> (*manager, files);
    browser->setBounds (0, 0, 1500, 800);

    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return entryNamed ("Mine").isValid(); }));
    settle();
    settle();

    auto& library = browser->libraryPanel;
    EXPECT_GE (library.model.findPatchRow ("Mine"), 0);
    EXPECT_GE (library.collectionList.model.findRow ("My Own"), 0);
    EXPECT_GE (browser->savePanel.form.collection.findRow ("My Own"), 0);
    EXPECT_TRUE (browser->addCollectionMenu.importExportPanel.exportListTree.getChildWithName ("My Own").isValid());
}

// The store of a first start's background scan finds no room for the merged library (the
// file-size limit leaves room for what the start stored of the Factory folder): the file keeps
// that, the index keeps the merge, and the user is told once, with the system's reason, by the
// browser open as the store fails (the Standalone's), else by the first one opened after it (a
// host's editor opened later, or opened again after it was closed). The next browser says
// nothing more.
TEST_F (FirstStartBrowser, AStartsStoreTheDiskHasNoRoomForIsToldOnceByTheBrowserOpenThenOrOpenedNext)
{
    constexpr int userPatches = 30;

    for (int i = 0; i < userPatches; ++i)
        writePatch (user.getChildFile ("Sub/User " + juce::String (i) + ".xml"), makePatch ("User " + juce::String (i), {}));

    enum class Browser
    {
        openThroughout,
        openedAfter,
        closedBefore
    };

    const struct
    {
        const char* what;
        Browser browser;
    } cases[] = {
        { "a browser open as the store fails", Browser::openThroughout },
        { "no browser until after it failed", Browser::openedAfter },
        { "a browser closed before it failed", Browser::closedBefore },
    };

    const auto notice = "The patch library could not be stored in:\n" + libraryFile.getFullPathName() + "\nReason: "
        + juce::String (std::strerror (EFBIG))
        + "\nThe browser keeps your changes while the plug-in is open, but the library file does not hold them.";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        browser.reset();
        manager.reset();
        ASSERT_TRUE (libraryFile.deleteFile());

        makeManager();
        const auto storedAtStart = ZD_GzipHandler::getValueTreeFromFile (libraryFile).getNumChildren();
        ASSERT_GT (storedAtStart, 0);
        std::optional<ScopedFileSizeLimit> fullDisk;
        fullDisk.emplace ((rlim_t) libraryFile.getSize());

        if (c.browser != Browser::openedAfter)
            openBrowser();

        if (c.browser == Browser::closedBefore)
            browser.reset();

        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return entryNamed ("User " + juce::String (userPatches - 1)).isValid(); }));
        manager->metadataLibrary->finishBackgroundWork();
        fullDisk.reset();
        settle();

        EXPECT_EQ (ZD_GzipHandler::getValueTreeFromFile (libraryFile).getNumChildren(), storedAtStart) << "the file keeps what the start stored";
        EXPECT_EQ (manager->metadataLibrary->libraryTree.getNumChildren(), storedAtStart + userPatches + 1) << "the index keeps the merge";

        if (browser == nullptr)
            openBrowser();

        settle();
        ASSERT_EQ (browser->alertManager.notifications.size(), 1u);
        EXPECT_EQ (browser->alertManager.getNewestAlert()->getTitle(), "WARNING");
        EXPECT_EQ (browser->alertManager.getNewestAlert()->getMessage(), notice);
        browser->alertManager.getNewestAlert()->buttonPressed (0);
        settle();

        browser.reset();
        openBrowser();
        settle();
        EXPECT_TRUE (browser->alertManager.notifications.empty()) << "told once";
    }
}
} // namespace
