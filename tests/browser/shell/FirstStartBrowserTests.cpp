// The browser opened at a first start, before the background scan of the User folder is in:
// once it is, every panel lists the user's own patches and collections.

#include "ShellTestSupport.h"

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
} // namespace
