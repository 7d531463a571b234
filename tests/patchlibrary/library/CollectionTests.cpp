/*
 * Tests exporting a named collection of indexed patches to a compressed file and importing such
 * files into a User folder. The fixture writes five patches into the Factory and User folders and
 * rescans, so every test starts from the same five-entry index. Three of those patches are made
 * with "Leads", and the export tests pick those. Import tests call importCollectionFile through a
 * helper that gathers its flag and its imported, invalid and duplicate counts. They check those
 * counts, the order in which refusals take precedence, file names that stay inside the User
 * folder, files never overwritten, failed writes, randomly damaged files, and the background job
 * that works from its own copy of the index.
 */
#include "LibraryTestSupport.h"

#include "patchlibrary/CollectionFile.h"
#include "patchlibrary/CollectionTransfer.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include <map>

using namespace vellix::test;

namespace
{
using ErrorFlag = VOReze_UPB_MDL_Manager::ErrorFlag;

// importCollectionFile reports its three counts through out-parameters; this gathers them with the
// flag so a test compares one value. The counts start at zero, so an import refused before it
// counts anything still reads as zero.
struct ImportResult
{
    ErrorFlag flag;
    int imported = 0, invalid = 0, duplicates = 0;
};

// After SetUp the index holds Bass, Lead, Saw Lead, Pad and Pluck. Lead, Saw Lead and Pluck are
// made with "Leads", and Lead and Saw Lead lie in a Factory subfolder.
class CollectionTest : public LibraryFixture
{
protected:
    // The exports folder lies below root, so snapshot() also sees collection files written there;
    // tests therefore take a snapshot only after writing their collection file.
    juce::File exports = root.getChildFile ("exports");

    void SetUp() override
    {
        LibraryFixture::SetUp();
        ASSERT_TRUE (exports.createDirectory().wasOk());

        writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses"));
        // Lead sits one folder down, so the export is shown to take files below the Factory
        // folder's top level as well.
        writePatch (factory.getChildFile ("Leads/Lead.xml"), makePatch ("Lead", "Leads", "Mono,"));

        auto saw = makePatch ("Saw Lead", "Leads", "Dynamic,Mono,");
        saw.getChildWithName (metaDataID).setProperty (alphaID, "7", nullptr);
        // The notes hold characters that XML must escape and a two-byte UTF-8 letter, so the
        // byte-for-byte text comparison after an import shows that they survive the round trip.
        saw.getChildWithName (metaDataID).setProperty (notesID, juce::String (juce::CharPointer_UTF8 ("Bright & \"loud\" <caf\xc3\xa9>")), nullptr);
        writePatch (factory.getChildFile ("Leads/Saw Lead.xml"), saw);

        writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
        writePatch (user.getChildFile ("Pluck.xml"), makePatch ("Pluck", "Leads"));
        // The rescan builds the index that later duplicate counts are checked against, for example
        // Bass reported as a duplicate in the counting test.
        rescan();
    }

    ImportResult import (VOReze_UPB_MDL_Manager& into, const juce::File& file)
    {
        ImportResult result;
        result.flag = into.importCollectionFile (file, result.imported, result.invalid, result.duplicates);
        return result;
    }

    // EXPECT rather than ASSERT: a failed write is reported, yet the test goes on, and its import
    // then meets a missing file.
    juce::File writeCollection (const juce::String& fileName, const juce::ValueTree& collection)
    {
        const auto file = exports.getChildFile (fileName);
        EXPECT_TRUE (ZD_GzipHandler::writeValueTreeToFile (collection, file));
        return file;
    }

    // Name is set before instrument, the property order the export test expects at indexes 0 and
    // 1, so collections built here compare equivalent to exported ones.
    static juce::ValueTree makeCollection (const juce::String& name, const juce::String& instrument, std::initializer_list<juce::ValueTree> patches)
    {
        juce::ValueTree collection { VOReze_UPB_MDL_Manager::FileID };
        collection.setProperty (nameID, name, nullptr);
        collection.setProperty (instrumentID, instrument, nullptr);

        for (const auto& patch : patches)
            collection.appendChild (patch.createCopy(), nullptr);

        return collection;
    }

    /** Every file below the root with its content, to show that nothing was written. */
    std::map<juce::String, std::string> snapshot() const
    {
        // Keyed by full path with each file's text, two equal snapshots show that no file below
        // root was added, removed or changed, the library file and exports included.
        std::map<juce::String, std::string> files;

        for (const auto& file : allFilesBelow (root))
            files[file.getFullPathName()] = textOf (file);

        return files;
    }

    static juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Only files directly in the folder are listed (no recursion), so a file written into a
        // subfolder would not show up here.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());

        // sort(false) compares case-sensitively, which fixes the order of the expected lists, e.g.
        // "Fresh One.xml" before "Numbers.xml" before "Pad.xml".
        names.sort (false);
        return names;
    }
};

TEST_F (CollectionTest, ExportedCollectionImportsIntoAFreshUserFolderUnchanged)
{
    const auto files = CollectionFile::scanAndStoreCollection (*library, "Leads");
    // Factory files come before User files, and this order is also the order of the stored
    // children checked by index below.
    ASSERT_EQ (files, juce::Array<juce::File> ({ factory.getChildFile ("Leads/Lead.xml"), factory.getChildFile ("Leads/Saw Lead.xml"), user.getChildFile ("Pluck.xml") }));

    // The name typed in the dialog names the collection; its extension is replaced.
    const auto exportFile = CollectionFile::getExportFileFor (exports.getChildFile ("My Leads.txt"));
    // The typed name keeps its stem and its extension is swapped, so "My Leads.txt" becomes "My
    // Leads.VlZDCol" and the collection's name becomes "My Leads".
    ASSERT_EQ (exportFile, exports.getChildFile ("My Leads.VlZDCol"));
    ASSERT_TRUE (CollectionFile::writeExportFile (files, exportFile));

    const auto stored = ZD_GzipHandler::getValueTreeFromFile (exportFile);
    ASSERT_TRUE (stored.hasType ("ZANDREL_COLLECTION"));
    // Exactly two properties are stored: the name taken from the export file and the instrument,
    // with no further properties.
    ASSERT_EQ (stored.getNumProperties(), 2);
    EXPECT_EQ (stored.getPropertyName (0), nameID);
    EXPECT_EQ (stored[nameID].toString(), "My Leads");
    EXPECT_EQ (stored.getPropertyName (1), instrumentID);
    EXPECT_EQ (stored[instrumentID].toString(), "Vellix");
    ASSERT_EQ (stored.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (stored.getChild (i).isEquivalentTo (PatchFile::readFile (files[i])));

    // A second user with an empty library.
    const auto otherRoot = root.getChildFile ("other");
    // Index 1 of the list is the User folder, and only that one is created: the import writes only
    // there.
    juce::Array<juce::File> otherDirectories = PatchLibraryPaths::getDefaultDirectories (otherRoot);
    ASSERT_TRUE (otherDirectories[1].createDirectory().wasOk());
    // otherDirectories is declared before other, so the list the manager points to outlives it.
    VOReze_UPB_MDL_Manager other (&undoManager, PatchLibraryPaths::getLibraryFile (otherRoot).getFullPathName());
    other.directories = &otherDirectories;

    const auto result = import (other, exportFile);
    EXPECT_EQ (result.flag, VOReze_UPB_MDL_Manager::NoError);
    EXPECT_EQ (result.imported, 3);
    EXPECT_EQ (result.invalid, 0);
    EXPECT_EQ (result.duplicates, 0);

    // All three patches land directly in the User folder, whichever folder they came from,
    // including the Factory subfolder.
    EXPECT_EQ (namesIn (otherDirectories[1]), juce::StringArray ({ "Lead.xml", "Pluck.xml", "Saw Lead.xml" }));

    // Identical text shows that the import writes each patch exactly as its source file was
    // written.
    for (const auto& file : files)
        EXPECT_EQ (textOf (otherDirectories[1].getChildFile (file.getFileName())), textOf (file)) << file.getFileName();

    // The import leaves the index to the next refresh.
    EXPECT_EQ (other.libraryTree.getNumChildren(), 0);

    // A ".cpt2" file holds the same and imports the same way; here every patch is known now.
    other.wildcard = "*.xml";
    // This rescan indexes the three imported files, so the same patches now count as known.
    other.rescanFromPatchFiles (nullptr, otherDirectories, scannedFiles, legacyTest);
    ASSERT_TRUE (exportFile.copyFileTo (exports.getChildFile ("Old.cpt2")));
    const auto again = import (other, exports.getChildFile ("Old.cpt2"));
    EXPECT_EQ (again.flag, VOReze_UPB_MDL_Manager::NoError);
    // All three names are now indexed, so each is a duplicate and nothing is written or counted as
    // imported.
    EXPECT_EQ (again.duplicates, 3);
    EXPECT_EQ (again.imported, 0);
}

TEST_F (CollectionTest, ImportingBackIntoTheSourceReportsEveryPatchAsDuplicate)
{
    // The file is named "My Leads", not "Leads", so the name check below does not refuse it and
    // the duplicate counting is reached.
    const auto exportFile = exports.getChildFile ("My Leads" + CollectionFile::getExtension());
    ASSERT_TRUE (CollectionFile::writeExportFile (CollectionFile::scanAndStoreCollection (*library, "Leads"), exportFile));
    const auto before = snapshot();

    const auto result = import (*library, exportFile);
    EXPECT_EQ (result.flag, VOReze_UPB_MDL_Manager::NoError);
    EXPECT_EQ (result.duplicates, 3);
    EXPECT_EQ (result.imported, 0);
    EXPECT_EQ (result.invalid, 0);
    // Reporting duplicates writes nothing anywhere below root.
    EXPECT_EQ (snapshot(), before);

    // Under the collection's own name it is refused: that name is taken in the library.
    const auto leadsFile = exports.getChildFile ("Leads" + CollectionFile::getExtension());
    ASSERT_TRUE (CollectionFile::writeExportFile (CollectionFile::scanAndStoreCollection (*library, "Leads"), leadsFile));
    const auto snapshotWithLeads = snapshot();
    // The name taken from "Leads.VlZDCol" matches a collection already in the library, so the
    // whole file is refused before any patch is looked at.
    EXPECT_EQ (import (*library, leadsFile).flag, VOReze_UPB_MDL_Manager::CollectionExists);
    EXPECT_EQ (snapshot(), snapshotWithLeads);
}

TEST_F (CollectionTest, RefusalsComeInTheirOrderAndWriteNothing)
{
    const auto fresh = makePatch ("Fresh", "Fresh");
    const auto missingFolder = root.getChildFile ("no-such-folder");
    const auto fileInstead = writeRaw (root.getChildFile ("not-a-folder"), "x");

    // The root type is wrong and the instrument differs too; the case expects CorruptFile, so the
    // root type is judged before the instrument.
    juce::ValueTree renamed { "COLLECTION" };
    renamed.copyPropertiesAndChildrenFrom (makeCollection ("Fresh", "Other", { fresh }), nullptr);

    // Valid collection XML stored as plain text rather than compressed is still refused as
    // corrupt.
    const auto plain = writeRaw (exports.getChildFile ("plain.VlZDCol"), PatchFile::toText (makeCollection ("Fresh", "Vellix", { fresh })).toStdString());
    const auto empty = writeRaw (exports.getChildFile ("empty.VlZDCol"), "");
    const auto uncompressed = exports.getChildFile ("uncompressed.VlZDCol");
    // The tree's binary form written without compression is refused as well, so only the
    // compressed form is accepted.
    const auto binary = binaryFormOf (makeCollection ("Fresh", "Vellix", { fresh }));
    uncompressed.replaceWithData (binary.getData(), binary.getSize());

    // The case table also fixes precedence. A bad file beats everything. An instrument differing
    // only in case ("vellix") beats a taken name. An empty instrument beats a missing User folder.
    // A taken name beats a missing User folder.
    const struct
    {
        const char* what;
        juce::File file;
        juce::Array<juce::File> directories;
        ErrorFlag expected;
    } cases[] = {
        { "missing file", exports.getChildFile ("missing.VlZDCol"), { factory, user }, VOReze_UPB_MDL_Manager::CorruptFile },
        { "empty file", empty, { factory, user }, VOReze_UPB_MDL_Manager::CorruptFile },
        { "plain XML", plain, { factory, user }, VOReze_UPB_MDL_Manager::CorruptFile },
        { "not compressed", uncompressed, { factory, user }, VOReze_UPB_MDL_Manager::CorruptFile },
        { "other root, other instrument", writeCollection ("root.VlZDCol", renamed), { factory, user }, VOReze_UPB_MDL_Manager::CorruptFile },
        { "instrument in other case, name taken", writeCollection ("case.VlZDCol", makeCollection ("Leads", "vellix", { fresh })), { factory, user }, VOReze_UPB_MDL_Manager::WrongInstrument },
        { "no instrument, no user folder", writeCollection ("none.VlZDCol", makeCollection ("Fresh", "", { fresh })), { factory }, VOReze_UPB_MDL_Manager::WrongInstrument },
        { "name taken, no user folder", writeCollection ("taken.VlZDCol", makeCollection ("Basses", "Vellix", { fresh })), { factory, missingFolder }, VOReze_UPB_MDL_Manager::CollectionExists },
        { "only a Factory folder", writeCollection ("a.VlZDCol", makeCollection ("Fresh", "Vellix", { fresh })), { factory }, VOReze_UPB_MDL_Manager::NoUserDirectory },
        { "User folder missing", writeCollection ("b.VlZDCol", makeCollection ("Fresh", "Vellix", { fresh })), { factory, missingFolder }, VOReze_UPB_MDL_Manager::NoUserDirectory },
        { "User folder is a file", writeCollection ("c.VlZDCol", makeCollection ("Fresh", "Vellix", { fresh })), { factory, fileInstead }, VOReze_UPB_MDL_Manager::NoUserDirectory },
        { "User folder without a path", writeCollection ("d.VlZDCol", makeCollection ("Fresh", "Vellix", { fresh })), { factory, juce::File() }, VOReze_UPB_MDL_Manager::NoUserDirectory },
    };

    const auto before = snapshot();

    for (const auto& c : cases)
    {
        // Assigning the fixture's list changes the folders the library imports into for this case
        // alone.
        directories = c.directories;
        const auto result = import (*library, c.file);
        EXPECT_EQ (result.flag, c.expected) << c.what;
        // A refusal reports every count as zero, not just the flag.
        EXPECT_EQ (result.imported + result.invalid + result.duplicates, 0) << c.what;
        EXPECT_EQ (snapshot(), before) << c.what;
    }

    // A missing User folder is reported, never created.
    EXPECT_FALSE (missingFolder.exists());
}

TEST_F (CollectionTest, EachPatchIsCountedAndOnlyNewUsablePatchesAreWritten)
{
    auto noParameters = makePatch ("No Parameters", "Fresh");
    // Without its parameter child the patch counts as invalid.
    noParameters.removeChild (noParameters.getChildWithName (paramDataID), nullptr);

    juce::ValueTree notAPatch { "preset" };
    notAPatch.copyPropertiesAndChildrenFrom (makePatch ("Preset", "Fresh"), nullptr);

    auto arrayValue = makePatch ("Array", "Fresh");
    // An array where text is expected makes the patch invalid.
    arrayValue.getChildWithName (metaDataID).setProperty (notesID, juce::Array<juce::var> { 1, 2 }, nullptr);

    auto numbers = makePatch ("Numbers", "Fresh");
    // A number where text is expected is accepted and stored as text, as the check of "1" below
    // shows.
    numbers.getChildWithName (metaDataID).setProperty (favID, 1, nullptr);

    // Tracing the nine children: Fresh One and Numbers are imported (2). No Parameters, preset,
    // Array, "" and ".." are invalid (5). Bass, already indexed, and the second Fresh One are
    // duplicates (2).
    const auto file = writeCollection ("Mixed.VlZDCol",
                                       makeCollection ("Mixed",
                                                       "Vellix",
                                                       { makePatch ("Fresh One", "Fresh"),
                                                         noParameters,
                                                         makePatch ("Bass", "Somewhere"), // indexed already
                                                         notAPatch,
                                                         arrayValue,
                                                         makePatch ("Fresh One", "Fresh"), // twice in the file
                                                         makePatch ("", "Fresh"),
                                                         makePatch ("..", "Fresh"),
                                                         numbers }));

    const auto result = import (*library, file);
    EXPECT_EQ (result.flag, VOReze_UPB_MDL_Manager::NoError);
    EXPECT_EQ (result.imported, 2);
    EXPECT_EQ (result.invalid, 5);
    EXPECT_EQ (result.duplicates, 2);
    // Pad and Pluck come from SetUp, so only two new files appear.
    EXPECT_EQ (namesIn (user), juce::StringArray ({ "Fresh One.xml", "Numbers.xml", "Pad.xml", "Pluck.xml" }));

    // Plain patch text with CR LF line ends.
    const auto written = textOf (user.getChildFile ("Fresh One.xml"));
    // rfind with position 0 returns 0 only when the text starts with the given header, CR LF line
    // ends included.
    EXPECT_EQ (written.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<patch>\r\n", 0), 0u);
    EXPECT_EQ (PatchFile::readFile (user.getChildFile ("Numbers.xml")).getChildWithName (metaDataID)[favID].toString(), "1");

    // An empty collection is no error.
    const auto none = import (*library, writeCollection ("None.VlZDCol", makeCollection ("None", "Vellix", {})));
    EXPECT_EQ (none.flag, VOReze_UPB_MDL_Manager::NoError);
    EXPECT_EQ (none.imported + none.invalid + none.duplicates, 0);
}

TEST_F (CollectionTest, PatchNamesNeverLeaveTheUserFolder)
{
    const struct
    {
        const char* name;
        // In the table, an expected name is what is left after separators, colons, leading dots
        // and line breaks are removed; "~root" keeps its tilde.
        const char* fileName; // empty: refused
    } cases[] = {
        { "../Escaped", "Escaped.xml" },
        { "../../../../tmp/Escaped2", "tmpEscaped2.xml" },
        { "sub/Inner", "subInner.xml" },
        { "back\\slash", "backslash.xml" },
        { "C:drive", "Cdrive.xml" },
        { "~root", "~root.xml" },
        { "/abs/path", "abspath.xml" },
        { ".hidden", "hidden.xml" },
        { "Bass\r\nLine", "BassLine.xml" },
        { "", "" },
        { "..", "" },
        { ".", "" },
        { "/", "" },
        { " ../ ", "" },
    };

    juce::ValueTree collection = makeCollection ("Hostile", "Vellix", {});

    for (const auto& c : cases)
        collection.appendChild (makePatch (c.name, "Hostile"), nullptr);

    const auto file = writeCollection ("Hostile.VlZDCol", collection);
    auto before = snapshot();
    const auto result = import (*library, file);

    EXPECT_EQ (result.flag, VOReze_UPB_MDL_Manager::NoError);
    // Nine names make a file name and five are refused as invalid: 9 + 5 = 14 cases.
    EXPECT_EQ (result.imported, 9);
    EXPECT_EQ (result.invalid, 5);

    // Everything outside the User folder is as it was.
    auto after = snapshot();

    // Entries inside the User folder are dropped from both snapshots, so what remains must match
    // exactly.
    for (auto it = after.begin(); it != after.end();)
        it = juce::File (it->first).isAChildOf (user) ? after.erase (it) : std::next (it);

    for (auto it = before.begin(); it != before.end();)
        it = juce::File (it->first).isAChildOf (user) ? before.erase (it) : std::next (it);

    EXPECT_EQ (after, before);

    // Each file sits directly in the User folder and keeps the patch's own name inside.
    for (const auto& c : cases)
    {
        if (*c.fileName == 0)
            continue;

        // Not getChildFile: it takes "~root.xml" for a path into a home folder.
        const juce::File written (user.getFullPathName() + "/" + c.fileName);
        ASSERT_TRUE (written.existsAsFile()) << c.name;
        // The stored patch keeps its name as given, separators and all; only the file name is
        // cleaned.
        EXPECT_EQ (PatchFile::readFile (written).getChildWithName (metaDataID)[nameID].toString(), juce::String (c.name));
    }

    // Nine imported files plus Pad.xml and Pluck.xml from SetUp.
    EXPECT_EQ (namesIn (user).size(), 9 + 2);
}

TEST_F (CollectionTest, ExistingFilesAreNeverReplaced)
{
    // Neither file is indexed, so the patch is not a duplicate, and the import must choose a free
    // name instead of overwriting.
    const auto unindexed = writeRaw (user.getChildFile ("Fresh.xml"), "someone's file");
    const auto second = writeRaw (user.getChildFile ("Fresh (2).xml"), "another");

    const auto result = import (*library, writeCollection ("Fresh.VlZDCol", makeCollection ("Fresh", "Vellix", { makePatch ("Fresh", "Fresh") })));
    EXPECT_EQ (result.flag, VOReze_UPB_MDL_Manager::NoError);
    EXPECT_EQ (result.imported, 1);

    EXPECT_EQ (textOf (unindexed), "someone's file");
    EXPECT_EQ (textOf (second), "another");
    // Both "Fresh.xml" and "Fresh (2).xml" are taken, so the numbered names go on to "Fresh
    // (3).xml".
    EXPECT_EQ (PatchFile::readFile (user.getChildFile ("Fresh (3).xml")).getChildWithName (metaDataID)[nameID].toString(), "Fresh");
}

TEST_F (CollectionTest, FailedWritesAreReportedAndNotCounted)
{
    const auto locked = unwritableFolder (root);

    // unwritableFolder returns an empty File when the platform offers no such folder, and the test
    // is skipped instead of failing.
    if (locked == juce::File())
        GTEST_SKIP() << "no folder that refuses new files";

    directories.set (1, locked);
    const auto result = import (*library, writeCollection ("Fresh.VlZDCol", makeCollection ("Fresh", "Vellix", { makePatch ("Fresh", "Fresh"), makePatch ("Other", "Fresh") })));

    // A failed write gives ImportFailed and is not counted, and no partial file is left behind.
    EXPECT_EQ (result.flag, VOReze_UPB_MDL_Manager::ImportFailed);
    EXPECT_EQ (result.imported, 0);
    EXPECT_FALSE (locked.getChildFile ("Fresh.xml").exists());
}

TEST_F (CollectionTest, ExportTakesEveryIndexedPatchFromItsOwnFileWhereverItLiesAndNamesTheRest)
{
    // A patch saved outside the folders, one only the library file knows, one whose file has
    // gone, and one whose stored path names a file holding another patch (a damaged library).
    const auto outside = writePatch (root.getChildFile ("Private/Secret.xml"), makePatch ("Secret", "Leads"));
    writePatch (user.getChildFile ("Unknown.xml"), makePatch ("Unknown", "Leads"));
    const auto gone = writePatch (user.getChildFile ("Gone.xml"), makePatch ("Gone", "Leads"));
    const auto other = writePatch (root.getChildFile ("Private/Diary.xml"), makePatch ("Diary", "Private"));

    auto stored = ZD_GzipHandler::getValueTreeFromFile (library->libraryFile);

    const std::vector<std::pair<juce::String, juce::File>> extraEntries {
        { "Secret", outside }, { "Unknown", user.getChildFile ("Unknown.xml") }, { "Gone", gone }, { "Misnamed", other }
    };

    for (const auto& [name, file] : extraEntries)
        stored.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (makePatch (name, "Leads"), file.getFullPathName()), nullptr);

    // All four entries go into the library file, but the loop below puts only three into the
    // in-memory index: "Unknown" is left out of it.
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (stored, library->libraryFile));

    for (const auto* name : { "Secret", "Gone", "Misnamed" })
        library->libraryTree.appendChild (stored.getChildWithProperty (nameID, name).createCopy(), nullptr);

    ASSERT_TRUE (gone.deleteFile());

    juce::StringArray leftOut;
    const auto files = CollectionFile::scanAndStoreCollection (*library, "Leads", &leftOut);
    // Secret is taken from outside the folders. Unknown is absent because only the index in memory
    // is consulted. Gone and Misnamed have no usable file of their own.
    EXPECT_EQ (files, juce::Array<juce::File> ({ factory.getChildFile ("Leads/Lead.xml"), factory.getChildFile ("Leads/Saw Lead.xml"), user.getChildFile ("Pluck.xml"), outside }));
    EXPECT_EQ (leftOut, juce::StringArray ({ "Gone", "Misnamed" }));

    // Matching is exact.
    EXPECT_TRUE (CollectionFile::scanAndStoreCollection (*library, "leads").isEmpty());
    EXPECT_TRUE (CollectionFile::scanAndStoreCollection (*library, "").isEmpty());

    {
        SCOPED_TRACE ("the export's job, from its copy of the index");
        const auto target = exports.getChildFile ("Leads" + CollectionFile::getExtension());
        // beginExport takes its copy of the index; runExport packs the files and reports written,
        // stopped and the names left out.
        const auto start = CollectionTransfer::beginExport (*library, "Leads", target);
        const auto exported = CollectionTransfer::runExport (start);
        EXPECT_TRUE (exported.written);
        EXPECT_FALSE (exported.stopped);
        EXPECT_EQ (exported.leftOut, leftOut);
        juce::StringArray packed;

        for (const auto& patch : ZD_GzipHandler::getValueTreeFromFile (target))
            packed.add (patch.getChildWithName (metaDataID)[nameID].toString());

        // The packed order follows the order of the files found by the scan.
        EXPECT_EQ (packed, juce::StringArray ({ "Lead", "Saw Lead", "Pluck", "Secret" }));
        EXPECT_TRUE (CollectionTransfer::runExport (CollectionTransfer::beginExport (*library, "leads", target)).leftOut.isEmpty());
    }

    // A patch file that stopped parsing is left out of the collection.
    writeRaw (user.getChildFile ("Pluck.xml"), "<patch>");
    const auto collection = CollectionFile::createCollection (files, "Leads");
    EXPECT_EQ (collection.getNumChildren(), 3);

    // A collection whose files are all gone still has its name and instrument.
    const auto emptyFile = exports.getChildFile ("Empty" + CollectionFile::getExtension());
    ASSERT_TRUE (CollectionFile::writeExportFile ({ user.getChildFile ("Gone.xml") }, emptyFile));
    // With no readable file left, the collection still carries its name, taken from the file name,
    // and the instrument.
    EXPECT_TRUE (ZD_GzipHandler::getValueTreeFromFile (emptyFile).isEquivalentTo (makeCollection ("Empty", "Vellix", {})));

    // A file that cannot be written is reported.
    EXPECT_FALSE (CollectionFile::writeExportFile (files, exports));
}

TEST_F (CollectionTest, ExportFileNamesAndPatterns)
{
    EXPECT_EQ (CollectionFile::getExtension(), ".VlZDCol");
    // Both the current extension and the ".cpt2" extension are offered for import.
    EXPECT_EQ (CollectionFile::getImportPatterns(), "*.VlZDCol;*.cpt2");

    const struct
    {
        juce::File chosen;
        juce::File expected;
    } cases[] = {
        { juce::File ("/home/u/Desktop/My Leads.txt"), juce::File ("/home/u/Desktop/My Leads.VlZDCol") },
        { juce::File ("/home/u/Desktop/My.Leads.VlZDCol"), juce::File ("/home/u/Desktop/My.Leads.VlZDCol") },
        { juce::File ("/home/u/Desktop/Leads"), juce::File ("/home/u/Desktop/Leads.VlZDCol") },
        { juce::File(), juce::File() }, // cancelled
        { juce::File ("/Leads"), juce::File() }, // no folder before the name
    };

    // The chosen file's extension is replaced unless it is already the collection extension. An
    // empty choice, or a name with no folder before it, gives an empty File.
    for (const auto& c : cases)
        EXPECT_EQ (CollectionFile::getExportFileFor (c.chosen), c.expected) << c.chosen.getFullPathName();
}

TEST_F (CollectionTest, MutatedCollectionFilesImportWithoutHarm)
{
    const auto collection = CollectionFile::createCollection (CollectionFile::scanAndStoreCollection (*library, "Leads"), "Shared");
    ASSERT_EQ (collection.getNumChildren(), 3);

    const auto target = root.getChildFile ("fuzz");
    const auto file = exports.getChildFile ("Fuzz.VlZDCol");
    juce::Array<juce::File> fuzzDirectories { factory, target };
    // This manager's library file is never written, so its index is empty and duplicates can only
    // come from inside one file.
    VOReze_UPB_MDL_Manager fresh (&undoManager, root.getChildFile ("fuzz-lib.xml").getFullPathName());
    fresh.directories = &fuzzDirectories;

    // A fixed seed gives the same mutations on every run, so a failing round repeats.
    std::mt19937 random (4242);
    int importedSome = 0;

    for (int round = 0; round < 600; ++round)
    {
        // The target folder is emptied every round, so the files counted below belong to this
        // round alone.
        target.deleteRecursively();
        ASSERT_TRUE (target.createDirectory().wasOk());

        const auto mutated = mutateCompressedTree (collection, random);
        file.replaceWithData (mutated.getData(), mutated.getSize());

        const auto result = import (fresh, file);
        // The flag must stay within the enum range from NoError to ImportFailed; ImportFailed
        // itself is excluded because the folder is writable.
        EXPECT_GE ((int) result.flag, (int) VOReze_UPB_MDL_Manager::NoError);
        EXPECT_LE ((int) result.flag, (int) VOReze_UPB_MDL_Manager::ImportFailed);
        EXPECT_NE (result.flag, VOReze_UPB_MDL_Manager::ImportFailed);

        // Every file written is a readable patch directly inside the folder.
        const auto written = allFilesBelow (target);
        // Each file written must match one imported patch, and nothing else may be written.
        EXPECT_EQ (written.size(), result.imported);

        for (const auto& patchFile : written)
        {
            EXPECT_EQ (patchFile.getParentDirectory(), target);
            EXPECT_TRUE (PatchFile::readFile (patchFile).hasType (PatchFile::patchID)) << patchFile.getFullPathName();
        }

        importedSome += result.imported > 0 ? 1 : 0;
    }

    // At least one of the 600 rounds imported something, so the mutations do not all end in
    // refusals.
    EXPECT_GT (importedSome, 0);
}
} // namespace

// The import's job checks names against its own copy of the index's, taken as it begins, by
// exact name: a change of the index meanwhile does not reach it, and neither the job nor its
// end touches the index.
TEST_F (CollectionTest, TheImportFindsDuplicatesInItsOwnCopyOfTheIndexByExactName)
{
    const auto file = writeCollection ("Mixed" + CollectionFile::getExtension(),
                                       makeCollection ("Mixed", "Vellix", { makePatch ("Pad", "Mixed"), makePatch ("pad", "Mixed"), makePatch ("Lead", "Mixed"), makePatch ("Fresh", "Mixed"), makePatch ("Fresh", "Mixed") }));
    // The job copies the index as it begins; the later removal of Pad does not reach that copy.
    const auto start = CollectionTransfer::beginImport (*library, file);

    // The index loses "Pad" after the job began.
    const auto indexed = library->libraryTree.getNumChildren();
    library->libraryTree.removeChild (library->libraryTree.getChildWithProperty (nameID, "Pad"), nullptr);

    const auto result = CollectionTransfer::runImport (start);
    EXPECT_EQ (result.flag, ErrorFlag::NoError);
    EXPECT_EQ (result.imported, 2) << "pad, Fresh";
    // Pad and Lead are found in the copy, and the second Fresh is a duplicate of the first one
    // within the same file.
    EXPECT_EQ (result.duplicates, 3) << "Pad and Lead, indexed as it began, and the second Fresh";
    EXPECT_EQ (result.invalid, 0);
    // The only change to the index is the removal above; neither running the job nor ending it
    // adds entries.
    EXPECT_EQ (library->libraryTree.getNumChildren(), indexed - 1);
    // Either name is accepted: on a file system that ignores case, "pad.xml" is the existing
    // Pad.xml, so a numbered name is chosen instead.
    EXPECT_TRUE (user.getChildFile ("pad.xml").existsAsFile() || user.getChildFile ("pad (2).xml").existsAsFile());
    EXPECT_TRUE (user.getChildFile ("Fresh.xml").existsAsFile());

    // Stopped after the first patch: it alone is taken.
    const auto again = writeCollection ("Again" + CollectionFile::getExtension(),
                                        makeCollection ("Again", "Vellix", { makePatch ("One", "Again"), makePatch ("Two", "Again") }));
    // The stop check returns true every time and exactly one patch is written, so the check runs
    // after each patch, not before the first.
    const auto stopped = CollectionTransfer::runImport (CollectionTransfer::beginImport (*library, again), { []
                                                                                                             { return true; } });
    EXPECT_TRUE (stopped.stopped);
    EXPECT_EQ (stopped.imported, 1);
    EXPECT_TRUE (user.getChildFile ("One.xml").existsAsFile());
    EXPECT_FALSE (user.getChildFile ("Two.xml").exists());
}
