/*
 * Supplies the fixture helpers for the archive tests: building source entries and archives with
 * the packing tool, little-endian byte access, and locating each table entry's fields so tests can
 * damage specific ones. locateEntries walks the table from the info-length field at byte 4112 and
 * only gives meaningful offsets for an undamaged archive. File helpers write, cut, patch and read
 * archives on disk inside a TemporaryFolder, which removes everything when it goes out of scope.
 */
#pragma once

#include "support/BlockBytes.h"
#include "tools/cptpack/CptArchiveWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace vellix::test::archive
{
using zandrel::cptpack::SourceEntry;

inline SourceEntry folderEntry (const juce::String& name)
{
    return { name, true, {} };
}

inline SourceEntry fileEntry (const juce::String& name, juce::MemoryBlock data)
{
    return { name, false, std::move (data) };
}

/** Deterministic bytes that differ from block to block, so a wrong block shows. */
inline juce::MemoryBlock patternBytes (size_t numBytes, int seed = 1)
{
    juce::MemoryBlock data (numBytes);
    juce::Random random (seed);

    for (size_t i = 0; i < numBytes; ++i)
        data[i] = (char) random.nextInt (256);

    return data;
}

inline juce::String latin1Name()
{
    // Built from explicit UTF-8 bytes, so the name does not depend on how the source file is
    // encoded.
    return juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 (GR).png"));
}

/** Folders, files on and across block boundaries, an empty file, a name with a
    character above U+007F and a name without extension. */
inline std::vector<SourceEntry> sampleEntries()
{
    return { folderEntry ("3D"),
             fileEntry ("3D/knob.png", patternBytes (5000, 1)),
             folderEntry ("3D/caps"),
             fileEntry ("3D/caps/cap.png", patternBytes (1, 2)),
             fileEntry ("3D/caps/empty.bin", {}),
             fileEntry ("3D/exact.bin", patternBytes (4096, 3)),
             fileEntry ("3D/over.bin", patternBytes (4097, 4)),
             fileEntry ("top.png", patternBytes (10000, 5)),
             fileEntry (latin1Name(), patternBytes (33, 6)),
             fileEntry ("noextension", patternBytes (100, 7)) };
}

inline juce::MemoryBlock buildArchive (const std::vector<SourceEntry>& entries, const juce::String& info = "test images")
{
    juce::MemoryBlock archive;
    juce::String error;
    const auto built = zandrel::cptpack::buildArchive (entries, info, archive, error);
    // A failed build is reported but the (possibly empty) block is still returned, so the calling
    // test keeps running.
    EXPECT_TRUE (built) << error;
    return archive;
}

inline juce::uint32 getUInt32 (const juce::MemoryBlock& data, size_t offset)
{
    const auto* b = static_cast<const juce::uint8*> (data.getData()) + offset;
    // Little-endian with no bounds check; the caller must keep offset + 4 within the block. Bytes
    // 01 02 00 00 read as 513.
    return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16) | ((juce::uint32) b[3] << 24);
}

inline void putUInt16 (juce::MemoryBlock& data, size_t offset, juce::uint16 value)
{
    data[offset] = (char) (value & 0xff);
    data[offset + 1] = (char) (value >> 8);
}

inline void putUInt32 (juce::MemoryBlock& data, size_t offset, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        data[offset + i] = (char) ((value >> (8 * i)) & 0xff);
}

/** Where each field of each table entry sits in an archive, for targeted damage. */
struct EntryFields
{
    // Absolute byte offsets into the archive; end is the first byte after the entry.
    size_t type, nameLength, name, dataOffset, dataSize, id, parentId, end;
};

inline size_t infoLengthOf (const juce::MemoryBlock& archive) { return getUInt32 (archive, 4112); }
// The info text starts at 4116 and its length is stored just before it; the index tag follows the
// info and the entry count sits 8 bytes after the tag's start. With an info length of 11, the tag
// is at 4127, the count at 4135 and the first entry at 4139.
inline size_t indexTagOffset (const juce::MemoryBlock& archive) { return 4116 + infoLengthOf (archive); }
inline size_t entryCountOffset (const juce::MemoryBlock& archive) { return indexTagOffset (archive) + 8; }

inline std::vector<EntryFields> locateEntries (const juce::MemoryBlock& archive)
{
    std::vector<EntryFields> fields;
    auto p = entryCountOffset (archive) + 4;

    for (juce::uint32 i = 0; i < getUInt32 (archive, entryCountOffset (archive)); ++i)
    {
        // The name length is a 32-bit value after the 2-byte type. A name "3D" gives k = 2, so
        // that entry spans 24 bytes.
        const size_t k = getUInt32 (archive, p + 2);
        fields.push_back ({ p, p + 2, p + 6, p + 6 + k, p + 10 + k, p + 14 + k, p + 18 + k, p + 22 + k });
        p += 22 + k;
    }

    return fields;
}

inline juce::File writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    // replaceWithData deletes the file for no data; an empty file is wanted then.
    if (data.isEmpty())
        EXPECT_TRUE (file.deleteFile() && file.create());
    else
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

    return file;
}

inline void truncateFile (const juce::File& file, juce::uint64 newSize)
{
    // Can also enlarge the file, filling the added bytes with zeros; on failure it throws
    // std::filesystem::filesystem_error.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), newSize);
}

/** Overwrites bytes inside an existing file without changing its size. */
inline void overwriteInPlace (const juce::File& file, juce::uint64 offset, const juce::MemoryBlock& bytes)
{
    // Opening with in | out does not create the file, so it must already exist.
    std::fstream stream (file.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp ((std::streamoff) offset);
    stream.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
    // ASSERT_TRUE inside a void helper only returns from this helper, not from the calling test.
    ASSERT_TRUE (stream.good());
}

inline juce::MemoryBlock readAll (zandrel::zdl::Input& input)
{
    juce::MemoryBlock data;
    unsigned char piece[1000];

    // Reading stops at the first call that returns zero bytes.
    while (const auto n = input.Read (piece, sizeof (piece)))
        data.append (piece, n);

    return data;
}

/** A fresh folder under the temporary folder, removed with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vellix-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        EXPECT_TRUE (folder.createDirectory());
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    // Only builds the path; nothing is created on disk.
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** Every file below a folder, hidden ones included. */
inline juce::Array<juce::File> allFilesIn (const juce::File& folder)
{
    // Searches recursively, and the "*" pattern matches every name.
    return folder.findChildFiles (juce::File::findFiles, true, "*");
}
} // namespace vellix::test::archive
