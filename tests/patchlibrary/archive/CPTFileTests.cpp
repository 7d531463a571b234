/*
 * Tests CPTFile, the reader of CPT archives, against archives produced by the test packer
 * buildArchive. Each test writes an archive to a temporary folder, constructs CPTFile on it and
 * compares the table of contents, path lookups, folder children, streams and extracted files with
 * the source entries. The layout test reads the packed bytes directly to pin down the offsets the
 * reader depends on. The damage tests patch single fields of a good archive and expect
 * construction to throw a given message and code. The packer's own verifyArchive is checked to
 * report each kind of difference.
 */
#include "ArchiveTestSupport.h"

#include "modules/SharedLib/CPT/zdlCPTFile.h"

#include <functional>

using namespace vellix::test::archive;
using zandrel::zdl::CPTFile;

namespace
{
// Gives each test its own temporary folder holding the archive path and a cache folder for
// extracted files. The cache is not created here, which lets the damage test check that it never
// appears.
class ArchiveReader : public ::testing::Test
{
protected:
    TemporaryFolder temp;
    juce::File cache = temp / "cache";
    juce::File archivePath = temp / "data.cpt5";
};
} // namespace

TEST_F (ArchiveReader, EveryEntryOfAPackedArchiveReadsBackByteIdentical)
{
    // sampleEntries mixes folders, nested files and edge cases. The verify cases show that index 1
    // is 3D/knob.png, index 7 is top.png and index 9 is noextension.
    const auto entries = sampleEntries();
    writeFile (archivePath, buildArchive (entries));

    CPTFile archive (archivePath.getFullPathName(), cache);
    const auto& table = archive.getTableOfContents();
    // The table keeps packing order, so index i of the table matches entry i.
    ASSERT_EQ (table.size(), entries.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        SCOPED_TRACE (e.name.toStdString());

        EXPECT_EQ (table[i].name, e.name);
        EXPECT_EQ (table[i].isFolder, e.isFolder);
        EXPECT_TRUE (archive.PathExists (e.name));
        EXPECT_EQ (archive.IsPathFolder (e.name), e.isFolder);

        // Folders have no content, so the stream and extraction checks apply to files only.
        if (e.isFolder)
            continue;

        const auto input = archive.CreateInputStreamForPath (e.name);
        ASSERT_NE (input, nullptr);
        EXPECT_EQ (input->GetSize(), e.data.getSize());
        // The stream must return the entry byte for byte, and the file extracted into the cache
        // must hold the same bytes.
        EXPECT_EQ (bytesOf (readAll (*input)), bytesOf (e.data));

        const auto extracted = archive.GetJuceFileForPath (e.name);
        ASSERT_TRUE (extracted.existsAsFile());
        juce::MemoryBlock onDisk;
        extracted.loadFileAsData (onDisk);
        EXPECT_EQ (bytesOf (onDisk), bytesOf (e.data));
    }
}

TEST_F (ArchiveReader, ThePackersVerifyReportsEveryDifferenceFromItsSources)
{
    const auto entries = sampleEntries();
    writeFile (archivePath, buildArchive (entries));

    juce::StringArray report;
    // An archive checked against the very entries it was packed from passes; on failure the report
    // is printed.
    EXPECT_TRUE (zandrel::cptpack::verifyArchive (archivePath, entries, report)) << report.joinIntoString ("\n");

    struct Case
    {
        const char* what;
        std::function<void (std::vector<SourceEntry>&)> change;
        const char* expectedReport;
    };

    // Each case changes a copy of the expected entries, not the archive, and names one line the
    // report must contain. The changes are: flip bit 0 of byte 4999 of entry 1, append one byte to
    // entry 7, rename entry 9, add an eleventh entry, and insert a child of 3D/caps at index 5.
    const Case cases[] = {
        { "one byte of a file", [] (auto& e) { e[1].data[4999] = (char) (e[1].data[4999] ^ 1); }, "content differs: 3D/knob.png" },
        { "a file one byte longer", [] (auto& e) { e[7].data.append ("x", 1); }, "content differs: top.png" },
        { "a renamed entry", [] (auto& e) { e[9].name = "noextension.png"; }, "entry 9 is \"noextension\"" },
        { "an entry more", [] (auto& e) { e.push_back (fileEntry ("late.png", patternBytes (10))); }, "table holds 10 entries, expected 11" },
        { "a child more", [] (auto& e) { e.insert (e.begin() + 5, fileEntry ("3D/caps/extra.png", patternBytes (10))); }, "children of 3D/caps differ" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh copy for each case, so changes do not pile up.
        auto expected = entries;
        c.change (expected);
        // Cleared so each case's report holds only its own lines.
        report.clear();

        EXPECT_FALSE (zandrel::cptpack::verifyArchive (archivePath, expected, report));
        EXPECT_TRUE (report.joinIntoString ("\n").contains (c.expectedReport)) << report.joinIntoString ("\n");
    }
}

TEST_F (ArchiveReader, NamesCompareExactly)
{
    writeFile (archivePath, buildArchive (sampleEntries()));
    CPTFile archive (archivePath.getFullPathName(), cache);

    // Lookups are exact: no case folding, no trimming of slashes, no matching without the
    // extension. The empty name matches nothing, and all four lookup methods agree on each name.
    for (const auto* missing : { "3d", "3D/", "/3D", "3D/KNOB.png", "", "3D/knob" })
    {
        SCOPED_TRACE (missing);
        EXPECT_FALSE (archive.PathExists (missing));
        EXPECT_FALSE (archive.IsPathFolder (missing));
        EXPECT_EQ (archive.CreateInputStreamForPath (missing), nullptr);
        EXPECT_EQ (archive.GetJuceFileForPath (missing), juce::File());
    }

    EXPECT_FALSE (archive.IsPathFolder ("3D/knob.png"));
    EXPECT_EQ (archive.GetJuceFileForPath ("3D"), juce::File()) << "a folder has no content to extract";
}

TEST_F (ArchiveReader, FoldersListTheirChildrenInTableOrderAndAppend)
{
    writeFile (archivePath, buildArchive (sampleEntries()));
    CPTFile archive (archivePath.getFullPathName(), cache);

    // The vector starts non-empty to show that GetPathChildren appends rather than replacing.
    std::vector<juce::String> children { "kept" };
    archive.GetPathChildren ("3D", children);
    // Only the direct children of 3D are listed, in table order; 3D/caps/cap.png, a grandchild, is
    // left out.
    EXPECT_EQ (children, (std::vector<juce::String> { "kept", "3D/knob.png", "3D/caps", "3D/exact.bin", "3D/over.bin" }));

    children.clear();
    archive.GetPathChildren ("3D/caps", children);
    EXPECT_EQ (children, (std::vector<juce::String> { "3D/caps/cap.png", "3D/caps/empty.bin" }));

    // A file, a missing path and a folder name in the wrong case add nothing.
    for (const auto* notAFolder : { "3D/knob.png", "missing", "3d" })
    {
        std::vector<juce::String> unchanged { "kept" };
        archive.GetPathChildren (notAFolder, unchanged);
        EXPECT_EQ (unchanged, std::vector<juce::String> { "kept" }) << notAFolder;
    }
}

TEST (ArchiveLayout, PackerWritesTheLayoutTheReaderDocuments)
{
    const auto entries = sampleEntries();
    // "abc" becomes the three-byte INFO payload, which fixes the offsets read below.
    const auto archive = buildArchive (entries, "abc");
    const auto* bytes = static_cast<const juce::uint8*> (archive.getData());

    EXPECT_EQ (archive.getSize() % 4096, 0u) << "every block complete";
    // Block 0 holds the cipher flag in its first byte; the header starts in block 1, at offset
    // 4096.
    EXPECT_EQ (bytes[0], 0) << "cipher flag";
    EXPECT_EQ (std::vector<juce::uint8> (bytes + 4096, bytes + 4100), (std::vector<juce::uint8> { 0xFF, 0x04, 0x0B, 0xF0 }));
    // The byte-wise reads show that the versions are 16-bit little-endian values.
    EXPECT_EQ (bytes[4100] | (bytes[4101] << 8), 5) << "major version";
    EXPECT_EQ (bytes[4102] | (bytes[4103] << 8), 0) << "minor version";
    // The field at 4104 holds the size of the whole archive.
    EXPECT_EQ (getUInt32 (archive, 4104), archive.getSize());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 4108, 4), "INFO");
    // INFO is followed by its length, 3, and the payload "abc" at 4116 to 4118. That puts the IDX!
    // tag at 4119, its length at 4123 and the entry count at 4127.
    EXPECT_EQ (getUInt32 (archive, 4112), 3u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 4116, 3), "abc");
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 4119, 4), "IDX!");
    EXPECT_EQ (getUInt32 (archive, 4127), entries.size());

    const auto fields = locateEntries (archive);
    ASSERT_EQ (fields.size(), entries.size());
    // The IDX! length counts from 4127, the offset of the count itself, to the end of the last
    // entry.
    EXPECT_EQ (getUInt32 (archive, 4123), fields.back().end - 4127) << "IDX! length covers count and entries";

    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (entries[i].name.toStdString());
        // Type is 1 for a folder and 0 for a file; ids count from 1 in table order.
        EXPECT_EQ (bytes[fields[i].type] | (bytes[fields[i].type + 1] << 8), entries[i].isFolder ? 1 : 0);
        EXPECT_EQ (getUInt32 (archive, fields[i].id), i + 1);

        if (! entries[i].isFolder)
        {
            const auto offset = getUInt32 (archive, fields[i].dataOffset);
            // File data starts on a block boundary and matches the source bytes.
            EXPECT_EQ (offset % 4096, 0u);
            EXPECT_EQ (getUInt32 (archive, fields[i].dataSize), entries[i].data.getSize());
            EXPECT_EQ (std::vector<juce::uint8> (bytes + offset, bytes + offset + entries[i].data.getSize()), bytesOf (entries[i].data));
        }
    }

    // Names are one byte per character: U+00E9 is the single byte E9.
    const auto& latin1 = fields[8];
    // Entry 8's name takes 13 bytes, and its fourth character, U+00E9, is stored as the single
    // byte E9.
    EXPECT_EQ (getUInt32 (archive, latin1.nameLength), 13u);
    EXPECT_EQ (bytes[latin1.name + 3], 0xE9);

    // Top-level entries have parent 0, nested ones their folder's id.
    EXPECT_EQ (getUInt32 (archive, fields[0].parentId), 0u);
    // Entry 0 is the folder with id 1, the parent of entry 1. Entry 2 has id 3 and is the parent
    // of entry 3.
    EXPECT_EQ (getUInt32 (archive, fields[1].parentId), 1u);
    EXPECT_EQ (getUInt32 (archive, fields[3].parentId), 3u);
}

TEST_F (ArchiveReader, TableFieldsCrossingABlockBoundaryAreReadWhole)
{
    // The INFO length moves the table so that one field of the single entry
    // starts two bytes before 8192, the start of block 2.
    const juce::String name ("3D/vellix-small-knob.png");
    // For this name k is 24, so the parent id field, for example, sits 42 bytes into the entry.
    const auto k = (size_t) name.length();

    // Each offset is counted from the start of the entry, its type field, and names a field that
    // this case splits across the block boundary.
    const struct
    {
        const char* field;
        size_t offsetInEntry;
    } cases[] = {
        { "name length", 2 },
        { "name", 6 },
        { "data offset", 6 + k },
        { "data size", 10 + k },
        { "parent id", 18 + k },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        // The first entry starts 4128 + infoLength bytes into the archive: 4116 is where the INFO
        // payload begins, followed by the 12 bytes of the IDX! tag, its length and the count. This
        // length therefore puts the chosen field at 8190. For the name length, at offset 2,
        // infoLength is 4060.
        const auto infoLength = 8190 - 4128 - c.offsetInEntry;
        const auto data = patternBytes (6000, 9);
        const auto bytes = buildArchive ({ fileEntry (name, data) }, juce::String::repeatedString ("i", (int) infoLength));
        // Guards the arithmetic: if the packer's layout shifted, the case would no longer cross
        // the boundary.
        ASSERT_EQ (locateEntries (bytes)[0].type + c.offsetInEntry, 8190u);
        writeFile (archivePath, bytes);

        // No extraction folder is needed, because only the table and the stream are checked.
        CPTFile archive (archivePath.getFullPathName(), {});
        ASSERT_EQ (archive.getTableOfContents().size(), 1u);
        EXPECT_EQ (archive.getTableOfContents()[0].name, name);
        EXPECT_EQ (archive.getTableOfContents()[0].parentId, 0u);

        const auto input = archive.CreateInputStreamForPath (name);
        ASSERT_NE (input, nullptr);
        // The 6000-byte data spans two blocks and must still read back whole after the table was
        // parsed across the boundary.
        EXPECT_EQ (bytesOf (readAll (*input)), bytesOf (data));
    }
}

TEST_F (ArchiveReader, AZeroByteEndsANameEarly)
{
    auto archive = buildArchive ({ fileEntry ("knob.png.old", patternBytes (10)) });
    // Byte 8 of the name is the '.' before "old"; a zero there leaves the reader with just
    // "knob.png".
    archive[locateEntries (archive)[0].name + 8] = 0;
    writeFile (archivePath, archive);

    CPTFile reader (archivePath.getFullPathName(), {});
    EXPECT_TRUE (reader.PathExists ("knob.png"));
    EXPECT_FALSE (reader.PathExists ("knob.png.old"));
}

//==============================================================================
TEST_F (ArchiveReader, DamagedArchivesAreRefusedWithTheirMessageAndCode)
{
    using Damage = std::function<void (juce::MemoryBlock&)>;
    // Most refusals below share this code; cases where the file is too short to read report code 1
    // instead.
    constexpr int invalid = -64444;

    // clang-format off
    const auto field = [] (auto member, size_t entry = 0) {
        // Picks one EntryFields offset by pointer to member, plus an entry index that defaults to
        // 0. It returns a writer that stores a 32-bit value at that offset, located in the still
        // undamaged archive.
        return [=] (juce::MemoryBlock& a, juce::uint32 value) { putUInt32 (a, locateEntries (a)[entry].*member, value); };
    };

    // Each case damages one thing in a fresh copy of a good archive. An INFO length reaching far
    // past the file, or a cut anywhere before the table ends, gives the short-read message and
    // code 1. Counts, name lengths, data sizes and offsets that cannot fit the file give "Invalid
    // CPT File".
    const struct
    {
        const char* what;
        Damage damage;
        const char* message;
        int code;
    } cases[] = {
        { "minor version 1 (5.01)", [] (auto& a) { putUInt16 (a, 4102, 1); }, "Wrong Version of CPT File", invalid },
        { "major version 4", [] (auto& a) { putUInt16 (a, 4100, 4); }, "Wrong Version of CPT File", invalid },
        { "4.100, which sums to 5.0 in single precision", [] (auto& a) { putUInt16 (a, 4100, 4); putUInt16 (a, 4102, 100); }, "Wrong Version of CPT File", invalid },
        { "major version 6", [] (auto& a) { putUInt16 (a, 4100, 6); }, "Wrong Version of CPT File", invalid },
        { "wrong magic", [] (auto& a) { a[4096] = 0; }, "Not a valid CPT2 file", invalid },
        { "enciphered", [] (auto& a) { a[0] = 1; }, "Enciphered CPT File not supported", invalid },
        { "no INFO tag", [] (auto& a) { a[4108] = 'i'; }, "Invalid CPT File", invalid },
        { "no IDX! tag", [] (auto& a) { a[indexTagOffset (a) + 3] = '?'; }, "Invalid CPT File", invalid },
        { "INFO length beyond the file", [] (auto& a) { putUInt32 (a, 4112, 0xFFFFFFF0u); }, "Unequal block size, data invalid", 1 },
        { "entry count 0xFFFFFFFF", [] (auto& a) { putUInt32 (a, entryCountOffset (a), 0xFFFFFFFFu); }, "Invalid CPT File", invalid },
        { "more entries than the file can hold", [] (auto& a) { putUInt32 (a, entryCountOffset (a), (juce::uint32) (a.getSize() / 22)); }, "Invalid CPT File", invalid },
        { "name length 0xFFFFFFFF", [=] (auto& a) { field (&EntryFields::nameLength) (a, 0xFFFFFFFFu); }, "Invalid CPT File", invalid },
        { "name length 4097", [=] (auto& a) { field (&EntryFields::nameLength, 3) (a, 4097); }, "Invalid CPT File", invalid },
        { "data beyond the end", [=] (auto& a) { field (&EntryFields::dataSize, 1) (a, 0x7FFFFFFFu); }, "Invalid CPT File", invalid },
        { "data offset beyond the end", [=] (auto& a) { field (&EntryFields::dataOffset, 1) (a, 0xFFFFF000u); }, "Invalid CPT File", invalid },
        { "cut inside the table", [] (auto& a) { a.setSize (locateEntries (a).back().end - 10); }, "Unequal block size, data invalid", 1 },
        { "cut inside block 0", [] (auto& a) { a.setSize (100); }, "Unequal block size, data invalid", 1 },
        { "empty file", [] (auto& a) { a.setSize (0); }, "Unequal block size, data invalid", 1 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for every case, so each damage applies on its own.
        auto archive = buildArchive (sampleEntries());
        c.damage (archive);
        writeFile (archivePath, archive);

        try
        {
            CPTFile reader (archivePath.getFullPathName(), cache);
            ADD_FAILURE() << "accepted";
        }
        catch (const zandrel::zdl::Exception& e)
        {
            EXPECT_EQ (e.getMessage(), c.message);
            EXPECT_EQ (e.getCode(), c.code);
            EXPECT_EQ (e.getFile(), "modules/SharedLib/CPT/zdlCPTFile");
            // Each Exception carries the reader's source file and a positive line number.
            EXPECT_GT (e.getLine(), 0);
        }
    }

    EXPECT_FALSE (cache.exists()) << "nothing is extracted from a refused archive";
}

TEST_F (ArchiveReader, AnArchiveThatCannotBeOpenedIsRefused)
{
    (temp / "folder.cpt5").createDirectory();

    // A missing file, a folder with the archive's name and an empty path all fail at open with the
    // same message and code.
    for (const auto& path : { (temp / "missing.cpt5").getFullPathName(), (temp / "folder.cpt5").getFullPathName(), juce::String() })
    {
        SCOPED_TRACE (path.toStdString());

        try
        {
            CPTFile reader (path, cache);
            ADD_FAILURE() << "accepted";
        }
        catch (const zandrel::zdl::Exception& e)
        {
            EXPECT_EQ (e.getMessage(), "Couldn't open file");
            EXPECT_EQ (e.getCode(), -69999);
        }
    }
}

TEST_F (ArchiveReader, VersionIsFiveAndAnEmptyTableIsAccepted)
{
    // An archive with no entries at all is accepted.
    writeFile (archivePath, buildArchive ({}));
    CPTFile archive (archivePath.getFullPathName(), cache);

    // For major 5 and minor 0, getVersion gives 5.0.
    EXPECT_EQ (archive.getVersion(), 5.0f);
    EXPECT_TRUE (archive.getTableOfContents().empty());
}
