#include "LibraryTestSupport.h"

#include "patchlibrary/FreedesktopTrash.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/MessagePump.h"
#include "support/RecordingTaskAlertHost.h"

#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vellix::test;

namespace
{
/** Records what the library tells its listeners. */
struct RecordingListener : public VOReze_UPB_MDL_Manager::Listener
{
    void nodeSelected (juce::ValueTree& entry) override { selected.add (entry[nameID].toString()); }

    void nodeRemoved (juce::ValueTree& entry) override
    {
        ++removals;
        lastRemoved = entry;
    }

    juce::StringArray selected;
    int removals = 0;
    juce::ValueTree lastRemoved;
};

bool runMessageLoopUntil (const std::function<bool()>& condition)
{
    return vellix::test::pumpUntil (condition, 10000);
}

class MetadataLibraryTest : public LibraryFixture
{
protected:
    RecordingTaskAlertHost alertManager;

    /** The patches most tests start from, two in Factory and two in User. */
    void writeStandardPatches()
    {
        writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses", "Dynamic, Mono,"));
        writePatch (factory.getChildFile ("Leads/Lead.xml"), makePatch ("Lead", "Leads"));
        writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
        writePatch (user.getChildFile ("Pluck.xml"), makePatch ("Pluck", "Leads"));
    }

    juce::ValueTree storedLibrary() const { return ZD_GzipHandler::getValueTreeFromFile (library->libraryFile); }
};

TEST_F (MetadataLibraryTest, ScanIndexesUsablePatchesAndSortsOutTheRest)
{
    writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
    writePatch (factory.getChildFile ("deep/er/Lead.xml"), makePatch ("Lead", "Leads"));
    writePatch (factory.getChildFile ("Same.xml"), makePatch ("Twin", "Basses"));
    writePatch (factory.getChildFile (".Hidden.xml"), makePatch ("Hidden", "Basses"));
    writePatch (factory.getChildFile (".folder/Inside.xml"), makePatch ("Inside", "Basses"));
    writePatch (factory.getChildFile ("Text.txt"), makePatch ("Text", "Basses"));

    auto anonymous = makePatch ("", "Basses");
    anonymous.getChildWithName (metaDataID).setProperty (authorID, "", nullptr);
    writePatch (factory.getChildFile ("Anonymous.xml"), anonymous);

    auto noParameters = makePatch ("NoParameters", "Basses");
    noParameters.removeChild (noParameters.getChildWithName (paramDataID), nullptr);
    writePatch (factory.getChildFile ("NoParameters.xml"), noParameters);

    auto noCollection = makePatch ("NoCollection", "");
    writePatch (factory.getChildFile ("NoCollection.xml"), noCollection);

    auto noNotes = makePatch ("NoNotes", "Basses");
    noNotes.getChildWithName (metaDataID).removeProperty (notesID, nullptr);
    writePatch (factory.getChildFile ("NoNotes.xml"), noNotes);

    writeRaw (factory.getChildFile ("Garbage.xml"), "not xml at all");
    writeRaw (factory.getChildFile ("Preset.xml"), "<preset><metadata/></preset>");
    writeRaw (factory.getChildFile ("NoMetadata.xml"), "<patch><parameter_data/></patch>");

    // The same name in User: the Factory file, scanned first, wins.
    writePatch (user.getChildFile ("Twin.xml"), makePatch ("Twin", "Basses"));
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));

    rescan();

    EXPECT_EQ (indexedNames(), juce::StringArray ({ "", "Bass", "Twin", "Lead", "Pad" }));
    EXPECT_EQ (fileNames (library->invalidFiles), juce::StringArray ({ "Garbage.xml", "NoCollection.xml", "NoNotes.xml", "NoParameters.xml", "Preset.xml" }));
    EXPECT_EQ (fileNames (library->damagedFiles), juce::StringArray ({ "NoCollection.xml", "NoNotes.xml", "NoParameters.xml" })) << "ours, damaged";
    ASSERT_EQ (library->duplicateFiles.size(), 1u);
    EXPECT_EQ (library->duplicateFiles[0], user.getChildFile ("Twin.xml"));
    EXPECT_TRUE (library->legacyFiles.empty());

    // The working list holds the last directory's files.
    EXPECT_EQ (scannedFiles, juce::Array<juce::File> ({ user.getChildFile ("Pad.xml"), user.getChildFile ("Twin.xml") }));

    // An extra directory is scanned after the defaults; a missing one changes nothing.
    const auto extra = root.getChildFile ("Extra");
    writePatch (extra.getChildFile ("Keys.xml"), makePatch ("Keys", "Keys"));
    directories.insert (0, root.getChildFile ("missing"));
    directories.add (extra);
    directories.add (juce::File());
    rescan();

    EXPECT_EQ (indexedNames(), juce::StringArray ({ "", "Bass", "Twin", "Lead", "Pad", "Keys" }));
    EXPECT_EQ (library->duplicateFiles.size(), 1u);

    // A legacy test takes files before they are parsed.
    legacyTest = [] (juce::File file)
    { return file.getFileName() == "Garbage.xml"; };
    rescan();
    EXPECT_EQ (fileNames (library->legacyFiles), juce::StringArray ({ "Garbage.xml" }));
    EXPECT_FALSE (fileNames (library->invalidFiles).contains ("Garbage.xml"));
}

// Another instance deletes files while this one's refresh runs, between the walk that lists
// them and their reading (the legacy test is asked of each file just before it is read): a
// file gone is neither listed nor reported. A patch of ours cut short is ours and damaged.
TEST_F (MetadataLibraryTest, ARefreshPassesOverFilesGoneSinceListedAndTakesCutPatchesOfOursForDamaged)
{
    writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
    writePatch (user.getChildFile ("Gone patch.xml"), makePatch ("Gone patch", "Pads"));
    writeRaw (user.getChildFile ("Gone preset.xml"), "<preset/>");
    writeRaw (user.getChildFile ("Gone cut.xml"), "<patch><metadata instrument='Vellix'/><parameter_data>");

    const auto whole = PatchFile::toText (makePatch ("Cut", "Pads")).toStdString();
    writeRaw (user.getChildFile ("Cut.xml"), whole.substr (0, whole.find ("<PARAM") + 5));
    writeRaw (user.getChildFile ("Preset.xml"), "<preset format='2'><param id='cutoff'/>");

    legacyTest = [] (juce::File file)
    {
        if (file.getFileName().startsWith ("Gone"))
            file.deleteFile();

        return false;
    };

    rescan();
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Pad" }));
    EXPECT_EQ (fileNames (library->invalidFiles), juce::StringArray ({ "Cut.xml", "Preset.xml" }));
    EXPECT_EQ (fileNames (library->damagedFiles), juce::StringArray ({ "Cut.xml" }));
}

TEST_F (MetadataLibraryTest, EntryCarriesTheMetadataWithListsSplitAndThePath)
{
    auto patch = makePatch ("Bass", "Basses", "Dynamic, Mono,");
    auto metadata = patch.getChildWithName (metaDataID);
    metadata.setProperty (timbresID, "Deep,,Dirty, ,Warm", nullptr);
    metadata.setProperty (alphaID, "23", nullptr);
    metadata.setProperty (selectedID, "1", nullptr); // never written by the product; must not count
    const auto file = writePatch (factory.getChildFile ("Bass.xml"), patch);

    rescan();
    ASSERT_EQ (library->libraryTree.getNumChildren(), 1);
    const auto entry = library->libraryTree.getChild (0);

    EXPECT_TRUE (entry.hasType (MdlChildID));

    const std::map<juce::String, juce::String> expected {
        { "name", "Bass" },
        { "author", "Kim" },
        { "collection", "Basses" },
        { "notes", "" },
        { "category", "Basses" },
        { "favourite", "0" },
        { "instrument", "Vellix" },
        { "alpha", "23" },
        { "path", file.getFullPathName() },
        { "timbres0", "Deep" },
        { "timbres1", "Dirty" },
        { "timbres3", "Warm" },
        { "types0", "Dynamic" },
        { "types1", "Mono" },
    };

    std::map<juce::String, juce::String> actual;

    for (int i = 0; i < entry.getNumProperties(); ++i)
        actual[entry.getPropertyName (i).toString()] = entry[entry.getPropertyName (i)].toString();

    EXPECT_EQ (actual, expected);
}

TEST_F (MetadataLibraryTest, ListsSplitIntoNumberedItems)
{
    const struct
    {
        const char* list;
        std::map<juce::String, juce::String> expected;
    } cases[] = {
        { "Bass, Lead", { { "types0", "Bass" }, { "types1", "Lead" } } },
        { "Bass,,Lead", { { "types0", "Bass" }, { "types1", "Lead" } } },
        { "Bass, ,Lead", { { "types0", "Bass" }, { "types2", "Lead" } } },
        { "Dynamic,Mono,", { { "types0", "Dynamic" }, { "types1", "Mono" } } },
        { "  Solo  ", { { "types0", "Solo" } } },
        { " , Lead", { { "types0", "Lead" } } },
        { "", {} },
        { ",,,", {} },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree entry { MdlChildID };
        entry.setProperty (typesID, c.list, nullptr);
        VOReze_UPB_MDL_Manager::convertList (entry, c.list, typesID);

        std::map<juce::String, juce::String> actual;

        for (int i = 0; i < entry.getNumProperties(); ++i)
            actual[entry.getPropertyName (i).toString()] = entry[entry.getPropertyName (i)].toString();

        EXPECT_EQ (actual, c.expected) << c.list;
    }
}

TEST_F (MetadataLibraryTest, LibraryFileIsACompressedIndexWithoutTheSelection)
{
    writeStandardPatches();
    rescan();
    ASSERT_TRUE (juce::File (library->libraryFile).existsAsFile());

    library->selectPatch ("Pad", true);
    ASSERT_TRUE (library->writeToFile());

    // One zlib stream at the default level.
    const auto bytes = bytesOf (library->libraryFile);
    ASSERT_GT (bytes.getSize(), 2u);
    EXPECT_EQ ((juce::uint8) bytes[0], 0x78);
    EXPECT_EQ ((juce::uint8) bytes[1], 0x9c);

    auto expected = library->libraryTree.createCopy();
    expected.getChildWithProperty (nameID, "Pad").removeProperty (selectedID, nullptr);
    EXPECT_TRUE (storedLibrary().isEquivalentTo (expected));
    EXPECT_TRUE ((bool) library->libraryTree.getChildWithProperty (nameID, "Pad")[selectedID]);

    // Failures are reported.
    const auto folder = root.getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_FALSE (makeLibrary (folder)->writeToFile());
    EXPECT_TRUE (folder.isDirectory());

    auto relative = std::make_unique<VOReze_UPB_MDL_Manager> (&undoManager, "UPB_md_lib.xml");
    EXPECT_FALSE (relative->writeToFile());

    if (const auto locked = unwritableFolder (root); locked != juce::File())
    {
        EXPECT_FALSE (makeLibrary (locked.getChildFile ("UPB_md_lib.xml"))->writeToFile());
    }
}

TEST_F (MetadataLibraryTest, LoadingTheFileDropsEntriesWhoseFileHasGone)
{
    writeStandardPatches();
    rescan();
    ASSERT_TRUE (factory.getChildFile ("Bass.xml").deleteFile());

    auto reloaded = makeLibrary (juce::File (library->libraryFile));
    reloaded->populateVTFromFile();
    EXPECT_EQ (reloaded->libraryTree.getNumChildren(), 3);
    EXPECT_FALSE (reloaded->libraryTree.getChildWithProperty (nameID, "Bass").isValid());
    EXPECT_EQ (reloaded->removedCount, 0);

    // The file was rewritten without it.
    EXPECT_TRUE (storedLibrary().isEquivalentTo (reloaded->libraryTree));

    // A damaged file with a stale entry after a live one of the same name keeps the live one.
    auto damaged = storedLibrary();
    auto stale = damaged.getChildWithProperty (nameID, "Pad").createCopy();
    stale.setProperty (pathID, user.getChildFile ("Gone.xml").getFullPathName(), nullptr);
    stale.setProperty (selectedID, true, nullptr);
    damaged.appendChild (stale, nullptr);
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (damaged, library->libraryFile));

    reloaded->populateVTFromFile();
    const auto pad = reloaded->libraryTree.getChildWithProperty (nameID, "Pad");
    EXPECT_EQ (pad[pathID].toString(), user.getChildFile ("Pad.xml").getFullPathName());
    EXPECT_EQ (reloaded->libraryTree.getNumChildren(), 3);

    for (const auto& entry : reloaded->libraryTree)
        EXPECT_FALSE (entry.hasProperty (selectedID));

    // A corrupt file gives an empty index, which a refresh rebuilds.
    writeRaw (juce::File (library->libraryFile), "corrupt");
    reloaded->populateVTFromFile();
    EXPECT_EQ (reloaded->libraryTree.getNumChildren(), 0);

    library->libraryTree.removeAllChildren (nullptr);
    rescan();
    EXPECT_EQ (library->libraryTree.getNumChildren(), 3);
}

// A folder that cannot be looked into says nothing of its files: their entries, with what the
// user gave them, stay for when the folder is back. A folder that is gone inside a patch
// directory that reads took its patches with it.
TEST_F (MetadataLibraryTest, LoadingTheFileKeepsEntriesItCannotLookFor)
{
    const auto leads = factory.getChildFile ("Leads");
    const auto movedAway = root.getChildFile ("moved away");

    struct Case
    {
        const char* what;
        std::function<bool()> takeAway, putBack;
        int entriesLeft;
        bool needsNonRoot; // root looks into any folder
    };

    const Case cases[] {
        { "the Factory directory moved away", [&]
          { return factory.moveFileTo (movedAway); },
          [&]
          { return movedAway.moveFileTo (factory); },
          4, false },
        { "a file in place of the Factory directory",
          [&]
          { return factory.moveFileTo (movedAway) && factory.replaceWithText ("not a folder"); },
          [&]
          { return factory.deleteFile() && movedAway.moveFileTo (factory); },
          4,
          false },
        { "the Factory directory unreadable",
          [&]
          { return chmod (factory.getFullPathName().toRawUTF8(), 0) == 0; },
          [&]
          { return chmod (factory.getFullPathName().toRawUTF8(), 0755) == 0; },
          4,
          true },
        { "a folder inside it unsearchable",
          [&]
          { return chmod (leads.getFullPathName().toRawUTF8(), 0644) == 0; },
          [&]
          { return chmod (leads.getFullPathName().toRawUTF8(), 0755) == 0; },
          4,
          true },
        { "a folder inside it gone", [&]
          { return leads.moveFileTo (movedAway); },
          [&]
          { return movedAway.moveFileTo (leads); },
          3, false },
    };

    writeStandardPatches();
    rescan();
    auto favourite = library->libraryTree.getChildWithProperty (nameID, "Lead");
    favourite.setProperty (favID, "1", nullptr);
    ASSERT_TRUE (library->writeToFile());
    const auto stored = storedLibrary();
    ASSERT_EQ (stored.getNumChildren(), 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.needsNonRoot && geteuid() == 0)
            continue;

        ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (stored, library->libraryFile));
        ASSERT_TRUE (c.takeAway());
        auto reloaded = makeLibrary (juce::File (library->libraryFile));
        EXPECT_TRUE (reloaded->populateVTFromFile());
        ASSERT_TRUE (c.putBack());

        EXPECT_EQ (reloaded->libraryTree.getNumChildren(), c.entriesLeft);
        EXPECT_EQ (storedLibrary().getNumChildren(), c.entriesLeft);

        if (c.entriesLeft == stored.getNumChildren())
        {
            EXPECT_TRUE (storedLibrary().isEquivalentTo (stored));
            EXPECT_EQ (reloaded->libraryTree.getChildWithProperty (nameID, "Lead")[favID].toString(), "1");
        }
    }
}

// A refresh treats a folder it cannot look into as a start does: the entries under it stay as
// they were, with what the user gave them, while the folders that read are scanned as ever (a
// patch whose file has gone from one of them leaves). With the folder back, a refresh finds
// every patch again with its favourite, rank and collection.
TEST_F (MetadataLibraryTest, RefreshKeepsEntriesItCannotLookFor)
{
    const auto leads = factory.getChildFile ("Leads");
    const auto movedAway = root.getChildFile ("moved away");
    const auto move = [] (const juce::File& from, const juce::File& to)
    { return [from, to]
      { return from.moveFileTo (to); }; };
    const auto setMode = [] (const juce::File& folder, mode_t mode)
    { return [folder, mode]
      { return chmod (folder.getFullPathName().toRawUTF8(), mode) == 0; }; };

    struct Case
    {
        const char* what;
        std::function<bool()> takeAway, putBack;
        juce::File gone; // deleted meanwhile from a folder that reads
        juce::StringArray dropped;
        bool needsNonRoot; // root looks into any folder
    };

    const Case cases[] {
        { "the Factory directory moved away", move (factory, movedAway), move (movedAway, factory), user.getChildFile ("Pluck.xml"), { "Pluck" }, false },
        { "a file in place of the Factory directory", [&]
          { return factory.moveFileTo (movedAway) && factory.replaceWithText ("not a folder"); },
          [&]
          { return factory.deleteFile() && movedAway.moveFileTo (factory); },
          user.getChildFile ("Pluck.xml"),
          { "Pluck" },
          false },
        { "the User directory moved away", move (user, movedAway), move (movedAway, user), factory.getChildFile ("Bass.xml"), { "Bass" }, false },
        { "the Factory directory unreadable", setMode (factory, 0), setMode (factory, 0755), user.getChildFile ("Pluck.xml"), { "Pluck" }, true },
        { "a folder inside it unsearchable", setMode (leads, 0644), setMode (leads, 0755), factory.getChildFile ("Bass.xml"), { "Bass" }, true },
        { "a folder inside it gone", move (leads, movedAway), move (movedAway, leads), user.getChildFile ("Pluck.xml"), { "Lead", "Pluck" }, false },
    };

    // Marked as the browser marks them: in the patch file, which the library follows.
    const auto writeMarkedPatches = [&]
    {
        writeStandardPatches();
        auto lead = makePatch ("Lead", "Keepers");
        lead.getChildWithName (metaDataID).setProperty (favID, "1", nullptr).setProperty (alphaID, 3, nullptr);
        writePatch (leads.getChildFile ("Lead.xml"), lead);
        auto pad = makePatch ("Pad", "Keepers");
        pad.getChildWithName (metaDataID).setProperty (favID, "1", nullptr);
        writePatch (user.getChildFile ("Pad.xml"), pad);
    };

    const auto byName = [] (const juce::ValueTree& index)
    {
        std::map<juce::String, juce::ValueTree> entries;

        for (const auto& entry : index)
            entries.emplace (entry[nameID].toString(), entry);

        return entries;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.needsNonRoot && geteuid() == 0)
            continue;

        writeMarkedPatches();
        rescan();
        const auto before = library->libraryTree.createCopy();
        ASSERT_EQ (before.getNumChildren(), 4);
        ASSERT_EQ (before.getChildWithProperty (nameID, "Lead")[favID].toString(), "1");

        ASSERT_TRUE (c.takeAway());
        ASSERT_TRUE (c.gone.deleteFile());
        rescan();
        ASSERT_TRUE (c.putBack());

        // Memory and file alike: what could not be looked at as it was, what was seen gone, gone.
        auto expected = byName (before);

        for (const auto& name : c.dropped)
            expected.erase (name);

        for (const auto& index : { library->libraryTree, storedLibrary() })
        {
            const auto found = byName (index);
            EXPECT_EQ ((int) found.size(), index.getNumChildren()) << "a name indexed twice";
            EXPECT_EQ (found.size(), expected.size());

            for (const auto& [name, entry] : expected)
                EXPECT_TRUE (found.count (name) > 0 && found.at (name).isEquivalentTo (entry)) << name;
        }

        // The folder back and the file written again: the next refresh finds everything.
        writeMarkedPatches();
        rescan();
        EXPECT_TRUE (library->libraryTree.isEquivalentTo (before));
        EXPECT_TRUE (storedLibrary().isEquivalentTo (before));
    }

    // A readable patch of a kept entry's name is the one the user can load: while the Factory
    // directory is away it takes the entry's place; with the directory back, the Factory file
    // comes first again and that one is the duplicate.
    const auto again = writePatch (user.getChildFile ("Lead again.xml"), makePatch ("Lead", "Leads"));

    for (const auto factoryAway : { true, false })
    {
        SCOPED_TRACE (factoryAway ? "the Factory directory away" : "the Factory directory back");

        if (factoryAway)
        {
            ASSERT_TRUE (factory.moveFileTo (movedAway));
        }

        rescan();

        if (factoryAway)
        {
            ASSERT_TRUE (movedAway.moveFileTo (factory));
        }

        EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, "Lead")[pathID].toString(),
                   (factoryAway ? again : leads.getChildFile ("Lead.xml")).getFullPathName());
        EXPECT_EQ (library->libraryTree.getNumChildren(), 4);
        EXPECT_EQ (library->duplicateFiles, factoryAway ? std::vector<juce::File>() : std::vector<juce::File> { again });
    }
}

// A patch saved into a folder that is not a patch folder, and one whose folder this start does
// not know (an extra folder a props.xml that did not read would have named): a start and a
// refresh keep both entries as they are. The one whose file is there is usable; the other is
// marked out of reach by its folder, and follows its file when a patch folder holds it.
TEST_F (MetadataLibraryTest, EntriesOutsideThePatchFoldersStayAtAStartAndARefresh)
{
    writeStandardPatches();
    rescan();

    const auto savedElsewhere = writePatch (root.getChildFile ("Saved Elsewhere/Outside.xml"), makePatch ("Outside", "Mine"));
    const auto unknownFolder = root.getChildFile ("Unknown Extra");
    const auto away = unknownFolder.getChildFile ("Away.xml");

    // Added as the save adds an entry, with what the user gave them.
    for (const auto& [name, file] : { std::pair { "Outside", savedElsewhere }, std::pair { "Away", away } })
    {
        auto entry = VOReze_UPB_MDL_Manager::parsePatchMetadata (makePatch (name, "Mine"), file.getFullPathName());
        entry.setProperty (favID, "1", nullptr);
        library->libraryTree.appendChild (entry, nullptr);
    }

    ASSERT_TRUE (library->writeToFile());
    const auto stored = storedLibrary();
    ASSERT_EQ (stored.getNumChildren(), 6);

    // The same entries, in any order (a refresh puts what it keeps first).
    const auto holdsTheStoredEntries = [&stored] (const juce::ValueTree& index)
    {
        if (index.getNumChildren() != stored.getNumChildren())
            return false;

        for (const auto& entry : stored)
            if (! index.getChildWithProperty (nameID, entry[nameID]).isEquivalentTo (entry))
                return false;

        return true;
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "a start" : "a refresh after it");
        auto started = makeLibrary (juce::File (library->libraryFile));
        EXPECT_TRUE (started->populateVTFromFile());

        if (round == 1)
            started->rescanFromPatchFiles (nullptr, directories, scannedFiles, legacyTest);

        EXPECT_TRUE (holdsTheStoredEntries (started->libraryTree));
        EXPECT_TRUE (holdsTheStoredEntries (storedLibrary()));
        EXPECT_EQ (started->findUnreadableFolder (savedElsewhere), juce::File());
        EXPECT_EQ (started->findUnreadableFolder (away), unknownFolder);
        EXPECT_EQ (fileNames (started->duplicateFiles), juce::StringArray());
    }

    // Its file in the User folder now: the entry goes with it, favourite and all.
    writePatch (user.getChildFile ("Away.xml"), makePatch ("Away", "Mine"));
    auto started = makeLibrary (juce::File (library->libraryFile));
    EXPECT_TRUE (started->populateVTFromFile());
    EXPECT_EQ (started->libraryTree.getNumChildren(), 6);
    EXPECT_EQ (started->libraryTree.getChildWithProperty (nameID, "Away")[pathID].toString(), user.getChildFile ("Away.xml").getFullPathName());
    EXPECT_EQ (started->libraryTree.getChildWithProperty (nameID, "Away")[favID].toString(), "1");
    EXPECT_TRUE (storedLibrary().isEquivalentTo (started->libraryTree));
}

TEST_F (MetadataLibraryTest, SelectionIsReportedOncePerChangeAndUndoes)
{
    writeStandardPatches();
    rescan();

    RecordingListener listener;
    library->listeners.add (&listener);

    const auto selectedNames = [this]
    {
        juce::StringArray names;

        for (const auto& entry : library->libraryTree)
            if ((bool) entry[selectedID])
                names.add (entry[nameID].toString());

        return names;
    };

    library->selectPatch ("Bass", true);
    library->selectPatch ("Pad", true);
    EXPECT_EQ (listener.selected, juce::StringArray ({ "Bass", "Pad" }));
    EXPECT_EQ (library->selectedNode[nameID].toString(), "Pad");

    // Selecting the selected patch again reports it again.
    library->selectPatch ("Pad", true);
    EXPECT_EQ (listener.selected.size(), 3);

    // Without notification the flag moves silently.
    library->selectPatch ("Lead", false);
    EXPECT_EQ (listener.selected.size(), 3);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "Lead" }));

    // A favourite mark, a rank or a collection name that reads as true is no selection
    // (loading would replace the current sound); neither is a property of the root.
    auto bass = library->libraryTree.getChildWithProperty (nameID, "Bass");
    bass.setProperty (favID, true, nullptr);
    bass.setProperty (alphaID, 3, nullptr);
    bass.setProperty (collectionID, "2024 Pack", nullptr);
    library->libraryTree.setProperty ("flag", true, nullptr);
    EXPECT_EQ (listener.selected.size(), 3);

    // Undo walks back through the selections, reporting the patch that becomes selected.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "Pad" }));
    EXPECT_EQ (listener.selected[listener.selected.size() - 1], "Pad");
    ASSERT_TRUE (undoManager.undo());
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "Bass" }));
    EXPECT_EQ (listener.selected[listener.selected.size() - 1], "Bass");

    // An unknown name leaves nothing selected and reports nothing.
    const auto reports = listener.selected.size();
    library->selectPatch ("Nobody", true);
    EXPECT_TRUE (selectedNames().isEmpty());
    EXPECT_EQ (listener.selected.size(), reports);

    library->listeners.remove (&listener);
}

TEST_F (MetadataLibraryTest, StoppedRefreshKeepsThePreviousIndexAndFile)
{
    writeStandardPatches();
    rescan();
    const auto indexBefore = library->libraryTree.createCopy();
    const auto fileBefore = bytesOf (library->libraryFile);

    for (int i = 0; i < 10; ++i)
        writePatch (user.getChildFile ("New" + juce::String (i) + ".xml"), makePatch ("New" + juce::String (i), "New"));

    writeRaw (user.getChildFile ("Broken.xml"), "broken");

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);

    // Stopped part-way through the files, and before the first.
    int examined = 0;
    legacyTest = [&] (juce::File)
    {
        if (++examined == 5)
            task.signalThreadShouldExit();

        return false;
    };

    rescan (&task);
    EXPECT_EQ (examined, 5);
    EXPECT_TRUE (library->libraryTree.isEquivalentTo (indexBefore));
    EXPECT_EQ (bytesOf (library->libraryFile), fileBefore);
    EXPECT_TRUE (library->invalidFiles.empty());

    rescan (&task);
    EXPECT_TRUE (library->libraryTree.isEquivalentTo (indexBefore));
    EXPECT_EQ (bytesOf (library->libraryFile), fileBefore);

    // A refresh that runs to its end replaces both and reports progress up to 1.
    legacyTest = nullptr;
    ThreadTasks::RefreshPatchesClass fresh ("REFRESHING...", true, 3000, alertManager);
    rescan (&fresh);
    EXPECT_EQ (library->libraryTree.getNumChildren(), 14);
    EXPECT_DOUBLE_EQ (fresh.progress.load(), 1.0);
    EXPECT_EQ (fileNames (library->invalidFiles), juce::StringArray ({ "Broken.xml" }));
    EXPECT_TRUE (storedLibrary().isEquivalentTo (library->libraryTree));
}

TEST_F (MetadataLibraryTest, RefreshTaskRebuildsTheIndexOnItsOwnThread)
{
    writeStandardPatches();

    ThreadTasks::RefreshPatchesClass task ("REFRESHING...", true, 3000, alertManager);
    std::atomic<bool> ranOnMessageThread { true };
    bool completed = false;

    task.runTask = [&]
    {
        ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        rescan (&task);
    };
    task.onComplete = [&]
    { completed = true; };

    task.launchThread();
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return completed; }));

    EXPECT_FALSE (ranOnMessageThread.load());
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Bass", "Lead", "Pad", "Pluck" }));
    EXPECT_DOUBLE_EQ (task.progress.load(), 1.0);
}

// Each entry acts on its own file: the file its stored path names, inside the patch folders or
// not, while it holds the patch of the entry's name. An entry without one leaves, and no other
// file is touched: not a patch of the same name elsewhere, nor what a damaged library names.
TEST_F (MetadataLibraryTest, RemovingPatchesTrashesEachEntrysOwnFileWhereverItLiesAndNoOtherFile)
{
    writeStandardPatches();
    rescan();

    const auto elsewhere = root.getChildFile ("Elsewhere");
    const auto addEntry = [&] (const juce::String& name, const juce::File& file)
    { library->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (makePatch (name, "Leads"), file.getFullPathName()), nullptr); };

    // Saved outside the folders, as a Save As the user kept there leaves it.
    const auto outside = writePatch (elsewhere.getChildFile ("Outside.xml"), makePatch ("Outside", "Leads"));
    addEntry ("Outside", outside);

    // Files that are not the entry's own, each of which must stay as it is.
    const auto sameName = writePatch (user.getChildFile ("Gone.xml"), makePatch ("Gone", "Pads"));
    const auto otherPatch = writePatch (elsewhere.getChildFile ("Other.xml"), makePatch ("Someone Else", "Pads"));
    const auto notAPatch = writeRaw (elsewhere.getChildFile ("notes.xml"), "<notes>mine</notes>");
    addEntry ("Gone", elsewhere.getChildFile ("Away/Gone.xml")); // gone, a patch of its name in the folders
    addEntry ("Impostor", otherPatch); // another patch's file
    addEntry ("Notes", notAPatch); // no patch at all
    addEntry ("Escape", juce::File (factory.getFullPathName() + "/../Elsewhere/Other.xml"));

    std::map<juce::File, juce::String> untouched;

    for (const auto& file : { sameName, otherPatch, notAPatch })
        untouched[file] = file.loadFileAsString();

    // Something to undo before the deletion, which clears the history.
    juce::ValueTree parameterState { "parameter_data" };
    undoManager.beginNewTransaction();
    parameterState.setProperty ("edit", 1, &undoManager);

    RecordingListener listener;
    library->listeners.add (&listener);

    // No trash folder at all yet: it is made, and each file gets its info.
    ASSERT_TRUE (trash.getParentDirectory().deleteRecursively());
    library->removePatchArray ({ "Bass", "Outside", "Gone", "Impostor", "Notes", "Escape", "Pluck" }, true);

    // Every entry goes; only the own files of Bass, Pluck and Outside went to the trash.
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Lead", "Pad" }));

    for (const auto& file : { factory.getChildFile ("Bass.xml"), user.getChildFile ("Pluck.xml"), outside })
    {
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_TRUE (trash.getChildFile (file.getFileName()).existsAsFile()) << file.getFullPathName();
    }

    EXPECT_TRUE (trash.getSiblingFile ("info").getChildFile ("Bass.xml.trashinfo").loadFileAsString().contains ("Path=" + FreedesktopTrash::encodePath (factory.getChildFile ("Bass.xml").getFullPathName())));

    for (const auto& [file, text] : untouched)
    {
        EXPECT_EQ (file.loadFileAsString(), text) << file.getFullPathName();
        EXPECT_FALSE (trash.getChildFile (file.getFileName()).exists()) << file.getFullPathName();
    }

    EXPECT_FALSE (undoManager.canUndo()) << "an undo could select a patch whose file is in the trash";

    // One notice, with the last name's entry, which is gone.
    EXPECT_EQ (listener.removals, 1);
    EXPECT_FALSE (listener.lastRemoved.isValid());

    // A trash that cannot be made (a regular file in its place): the file stays, and so does its
    // entry, named among the files not moved; nothing was removed, so nothing is announced.
    ASSERT_TRUE (trash.getParentDirectory().deleteRecursively());
    ASSERT_TRUE (trash.getParentDirectory().replaceWithText ("in the way"));
    const auto removal = library->removePatches ({ "Pad" }, true, [] (const juce::File& file)
                                                 { return FreedesktopTrash::moveToTrash (file).moved; });
    EXPECT_TRUE (user.getChildFile ("Pad.xml").existsAsFile());
    EXPECT_TRUE (indexedNames().contains ("Pad"));
    ASSERT_EQ (removal.notMoved.size(), 1u);
    EXPECT_EQ (removal.notMoved[0], user.getChildFile ("Pad.xml"));
    EXPECT_TRUE (removal.trashed.isEmpty() && removal.dropped.isEmpty());
    EXPECT_EQ (listener.removals, 1);

    library->listeners.remove (&listener);
}

// An entry naming a copy of its patch outside the folders (a library written before the data
// folder was copied to where it is scanned now) acts on that copy; a file of the patch's name in
// the folders is another file, which nothing but a scan may make the entry's own.
TEST_F (MetadataLibraryTest, AnEntryActsOnTheFileItNamesNeverOnAFileFoundByItsName)
{
    writeStandardPatches();
    rescan();

    const auto oldCopy = root.getChildFile ("Old Copy");
    ASSERT_TRUE (factory.copyDirectoryTo (oldCopy));
    const auto point = [&] (const juce::String& name, const juce::File& file)
    { library->libraryTree.getChildWithProperty (nameID, name).setProperty (pathID, file.getFullPathName(), nullptr); };
    point ("Bass", oldCopy.getChildFile ("Bass.xml"));
    point ("Lead", oldCopy.getChildFile ("Leads/Lead.xml"));
    // Pluck's own file has gone; the User folder's Pluck.xml, holding Pluck, is another file.
    point ("Pluck", oldCopy.getChildFile ("Pluck.xml"));

    const struct
    {
        const char* name;
        juce::File own, insideFolders;
    } cases[] {
        { "Bass", oldCopy.getChildFile ("Bass.xml"), factory.getChildFile ("Bass.xml") },
        { "Lead", oldCopy.getChildFile ("Leads/Lead.xml"), factory.getChildFile ("Leads/Lead.xml") },
        { "Pluck", {}, user.getChildFile ("Pluck.xml") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = library->libraryTree.getChildWithProperty (nameID, c.name)[pathID].toString();
        EXPECT_EQ (library->locatePatchFile (c.name), c.own);
        EXPECT_EQ (library->libraryTree.getChildWithProperty (nameID, c.name)[pathID].toString(), path) << "the entry keeps its path";
    }

    library->removePatchArray ({ "Bass", "Lead", "Pluck" }, false);
    EXPECT_EQ (indexedNames(), juce::StringArray ({ "Pad" }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (c.insideFolders.existsAsFile()) << "the file of its name in the folders stays";

        EXPECT_FALSE (c.own.exists()) << "its own file went to the trash";
    }

    EXPECT_TRUE (trash.getChildFile ("Bass.xml").existsAsFile());
    EXPECT_FALSE (trash.getChildFile ("Pluck.xml").exists());
}

TEST_F (MetadataLibraryTest, MutatedLibraryFilesLoadWithoutHarm)
{
    writeStandardPatches();
    rescan();
    const auto original = storedLibrary();
    ASSERT_TRUE (original.isValid());
    std::mt19937 random (777);
    int loadedSome = 0;

    for (int round = 0; round < 1000; ++round)
    {
        const auto mutated = mutateCompressedTree (original, random);
        juce::File (library->libraryFile).replaceWithData (mutated.getData(), mutated.getSize());

        auto reloaded = makeLibrary (juce::File (library->libraryFile));
        reloaded->populateVTFromFile();

        // Whatever survives names an existing file, or one whose folder is out of reach (a path
        // changed to lie outside the patch folders), and carries no selection.
        for (const auto& entry : reloaded->libraryTree)
        {
            const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());
            EXPECT_TRUE (file.existsAsFile() || reloaded->findUnreadableFolder (file) != juce::File());
            EXPECT_FALSE (entry.hasProperty (selectedID));
        }

        loadedSome += reloaded->libraryTree.getNumChildren() > 0 ? 1 : 0;
        reloaded->selectPatch ("Pad", true);
        reloaded->removePatchArray ({ "Nobody" }, true);
    }

    EXPECT_GT (loadedSome, 0);
}
} // namespace

// A deletion too large for the message thread: its members are taken as it begins, their files
// read and trashed on another thread while the index and the library's thread go on, and the
// entries leave as it ends. What changed meanwhile is not undone, what the run did not reach is
// not touched, and the index and the library file agree after.
TEST_F (MetadataLibraryTest, ARemovalInStepsActsOnItsOwnCopyAndLeavesTheIndexAndTheFileAgreeing)
{
    writeStandardPatches();
    writePatch (user.getChildFile ("Keys.xml"), makePatch ("Keys", "Keys"));
    writePatch (user.getChildFile ("Deep/Strings.xml"), makePatch ("Strings", "Strings"));
    rescan();
    const auto order = indexedNames();

    // Pluck's file is gone and Lead's holds another patch: neither has a file of its own.
    ASSERT_TRUE (user.getChildFile ("Pluck.xml").deleteFile());
    writePatch (factory.getChildFile ("Leads/Lead.xml"), makePatch ("Not Lead", "Leads"));

    int counted = -1;
    library->countWithoutOwnFile ({ "Bass", "Lead", "Pluck", "Pad", "Lead", "Nobody" }, [&counted] (int gone)
                                  { counted = gone; });
    library->finishBackgroundWork();
    EXPECT_EQ (counted, 2) << "Lead and Pluck, each once";

    RecordingListener listener;
    library->listeners.add (&listener);

    // A heart being stored on the library's thread as the deletion begins.
    library->libraryTree.getChildWithProperty (nameID, "Strings").setProperty (favID, "1", nullptr);
    library->storeInBackground();

    auto removing = library->beginRemoval ({ "Bass", "Pad", "Pad", "Pluck", "Keys", "Nobody" });
    std::vector<juce::File> asked;
    const auto keys = user.getChildFile ("Keys.xml");
    std::thread job ([&]
                     { VOReze_UPB_MDL_Manager::runRemoval (removing, [&] (const juce::File& file)
                                                           {
                                                               asked.push_back (file);
                                                               return file != keys && file.moveFileTo (trash.getChildFile (file.getFileName())); }); });
    job.join();

    // Meanwhile Pad's entry came to name another file (another instance's write taken in):
    // that file's patch stays listed.
    const auto padCopy = writePatch (user.getChildFile ("Pad Copy.xml"), makePatch ("Pad", "Pads"));
    library->libraryTree.getChildWithProperty (nameID, "Pad").setProperty (pathID, padCopy.getFullPathName(), nullptr);
    EXPECT_EQ (listener.removals, 0) << "nothing leaves the index before the end";

    const auto removal = library->finishRemoval (removing, true);
    EXPECT_EQ (asked, (std::vector<juce::File> { factory.getChildFile ("Bass.xml"), user.getChildFile ("Pad.xml"), keys })) << "each own file once";
    EXPECT_EQ (removal.trashed, juce::StringArray ({ "Bass", "Pad" }));
    EXPECT_EQ (removal.dropped, juce::StringArray ("Pluck"));
    EXPECT_EQ (removal.notMoved, std::vector<juce::File> { keys });
    EXPECT_TRUE (keys.existsAsFile());

    auto expected = order;
    expected.removeString ("Bass");
    expected.removeString ("Pluck");
    EXPECT_EQ (indexedNames(), expected) << "the others stay, in their order";
    EXPECT_EQ (listener.removals, 1);
    EXPECT_FALSE (listener.lastRemoved.isValid()) << "the last name has no entry";

    // The browser's store and reload after it: the file holds what the index holds.
    library->storeInBackground (true);
    library->finishBackgroundWork();
    EXPECT_EQ (indexedNames(), expected);
    const auto stored = storedLibrary();
    juce::StringArray storedNames;

    for (const auto& entry : stored)
        storedNames.add (entry[nameID].toString());

    EXPECT_EQ (storedNames, expected);
    EXPECT_EQ (stored.getChildWithProperty (nameID, "Strings")[favID].toString(), "1");

    // A run stopped after its first file: the rest keep their files and entries.
    ThreadTasks::CallableTask task ("DELETING...", true, 3000);
    auto stopped = library->beginRemoval ({ "Lead", "Keys", "Strings" });
    task.runTask = [&]
    {
        VOReze_UPB_MDL_Manager::runRemoval (
            stopped, [&] (const juce::File& file)
            {
                                                task.signalThreadShouldExit();
                                                return file.moveFileTo (trash.getChildFile (file.getFileName())); },
            &task);
    };
    task.launchThread();
    task.finishRun();
    const auto partly = library->finishRemoval (stopped, false);
    EXPECT_EQ (partly.dropped, juce::StringArray ("Lead")) << "Lead has no own file: nothing asked of the trash";
    EXPECT_EQ (partly.trashed, juce::StringArray ("Keys"));
    EXPECT_TRUE (user.getChildFile ("Deep/Strings.xml").existsAsFile());
    EXPECT_TRUE (indexedNames().contains ("Strings"));
    EXPECT_FALSE (indexedNames().contains ("Keys"));
    EXPECT_EQ (listener.removals, 1) << "without notify nothing is heard";

    library->listeners.remove (&listener);
}
