#include "ManagerTestSupport.h"

#include "patchlibrary/CollectionFile.h"
#include "patchlibrary/CollectionRename.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/StoredFileLock.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/CrowdedFolder.h"
#include "support/KilledWriteLeftovers.h"
#include "support/NamedPipeTrap.h"
#include "support/RecordingTaskAlertHost.h"

#include <atomic>
#include <limits>
#include <optional>

using namespace vellix::test;

namespace
{
class ManagerStateTest : public ManagerFixture
{
protected:
    juce::StringArray indexedNames() const
    {
        juce::StringArray names;

        for (const auto& entry : manager->metadataLibrary->libraryTree)
            names.add (entry[nameID].toString());

        return names;
    }

    /** User patches of these names in the collection "Old", and a manager started over them. */
    void startOnOldCollection (const juce::StringArray& names)
    {
        for (const auto& name : names)
        {
            auto patch = makePatch (name, {});
            patch.getChildWithName (metaDataID).setProperty (collectionID, "Old", nullptr);
            writePatch (user.getChildFile (name + ".xml"), patch);
        }

        makeManager();
        ASSERT_TRUE (runMessageLoopUntil ([this, last = names[names.size() - 1]]
                                          { return entryNamed (last).isValid(); }));
    }
};

TEST_F (ManagerStateTest, AFreshManagerHasNoPatchAndTheDefaultBrowserState)
{
    makeManager();

    EXPECT_FALSE (manager->currentPatch.isValid());
    EXPECT_FALSE (manager->currentMetadata.isValid());
    EXPECT_TRUE (manager->currentPatchPath.isEmpty());
    EXPECT_EQ (manager->guiProperties, nullptr);
    EXPECT_TRUE (manager->perUserState->isEquivalentTo (PerUserBrowserState::createDefaults (directories)));
    EXPECT_EQ (manager->programChangeReceiver.perUserState, manager->perUserState);
    EXPECT_EQ (manager->metadataLibrary->wildcard, "*.xml");
    EXPECT_EQ (manager->metadataLibraryTree, manager->metadataLibrary->libraryTree);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (ManagerStateTest, ThePerUserStateCarriesTheDirectoriesInUse)
{
    makeManager();
    const auto extra = root.getChildFile ("More Patches");
    manager->currentDirectories.add (extra);

    auto& first = manager->getPerUserState();
    auto& second = manager->getPerUserState();

    EXPECT_EQ (first.get(), second.get());

    const auto& state = *second;
    const auto list = state.getChild (state.getNumChildren() - 1);
    ASSERT_TRUE (list.hasType (PerUserBrowserState::IDs::GlobalDirectoryList));
    EXPECT_EQ (state.getNumChildren(), 7) << "one directory list, not one per call";
    EXPECT_EQ (list["Dir0"].toString(), factory.getFullPathName());
    EXPECT_EQ (list["Dir1"].toString(), user.getFullPathName());
    EXPECT_EQ (list["Dir2"].toString(), extra.getFullPathName());
}

TEST_F (ManagerStateTest, ExtraFoldersStoredByAnEarlierInstanceAreScannedAndKept)
{
    const auto extra = root.getChildFile ("More Patches");
    const auto gone = root.getChildFile ("Unplugged Drive");
    const auto extraPatch = writePatch (extra.getChildFile ("Delta.xml"), makePatch ("Delta", {}));

    juce::ValueTree props ("props");
    props.appendChild (juce::ValueTree ("userStateNode"), nullptr);
    auto stored = PerUserBrowserState::createDefaults (directories);
    PerUserBrowserState::refreshDirectoryList (stored, { factory, user, gone, extra });
    props.appendChild (stored, nullptr);
    ASSERT_TRUE (propertiesFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (props, propertiesFile));

    makeManager();

    // A folder away at this start stays listed, to be scanned when it is back; the extra
    // folders follow Factory and User.
    EXPECT_EQ (manager->currentDirectories, (juce::Array<juce::File> { factory, user, gone, extra }));
    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return entryNamed ("Delta").isValid(); }));
    EXPECT_EQ (entryNamed ("Delta")[pathID].toString(), extraPatch.getFullPathName());

    // What the next properties write stores still names the extra folder.
    const auto list = manager->getPerUserState()->getChildWithName (PerUserBrowserState::IDs::GlobalDirectoryList);
    EXPECT_EQ (list["Dir2"].toString(), gone.getFullPathName());
    EXPECT_EQ (list["Dir3"].toString(), extra.getFullPathName());
}

// A User folder gone at a start is made again, empty: a folder holding no patch file is away
// for a while (moved, restored later), so its patches stay in the library.
TEST_F (ManagerStateTest, AUserFolderGoneAtAStartIsMadeAgainAndItsPatchesStay)
{
    writeFactoryPatch ("Init", {});
    writePatch (user.getChildFile ("Mine.xml"), makePatch ("Mine", {}));
    makeManager();
    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return entryNamed ("Mine").isValid(); }));
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    manager.reset();

    ASSERT_TRUE (user.deleteRecursively());
    makeManager();

    EXPECT_TRUE (user.isDirectory()) << "the save target is there again, empty";
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Init", "Mine" }));
}

// A library naming a patch saved outside the patch folders, and a start that cannot read the
// properties file and so does not know the extra folder the other patches lie in: the library
// is sound, nothing is rebuilt or kept aside, and every entry stays. The start that reads the
// properties file again has each in its folder, without a refresh.
TEST_F (ManagerStateTest, AStartThatCannotPlaceEntriesKeepsThemForTheStartThatCan)
{
    const auto extra = root.getChildFile ("More Patches");
    writeFactoryPatch ("Init", {});
    writePatch (extra.getChildFile ("Delta.xml"), makePatch ("Delta", {}));
    const auto outside = writePatch (root.getChildFile ("Documents/Outside.xml"), makePatch ("Outside", {}));

    juce::ValueTree props ("props");
    auto state = PerUserBrowserState::createDefaults (directories);
    PerUserBrowserState::refreshDirectoryList (state, { factory, user, extra });
    props.appendChild (state, nullptr);
    ASSERT_TRUE (propertiesFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (props, propertiesFile));
    juce::MemoryBlock readableProps;
    ASSERT_TRUE (propertiesFile.loadFileAsData (readableProps));

    makeManager();
    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return entryNamed ("Delta").isValid(); }));

    // Saved outside the folders, the question to add the folder answered No.
    manager->metadataLibrary->libraryTree.appendChild (
        VOReze_UPB_MDL_Manager::parsePatchMetadata (PatchFile::readFile (outside), outside.getFullPathName()), nullptr);
    ASSERT_TRUE (manager->metadataLibrary->writeToFile());
    manager.reset();
    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
    ASSERT_EQ (stored.getNumChildren(), 3);

    for (const auto readable : { false, true })
    {
        SCOPED_TRACE (readable ? "the properties file read again" : "a properties file that does not read");

        if (readable)
            ASSERT_TRUE (propertiesFile.replaceWithData (readableProps.getData(), readableProps.getSize()));
        else
            ASSERT_TRUE (propertiesFile.replaceWithText ("not a properties file"));

        makeManager();
        EXPECT_EQ (manager->currentDirectories.contains (extra), readable);
        EXPECT_FALSE (manager->metadataLibrary->getReplacedFile().replaced);
        EXPECT_TRUE (manager->metadataLibrary->libraryTree.isEquivalentTo (stored));
        EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (libraryFile).isEquivalentTo (stored));
        EXPECT_FALSE (VOReze_UPB_MDL_Manager::getReplacedCopyFor (libraryFile).exists());

        for (const auto* name : { "Delta", "Outside" })
            EXPECT_EQ (manager->metadataLibrary->findUnreadableFolder (juce::File (entryNamed (name)[pathID].toString())), juce::File()) << name;

        manager.reset();
    }
}

// What a write of the library file killed midway left beside it (its hidden temporary file, or
// that of a copy kept beside a damaged library) is removed at the next start, with a library
// file there and without one, and with the library kept elsewhere through links, where the
// writes fill their temporary files beside the file the links lead to. Nothing else is
// removed, and nothing while another instance writes, whichever path to the file it names.
TEST_F (ManagerStateTest, TemporaryFilesLeftByAKilledLibraryWriteAreRemovedAtTheNextStart)
{
    writeFactoryPatch ("Init", {});
    makeManager();
    manager.reset();
    juce::MemoryBlock storedLibrary;
    ASSERT_TRUE (libraryFile.loadFileAsData (storedLibrary));

    vellix::test::checkKilledWriteLeftovers ({ libraryFile,
                                               VOReze_UPB_MDL_Manager::getReplacedCopyFor (libraryFile),
                                               storedLibrary,
                                               [this] (bool)
                                               {
                                                   makeManager();
                                                   EXPECT_EQ (indexedNames(), juce::StringArray ("Init"));
                                               },
                                               [this] (const juce::File& real)
                                               {
                                                   ASSERT_TRUE (manager->metadataLibrary->writeToFile());
                                                   EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (real).hasType (MetadataLibraryID));
                                                   manager.reset();
                                               } });
}

TEST_F (ManagerStateTest, StoredBrowserValuesOfTheWrongKindBecomeTheDefaultsAndUnknownChildrenAreDropped)
{
    namespace IDs = PerUserBrowserState::IDs;
    auto stored = PerUserBrowserState::createDefaults (directories);

    // Three slots left, the second holding a number in place of a name.
    auto slots = stored.getChildWithName (IDs::ProgChangeSlots);
    slots.getChild (0).setProperty (IDs::assigned_patch, "Lead", nullptr);
    slots.getChild (1).setProperty (IDs::assigned_patch, 5, nullptr);
    slots.getChild (2).setProperty (IDs::assigned_patch, "Pad", nullptr);

    while (slots.getNumChildren() > 3)
        slots.removeChild (3, nullptr);

    stored.getChildWithName (IDs::AndOrStates).setProperty (IDs::typeAndFilterState, "maybe", nullptr);
    stored.getChildWithName (IDs::AndOrStates).setProperty (IDs::timbreAndFilterState, "and", nullptr);
    stored.getChildWithName (IDs::QsConfimationState).setProperty (IDs::state, "no", nullptr);
    stored.getChildWithName (IDs::ProgChangeOverwriteState).setProperty (IDs::state, false, nullptr);
    stored.getChildWithName (IDs::PatchSortState).setProperty (IDs::id, 99, nullptr);
    stored.getChildWithName (IDs::LastDirectorySaved).setProperty (IDs::state, std::numeric_limits<double>::quiet_NaN(), nullptr);
    stored.appendChild (juce::ValueTree ("Junk"), nullptr);
    stored.removeChild (stored.getChildWithName (IDs::GlobalDirectoryList), nullptr);

    juce::ValueTree props ("props");
    props.appendChild (stored, nullptr);
    ASSERT_TRUE (propertiesFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (props, propertiesFile));

    makeManager();
    const auto& state = *manager->perUserState;
    const auto defaults = PerUserBrowserState::createDefaults (directories);

    ASSERT_EQ (state.getNumChildren(), defaults.getNumChildren());

    for (int i = 0; i < defaults.getNumChildren(); ++i)
        EXPECT_EQ (state.getChild (i).getType(), defaults.getChild (i).getType()) << "known children only, in their order";

    const auto restoredSlots = state.getChildWithName (IDs::ProgChangeSlots);
    ASSERT_EQ (restoredSlots.getNumChildren(), PerUserBrowserState::numProgramSlots);
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (state, 0), "Lead");
    EXPECT_EQ (restoredSlots.getChild (1)[IDs::assigned_patch].toString(), PerUserBrowserState::emptySlotName);
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (state, 2), "Pad");
    EXPECT_EQ (restoredSlots.getChild (127)[IDs::assigned_patch].toString(), PerUserBrowserState::emptySlotName);

    EXPECT_EQ (state.getChildWithName (IDs::AndOrStates)[IDs::typeAndFilterState].toString(), "or");
    EXPECT_EQ (state.getChildWithName (IDs::AndOrStates)[IDs::timbreAndFilterState].toString(), "and");
    EXPECT_EQ (state.getChildWithName (IDs::QsConfimationState)[IDs::state], juce::var (true));
    EXPECT_EQ (state.getChildWithName (IDs::ProgChangeOverwriteState)[IDs::state], juce::var (false));
    EXPECT_EQ (state.getChildWithName (IDs::PatchSortState)[IDs::id], juce::var (PerUserBrowserState::defaultPatchSortId));
    EXPECT_EQ (state.getChildWithName (IDs::LastDirectorySaved)[IDs::state].toString(), user.getFullPathName());
    EXPECT_EQ (manager->currentDirectories, directories);
}

TEST_F (ManagerStateTest, WithoutALibraryFileTheFactoryIsIndexedAtOnceAndTheRestInTheBackground)
{
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    const auto userBeta = writePatch (user.getChildFile ("Beta.xml"), makePatch ("Beta", { { "VCFFreq", "880" } }));
    const auto userAlpha = writePatch (user.getChildFile ("Sub/Alpha again.xml"), makePatch ("Alpha", {}));
    user.getChildFile ("notes.xml").replaceWithText ("<notes/>");

    makeManager();

    // The start-up selection needs nothing but the Factory directory.
    select ("Alpha");
    EXPECT_EQ (currentName(), "Alpha");
    EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);

    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return entryNamed ("Beta").isValid(); }));

    EXPECT_EQ (indexedNames(), juce::StringArray ("Alpha", "Beta"));
    EXPECT_EQ (entryNamed ("Beta")[pathID].toString(), userBeta.getFullPathName());
    EXPECT_TRUE ((bool) entryNamed ("Alpha")[selectedID]) << "the merge keeps the selection";

    const auto& library = *manager->metadataLibrary;
    ASSERT_EQ (library.duplicateFiles.size(), 1u);
    EXPECT_EQ (library.duplicateFiles.front(), userAlpha);
    ASSERT_EQ (library.invalidFiles.size(), 1u);
    EXPECT_EQ (library.invalidFiles.front().getFileName(), "notes.xml");

    // The merge's store runs on the library's thread.
    manager->metadataLibrary->finishBackgroundWork();
    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_FALSE (stored.getChildWithProperty (nameID, "Alpha").hasProperty (selectedID));

    // The next instance starts from the file and scans nothing.
    manager.reset();
    writePatch (user.getChildFile ("Gamma.xml"), makePatch ("Gamma", {}));
    makeManager();

    EXPECT_EQ (indexedNames(), juce::StringArray ("Alpha", "Beta"));
    settle();
    EXPECT_EQ (indexedNames(), juce::StringArray ("Alpha", "Beta"));
}

// A first start whose instance goes before its background scan is in leaves the library it
// stored at once, marked as holding the User folder in part (not yet walked), so that nothing
// stored passes for complete; the next start goes on and stores it complete.
TEST_F (ManagerStateTest, AFirstScanStoppedWithItsInstanceIsStoredMarkedAndFinishedByTheNextStart)
{
    writeFactoryPatch ("Alpha", {});

    for (int i = 0; i < 200; ++i)
        writePatch (user.getChildFile ("User " + juce::String (i) + ".xml"), makePatch ("User " + juce::String (i), {}));

    // Nothing reaches the message thread in between: the scan's results are never merged.
    makeManager();
    manager.reset();

    {
        SCOPED_TRACE ("the start that went");
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
        EXPECT_EQ (stored.getNumChildren(), 1);
        EXPECT_TRUE (stored.getChildWithProperty (nameID, "Alpha").isValid());

        VOReze_UPB_MDL_Manager reader (nullptr, libraryFile.getFullPathName());
        ASSERT_TRUE (reader.populateVTFromFile());
        EXPECT_EQ (reader.getFoldersInPart(), (VOReze_UPB_MDL_Manager::FoldersInPart { { user, {} } }));
    }

    makeManager();
    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return manager->metadataLibrary->getFoldersInPart().empty(); }));
    EXPECT_EQ (manager->metadataLibrary->libraryTree.getNumChildren(), 201);

    manager->metadataLibrary->finishBackgroundWork();
    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
    EXPECT_EQ (stored.getNumChildren(), 201);
    EXPECT_FALSE (stored.hasProperty ("indexedInPart"));
}

// An extra folder of 60,000 files whose patches come last in the walk. The first start's
// background walk stops at its bound: the library is stored marked as holding the folder in
// part. The next start goes on in the background from where the walk stopped, lists the
// patches and stores the library complete.
TEST_F (ManagerStateTest, AFolderTooLargeForOneWalkIsListedByTheNextStartGoingOn)
{
    const auto extra = root.getChildFile ("Large Drive");
    writeFactoryPatch ("Alpha", {});
    ASSERT_TRUE (crowdFolder (extra));
    writePatch (extra.getChildFile ("zz Late/Late.xml"), makePatch ("Late", {}));

    juce::ValueTree props ("props");
    props.appendChild (juce::ValueTree ("userStateNode"), nullptr);
    auto state = PerUserBrowserState::createDefaults (directories);
    PerUserBrowserState::refreshDirectoryList (state, { factory, user, extra });
    props.appendChild (state, nullptr);
    ASSERT_TRUE (propertiesFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (props, propertiesFile));

    const auto markedAtItsBound = [this, &extra]
    {
        const auto inPart = manager->metadataLibrary->getFoldersInPart();
        return inPart.size() == 1 && inPart.front().folder == extra && inPart.front().stoppedAt.isAChildOf (extra);
    };

    {
        SCOPED_TRACE ("the first start");
        makeManager();
        ASSERT_TRUE (runMessageLoopUntil (markedAtItsBound));
        EXPECT_FALSE (entryNamed ("Late").isValid());
        manager.reset();
    }

    {
        SCOPED_TRACE ("the next start");
        makeManager();
        EXPECT_TRUE (markedAtItsBound()) << "read from the file";
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return manager->metadataLibrary->getFoldersInPart().empty(); }));
        EXPECT_EQ (indexedNames(), juce::StringArray ({ "Alpha", "Late" }));

        manager->metadataLibrary->finishBackgroundWork();
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
        EXPECT_TRUE (stored.getChildWithProperty (nameID, "Late").isValid());
        EXPECT_FALSE (stored.hasProperty ("indexedInPart"));
    }
}

TEST_F (ManagerStateTest, ARenameEndsInTheLibraryAlsoWhenTheManagerGoesFirst)
{
    constexpr int numPatches = 40;
    juce::StringArray names;

    for (int i = 0; i < numPatches; ++i)
        names.add ("Song " + juce::String (i));

    ASSERT_NO_FATAL_FAILURE (startOnOldCollection (names));

    const auto collections = [&] (const juce::ValueTree& library)
    {
        juce::StringArray found;

        for (const auto& name : names)
            found.addIfNotAlreadyThere (library.getChildWithProperty (nameID, name)[collectionID].toString());

        return found.joinIntoString (",");
    };

    const auto inFiles = [&]
    {
        juce::StringArray found;

        for (const auto& name : names)
            found.addIfNotAlreadyThere (PatchFile::readFile (user.getChildFile (name + ".xml")).getChildWithName (metaDataID)[collectionID].toString());

        return found.joinIntoString (",");
    };

    // No window: the completion still comes, on the message thread.
    auto& rename = *manager->collectionRename;
    ASSERT_TRUE (rename.start ("New", "Old"));
    EXPECT_FALSE (rename.start ("Other", "Old")) << "one rename at a time";
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return ! rename.isRunning(); }));
    EXPECT_EQ (collections (manager->metadataLibrary->libraryTree), "New");
    EXPECT_EQ (collections (ZD_GzipHandler::getValueTreeFromFile (libraryFile)), "New");
    EXPECT_EQ (inFiles(), "New");

    // The manager goes while the next rename runs: the rename stops at the next file, and the
    // library file and the save form a browser kept, showing the first patch the rename
    // rewrites, agree with the files.
    juce::String first;

    for (const auto& entry : manager->metadataLibrary->libraryTree)
        if (first.isEmpty() && names.contains (entry[nameID].toString()))
            first = entry[nameID].toString();

    manager->guiProperties = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties().createCopy());
    auto keptForm = manager->guiProperties->getChildWithName (PerUserBrowserState::IDs::IVT_State);
    keptForm.setProperty (collectionID, "New", nullptr);
    keptForm.setProperty (pathID, entryNamed (first)[pathID], nullptr);

    ASSERT_TRUE (manager->collectionRename->start ("Newer", "New"));
    manager.reset();

    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);

    for (const auto& name : names)
    {
        const auto inFile = PatchFile::readFile (user.getChildFile (name + ".xml")).getChildWithName (metaDataID)[collectionID].toString();
        EXPECT_TRUE (inFile == "New" || inFile == "Newer") << name << ": " << inFile;
        EXPECT_EQ (stored.getChildWithProperty (nameID, name)[collectionID].toString(), inFile) << name;
    }

    EXPECT_EQ (keptForm[collectionID].toString(), "Newer");
}

// The library takes a rename in on its own thread: the index in use follows the store, the run
// (and its alert) lasts until the library has read the file back, and listeners hear once, of an
// outcome that says which patch left the library with its file.
TEST_F (ManagerStateTest, ARenameEndsOnceTheLibrarysThreadHasStoredAndReadItBack)
{
    enum class Then
    {
        libraryGoesOn,
        managerGoes // as soon as the library's thread is free, before the loop turns again
    };

    const struct
    {
        const char* what;
        Then then;
    } cases[] = {
        { "the library's thread stores and reads it back", Then::libraryGoesOn },
        { "the manager goes meanwhile: the result is stored at once", Then::managerGoes },
    };

    const juce::StringArray names { "Song A", "Song B", "Song C" };
    const auto gone = user.getChildFile ("Song B.xml");

    const auto collectionsIn = [&names] (const juce::ValueTree& library)
    {
        juce::StringArray found;

        for (const auto& name : names)
            if (const auto entry = library.getChildWithProperty (nameID, name); entry.isValid())
                found.add (name + ":" + entry[collectionID].toString());

        return found.joinIntoString (",");
    };

    const auto collectionInFile = [this] (const juce::String& name)
    { return PatchFile::readFile (user.getChildFile (name + ".xml")).getChildWithName (metaDataID)[collectionID].toString(); };

    struct Heard : CollectionRename::Listener
    {
        explicit Heard (VOReze_UPB_MDL_Manager& l)
            : library (l)
        {
        }

        void collectionRenamed (const CollectionRename& rename) override
        {
            ++times;
            outcome = rename.getOutcome();
            runningWhenHeard = rename.isRunning();
            indexWhenHeard = library.libraryTree.createCopy();
        }

        VOReze_UPB_MDL_Manager& library;
        int times = 0;
        CollectionRename::Outcome outcome;
        bool runningWhenHeard = true;
        juce::ValueTree indexWhenHeard;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.reset();
        libraryFile.deleteFile();

        ASSERT_NO_FATAL_FAILURE (startOnOldCollection (names));
        ASSERT_TRUE (gone.deleteFile());

        auto& library = *manager->metadataLibrary;
        auto& rename = *manager->collectionRename;
        RecordingTaskAlertHost alerts;
        rename.task.setAlertHost (&alerts);
        Heard heard (library);
        rename.listeners.add (&heard);

        // A job of the library's own holds its thread until released.
        juce::WaitableEvent release;
        library.postToLibraryThread ([&release]
                                     { release.wait (10000); },
                                     [] {});

        ASSERT_TRUE (rename.start ("New", "Old"));
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return ! rename.task.isThreadRunning() && alerts.newest() != nullptr && alerts.newest()->shownProgress() == 1.0; }));

        // The files hold the new name; the library has not stored it yet.
        EXPECT_EQ (collectionInFile ("Song A"), "New");
        EXPECT_EQ (collectionInFile ("Song C"), "New");
        EXPECT_TRUE (rename.isRunning());
        EXPECT_TRUE (alerts.newestIsShowing());
        EXPECT_EQ (heard.times, 0);
        EXPECT_EQ (collectionsIn (library.libraryTree), "Song A:Old,Song B:Old,Song C:Old") << "the index follows the store";
        EXPECT_EQ (collectionsIn (ZD_GzipHandler::getValueTreeFromFile (libraryFile)), "Song A:Old,Song B:Old,Song C:Old");

        release.signal();

        if (c.then == Then::managerGoes)
        {
            manager.reset();

            // Nothing reads the file back as the library goes: the entry whose file is gone stays.
            EXPECT_EQ (heard.times, 1);
            EXPECT_EQ (heard.outcome.kept, juce::StringArray ("Song B"));
            EXPECT_TRUE (heard.outcome.removed.isEmpty());
            EXPECT_EQ (collectionsIn (ZD_GzipHandler::getValueTreeFromFile (libraryFile)), "Song A:New,Song B:Old,Song C:New");
            continue;
        }

        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return heard.times > 0; }));
        EXPECT_FALSE (heard.runningWhenHeard);
        EXPECT_FALSE (alerts.newestIsShowing());
        EXPECT_EQ (collectionsIn (heard.indexWhenHeard), "Song A:New,Song C:New") << "read back: the entry whose file is gone left";
        EXPECT_EQ (heard.outcome.oldName, "Old");
        EXPECT_EQ (heard.outcome.newName, "New");
        EXPECT_TRUE (heard.outcome.kept.isEmpty());
        EXPECT_EQ (heard.outcome.removed, juce::StringArray ("Song B"));

        library.finishBackgroundWork();
        settle();
        EXPECT_EQ (heard.times, 1);
        EXPECT_EQ (collectionsIn (ZD_GzipHandler::getValueTreeFromFile (libraryFile)), "Song A:New,Song C:New");
        EXPECT_EQ (alerts.shown.size(), 1u);

        rename.listeners.remove (&heard);
        rename.task.setAlertHost (nullptr);
    }
}

// Patches arrive in the index while the rename's store runs (a save, a start's scan handing a
// folder over), their store waiting for it, and a renamed patch's file is gone: reading the
// rename's store back must not put that file, which lacks them, in place of the index.
TEST_F (ManagerStateTest, WhatArrivesWhileARenameIsStoredOutlastsItsReadBack)
{
    const struct
    {
        const char* what;
        int arriving;
        bool saved; // through the save's entry, else appended as a scan's hand-over is
    } cases[] = {
        { "a patch saved", 1, true },
        { "a start's scan handing a folder over", 60, false },
    };

    const juce::StringArray names { "Song A", "Song B", "Song C" };
    const auto gone = user.getChildFile ("Song B.xml");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager.reset();
        libraryFile.deleteFile();
        user.getChildFile ("Arrived").deleteRecursively();

        ASSERT_NO_FATAL_FAILURE (startOnOldCollection (names));
        ASSERT_TRUE (gone.deleteFile());

        juce::StringArray arrived;
        std::vector<juce::ValueTree> arriving;

        for (int i = 0; i < c.arriving; ++i)
        {
            const auto name = "Arrived " + juce::String (i);
            const auto file = writePatch (user.getChildFile ("Arrived/" + name + ".xml"), makePatch (name, {}));
            arriving.push_back (VOReze_UPB_MDL_Manager::parsePatchMetadata (PatchFile::readFile (file), file.getFullPathName()));
            arrived.add (name);
        }

        auto& library = *manager->metadataLibrary;
        auto& rename = *manager->collectionRename;

        // They arrive as the rename's store has begun, before it ends.
        const auto handOn = rename.task.onJobReturned;
        rename.task.onJobReturned = [&]
        {
            const auto handedOn = handOn();
            EXPECT_TRUE (handedOn);

            for (auto& entry : arriving)
            {
                if (c.saved)
                    library.putSavedEntry (entry);
                else
                    library.libraryTree.appendChild (entry, nullptr);
            }

            library.storeInBackground();
            return handedOn;
        };

        ASSERT_TRUE (rename.start ("New", "Old"));
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return ! rename.isRunning(); }));
        EXPECT_EQ (rename.getOutcome().removed, juce::StringArray ("Song B")) << "the file gone was read back before the run ended";

        bool idle = false;
        library.whenBackgroundWorkDone ([&idle]
                                        { idle = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&idle]
                                          { return idle; }));

        const auto holdsAll = [&] (const juce::ValueTree& index, const char* where)
        {
            SCOPED_TRACE (where);

            for (const auto& name : arrived)
                EXPECT_TRUE (index.getChildWithProperty (nameID, name).isValid()) << name;

            EXPECT_EQ (index.getChildWithProperty (nameID, "Song A")[collectionID].toString(), "New");
            EXPECT_EQ (index.getChildWithProperty (nameID, "Song C")[collectionID].toString(), "New");
            EXPECT_FALSE (index.getChildWithProperty (nameID, "Song B").isValid());
            EXPECT_EQ (index.getNumChildren(), names.size() - 1 + arrived.size());
        };

        holdsAll (library.libraryTree, "the index");
        holdsAll (ZD_GzipHandler::getValueTreeFromFile (libraryFile), "the library file");

        manager.reset();
        makeManager();
        manager->metadataLibrary->finishBackgroundWork();
        holdsAll (manager->metadataLibrary->libraryTree, "a new manager");
    }
}

// The host closes during a rename of a large collection: the owner going stops the job at the
// next file rather than waiting for it to rewrite the rest, and stores what it renamed, so that
// after a restart the library says of every patch what its file says.
TEST_F (ManagerStateTest, TheManagerGoingStopsARenameAtTheNextFileAndTheLibraryAgreesWithEveryFile)
{
    constexpr int numPatches = 30, heldAt = 5;
    juce::StringArray names;

    for (int i = 0; i < numPatches; ++i)
        names.add ("Song " + juce::String (i).paddedLeft ('0', 2));

    ASSERT_NO_FATAL_FAILURE (startOnOldCollection (names));

    const auto collectionInFile = [this] (const juce::String& name)
    { return PatchFile::readFile (user.getChildFile (name + ".xml")).getChildWithName (metaDataID)[collectionID].toString(); };

    auto& rename = *manager->collectionRename;
    auto& task = rename.task;
    std::atomic<int> reached { 0 };
    std::atomic<bool> held { false };

    // Held at a file until the job is asked to stop; a job never asked goes on after a while,
    // to rewrite the rest.
    rename.onReachingFile = [&reached, &held, &task] (const juce::File&)
    {
        if (++reached != heldAt)
            return;

        held = true;

        for (int waited = 0; ! task.threadShouldExit() && waited < 10000; ++waited)
            juce::Thread::sleep (1);
    };

    ASSERT_TRUE (rename.start ("New", "Old"));

    for (int waited = 0; ! held && waited < 20000; ++waited)
        juce::Thread::sleep (1);

    ASSERT_TRUE (held);
    manager.reset();

    int renamedFiles = 0;

    for (const auto& name : names)
        renamedFiles += collectionInFile (name) == "New" ? 1 : 0;

    EXPECT_EQ (renamedFiles, heldAt) << "the file it was at is rewritten, and no other after it";
    EXPECT_EQ (reached.load(), heldAt);

    const auto agrees = [&] (const juce::ValueTree& index, const char* where)
    {
        SCOPED_TRACE (where);

        for (const auto& name : names)
            EXPECT_EQ (index.getChildWithProperty (nameID, name)[collectionID].toString(), collectionInFile (name)) << name;
    };

    agrees (ZD_GzipHandler::getValueTreeFromFile (libraryFile), "the library file");
    makeManager();
    manager->metadataLibrary->finishBackgroundWork();
    agrees (manager->metadataLibrary->libraryTree, "after a restart");
}

// A pipe where a patch file of a collection was (a file swapped since the library was built):
// exporting the collection and renaming it never open it, so neither the export nor the
// manager's end, which waits for a rename's job, can wait on it.
TEST_F (ManagerStateTest, APipeInAPatchFilesPlaceHoldsUpNeitherAnExportNorARenameNorTheManagersEnd)
{
    const juce::StringArray names { "Song A", "Song B", "Song C" };

    ASSERT_NO_FATAL_FAILURE (startOnOldCollection (names));

    const auto piped = user.getChildFile ("Song B.xml");
    ASSERT_TRUE (piped.deleteFile());
    NamedPipeTrap trap (piped);
    ASSERT_TRUE (trap.wasMade());

    const auto collectionIn = [] (const juce::ValueTree& tree)
    { return tree.getChildWithName (metaDataID)[collectionID].toString(); };

    {
        SCOPED_TRACE ("an export takes the collection's other patches");
        const auto exportFile = root.getChildFile ("Old" + CollectionFile::getExtension());
        EXPECT_TRUE (trap.returnsWithoutOpening ([&]
                                                 { EXPECT_TRUE (CollectionFile::writeExportFile (CollectionFile::scanAndStoreCollection (*manager->metadataLibrary, "Old"), exportFile)); }));

        juce::StringArray exported;

        for (const auto& patch : ZD_GzipHandler::getValueTreeFromFile (exportFile))
            exported.add (patch.getChildWithName (metaDataID)[nameID].toString());

        EXPECT_EQ (exported, juce::StringArray ({ "Song A", "Song C" }));
    }

    {
        SCOPED_TRACE ("a rename passes it, and the manager ends, leaving the pipe as it is");
        auto& rename = *manager->collectionRename;
        ASSERT_TRUE (rename.start ("New", "Old"));
        EXPECT_TRUE (trap.returnsWithoutOpening ([this, &rename]
                                                 {
                                                     // Past every file, so that the owner going does not stop it first.
                                                     while (rename.task.isThreadRunning())
                                                         juce::Thread::sleep (1);

                                                     manager.reset(); }));

        EXPECT_TRUE (trap.isStillThere());
        const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);

        for (const auto& [name, expected] : { std::pair { "Song A", "New" }, { "Song B", "Old" }, { "Song C", "New" } })
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (stored.getChildWithProperty (nameID, name)[collectionID].toString(), expected) << "in the library file";

            if (juce::String (name) != "Song B")
            {
                EXPECT_EQ (collectionIn (PatchFile::readFile (user.getChildFile (juce::String (name) + ".xml"))), expected) << "in the file";
            }
        }
    }
}

TEST_F (ManagerStateTest, AParameterSnapshotHoldsEveryParameterAtItsCurrentValue)
{
    makeManager();
    setPlain ("VCFFreq", 440.0f);

    const auto snapshot = manager->getParameterDataFromTreeState();

    ASSERT_TRUE (snapshot.hasType (paramDataID));
    EXPECT_EQ (snapshot.getNumChildren(), VellixParameterLayout::numParameters);

    const auto cutoff = snapshot.getChildWithProperty (PatchFile::idID, "VCFFreq");
    EXPECT_NEAR ((float) cutoff[PatchFile::valueID], 440.0f, 0.5f);
}

TEST_F (ManagerStateTest, TheSaveFormFillsANewPatchsMetadata)
{
    makeManager();
    auto patch = manager->createPatchTemplate();
    auto metadata = patch.getChildWithName (metaDataID);

    juce::ValueTree form ("IVT_State");
    form.setProperty (nameID, "Warm Pad", nullptr);
    form.setProperty (authorID, "", nullptr);
    form.setProperty (collectionID, "Mine", nullptr);
    form.setProperty (pathID, "/somewhere/else.xml", nullptr);
    form.setProperty ("types0", "Dynamic", nullptr);
    form.setProperty ("types3", "Mono", nullptr);
    form.setProperty ("types10", "Eleventh", nullptr);
    form.setProperty (macroLabel1ID, "Cutoff", nullptr);

    manager->parseUserInputtedMetadata (metadata, form);

    EXPECT_EQ (metadata[nameID].toString(), "Warm Pad");
    EXPECT_EQ (metadata[collectionID].toString(), "Mine");
    EXPECT_EQ (metadata[typesID].toString(), "Dynamic,Mono,");
    EXPECT_EQ (metadata[timbresID].toString(), "");
    EXPECT_EQ (metadata[macroLabel1ID].toString(), "Cutoff");
    EXPECT_EQ (metadata[favID].toString(), "0");
    EXPECT_EQ (metadata[instrumentID].toString(), "Vellix");
    EXPECT_TRUE (metadata.hasProperty (authorID)) << "an empty field keeps the template's value";
    EXPECT_FALSE (metadata.hasProperty (pathID));
    EXPECT_FALSE (metadata.hasProperty ("types0"));
    EXPECT_TRUE (patch.getChildWithName (paramDataID).isValid());

    // The form given is a copy: the caller's tree keeps its fields.
    EXPECT_TRUE (form.hasProperty ("types0"));
}
} // namespace
