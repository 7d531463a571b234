#include "PanelTestSupport.h"

#include "browser/VOReze_UPB_ImpExp_Collection.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include <atomic>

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
        makePanel();
    }

    void makePanel()
    {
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
        released = true;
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

    /** Runs the message loop until the import and the export the panel runs have ended and
        said what they have to say. */
    void endTransfers()
    {
        settle(); // the click
        ASSERT_TRUE (pumpUntil ([this]
                                { return ! impExp->importTask.isRunInProgress() && ! impExp->exportTask.isRunInProgress(); }));
        settle();
    }

    /** Holds the panel's import or export as it reaches the patch at `place` (from 0) until it
        is asked to stop or `released`; a job never released goes on after a while. */
    void holdJobAt (int place)
    {
        impExp->onReachingPatch = [this, place] (int reaching)
        {
            reached = reaching;

            if (reaching != place)
                return;

            held = true;
            auto& panel = *impExp;

            for (int waited = 0; ! released && ! panel.importTask.threadShouldExit() && ! panel.exportTask.threadShouldExit()
                 && waited < 20000;
                 ++waited)
                juce::Thread::sleep (1);
        };
    }

    /** Clicks Import (of a collection file of `importing` patches) or, with none, Export of the
        Factory collection to `target`, the job to be held at its second patch. */
    void startHeldTransfer (int importing, const juce::File& target)
    {
        held = false;
        holdJobAt (1);

        if (importing > 0)
        {
            files.nextChoice = collectionFileOf (importing);
            impExp->importButton.triggerClick();
        }
        else
        {
            clickCollection ("Factory");
            files.nextChoice = target;
            impExp->exportButton.triggerClick();
        }
    }

    void waitUntilHeld()
    {
        for (int waited = 0; ! held && waited < 60000; ++waited)
            juce::Thread::sleep (1);

        ASSERT_TRUE (held.load());
    }

    /** A collection file of new patches, "Import 0" onwards. */
    juce::File collectionFileOf (int count)
    {
        juce::ValueTree collection { VOReze_UPB_MDL_Manager::FileID };
        collection.setProperty (nameID, "Imported", nullptr);
        collection.setProperty (instrumentID, "Vellix", nullptr);

        for (int i = 0; i < count; ++i)
            collection.appendChild (makePatchTree ("Import " + juce::String (i), "Imported", { { ParameterIDs::VCFFreq, "500" } }), nullptr);

        const auto file = exports.getChildFile ("Imported.VlZDCol");
        EXPECT_TRUE (ZD_GzipHandler::writeValueTreeToFile (collection, file));
        return file;
    }

    juce::StringArray importedFiles() const
    {
        juce::StringArray names;

        for (const auto& file : user.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "Import *"))
            names.add (file.getFileName());

        names.sort (true);
        return names;
    }

    /** Every file in the folder, hidden ones (a temporary file) too. */
    static int filesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles);
    }

    juce::File exports;
    std::unique_ptr<VOReze_UPB_ImpExp_Collection> impExp;
    std::vector<std::array<int, 3>> finished;
    std::atomic<bool> held { false }, released { false };
    std::atomic<int> reached { -1 };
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
    endTransfers();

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
    endTransfers();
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
    endTransfers();
    EXPECT_EQ (shownMessage(), "The imported file belongs to a different instrument: Other Synth");
    answerAlert (0);

    const auto damaged = exports.getChildFile ("Damaged.VlZDCol");
    damaged.replaceWithText ("not a collection");
    files.nextChoice = damaged;
    impExp->importButton.triggerClick();
    endTransfers();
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
    endTransfers();
    const auto message = shownMessage();
    EXPECT_TRUE (message.startsWith ("The collection could not be written to:\n" + blocked.getChildFile ("Out.VlZDCol").getFullPathName()))
        << message;
    EXPECT_TRUE (message.fromFirstOccurrenceOf ("\nReason: ", false, false).isNotEmpty()) << "with the system's reason: " << message;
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
    endTransfers();
    EXPECT_EQ (ZD_GzipHandler::getValueTreeFromFile (exports.getChildFile ("Chosen.VlZDCol")).getNumChildren(), 1) << "only Zing";

    // Delete's question names its collection, and Cancel keeps it.
    impExp->deleteButton.triggerClick();
    EXPECT_EQ (shownMessage(), "Move the selected collection \"Extra\" to the trash?\nThis action cannot be undone.");
    answerAlert (1);
    EXPECT_TRUE (factory.getChildFile ("Zing.xml").existsAsFile());
    EXPECT_TRUE (listedCollections().contains ("Extra"));
}

// The dialog's answer only starts the job: the patches are read and written on a task behind a
// progress alert that counts them, and the report comes as the task ends.
TEST_F (ImpExpPanel, ImportAndExportRunOnATaskBehindAProgressAlert)
{
    const auto target = exports.getChildFile ("Factory.VlZDCol");
    const struct
    {
        const char* what;
        bool importing;
    } cases[] = { { "export", false }, { "import", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startHeldTransfer (c.importing ? 3 : 0, target);

        // Back from the click: nothing of the job done yet but what the task does.
        settle();
        EXPECT_TRUE (finished.empty());
        EXPECT_EQ (target.exists(), c.importing) << "the export's file, only once it ended";
        waitUntilHeld();
        EXPECT_EQ (importedFiles().size(), 0) << "an import's files go in place together, synced once, as it ends";
        auto& task = c.importing ? impExp->importTask : impExp->exportTask;
        EXPECT_TRUE (task.isRunInProgress());
        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlert() != nullptr && newestAlert()->isVisible(); }));
        EXPECT_EQ (newestAlert()->getTitle(), c.importing ? "IMPORTING..." : "EXPORTING...");
        EXPECT_TRUE (newestAlert()->hasProgressBar);

        released = true;
        endTransfers();
        released = false;
        EXPECT_EQ (reached.load(), 2) << "every patch";

        if (c.importing)
        {
            ASSERT_EQ (finished.size(), 1u);
            EXPECT_EQ (finished[0], (std::array<int, 3> { 3, 0, 0 }));
            EXPECT_EQ (importedFiles(), juce::StringArray ({ "Import 0.xml", "Import 1.xml", "Import 2.xml" }));
        }
        else
        {
            EXPECT_EQ (ZD_GzipHandler::getValueTreeFromFile (target).getNumChildren(), 3);
        }
    }
}

// The host closing (the panel going) stops the job at the next patch: an import keeps the files
// it wrote, for the next Refresh to index, and says nothing; an export leaves no file at the
// target and no temporary file beside it.
TEST_F (ImpExpPanel, ClosingStopsAnImportOrExportAtTheNextPatch)
{
    const struct
    {
        const char* what;
        bool importing;
    } cases[] = { { "import", true }, { "export", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (impExp == nullptr)
            makePanel();

        const auto target = exports.getChildFile ("Out.VlZDCol");
        startHeldTransfer (c.importing ? 5 : 0, target);

        settle();
        waitUntilHeld();
        const auto exportFolderFiles = filesIn (exports);
        impExp.reset();

        EXPECT_EQ (reached.load(), 1) << "no patch after the one it was at";
        EXPECT_TRUE (finished.empty());

        if (c.importing)
        {
            EXPECT_EQ (importedFiles(), juce::StringArray ({ "Import 0.xml", "Import 1.xml" })) << importedFiles().joinIntoString (", ");
            EXPECT_EQ (filesIn (user), user.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles))
                << "no temporary file";
        }
        else
        {
            EXPECT_FALSE (target.exists());
            EXPECT_EQ (filesIn (exports), exportFolderFiles) << "no temporary file";
        }

        released = false;
    }
}
