#pragma once

#include "modules/SharedLib/CPT/zdlCPTFormat.h"
#include "modules/SharedLib/CPT/zdlFileSystemProvider.h"

#include <array>

namespace zandrel::zdl
{
/** One entry of the archive's table of contents. */
struct CPTTOCEntry
{
    juce::String name;
    juce::uint64 dataOffset = 0;
    juce::uint32 dataSize = 0;
    bool isFolder = false;
    juce::uint32 id = 0;
    juce::uint32 parentId = 0;
};

/** Read-only access to an image archive.

    The constructor reads the header and the table of contents and throws an
    Exception for anything it cannot use; the archive stays open while the object
    exists. Entries are extracted into a per-user folder given at construction,
    under names that carry the archive's identity and the entry's full key, so a
    changed archive or a different key never finds a stale file.

    Used on one thread: the cursor and the block cache are not guarded.
*/
class CPTFile final : public FileSystemProvider
{
public:
    /** Opens and indexes the archive; entries are extracted below extractionFolder
        (none are when it is an empty File). */
    CPTFile (const juce::String& archivePath, const juce::File& extractionFolder);
    ~CPTFile() override;

    bool IsPathFolder (const juce::String& path) override;
    bool PathExists (const juce::String& path) override;
    void GetPathChildren (const juce::String& path, std::vector<juce::String>& children) override;
    std::unique_ptr<Input> CreateInputStreamForPath (const juce::String& path) override;
    juce::File GetJuceFileForPath (const juce::String& path) override;

    const std::vector<CPTTOCEntry>& getTableOfContents() const noexcept { return table; }
    float getVersion() const noexcept { return version; }

    /** The file name an entry with this key is extracted to: one path component,
        distinct for distinct keys, never "." or "..", at most 255 bytes. */
    static juce::String getExtractedFileName (const juce::String& key);

private:
    const CPTTOCEntry* findEntry (const juce::String& path) const;
    juce::File getArchiveCacheFolder() const;

    void loadBlock (juce::int64 index);
    void readBytes (unsigned char* dest, juce::uint64 numBytes);
    juce::uint16 readUInt16();
    juce::uint32 readUInt32();
    bool readChunkTag (const char* tag, juce::uint32& length);
    void readTable();

    juce::String archivePath;
    juce::File archiveFile;
    juce::uint32 size = 0;
    juce::uint32 infoLength = 0;
    float version = 0.0f;
    cpt::FileHandle file;
    juce::uint64 fileSize = 0;
    std::vector<CPTTOCEntry> table;
    std::array<unsigned char, (size_t) cpt::blockSize> block {};
    juce::int64 cachedBlock = -1;
    juce::uint64 cursor = 0;

    juce::File extractionFolder;
    juce::String archiveIdentity;

    JUCE_DECLARE_NON_COPYABLE (CPTFile)
};
} // namespace zandrel::zdl
