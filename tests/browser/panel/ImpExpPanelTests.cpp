#include "PanelTestSupport.h"

#include "browser/VOReze_UPB_ImpExp_Collection.h"
#include "patchlibrary/ZD_GzipHandler.h"

using namespace vellix::test;

namespace
{
class ImpExpPanel : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        exports = files.trash.getParentDirectory().getChildFile ("exports");
        ASSERT_TRUE (exports.createDirectory().wasOk());
        impExp = std::make_unique<VOReze_UPB_ImpExp_Collection> (manager().metadataLibrary.get(), manager().metadataLibrary->libraryFile,
                                                                 manager().currentDirectories, *alerts, files);
        window.addAndMakeVisible (*impExp);
        impExp->setBounds (0, 0, 400, 600);
        impExp->onImportFinished = [this] (int imported, int invalid, int duplicates)
        { finished.push_back ({ imported, invalid, duplicates }); };
        impExp->populateList();
        settle();
    }

    void TearDown() override
    {
        impExp.reset();
        PanelFixture::TearDown();
    }

    void clickCollection (const juce::String& name)
    {
        const auto row = impExp->exportListTree.indexOf (impExp->exportListTree.getChildWithName (name));
        ASSERT_GE (row, 0) << name;
        clickRow (impExp->exportListBox, row);
    }

    juce::StringArray listedCollections() const
    {
        juce::StringArray names;

        for (const auto& child : impExp->exportListTree)
            names.add (child.getType().toString());

        return names;
    }

    juce::String shownMessage()
    {
        EXPECT_TRUE (pumpUntil ([this]
                                { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
        return newestAlert() != nullptr ? newestAlert()->getMessage() : juce::String();
    }

    juce::File exports;
    std::unique_ptr<VOReze_UPB_ImpExp_Collection> impExp;
    std::vector<std::array<int, 3>> finished;
};
} // namespace

TEST_F (ImpExpPanel, ExportThenImportThroughThePanelKeepsTheCollectionFilesGuarantees)
{
    // Export needs a chosen collection.
    impExp->exportButton.triggerClick();
    EXPECT_EQ (shownMessage(), "Please select a collection from the list.");
    answerAlert (0);

    clickCollection ("Factory");
    files.nextChoice = exports.getChildFile ("My Basses.txt");
    impExp->exportButton.triggerClick();
    settle();

    const auto written = exports.getChildFile ("My Basses.VlZDCol");
    ASSERT_TRUE (written.existsAsFile()) << "whatever extension is typed, the collection extension is used";
    EXPECT_EQ (files.titles[0], "Export your collection: Factory");
    const auto tree = ZD_GzipHandler::getValueTreeFromFile (written);
    EXPECT_EQ (tree.getType().toString(), "ZANDREL_COLLECTION");
    EXPECT_EQ (tree[nameID].toString(), "My Basses");
    EXPECT_EQ (tree[instrumentID].toString(), "Vellix");
    EXPECT_EQ (tree.getNumChildren(), 3);

    // Back into the library it came from: nothing is written, every patch is a duplicate.
    files.nextChoice = written;
    impExp->importButton.triggerClick();
    settle();
    EXPECT_EQ (files.lastPatterns, "*.VlZDCol;*.cpt2");
    ASSERT_EQ (finished.size(), 1u);
    EXPECT_EQ (finished[0], (std::array<int, 3> { 0, 0, 3 }));
    EXPECT_TRUE (alerts->notifications.empty());

    // A file of another instrument and a damaged file are refused with their texts.
    auto foreign = tree.createCopy();
    foreign.setProperty (instrumentID, "Other Synth", nullptr);
    const auto foreignFile = exports.getChildFile ("Foreign.VlZDCol");
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (foreign, foreignFile));
    files.nextChoice = foreignFile;
    impExp->importButton.triggerClick();
    EXPECT_EQ (shownMessage(), "The imported file belongs to a different instrument: Other Synth");
    answerAlert (0);

    const auto damaged = exports.getChildFile ("Damaged.VlZDCol");
    damaged.replaceWithText ("not a collection");
    files.nextChoice = damaged;
    impExp->importButton.triggerClick();
    EXPECT_EQ (shownMessage(), "The imported file is corrupted and cannot be read.");
    answerAlert (0);

    // A cancelled dialog does nothing.
    files.nextChoice = juce::File();
    impExp->importButton.triggerClick();
    impExp->exportButton.triggerClick();
    settle();
    EXPECT_TRUE (alerts->notifications.empty());
    EXPECT_EQ (finished.size(), 1u);
}

TEST_F (ImpExpPanel, AnExportThatCannotBeWrittenIsReported)
{
    const auto blocked = exports.getChildFile ("blocker");
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder should be"));
    clickCollection ("Factory");
    files.nextChoice = blocked.getChildFile ("Out.VlZDCol");
    impExp->exportButton.triggerClick();
    EXPECT_TRUE (shownMessage().startsWith ("The collection could not be written to:\n"));
}

TEST_F (ImpExpPanel, DeleteActsOnlyOnTheRowSelectedNowAndNamesItsCollection)
{
    const auto factoryFiles = [this]
    { return factory.findChildFiles (juce::File::findFiles, false, "*.xml").size(); };
    const auto before = factoryFiles();

    const auto deleteIsRefused = [this]
    {
        impExp->deleteButton.triggerClick();
        EXPECT_EQ (shownMessage(), "Please select a collection from the list.");
        answerAlert (0);
    };

    {
        SCOPED_TRACE ("after the collection column's export, cancelled");
        impExp->selectedCollection = "Factory";
        files.nextChoice = juce::File();
        impExp->exportCollection (true);
        settle();
        deleteIsRefused();
    }

    {
        SCOPED_TRACE ("after a click on an empty part of the list");
        clickCollection ("Factory");
        ASSERT_GE (impExp->exportListBox.getSelectedRow(), 0);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> below (10.0f, (float) impExp->exportListBox.getHeight() - 5.0f);
        const auto now = juce::Time::getCurrentTime();
        impExp->exportListBox.mouseDown (juce::MouseEvent (source, below, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                                                           &impExp->exportListBox, &impExp->exportListBox, now, below, now, 1, false));
        deleteIsRefused();
    }

    EXPECT_EQ (factoryFiles(), before);
    EXPECT_EQ (manager().metadataLibrary->libraryTree.getNumChildren(), (int) patches().size());

    // A row selected now: Export takes it, not the collection named earlier.
    clickCollection ("Extra");
    impExp->selectedCollection = "Factory";
    files.nextChoice = exports.getChildFile ("Chosen");
    impExp->exportButton.triggerClick();
    settle();
    EXPECT_EQ (ZD_GzipHandler::getValueTreeFromFile (exports.getChildFile ("Chosen.VlZDCol")).getNumChildren(), 1) << "only Zing";

    // Delete's question names its collection, and Cancel keeps it.
    impExp->deleteButton.triggerClick();
    EXPECT_EQ (shownMessage(), "Move the selected collection \"Extra\" to the trash?\nThis action cannot be undone.");
    answerAlert (1);
    EXPECT_TRUE (factory.getChildFile ("Zing.xml").existsAsFile());
    EXPECT_TRUE (listedCollections().contains ("Extra"));
}
