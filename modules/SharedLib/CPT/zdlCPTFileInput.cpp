/*
 * Reads one archive entry's bytes, given by offset and size, through its own file handle. Position
 * counts from the entry's start, and blocks are aligned to that start rather than to the file.
 * Read pulls bytes one cached block at a time, loading a block on demand; ReadLine, Eof and Seek
 * all work on the same position. After Close, any read that needs a new block throws.
 */
#include "modules/SharedLib/CPT/zdlCPTFileInput.h"

#include <algorithm>
#include <cstring>

namespace zandrel::zdl
{
namespace
{
constexpr const char* unitName = "modules/SharedLib/CPT/zdlCPTFileInput";

[[noreturn]] void fail (const char* message, int line, int code)
{
    throw Exception (message, unitName, line, code);
}
} // namespace

CPTFileInput::CPTFileInput (const juce::String& path, juce::uint64 offset, juce::uint32 numBytes)
    : archivePath (path)
    , dataOffset (offset)
    , size (numBytes)
    , file (cpt::openForReading (path))
{
    if (file == nullptr)
        fail ("Couldn't open file", __LINE__, ErrorCode::cannotOpen);
}

CPTFileInput::~CPTFileInput() = default;

void CPTFileInput::loadBlock (juce::int64 index)
{
    cachedBlock = -1;

    if (file == nullptr)
        fail ("Couldn't open file", __LINE__, ErrorCode::cannotOpen);

    // Block index counts from the entry's first byte, so block 2 starts at dataOffset + 2 *
    // blockSize in the file.
    const auto start = (juce::uint64) index * cpt::blockSize;

    if (const auto result = cpt::seekTo (file.get(), dataOffset + start); result != 0)
        fail ("Couldn't seek to offset in CPT2 archive", __LINE__, result);

    // The entry's bytes in this block must all arrive; a short read would leave
    // the previous block's bytes standing in for the missing ones.
    const auto needed = (size_t) std::min<juce::uint64> (cpt::blockSize, size - start);

    if (std::fread (buffer.data(), 1, buffer.size(), file.get()) < needed)
        fail ("Unequal block size, data invalid", __LINE__, ErrorCode::shortBlock);

    cachedBlock = index;
}

unsigned int CPTFileInput::Read (unsigned char* dest, unsigned int numBytes)
{
    if (numBytes == 0 || position >= size)
        return 0;

    // The count is clipped to the entry's end: with size 1000, position 900 and numBytes 256, it
    // returns 100.
    const auto count = std::min (numBytes, size - position);
    auto remaining = count;

    while (remaining > 0)
    {
        const auto index = (juce::int64) (position / cpt::blockSize);

        if (index != cachedBlock)
            loadBlock (index);

        const auto offsetInBlock = (unsigned int) (position % cpt::blockSize);
        // The chunk stops at the block's end, so the next pass of the loop moves to the following
        // block.
        const auto chunk = std::min (remaining, (unsigned int) cpt::blockSize - offsetInBlock);

        std::memcpy (dest, buffer.data() + offsetInBlock, chunk);
        dest += chunk;
        position += chunk;
        remaining -= chunk;
    }

    return count;
}

unsigned int CPTFileInput::ReadLine (unsigned char* dest, unsigned int numBytes)
{
    if (numBytes == 0)
        return 0;

    unsigned int count = 0;

    // One byte of dest is kept for the terminator, and the newline itself is stored; numBytes 4
    // stores at most 3 bytes plus 0.
    while (count + 1 < numBytes && position < size)
    {
        Read (dest + count, 1);

        if (dest[count++] == '\n')
            break;
    }

    dest[count] = 0;
    return count;
}

float CPTFileInput::ReadFloat (ENDIANNESS)
{
    fail ("Unimplemented", __LINE__, ErrorCode::invalidArchive);
}

void CPTFileInput::Seek (unsigned int offset, POS origin)
{
    // Unsigned arithmetic: a position before the start wraps beyond the end, where
    // reads return nothing.
    switch (origin)
    {
        case Begin:
            position = offset;
            break;
        case Current:
            position += offset;
            break;
        case End:
            position = size - offset;
            break;
        default:
            break;
    }
}

unsigned int CPTFileInput::CurPos() { return position; }

bool CPTFileInput::Eof() { return position >= size; }

void CPTFileInput::Close()
{
    // The cached block stays valid, so reads inside it still work without the handle.
    file.reset();
    position = 0;
}

unsigned int CPTFileInput::GetSize() { return size; }
} // namespace zandrel::zdl
