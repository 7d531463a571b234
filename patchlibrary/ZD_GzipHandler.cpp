#include "patchlibrary/ZD_GzipHandler.h"

#include "patchlibrary/AtomicFileWrite.h"
#include "patchlibrary/RegularFile.h"
#include "patchlibrary/StoredFileLock.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace
{
// Markers of the framework's binary var form.
enum VarMarker : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

constexpr size_t zlibHeaderBytes = 2;
constexpr size_t zlibTrailerBytes = 4;

juce::uint32 adler32 (const juce::uint8* data, size_t size) noexcept
{
    constexpr juce::uint32 modulus = 65521;
    constexpr size_t maxRunBeforeOverflow = 5552;

    juce::uint32 a = 1, b = 0;

    while (size > 0)
    {
        const auto run = juce::jmin (size, maxRunBeforeOverflow);

        for (size_t i = 0; i < run; ++i)
        {
            a += data[i];
            b += a;
        }

        a %= modulus;
        b %= modulus;
        data += run;
        size -= run;
    }

    return (b << 16) | a;
}

/** Reads the framework's binary value-tree form from memory.

    The framework's own reader trusts its input: a damaged count makes it allocate gigabytes,
    loop for billions of items or recurse without limit, and it returns half-read trees.
    Here every count and length is checked against the bytes that remain, nesting is
    bounded, and any inconsistency rejects the whole tree.
*/
class BoundedTreeReader
{
public:
    BoundedTreeReader (const juce::uint8* data, size_t size) noexcept
        : pos (data)
        , end (data + size)
    {
    }

    juce::ValueTree readRootTree()
    {
        if (auto tree = readTree (0))
            return *tree;

        return {};
    }

private:
    const juce::uint8* pos;
    const juce::uint8* end;

    size_t remaining() const noexcept { return (size_t) (end - pos); }

    /** A compressed int that is used as a count or length: never negative. */
    std::optional<size_t> readCount() noexcept
    {
        if (remaining() < 1)
            return {};

        const auto sizeByte = *pos++;
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4 || numBytes > remaining())
            return {};

        juce::uint32 value = 0;

        for (size_t i = 0; i < numBytes; ++i)
            value |= (juce::uint32) pos[i] << (8 * i);

        pos += numBytes;

        if ((sizeByte & 0x80) != 0 && value != 0)
            return {};

        if (value > (juce::uint32) std::numeric_limits<int>::max())
            return {};

        return (size_t) value;
    }

    static std::optional<juce::String> toText (const juce::uint8* data, size_t numBytes)
    {
        if (numBytes == 0)
            return juce::String();

        const auto* chars = reinterpret_cast<const char*> (data);

        if (numBytes > (size_t) std::numeric_limits<int>::max()
            || ! juce::CharPointer_UTF8::isValidString (chars, (int) numBytes))
            return {};

        return juce::String::fromUTF8 (chars, (int) numBytes);
    }

    /** A zero-terminated UTF-8 text. */
    std::optional<juce::String> readString()
    {
        // memchr may not be handed the null pointer of an empty buffer, even for no bytes.
        if (remaining() == 0)
            return {};

        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (pos, 0, remaining()));

        if (terminator == nullptr)
            return {};

        auto text = toText (pos, (size_t) (terminator - pos));
        pos = terminator + 1;
        return text;
    }

    /** A zero-terminated name of a type or a property: the few names a library repeats in
        every entry are made Identifiers once, where each would search the framework's pool. */
    std::optional<juce::Identifier> readIdentifier()
    {
        if (remaining() == 0)
            return {};

        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (pos, 0, remaining()));

        if (terminator == nullptr || terminator == pos)
            return {};

        const std::string_view bytes (reinterpret_cast<const char*> (pos), (size_t) (terminator - pos));

        if (const auto known = identifiers.find (bytes); known != identifiers.end())
        {
            pos = terminator + 1;
            return known->second;
        }

        const auto text = toText (pos, bytes.size());

        if (! text)
            return {};

        pos = terminator + 1;
        const juce::Identifier identifier (*text);

        // A damaged file may name thousands of different properties: those are not kept.
        if (identifiers.size() < 256)
            identifiers.emplace (names.emplace_back (bytes), identifier);

        return identifier;
    }

    std::deque<std::string> names;
    std::unordered_map<std::string_view, juce::Identifier> identifiers;

    template <typename Value>
    static Value readLittleEndian (const juce::uint8* data) noexcept
    {
        static_assert (sizeof (Value) == 4 || sizeof (Value) == 8);
        juce::uint64 bits = 0;

        for (size_t i = 0; i < sizeof (Value); ++i)
            bits |= (juce::uint64) data[i] << (8 * i);

        Value value;

        if constexpr (sizeof (Value) == 4)
        {
            const auto narrow = (juce::uint32) bits;
            std::memcpy (&value, &narrow, sizeof (value));
        }
        else
        {
            std::memcpy (&value, &bits, sizeof (value));
        }

        return value;
    }

    std::optional<juce::var> readVar (int depth)
    {
        const auto numBytes = readCount();

        if (! numBytes)
            return {};

        if (*numBytes == 0)
            return juce::var();

        if (*numBytes > remaining())
            return {};

        const auto marker = *pos;
        const auto* payload = pos + 1;
        const auto payloadSize = *numBytes - 1;
        pos += *numBytes;

        switch (marker)
        {
            case markerInt:
                if (payloadSize != 4)
                    return {};
                return juce::var (readLittleEndian<int> (payload));

            case markerInt64:
                if (payloadSize != 8)
                    return {};
                return juce::var (readLittleEndian<juce::int64> (payload));

            case markerDouble:
                if (payloadSize != 8)
                    return {};
                return juce::var (readLittleEndian<double> (payload));

            case markerBoolTrue:
            case markerBoolFalse:
                if (payloadSize != 0)
                    return {};
                return juce::var (marker == markerBoolTrue);

            case markerUndefined:
                if (payloadSize != 0)
                    return {};
                return juce::var::undefined();

            case markerString:
            {
                const auto* terminator = static_cast<const juce::uint8*> (std::memchr (payload, 0, payloadSize));
                const auto length = terminator != nullptr ? (size_t) (terminator - payload) : payloadSize;

                if (auto text = toText (payload, length))
                    return juce::var (*text);

                return {};
            }

            case markerBinary:
                return juce::var (juce::MemoryBlock (payload, payloadSize));

            case markerArray:
                return readArray (payload, payloadSize, depth);

            default:
                // An unknown kind of value is skipped, as the framework's reader does.
                return juce::var();
        }
    }

    std::optional<juce::var> readArray (const juce::uint8* payload, size_t payloadSize, int depth)
    {
        if (depth >= ZD_GzipHandler::maxNestingDepth)
            return {};

        BoundedTreeReader items (payload, payloadSize);
        const auto count = items.readCount();

        // Every item takes at least one byte.
        if (! count || *count > items.remaining())
            return {};

        juce::Array<juce::var> values;

        for (size_t i = 0; i < *count; ++i)
        {
            auto item = items.readVar (depth + 1);

            if (! item)
                return {};

            values.add (std::move (*item));
        }

        // The declared length must match what the items used.
        if (items.remaining() != 0)
            return {};

        return juce::var (std::move (values));
    }

    std::optional<juce::ValueTree> readTree (int depth)
    {
        if (depth >= ZD_GzipHandler::maxNestingDepth)
            return {};

        // An empty type stands for an invalid tree.
        const auto type = readIdentifier();

        if (! type)
            return {};

        juce::ValueTree tree { *type };

        // A property takes at least three bytes, a child at least four.
        const auto numProperties = readCount();

        if (! numProperties || *numProperties > remaining() / 3)
            return {};

        for (size_t i = 0; i < *numProperties; ++i)
        {
            const auto name = readIdentifier();

            if (! name)
                return {};

            auto value = readVar (depth);

            if (! value)
                return {};

            tree.setProperty (*name, std::move (*value), nullptr);
        }

        const auto numChildren = readCount();

        if (! numChildren || *numChildren > remaining() / 4)
            return {};

        for (size_t i = 0; i < *numChildren; ++i)
        {
            auto child = readTree (depth + 1);

            if (! child)
                return {};

            tree.appendChild (*child, nullptr);
        }

        return tree;
    }
};

/** Inflates the whole zlib stream; nothing when it is damaged, truncated or larger than
    `maxSize`, where inflating stops. */
std::optional<juce::MemoryBlock> inflate (const juce::MemoryBlock& compressed, size_t maxSize)
{
    if (compressed.getSize() < zlibHeaderBytes + zlibTrailerBytes)
        return {};

    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat, -1);

    juce::MemoryOutputStream plain;
    juce::HeapBlock<char> chunk (65536);

    for (;;)
    {
        const auto numRead = inflater.read (chunk, 65536);

        if (numRead <= 0)
            break;

        plain.write (chunk, (size_t) numRead);

        if (plain.getDataSize() > maxSize)
            return {};
    }

    // The inflater reports a stream cut short in the same way as one that ended properly,
    // so compare the stream's own checksum, its last four bytes, with what came out.
    const auto* trailer = static_cast<const juce::uint8*> (compressed.getData()) + compressed.getSize() - zlibTrailerBytes;
    const auto expected = juce::ByteOrder::bigEndianInt (trailer);

    if (adler32 (static_cast<const juce::uint8*> (plain.getData()), plain.getDataSize()) != expected)
        return {};

    return plain.getMemoryBlock();
}

/** The file's bytes as read through one open handle. The framework's whole-file helpers
    compare against the size of whatever file is at the path by then, which fails when a
    writer replaces the file in the meantime. */
std::optional<juce::MemoryBlock> loadWholeFile (const juce::File& file, size_t maxSize)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::MemoryOutputStream bytes;
    juce::HeapBlock<char> chunk (65536);

    for (;;)
    {
        const auto numRead = in.read (chunk, 65536);

        if (numRead <= 0)
            break;

        bytes.write (chunk, (size_t) numRead);

        if (bytes.getDataSize() > maxSize)
            return {};
    }

    if (in.getStatus().failed())
        return {};

    return bytes.getMemoryBlock();
}
} // namespace

juce::ValueTree ZD_GzipHandler::getValueTreeFromFile (juce::File file, size_t maxSize)
{
    if (! isRegularFile (file))
        return {};

    maxSize = juce::jmin (maxSize, maxDataSize);
    const auto compressed = loadWholeFile (file, maxSize);

    if (! compressed)
        return {};

    const auto plain = inflate (*compressed, maxSize);

    if (! plain)
        return {};

    // Bytes after the first tree are not looked at.
    return readValueTree (*plain);
}

juce::ValueTree ZD_GzipHandler::readValueTree (const juce::MemoryBlock& binaryForm)
{
    BoundedTreeReader reader (static_cast<const juce::uint8*> (binaryForm.getData()), binaryForm.getSize());
    return reader.readRootTree();
}

namespace
{
#if JUCE_LINUX || JUCE_BSD
juce::int64 nanoseconds (const struct timespec& t)
{
    return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec;
}

/** Gives a file about to replace another a later modification time than that one's. Readers
    tell versions of the file apart by size, inode and times without reading it: a write in the
    clock's same tick, of the same size, on the inode the version before last freed, would look
    like a version they already hold. */
void makeLaterThan (const juce::File& replacement, const juce::File& replaced)
{
    struct stat old
    {
    }, now {};

    if (stat (replaced.getFullPathName().toRawUTF8(), &old) != 0 || stat (replacement.getFullPathName().toRawUTF8(), &now) != 0
        || nanoseconds (now.st_mtim) > nanoseconds (old.st_mtim))
        return;

    // A millisecond on, or a second where the file system keeps whole seconds only.
    for (const juce::int64 step : { (juce::int64) 1000000, (juce::int64) 1000000000 })
    {
        const auto later = nanoseconds (old.st_mtim) + step;
        const struct timespec times[2] = { { 0, UTIME_OMIT }, { (time_t) (later / 1000000000), (long) (later % 1000000000) } };

        if (utimensat (AT_FDCWD, replacement.getFullPathName().toRawUTF8(), times, 0) != 0
            || stat (replacement.getFullPathName().toRawUTF8(), &now) != 0 || nanoseconds (now.st_mtim) > nanoseconds (old.st_mtim))
            return;
    }
}
#else
void makeLaterThan (const juce::File&, const juce::File&)
{
}
#endif

bool writeTreeAtomically (const juce::ValueTree& tree, juce::File file, juce::String& whyNot)
{
    if (file.getFullPathName().isEmpty())
    {
        whyNot = AtomicFileWrite::systemText (ENOENT);
        return false;
    }

    // Replacing a link would cut it; write to the file it leads to instead, where the lock
    // writers of the user's files take covers the temporary file.
    file = StoredFileLock::writtenFileFor (file);

    if (file.isDirectory())
    {
        whyNot = AtomicFileWrite::systemText (EISDIR);
        return false;
    }

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
    {
        whyNot = made.getErrorMessage();
        return false;
    }

    // The tree's binary form is made of thousands of small writes: compressed in one go, it
    // costs a fraction of feeding each to the compressor.
    juce::MemoryOutputStream binaryForm;
    tree.writeToStream (binaryForm);

    juce::MemoryOutputStream compressed;

    {
        // Level -1 is zlib's default; window bits 0 the full window with the zlib wrapper.
        juce::GZIPCompressorOutputStream deflater (compressed, -1, 0);
        deflater.write (binaryForm.getData(), binaryForm.getDataSize());
        deflater.flush();
    }

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    if (! AtomicFileWrite::writeWhole (temporary, compressed.getData(), compressed.getDataSize(), whyNot))
        return false;

    makeLaterThan (temporary.getFile(), file);
    return AtomicFileWrite::replaceTarget (temporary, whyNot);
}
} // namespace

bool ZD_GzipHandler::writeValueTreeToFile (const juce::ValueTree& tree, juce::File file, juce::String* whyNot)
{
    juce::String reason;

    if (writeTreeAtomically (tree, file, reason))
        return true;

    if (whyNot != nullptr)
        *whyNot = reason;

    return false;
}
