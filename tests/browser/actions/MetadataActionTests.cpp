/*
 * Tests the metadata actions behind the patch browser: rewriting one field in a patch file,
 * keeping in-memory trees in step, renaming a whole collection, and checking typed collection
 * names. Each test gets a fresh temporary folder from the fixture. writePatch stores a real patch
 * with one parameter and a collection there, entryFor builds the library row that points at a
 * file, and writeOldCollection combines both for a collection named Old. Rename tests run
 * renameFiles, sometimes on a worker thread against a copy, and then applyRename on the shown
 * tree. The checks cover file contents, progress values, stopping, sync counts and reported
 * failures.
 */
#include "patchlibrary/manager/ManagerTestSupport.h"

#include "browser/PatchMetadataActions.h"
#include "patchlibrary/AtomicFileWrite.h"
#include "patchlibrary/CollectionRename.h"
#include "patchlibrary/PatchWriteBatch.h"

#include "support/ScopedFileSizeLimit.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace vellix::test
{
namespace
{
class MetadataActionTest : public ::testing::Test
{
protected:
    // getNonexistentChildFile picks an unused name, so leftovers from an earlier run are never
    // reused. SetUp creates the folder and TearDown removes everything in it.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-metadata", {});

    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    // The file is written through PatchFile, so it is in the real patch format. EXPECT is used
    // instead of ASSERT because gtest's fatal assertions only work in functions returning void.
    juce::File writePatch (const juce::String& fileName, const juce::String& patchName, const juce::String& collection = "Init")
    {
        auto patch = makePatch (patchName, { { "VCFFreq", "500" } });
        patch.getChildWithName (metaDataID).setProperty (collectionID, collection, nullptr);
        const auto file = root.getChildFile (fileName);
        EXPECT_TRUE (PatchFile::writeFile (patch, file));
        return file;
    }

    static juce::String metadataOf (const juce::File& file, const juce::Identifier& key)
    {
        return PatchFile::readFile (file).getChildWithName (metaDataID)[key].toString();
    }

    // The row's name need not match the file name, which is what lets tests build odd entries such
    // as a name that would escape the folder.
    static juce::ValueTree entryFor (const juce::File& file, const juce::String& name, const juce::String& collection)
    {
        juce::ValueTree entry (MdlChildID);
        entry.setProperty (nameID, name, nullptr);
        entry.setProperty (pathID, file.getFullPathName(), nullptr);
        entry.setProperty (collectionID, collection, nullptr);
        return entry;
    }

    /** Patches "P0" onwards of the collection "Old", written and listed in `library`. */
    std::vector<juce::File> writeOldCollection (juce::ValueTree& library, int count)
    {
        std::vector<juce::File> files;

        for (int i = 0; i < count; ++i)
        {
            // For a count of 3 this gives P0.xml, P1.xml and P2.xml with library rows in the same
            // order, and later tests index files and rows by that position.
            const auto name = "P" + juce::String (i);
            files.push_back (writePatch (name + ".xml", name, "Old"));
            library.appendChild (entryFor (files.back(), name, "Old"), nullptr);
        }

        return files;
    }
};

TEST_F (MetadataActionTest, FavouriteAndRankAreWrittenIntoThePatchFileAsText)
{
    const auto file = writePatch ("Bass.xml", "Bass");
    const auto path = file.getFullPathName();

    // The steps run in order on the same file, so each sees the previous result. For example,
    // turning the heart off after turning it on stores the text 0 rather than removing the
    // property.
    const struct
    {
        const char* what;
        juce::Identifier key;
        juce::var value;
        const char* text; // nullptr: the property is gone
    } steps[] = {
        { "heart on", favID, true, "1" },
        { "heart off", favID, false, "0" },
        { "rank 3", alphaID, 3, "3" },
        { "rank removed", alphaID, juce::var(), nullptr },
    };

    for (const auto& s : steps)
    {
        // rewritePatchFile returns the name of the patch it rewrote; the next test shows an empty
        // name whenever it refuses.
        EXPECT_EQ (PatchMetadataActions::rewritePatchFile (path, s.key, s.value), "Bass") << s.what;
        const auto metadata = PatchFile::readFile (file).getChildWithName (metaDataID);

        if (s.text == nullptr)
            EXPECT_FALSE (metadata.hasProperty (s.key)) << s.what;
        else
            EXPECT_EQ (metadata[s.key].toString(), s.text) << s.what;
    }

    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles), 1) << "rewritten in place, nothing beside it";
}

TEST_F (MetadataActionTest, AFileThatIsNotAPatchIsNeverRewritten)
{
    // The cases are truncated XML, well-formed XML with another root, and an empty file. None is a
    // patch, so each must come back byte-for-byte unchanged.
    const struct
    {
        const char* fileName;
        const char* content;
    } cases[] = {
        { "broken.xml", "<patch><metadata name=\"half" },
        { "other.xml", "<?xml version=\"1.0\"?>\n<settings volume=\"3\"/>\n" },
        { "empty.xml", "" },
    };

    for (const auto& c : cases)
    {
        const auto file = root.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithText (c.content));
        const auto before = file.loadFileAsString();
        EXPECT_EQ (PatchMetadataActions::rewritePatchFile (file.getFullPathName(), favID, true), "") << c.fileName;
        EXPECT_EQ (file.loadFileAsString(), before) << c.fileName;
    }

    // These paths are not patch files at all: a folder, a missing file and a relative path. Each
    // gives an empty name.
    EXPECT_EQ (PatchMetadataActions::rewritePatchFile (root.getFullPathName(), favID, true), "") << "a folder";
    EXPECT_EQ (PatchMetadataActions::rewritePatchFile (root.getChildFile ("gone.xml").getFullPathName(), favID, true), "");
    EXPECT_EQ (PatchMetadataActions::rewritePatchFile ("relative/Bass.xml", favID, true), "");
}

TEST_F (MetadataActionTest, OnlyTreesOfTheChangedPatchFollow)
{
    // Favourite is stored as the text 0 and rank as a number, mirroring the mixed forms the tree
    // can hold.
    juce::ValueTree current (metaDataID);
    current.setProperty (nameID, "Current", nullptr);
    current.setProperty (favID, "0", nullptr);
    current.setProperty (alphaID, 1, nullptr);

    // Another row's heart leaves the current patch alone, also its rank.
    PatchMetadataActions::updateIfNamed (current, "Other", favID, 1);
    // A void var means the property should be removed, as the Current half shows. Here the name
    // differs, so the rank stays 1.
    PatchMetadataActions::updateIfNamed (current, "Other", alphaID, juce::var());
    EXPECT_EQ (current[favID].toString(), "0");
    EXPECT_EQ ((int) current[alphaID], 1);

    PatchMetadataActions::updateIfNamed (current, "Current", favID, true);
    PatchMetadataActions::updateIfNamed (current, "Current", alphaID, juce::var());
    EXPECT_TRUE ((bool) current[favID]);
    EXPECT_FALSE (current.hasProperty (alphaID));

    // In a list only the first entry of a name changes (stage trees may repeat entries).
    juce::ValueTree list ("Col_FVT");

    // The two B rows stand for a repeated entry. Only the first, at index 1, gets the rank 3.
    for (const auto* name : { "A", "B", "B" })
    {
        juce::ValueTree entry (MdlChildID);
        entry.setProperty (nameID, name, nullptr);
        list.appendChild (entry, nullptr);
    }

    PatchMetadataActions::updateFirstNamed (list, "B", alphaID, 3);
    EXPECT_FALSE (list.getChild (0).hasProperty (alphaID));
    EXPECT_EQ ((int) list.getChild (1)[alphaID], 3);
    EXPECT_FALSE (list.getChild (2).hasProperty (alphaID));
}

TEST_F (MetadataActionTest, RenameRewritesEachEntrysOwnFileAndRenamesOnlyTheEntriesWhoseFileTookIt)
{
    const auto plain = writePatch ("Alpha.xml", "Alpha", "Old");
    const auto odd = writePatch ("file name differs.xml", "Beta", "Old");
    const auto other = writePatch ("Gamma.xml", "Gamma", "Keep");
    const auto broken = root.getChildFile ("Delta.xml");
    ASSERT_TRUE (broken.replaceWithText ("not xml"));
    // evil.xml lies in the parent of root, where a name of ../evil would resolve. Deleting it
    // first makes the later exists check meaningful.
    const auto outside = root.getParentDirectory().getChildFile ("evil.xml");
    outside.deleteFile();
    const auto locked = writePatch ("Locked.xml", "Locked", "Old");
    const auto lockedText = locked.loadFileAsString();
    // Locking the file means the rename must leave its bytes alone and list it among the failures.
    ASSERT_TRUE (locked.setReadOnly (true));

    juce::ValueTree library (MetadataLibraryID);
    library.appendChild (entryFor (plain, "Alpha", "Old"), nullptr);
    library.appendChild (entryFor (odd, "Beta", "Old"), nullptr);
    library.appendChild (entryFor (other, "Gamma", "Keep"), nullptr);
    library.appendChild (entryFor (broken, "Delta", "Old"), nullptr);
    // A name from an imported collection that would leave the folder as a path.
    library.appendChild (entryFor (root.getChildFile ("Gone.xml"), "../evil", "Old"), nullptr);
    library.appendChild (entryFor (locked, "Locked", "Old"), nullptr);
    // This snapshot proves that the worker never edits the shown tree.
    const auto shownBefore = library.createCopy();

    std::vector<double> progress;
    auto copy = library.createCopy();
    CollectionRename::Result result;
    // renameFiles runs on another thread against a copy, like the background job. progress and
    // result are filled there and only read after join.
    std::thread worker ([&]
                        { result = CollectionRename::renameFiles (copy, "Old", "New", nullptr, [&] (double p)
                                                                  { progress.push_back (p); }); });
    worker.join();
    locked.setReadOnly (false);

    EXPECT_TRUE (library.isEquivalentTo (shownBefore)) << "the worker edits its copy only";
    EXPECT_EQ (metadataOf (plain, collectionID), "New");
    EXPECT_EQ (metadataOf (odd, collectionID), "New") << "the file the patch was read from";
    EXPECT_FALSE (root.getChildFile ("Beta.xml").exists()) << "no second file named after the patch";
    EXPECT_EQ (metadataOf (other, collectionID), "Keep");
    EXPECT_EQ (broken.loadFileAsString(), "not xml");
    EXPECT_FALSE (outside.exists());
    EXPECT_EQ (locked.loadFileAsString(), lockedText) << "a read-only file is not replaced";
    EXPECT_FALSE (result.stopped);
    // There is one progress value per library entry, including Gamma in Keep, which is skipped.
    // Six entries give sixths ending at exactly 1.0.
    EXPECT_EQ (progress, (std::vector<double> { 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0 }));
    // Paths keep library order. Gamma appears in neither list because it never belonged to Old.
    EXPECT_EQ (result.renamedPaths, (std::vector<juce::String> { plain.getFullPathName(), odd.getFullPathName() }));
    // The escaping entry is reported by its own path, Gone.xml, not by its name, and its file does
    // not exist.
    EXPECT_EQ (result.failedPaths, (std::vector<juce::String> { broken.getFullPathName(), root.getChildFile ("Gone.xml").getFullPathName(), locked.getFullPathName() }));

    // Only the entries whose file now says "New" move; the others keep what their file says.
    CollectionRename::applyRename (library, result, "New");
    // The shown tree ends up equal to the worker's copy, so the worker had already made the same
    // change there.
    EXPECT_TRUE (library.isEquivalentTo (copy));
    juce::StringArray collections;

    for (const auto& entry : library)
        collections.add (entry[collectionID].toString());

    // In library order, Alpha and Beta are renamed and Gamma stays Keep. Delta, the escaping entry
    // and Locked stay Old because writing their files failed.
    EXPECT_EQ (collections.joinIntoString (","), "New,New,Keep,Old,Old,Old");
}

TEST_F (MetadataActionTest, AStoppedRenameLeavesTheRestUntouched)
{
    juce::ValueTree library (MetadataLibraryID);
    const auto files = writeOldCollection (library, 4);

    int asked = 0;
    // The expectations show the stop check is asked after each patch. The first ask, after P0,
    // returns false; the second, after P1, returns true. So P0 and P1 are renamed while P2, P3 and
    // the library row for P2 stay Old.
    const auto result = CollectionRename::renameFiles (
        library, "Old", "New", [&]
        { return ++asked == 2; },
        nullptr);

    EXPECT_TRUE (result.stopped);
    EXPECT_EQ (result.renamedPaths.size(), 2u);
    EXPECT_EQ (metadataOf (files[1], collectionID), "New");
    EXPECT_EQ (metadataOf (files[2], collectionID), "Old");
    EXPECT_EQ (library.getChild (2)[collectionID].toString(), "Old");
}

// A rename syncs its files to the disk in a few steps, not one by one; stopped, it puts in place
// what it wrote, and the entries it calls renamed are exactly the files holding the new name.
TEST_F (MetadataActionTest, ARenameOfManyPatchesSyncsInAFewStepsAndRenamesExactlyTheFilesThatTookTheName)
{
    constexpr int numPatches = 600;
    juce::ValueTree library (MetadataLibraryID);
    std::vector<juce::File> files;

    for (int i = 0; i < numPatches; ++i)
    {
        const auto name = "P" + juce::String (i);
        files.push_back (root.getChildFile (name + ".xml"));
        library.appendChild (entryFor (files.back(), name, "Old"), nullptr);
    }

    // This is a rounded-up division. With a batch size of 100, for instance, 300 files take 3
    // steps and 301 take 4.
    const auto steps = [] (int filesWritten)
    { return (int) ((size_t) filesWritten + PatchWriteBatch::defaultFilesPerStep - 1) / (int) PatchWriteBatch::defaultFilesPerStep; };

    // The rename runs once uninterrupted and once stopped at the 300th ask, with all 600 files
    // reset to Old before each run.
    for (const int stopAt : { numPatches, 300 })
    {
        SCOPED_TRACE ("stopped after " + juce::String (stopAt));

        for (int i = 0; i < numPatches; ++i)
        {
            auto patch = makePatch ("P" + juce::String (i), { { "VCFFreq", "500" } });
            patch.getChildWithName (metaDataID).setProperty (collectionID, "Old", nullptr);
            ASSERT_TRUE (files[(size_t) i].replaceWithText (PatchFile::toText (patch)));
        }

        int asked = 0;
        // syncCalls is a running counter, so the difference taken around the call isolates this
        // rename's syncs.
        const auto syncsBefore = AtomicFileWrite::syncCalls();
        const auto result = CollectionRename::renameFiles (
            library.createCopy(), "Old", "New", [&]
            { return ++asked == stopAt; },
            nullptr);
        const auto syncs = AtomicFileWrite::syncCalls() - syncsBefore;

        // Each step synced before its renames and after them.
        EXPECT_LE (syncs, 2 * steps (stopAt));
        EXPECT_EQ (result.renamedPaths.size(), (size_t) stopAt);
        EXPECT_TRUE (result.failedPaths.empty());

        std::set<juce::String> holdingNewName;

        for (const auto& file : files)
        {
            const auto collection = metadataOf (file, collectionID);
            // Every file must parse with one of the two names. A partly written file would read as
            // neither and end the test here.
            ASSERT_TRUE (collection == "New" || collection == "Old") << "whole: " << file.getFullPathName();

            if (collection == "New")
                holdingNewName.insert (file.getFullPathName());
        }

        EXPECT_EQ (holdingNewName, std::set<juce::String> (result.renamedPaths.begin(), result.renamedPaths.end()));
        // Exactly the 600 patch files must remain; any temporary file left by the batched writes
        // would raise the count.
        EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*").size(), numPatches) << "no temporary file left";
    }
}

TEST_F (MetadataActionTest, ARenameOnAFullDiskKeepsEveryFileAndGivesTheSystemsReason)
{
    juce::ValueTree library (MetadataLibraryID);
    const auto files = writeOldCollection (library, 3);

    const auto before = files[0].loadFileAsString();
    CollectionRename::Result result;

    {
        // The expected reason shows that writes fail with EFBIG under this limit. The braces end
        // the limit before anything is read back.
        ScopedFileSizeLimit fullDisk (0);
        result = CollectionRename::renameFiles (library, "Old", "New", nullptr, nullptr);
    }

    EXPECT_TRUE (result.renamedPaths.empty());
    EXPECT_EQ (result.failedPaths.size(), files.size());
    // whyNot carries the system's own error text for the failure.
    EXPECT_EQ (result.whyNot, std::strerror (EFBIG));
    EXPECT_EQ (files[0].loadFileAsString(), before);

    for (const auto& file : files)
        EXPECT_EQ (metadataOf (file, collectionID), "Old");

    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*").size(), (int) files.size()) << "no temporary file left";
}

// Names are trimmed. Blank names and ALL, Init and NO TAG come back empty, which means refused.
// The match is case-sensitive, since all is accepted.
TEST (CollectionNames, ReservedAndBlankNamesAreRefusedAndOthersTrimmed)
{
    const struct
    {
        const char* typed;
        const char* accepted;
    } cases[] = {
        { "Pads", "Pads" },
        { "  Pads ", "Pads" },
        { "2024 Pack", "2024 Pack" },
        { "", "" },
        { "   ", "" },
        { "ALL", "" },
        { "Init", "" },
        { "NO TAG", "" },
        { "all", "all" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatchMetadataActions::acceptableCollectionName (c.typed), c.accepted) << "'" << c.typed << "'";
}
} // namespace
} // namespace vellix::test
