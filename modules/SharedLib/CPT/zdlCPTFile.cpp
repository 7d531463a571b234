#include "modules/SharedLib/CPT/zdlCPTFile.h"

#include "modules/SharedLib/CPT/zdlCPTFileInput.h"

#include <algorithm>
#include <cstring>

namespace zandrel::zdl
{
namespace
{
constexpr const char* unitName = "modules/SharedLib/CPT/zdlCPTFile";

[[noreturn]] void fail (const char* message, int line, int code)
{
    throw Exception (message, unitName, line, code);
}

juce::File fileForPath (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Names are stored one byte per character; 0x80..0xFF are U+0080..U+00FF.
juce::String decodeName (const unsigned char* bytes, juce::uint32 length)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve (length + 1);

    for (juce::uint32 i = 0; i < length && bytes[i] != 0; ++i)
        characters.push_back ((juce::juce_wchar) bytes[i]);

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

// FNV-1a, 64 bits: stable across runs and platforms.
struct Digest
{
    juce::uint64 value = 14695981039346656037ull;

    void add (const void* data, size_t numBytes)
    {
        for (size_t i = 0; i < numBytes; ++i)
            value = (value ^ static_cast<const unsigned char*> (data)[i]) * 1099511628211ull;
    }

    void add (const juce::String& s) { add (s.toRawUTF8(), s.getNumBytesAsUTF8() + 1); }

    void add (juce::uint64 n)
    {
        for (int i = 0; i < 8; ++i)
        {
            const auto byte = (unsigned char) (n >> (8 * i));
            add (&byte, 1);
        }
    }
};

bool isKeptInFileName (unsigned char c, bool isFirst)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    if (c == '.')
        return ! isFirst; // never ".", ".." or a hidden name

    return c == '-' || c == '_' || c == ' ' || c == '(' || c == ')';
}

/** Makes the folder and those above it. Other threads and processes extract into the same
    folders at the same moment: a folder one of them made first counts as made here. */
bool makeFolder (const juce::File& folder)
{
    // Each lost race leaves one more level made, so a few attempts always reach the end.
    for (int attempt = 0; attempt < 16; ++attempt)
        if (folder.createDirectory().wasOk() || folder.isDirectory())
            return true;

    return false;
}
} // namespace

CPTFile::CPTFile (const juce::String& path, const juce::File& folderForExtraction)
    : archivePath (path)
    , archiveFile (fileForPath (path))
    , extractionFolder (folderForExtraction)
{
    if (archiveFile == juce::File() || archiveFile.isDirectory())
        fail ("Couldn't open file", __LINE__, ErrorCode::cannotOpen);

    file.reset (cpt::openForReading (archiveFile.getFullPathName()));

    if (file == nullptr)
        fail ("Couldn't open file", __LINE__, ErrorCode::cannotOpen);

    const auto measuredSize = cpt::sizeOfOpenFile (file.get());

    if (measuredSize < 0)
        fail ("Couldn't seek to offset in CPT2 archive", __LINE__, -1);

    fileSize = (juce::uint64) measuredSize;

    loadBlock (0);

    // No cipher is built in, so an enciphered archive cannot be read.
    if (block[0] == 1)
        fail ("Enciphered CPT File not supported", __LINE__, ErrorCode::invalidArchive);

    cursor = cpt::headerStart;

    if (readUInt32() != cpt::magic)
        fail ("Not a valid CPT2 file", __LINE__, ErrorCode::invalidArchive);

    const auto major = readUInt16();
    const auto minor = readUInt16();
    version = (float) major + (float) minor * 0.01f;

    // Compared field by field: in single precision 4.100 also sums to 5.0.
    if (major != cpt::majorVersion || minor != cpt::minorVersion)
        fail ("Wrong Version of CPT File", __LINE__, ErrorCode::invalidArchive);

    size = readUInt32();

    cursor = cpt::infoChunkStart;
    juce::uint32 length = 0;

    if (! readChunkTag ("INFO", length))
        fail ("Invalid CPT File", __LINE__, ErrorCode::invalidArchive);

    infoLength = length;
    cursor = cpt::infoContentStart + infoLength;

    if (! readChunkTag ("IDX!", length))
        fail ("Invalid CPT File", __LINE__, ErrorCode::invalidArchive);

    readTable();

    // Size and modification time name the archive's version; the time has only
    // whole seconds here, so a digest of the path and the table joins them.
    Digest digest;
    digest.add (archiveFile.getFullPathName());

    for (const auto& e : table)
    {
        digest.add (e.name);
        digest.add (e.dataOffset);
        digest.add (e.dataSize);
    }

    archiveIdentity = juce::File::createLegalFileName (archiveFile.getFileName())
        + "-" + juce::String ((juce::int64) fileSize)
        + "-" + juce::String (archiveFile.getLastModificationTime().toMilliseconds())
        + "-" + juce::String::toHexString ((juce::int64) digest.value).paddedLeft ('0', 16);
}

CPTFile::~CPTFile() = default;

void CPTFile::readTable()
{
    const auto count = readUInt32();

    // Every entry takes at least fixedEntryBytes of the file; a count that cannot
    // fit is a damaged table, refused before anything is reserved for it. The
    // last block is counted whole so that a cut inside it reads as a short block.
    const auto end = cpt::roundUpToBlock (fileSize);
    const auto room = end > cursor ? end - cursor : 0;

    if (count > room / cpt::fixedEntryBytes)
        fail ("Invalid CPT File", __LINE__, ErrorCode::invalidArchive);

    table.reserve (count);
    std::vector<unsigned char> nameBytes (cpt::maxNameLength);

    for (juce::uint32 i = 0; i < count; ++i)
    {
        CPTTOCEntry entry;
        entry.isFolder = readUInt16() == 1;

        const auto nameLength = readUInt32();

        if (nameLength > cpt::maxNameLength)
            fail ("Invalid CPT File", __LINE__, ErrorCode::invalidArchive);

        readBytes (nameBytes.data(), nameLength);
        entry.name = decodeName (nameBytes.data(), nameLength);
        entry.dataOffset = readUInt32();
        entry.dataSize = readUInt32();
        entry.id = readUInt32();
        entry.parentId = readUInt32();

        if (! entry.isFolder && entry.dataOffset + entry.dataSize > fileSize)
            fail ("Invalid CPT File", __LINE__, ErrorCode::invalidArchive);

        table.push_back (std::move (entry));
    }
}

//==============================================================================
void CPTFile::loadBlock (juce::int64 index)
{
    cachedBlock = -1;

    if (const auto result = cpt::seekTo (file.get(), (juce::uint64) index * cpt::blockSize); result != 0)
        fail ("Couldn't seek to offset in CPT2 archive", __LINE__, result);

    // Header and table blocks must be complete: a short one is a cut archive.
    if (std::fread (block.data(), 1, block.size(), file.get()) != block.size())
        fail ("Unequal block size, data invalid", __LINE__, ErrorCode::shortBlock);

    cachedBlock = index;
}

void CPTFile::readBytes (unsigned char* dest, juce::uint64 numBytes)
{
    while (numBytes > 0)
    {
        const auto index = (juce::int64) (cursor / cpt::blockSize);

        if (index != cachedBlock)
            loadBlock (index);

        const auto offsetInBlock = cursor % cpt::blockSize;
        const auto chunk = std::min (numBytes, cpt::blockSize - offsetInBlock);

        std::memcpy (dest, block.data() + offsetInBlock, (size_t) chunk);
        dest += chunk;
        cursor += chunk;
        numBytes -= chunk;
    }
}

juce::uint16 CPTFile::readUInt16()
{
    unsigned char b[2];
    readBytes (b, 2);
    return (juce::uint16) (b[0] | (b[1] << 8));
}

juce::uint32 CPTFile::readUInt32()
{
    unsigned char b[4];
    readBytes (b, 4);
    return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16) | ((juce::uint32) b[3] << 24);
}

bool CPTFile::readChunkTag (const char* tag, juce::uint32& length)
{
    char found[4];
    readBytes (reinterpret_cast<unsigned char*> (found), 4);

    if (std::memcmp (found, tag, 4) != 0)
    {
        length = 0;
        return false;
    }

    length = readUInt32();
    return true;
}

//==============================================================================
const CPTTOCEntry* CPTFile::findEntry (const juce::String& path) const
{
    const auto found = std::find_if (table.begin(), table.end(), [&] (const auto& e)
                                     { return e.name == path; });
    return found != table.end() ? &*found : nullptr;
}

bool CPTFile::IsPathFolder (const juce::String& path)
{
    return std::any_of (table.begin(), table.end(), [&] (const auto& e)
                        { return e.isFolder && e.name == path; });
}

bool CPTFile::PathExists (const juce::String& path)
{
    return findEntry (path) != nullptr;
}

void CPTFile::GetPathChildren (const juce::String& path, std::vector<juce::String>& children)
{
    const auto folder = std::find_if (table.begin(), table.end(), [&] (const auto& e)
                                      { return e.isFolder && e.name == path; });

    if (folder == table.end())
        return;

    for (const auto& e : table)
        if (e.parentId == folder->id)
            children.push_back (e.name);
}

std::unique_ptr<Input> CPTFile::CreateInputStreamForPath (const juce::String& path)
{
    if (const auto* entry = findEntry (path))
        return std::make_unique<CPTFileInput> (archiveFile.getFullPathName(), entry->dataOffset, entry->dataSize);

    return nullptr;
}

//==============================================================================
juce::String CPTFile::getExtractedFileName (const juce::String& key)
{
    // Percent-encoding of the UTF-8 bytes: no separators survive, '%' itself is
    // encoded, so distinct keys give distinct names.
    juce::String name;
    const auto* bytes = reinterpret_cast<const unsigned char*> (key.toRawUTF8());

    for (size_t i = 0; bytes[i] != 0; ++i)
    {
        if (isKeptInFileName (bytes[i], i == 0))
            name << juce::String::charToString ((juce::juce_wchar) bytes[i]);
        else
            name << "%" << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase();
    }

    if (name.isEmpty())
        return "%";

    // File systems limit names to 255 bytes. '~' is never kept above, so a
    // shortened name cannot meet the name of a short key.
    constexpr int longestName = 200;

    if (name.length() > longestName)
    {
        Digest digest;
        digest.add (key);
        name = name.substring (0, 150) + "~" + juce::String::toHexString ((juce::int64) digest.value).paddedLeft ('0', 16);
    }

    return name;
}

juce::File CPTFile::getArchiveCacheFolder() const
{
    return extractionFolder.getChildFile (archiveIdentity);
}

juce::File CPTFile::GetJuceFileForPath (const juce::String& path)
{
    const auto* entry = findEntry (path);

    if (entry == nullptr || entry->isFolder || extractionFolder == juce::File())
        return {};

    if (! archiveFile.existsAsFile())
        return {};

    const auto target = getArchiveCacheFolder().getChildFile (getExtractedFileName (path));

    // Extractions are renamed into place only when complete, and the name carries
    // the archive's identity, so a file of the entry's size is this entry.
    if (cpt::isRegularFile (target.getFullPathName()) && ! target.isSymbolicLink() && target.getSize() == (juce::int64) entry->dataSize)
        return target;

    CPTFileInput input (archiveFile.getFullPathName(), entry->dataOffset, entry->dataSize);

    if (! makeFolder (target.getParentDirectory()))
        return {};

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return {};

        unsigned char piece[256];
        juce::uint64 copied = 0;

        while (! input.Eof())
        {
            const auto n = input.Read (piece, sizeof (piece));

            if (n > 0 && ! out.write (piece, n))
                return {};

            copied += n;

            if (n < sizeof (piece))
                break;
        }

        out.flush();

        if (out.getStatus().failed() || copied != entry->dataSize)
            return {};
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return {};

    return target;
}
} // namespace zandrel::zdl
