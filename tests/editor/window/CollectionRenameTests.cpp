// A collection renamed through the editor's browser, with real clicks: a rename once confirmed
// renames the whole collection whatever happens to the editor meanwhile, the instance going
// stops it where it is with the library agreeing with the files, and a name the rename cannot
// use is refused with the reason.

#include "EditorTestSupport.h"

#include "browser/VOReze_UPB_Alert.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/OpenMenuKeys.h"
#include "support/PeerMouse.h"

#include <atomic>
#include <thread>

namespace vellix::test
{
namespace
{
/** An instance whose library holds the start-up patch and the user's collection "Old". */
class CollectionRenameInEditor : public EditorFixture
{
protected:
    static constexpr int numPatches = 6;

    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures(); // without them a message covers the view
        writePatch (VellixAudioProcessor::startUpPatchName);
        ASSERT_TRUE (userFolder().createDirectory().wasOk());

        for (int i = 0; i < numPatches; ++i)
        {
            const auto name = "Song " + juce::String (i);
            ASSERT_TRUE (PatchFile::writeFile (makePatchTree (name, "Old", { { ParameterIDs::VCFFreq, "300" } }), fileOf (name)));
            names.add (name);
        }

        startInstance();
    }

    juce::File userFolder() const { return configHome.factoryPatchFolder().getSiblingFile ("User Patches"); }
    juce::File libraryFile() const { return configHome.factoryPatchFolder().getSiblingFile ("UPB_md_lib.xml"); }
    juce::File fileOf (const juce::String& name) const { return userFolder().getChildFile (name + ".xml"); }

    juce::String collectionInFile (const juce::String& name) const
    {
        return PatchFile::readFile (fileOf (name)).getChildWithName (metaDataID)[collectionID].toString();
    }

    juce::ValueTree& library() { return processor->getPatchManager().metadataLibrary->libraryTree; }

    /** A new instance, once its library lists every patch of the collection. */
    void startInstance()
    {
        createProcessor();
        ASSERT_TRUE (pumpUntil ([this]
                                {
                                    for (const auto& name : names)
                                        if (! library().getChildWithProperty (nameID, name).isValid())
                                            return false;
                                    return true; }));
    }

    /** The collections of the library's entries for the test's patches, as "name:collection". */
    juce::StringArray collectionsInLibrary (const juce::ValueTree& tree) const
    {
        juce::StringArray found;

        for (const auto& name : names)
            found.add (name + ":" + tree.getChildWithProperty (nameID, name)[collectionID].toString());

        return found;
    }

    juce::StringArray allIn (const juce::String& collection) const
    {
        juce::StringArray expected;

        for (const auto& name : names)
            expected.add (name + ":" + collection);

        return expected;
    }

    Kortan_PatchBrowser& browser() { return container().gui.patchBrowser; }

    /** Opens the editor and, with the header's button, the browser. */
    Kortan_PatchBrowser& openBrowser()
    {
        open();
        settle();

        if (! browser().isVisible())
            PeerMouse (*editor).click (header().browseButton);

        EXPECT_TRUE (pumpUntil ([this]
                                { return browser().isShowing(); }));
        settle();
        return browser();
    }

    void rightClick (juce::Component& c, juce::Point<float> at)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inWindow = peer->getComponent().getLocalPoint (&c, at);
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

        for (const auto mods : { juce::ModifierKeys(), right, juce::ModifierKeys() })
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    eventTime += 1000);
        }
    }

    VOReze_UPB_Alert* newestAlert() { return browser().alertManager.getNewestAlert(); }

    bool newestAlertShows (const juce::String& title)
    {
        auto* alert = newestAlert();
        return alert != nullptr && alert->isShowing() && alert->getTitle() == title;
    }

    /** Right-click on the collection, "Rename" from its menu, the name typed over the old one
        and "Confirm" clicked. */
    void renameThroughTheMenu (const juce::String& collection, const juce::String& typed)
    {
        auto& list = browser().libraryPanel.collectionList;
        const auto row = list.model.findRow (collection);
        ASSERT_GT (row, 0) << collection;
        rightClick (list.listBox, list.listBox.getRowPosition (row, true).getCentre().toFloat());

        // The menu's second item.
        ASSERT_TRUE (pickInOpenMenuWithKeys (1));
        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlertShows ("RENAME COLLECTION"); }));

        auto& box = *newestAlert()->textBox;
        ASSERT_EQ (box.getText(), collection);
        box.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        box.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));

        for (auto p = typed.getCharPointer(); ! p.isEmpty(); ++p)
            box.keyPressed (juce::KeyPress (0, {}, *p));

        ASSERT_EQ (box.getText(), typed);
        PeerMouse (*editor).click (newestAlert()->button1);
        settle();
    }

    /** Holds the rename's worker as it reaches the patch's file, until `released` (or, should
        nothing release it, five seconds) has passed. */
    void holdWorkerAt (const juce::String& name)
    {
        processor->getPatchManager().collectionRename->onReachingFile = [this, held = fileOf (name)] (const juce::File& file)
        {
            if (file != held)
                return;

            workerReading = true;

            for (int waited = 0; ! released && waited < 5000; ++waited)
                juce::Thread::sleep (1);
        };
    }

    void waitUntilTheWorkerReads()
    {
        while (! workerReading)
            juce::Thread::sleep (1);
    }

    void TearDown() override
    {
        released = true;
        EditorFixture::TearDown();
    }

    juce::StringArray names; // the collection's patches
    std::atomic<bool> workerReading { false }, released { false };
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

TEST_F (CollectionRenameInEditor, ARenameOnceConfirmedRenamesTheWholeCollectionWhateverHappensToTheEditor)
{
    enum class Then
    {
        renameEnds, // the editor stays closed while the rename ends
        instanceGoes, // the instance is destroyed while the rename runs
        editorReopens, // a new editor opens while the rename runs
    };

    const struct
    {
        const char* what;
        Then then;
    } cases[] = {
        { "closing the editor", Then::renameEnds },
        { "closing the editor, then destroying the instance (quitting)", Then::instanceGoes },
        { "closing the editor and opening a new one", Then::editorReopens },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        workerReading = false;
        released = false;

        // Every case starts from the collection "Old" in a new instance.
        if (&c != &cases[0])
        {
            close();
            processor.reset();

            for (const auto& name : names)
                ASSERT_TRUE (PatchFile::writeFile (makePatchTree (name, "Old", { { ParameterIDs::VCFFreq, "300" } }), fileOf (name)));

            ASSERT_TRUE (libraryFile().deleteFile());
            startInstance();
        }

        ASSERT_EQ (collectionsInLibrary (library()), allIn ("Old"));

        // The worker meets the collection in library order; it is held at the third patch.
        juce::StringArray order;

        for (const auto& entry : library())
            if (names.contains (entry[nameID].toString()))
                order.add (entry[nameID].toString());

        openBrowser();
        holdWorkerAt (order[2]);
        renameThroughTheMenu ("Old", "New");
        waitUntilTheWorkerReads();
        close();

        if (c.then == Then::instanceGoes)
        {
            // Quitting destroys the instance, which stops the rename at the next file; the
            // worker is released only while it goes.
            std::thread releaser ([this]
                                  {
                                      juce::Thread::sleep (200);
                                      released = true; });
            processor.reset();
            releaser.join();

            // A restart finds the library as the files are: the patches met up to the held one
            // under the new name, the others under the old.
            juce::StringArray expected;

            for (int i = 0; i < order.size(); ++i)
                expected.add (order[i] + ":" + (i <= 2 ? "New" : "Old"));

            const auto inOrder = [&order] (const juce::StringArray& found)
            {
                juce::StringArray sorted;

                for (const auto& name : order)
                    for (const auto& item : found)
                        if (item.upToFirstOccurrenceOf (":", false, false) == name)
                            sorted.add (item);

                return sorted;
            };

            EXPECT_EQ (inOrder (collectionsInLibrary (ZD_GzipHandler::getValueTreeFromFile (libraryFile()))), expected) << "in the library file";

            for (int i = 0; i < order.size(); ++i)
                EXPECT_EQ (collectionInFile (order[i]), i <= 2 ? "New" : "Old") << order[i];

            startInstance();
            EXPECT_EQ (inOrder (collectionsInLibrary (library())), expected) << "after a restart";
            continue;
        }
        else if (c.then == Then::editorReopens)
        {
            // The new editor shows the rename's progress over its browser until it ends.
            auto& b = openBrowser();
            ASSERT_TRUE (pumpUntil ([this]
                                    { return newestAlertShows ("RENAMING..."); },
                                    20000));
            EXPECT_NE (newestAlert()->progressBar, nullptr);
            EXPECT_EQ (newestAlert()->getBounds(), b.alertManager.alertBounds);
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), newestAlert()) << "nothing else can be started meanwhile";
            released = true;
            EXPECT_TRUE (pumpUntil ([&b]
                                    { return b.alertManager.notifications.empty(); },
                                    20000));
            EXPECT_EQ (collectionsInLibrary (library()), allIn ("New"));
            EXPECT_EQ (b.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn).getSelectedNames(), juce::StringArray ("New"));
        }
        else
        {
            // The rename ends (the library has stored and read it back) before the editor opens.
            released = true;
            EXPECT_TRUE (pumpUntil ([this]
                                    { return ! processor->getPatchManager().collectionRename->isRunning(); },
                                    20000));
            EXPECT_EQ (collectionsInLibrary (library()), allIn ("New"));
            EXPECT_EQ (collectionsInLibrary (ZD_GzipHandler::getValueTreeFromFile (libraryFile())), allIn ("New")) << "in the library file";

            // The browser lists one collection, under its new name.
            auto& b = openBrowser();
            auto& collections = b.libraryPanel.model.getColumn (LibraryFilterModel::collectionColumn);
            EXPECT_GT (collections.findRow ("New"), 0);
            EXPECT_LT (collections.findRow ("Old"), 0);
            EXPECT_TRUE (b.alertManager.notifications.empty());
        }

        for (const auto& name : names)
            EXPECT_EQ (collectionInFile (name), "New") << name;
    }
}

TEST_F (CollectionRenameInEditor, DestroyingTheInstanceDuringARenameOnAHostsThreadStopsItAndStoresWhatItRenamed)
{
    // The worker meets the collection in library order; it is held at the second patch.
    juce::StringArray order;

    for (const auto& entry : library())
        if (names.contains (entry[nameID].toString()))
            order.add (entry[nameID].toString());

    openBrowser();
    holdWorkerAt (order[1]);
    renameThroughTheMenu ("Old", "New");
    waitUntilTheWorkerReads();
    close();

    // A host unloads the instance on a thread of its own while the message loop runs.
    auto* instance = processor.release();
    runMessageLoopWhile ([this, instance]
                         {
                             std::thread releaser ([this]
                                                   {
                                                       juce::Thread::sleep (200);
                                                       released = true; });
                             delete instance;
                             releaser.join(); });

    // The rename stopped after the file it was at; the library file says what each file says.
    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile());

    for (int i = 0; i < order.size(); ++i)
    {
        SCOPED_TRACE (order[i]);
        EXPECT_EQ (collectionInFile (order[i]), i <= 1 ? "New" : "Old");
        EXPECT_EQ (stored.getChildWithProperty (nameID, order[i])[collectionID].toString(), collectionInFile (order[i]));
    }
}

TEST_F (CollectionRenameInEditor, ANameTheRenameCannotUseIsRefusedWithTheReason)
{
    const struct
    {
        const char* typed;
        const char* reason;
    } cases[] = {
        { "", "A collection needs a name." },
        { "   ", "A collection needs a name." },
        { "ALL", "\"ALL\" is reserved and cannot name a collection." },
        { "NO TAG", "\"NO TAG\" is reserved and cannot name a collection." },
        { "Init", "\"Init\" is reserved and cannot name a collection." },
        { "Old", "The collection is already named \"Old\"." },
        { " Old ", "The collection is already named \"Old\"." },
    };

    auto& b = openBrowser();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("'" + juce::String (c.typed) + "'");
        renameThroughTheMenu ("Old", c.typed);

        ASSERT_TRUE (pumpUntil ([this]
                                { return newestAlertShows ("WARNING"); },
                                5000));
        EXPECT_EQ (newestAlert()->getMessage(), c.reason);
        EXPECT_FALSE (b.renameTask.isRunInProgress()) << "nothing is renamed";

        PeerMouse (*editor).click (newestAlert()->button1); // "OK"
        ASSERT_TRUE (pumpUntil ([&b]
                                { return b.alertManager.notifications.empty(); }));
    }

    EXPECT_EQ (collectionsInLibrary (library()), allIn ("Old"));

    for (const auto& name : names)
        EXPECT_EQ (collectionInFile (name), "Old") << name;
}
} // namespace
} // namespace vellix::test
