/*
 * Tests how CPTFile extracts entries into its cache folder through GetJuceFileForPath. Each test
 * packs a small archive, opens it with a cache folder and checks the file it gets back: where it
 * lies, what it holds, and how getExtractedFileName builds its name. Further tests change the
 * archive, the cached file or the archive's modification time between requests. A failed
 * extraction must leave no file behind, and names taken from the archive must not lead out of the
 * cache.
 */
#include "ArchiveTestSupport.h"

#include "modules/SharedLib/CPT/zdlCPTFile.h"

#include <functional>
#include <set>

using namespace vellix::test::archive;
using zandrel::zdl::CPTFile;

namespace
{
// Reads a whole file; for a missing file the block stays empty.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

class Extraction : public ::testing::Test
{
protected:
    juce::File writeArchive (const std::vector<SourceEntry>& entries) { return writeFile (archivePath, buildArchive (entries)); }

    // Finds an entry's data offset in the table so a test can overwrite or cut the archive right
    // at that entry. An unknown name fails the test and returns 0.
    juce::uint64 dataOffsetOf (const CPTFile& archive, const juce::String& name)
    {
        for (const auto& e : archive.getTableOfContents())
            if (e.name == name)
                return e.dataOffset;

        ADD_FAILURE() << "no entry " << name;
        return 0;
    }

    TemporaryFolder temp;
    juce::File cache = temp / "cache";
    juce::File archivePath = temp / "data.cpt5";
    // 5000 bytes, so this entry needs two 4096-byte blocks; jpg fits in one.
    const juce::MemoryBlock png = patternBytes (5000, 21);
    const juce::MemoryBlock jpg = patternBytes (300, 22);
};
} // namespace

TEST_F (Extraction, GoesIntoTheGivenFolderAndLeavesNoTemporaryFiles)
{
    // knob.png and knob.jpg share the stem knob, and the top-level knob has no extension at all.
    writeArchive ({ folderEntry ("3D"), fileEntry ("3D/knob.png", png), fileEntry ("3D/knob.jpg", jpg), fileEntry ("knob", jpg) });
    CPTFile archive (archivePath.getFullPathName(), cache);

    const auto knobPng = archive.GetJuceFileForPath ("3D/knob.png");
    const auto knobJpg = archive.GetJuceFileForPath ("3D/knob.jpg");
    const auto knob = archive.GetJuceFileForPath ("knob");

    for (const auto& f : { knobPng, knobJpg, knob })
        EXPECT_TRUE (f.isAChildOf (cache)) << f.getFullPathName();

    // Keys sharing a stem, or without any extension, get files of their own.
    EXPECT_EQ (contentOf (knobPng), png);
    EXPECT_EQ (contentOf (knobJpg), jpg);
    EXPECT_EQ (contentOf (knob), jpg);
    EXPECT_NE (knobPng, knobJpg);
    EXPECT_NE (knob, knobJpg);

    // Three files for three entries, and nothing else, such as a temporary file, is left in the
    // cache.
    EXPECT_EQ (allFilesIn (cache).size(), 3);
}

TEST_F (Extraction, AnEmptyExtractionFolderExtractsNothing)
{
    writeArchive ({ fileEntry ("knob.png", png) });
    CPTFile archive (archivePath.getFullPathName(), juce::File());
    // With no cache folder, GetJuceFileForPath returns an empty juce::File instead of extracting.
    EXPECT_EQ (archive.GetJuceFileForPath ("knob.png"), juce::File());
}

TEST_F (Extraction, KeysFromTheArchiveCannotLeaveTheCacheFolder)
{
    // Relative climbs, an absolute path, the dot names, backslash separators and a home-folder
    // tilde.
    const char* keys[] = { "../escape.png", "a/../../escape2.png", "/tmp/absolute.png", "..", ".", "\\..\\x.png", "~/home.png" };
    std::vector<SourceEntry> entries;

    for (const auto* key : keys)
        entries.push_back (fileEntry (key, jpg));

    writeArchive (entries);
    CPTFile archive (archivePath.getFullPathName(), cache);

    for (const auto* key : keys)
    {
        SCOPED_TRACE (key);
        const auto extracted = archive.GetJuceFileForPath (key);
        // Each key lands inside the cache and holds its own content.
        EXPECT_TRUE (extracted.isAChildOf (cache));
        EXPECT_EQ (contentOf (extracted), jpg);
    }

    // Searched non-recursively, so any file a key had written beside the cache would be counted
    // here.
    EXPECT_EQ (temp.get().findChildFiles (juce::File::findFiles, false).size(), 1) << "only the archive beside the cache";
}

TEST (ExtractedFileName, IsOneDistinctSafeComponentPerKey)
{
    // Keys that would collide under a plain character replacement or a cut to 255 bytes. They
    // include one already in the encoded form of another, '/' written as '_', the dot names, the
    // empty key, two 5000-character names that differ only after such a cut, and 300 slashes.
    const juce::String keys[] = { "3D/vellix-small-knob.png", "3D/vellix-small-knob.jpg", "3D/vellix-small-knob",
                                  "3D%2Fvellix-small-knob.png", "3D_vellix-small-knob.png", "channel grading green (GR).png",
                                  "..", ".", "", "%", ".hidden", "a/b", "a%2Fb", latin1Name(),
                                  juce::String::repeatedString ("x", 5000) + ".png", juce::String::repeatedString ("x", 5000) + ".jpg",
                                  juce::String::repeatedString ("/", 300) };
    std::set<juce::String> names;

    for (const auto& key : keys)
    {
        const auto name = CPTFile::getExtractedFileName (key);
        SCOPED_TRACE (key.substring (0, 40).toStdString() + " -> " + name.toStdString());

        EXPECT_FALSE (name.isEmpty());
        EXPECT_FALSE (name.containsAnyOf ("/\\"));
        EXPECT_FALSE (name.startsWithChar ('.')) << "never \".\", \"..\" or a hidden temporary's name";
        EXPECT_LE (name.getNumBytesAsUTF8(), 255u);
        // std::set::insert reports false for a name already present, so any two keys that map to
        // one name fail here.
        EXPECT_TRUE (names.insert (name).second) << "collides with another key";
    }

    // In this key only the '/' changes, to %2F.
    EXPECT_EQ (CPTFile::getExtractedFileName ("3D/vellix-small-knob.png"), "3D%2Fvellix-small-knob.png") << "readable";
}

TEST_F (Extraction, ASecondRequestReusesTheExtractedFileWithoutReadingTheArchive)
{
    writeArchive ({ fileEntry ("knob.png", png) });
    CPTFile archive (archivePath.getFullPathName(), cache);

    const auto first = archive.GetJuceFileForPath ("knob.png");

    // Changing the entry's bytes behind the reader's back shows whether they are read again.
    overwriteInPlace (archivePath, dataOffsetOf (archive, "knob.png"), patternBytes (png.getSize(), 99));

    // The same file comes back still holding the first bytes, so the earlier extraction was
    // reused.
    EXPECT_EQ (archive.GetJuceFileForPath ("knob.png"), first);
    EXPECT_EQ (contentOf (first), png);
}

TEST_F (Extraction, AChangedArchiveIsExtractedAfresh)
{
    writeArchive ({ fileEntry ("knob.png", png) });
    juce::File first;

    {
        // The first reader is destroyed at the end of this block, before the archive's time is
        // moved.
        CPTFile archive (archivePath.getFullPathName(), cache);
        first = archive.GetJuceFileForPath ("knob.png");
        overwriteInPlace (archivePath, dataOffsetOf (archive, "knob.png"), patternBytes (png.getSize(), 99));
    }

    // Same size, same table: only the modification time tells the versions apart.
    archivePath.setLastModificationTime (archivePath.getLastModificationTime() + juce::RelativeTime::seconds (10));

    // A new reader on the same cache sees the later modification time and extracts to a new name,
    // so the files for both versions exist afterwards.
    CPTFile updated (archivePath.getFullPathName(), cache);
    const auto second = updated.GetJuceFileForPath ("knob.png");

    EXPECT_NE (second, first);
    EXPECT_EQ (contentOf (second), patternBytes (png.getSize(), 99));
    EXPECT_EQ (contentOf (first), png) << "the old version's file is left alone";
}

TEST_F (Extraction, ADamagedOrPlantedFileAtTheTargetIsReplaced)
{
    writeArchive ({ fileEntry ("knob.png", png) });
    // A file outside the cache that the symbolic-link case points at; it must keep its text.
    const auto outside = writeFile (temp / "outside.txt", juce::MemoryBlock ("keep me", 7));

    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> damage;
    } cases[] = {
        { "cut short", [] (const juce::File& f)
          { truncateFile (f, 100); } },
        { "emptied", [] (const juce::File& f)
          { truncateFile (f, 0); } },
        { "a link to another file", [&] (const juce::File& f)
          { f.deleteFile(); outside.createSymbolicLink (f, true); } },
    };

    // Each case opens a new reader on the same cache, so its first request finds the file restored
    // by the previous case before damaging it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CPTFile archive (archivePath.getFullPathName(), cache);
        const auto target = archive.GetJuceFileForPath ("knob.png");
        c.damage (target);

        // The second request notices the damage and writes the entry again at the same path,
        // replacing a link rather than writing through it.
        EXPECT_EQ (archive.GetJuceFileForPath ("knob.png"), target);
        EXPECT_FALSE (target.isSymbolicLink());
        EXPECT_EQ (contentOf (target), png);
    }

    // Writing through the link would have overwritten this file.
    EXPECT_EQ (contentOf (outside), juce::MemoryBlock ("keep me", 7));
}

TEST_F (Extraction, AnArchiveCutAfterOpeningLeavesNoPartialFile)
{
    writeArchive ({ fileEntry ("knob.png", png) });
    CPTFile archive (archivePath.getFullPathName(), cache);
    // Keeps the first block and 10 bytes of the second; the 5000-byte entry needs 904 bytes there,
    // so the second block is short.
    truncateFile (archivePath, dataOffsetOf (archive, "knob.png") + 4096 + 10);

    try
    {
        archive.GetJuceFileForPath ("knob.png");
        ADD_FAILURE() << "extracted from a cut archive";
    }
    catch (const zandrel::zdl::Exception& e)
    {
        // The short block reports code 1, as in the stream tests.
        EXPECT_EQ (e.getCode(), 1);
    }

    EXPECT_TRUE (allFilesIn (cache).isEmpty()) << "neither the target nor a temporary file remains";
}

TEST_F (Extraction, AnArchiveRemovedAfterOpeningGivesAnEmptyFile)
{
    writeArchive ({ fileEntry ("knob.png", png) });
    CPTFile archive (archivePath.getFullPathName(), cache);
    archivePath.deleteFile();

    // A vanished archive yields an empty juce::File, rather than the Exception a cut archive
    // throws.
    EXPECT_EQ (archive.GetJuceFileForPath ("knob.png"), juce::File());
}
