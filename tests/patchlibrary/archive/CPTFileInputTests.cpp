/*
 * Tests the stream that reads one entry of a CPT archive. Each EntryStream test writes an archive
 * of four file entries to a temporary folder, opens it with CPTFile and asks it for a stream over
 * one entry by name. The test then drives that stream through Read, ReadLine, the number readers,
 * Seek and Close, and checks its position, its end flag and any Exception it throws. Several
 * checks make sure a stream stops at its own entry's end and does not hand out the bytes of the
 * entry packed after it. The last test builds CPTFileInput directly on a path that does not exist.
 */
#include "ArchiveTestSupport.h"

#include "modules/SharedLib/CPT/zdlCPTFile.h"
#include "modules/SharedLib/CPT/zdlCPTFileInput.h"

using namespace vellix::test::archive;
using zandrel::zdl::CPTFile;
using zandrel::zdl::Input;

namespace
{
// Wraps the characters before the terminating zero and leaves the zero out, so "ab" gives a
// two-byte block.
juce::MemoryBlock textBytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

/** An archive holding a few entries, opened, with a stream over one of them. */
class EntryStream : public ::testing::Test
{
protected:
    // Packs big.bin (10000 bytes, starting on a block boundary, so it spans three 4096-byte
    // blocks), the seven bytes of numbers, a text with an empty line and no final newline, and
    // after.txt, whose text would show up if a stream ran past lines.txt. An empty juce::File is
    // passed as the extraction folder, and the extraction tests show that this turns extraction
    // off.
    void SetUp() override
    {
        // clang-format off
        writeFile (path, buildArchive ({ fileEntry ("big.bin", big),
                                         fileEntry ("numbers.bin", juce::MemoryBlock (numbers, sizeof (numbers))),
                                         fileEntry ("lines.txt", textBytes ("ab\ncdef\n\nxyz")),
                                         fileEntry ("after.txt", textBytes ("NEXT ENTRY")) }));
        // clang-format on
        archive = std::make_unique<CPTFile> (path.getFullPathName(), juce::File());
    }

    // Each call gives a fresh stream that starts at position 0 of the named entry.
    std::unique_ptr<Input> open (const char* name) { return archive->CreateInputStreamForPath (name); }

    TemporaryFolder temp;
    juce::File path = temp / "data.cpt5";
    // More than two blocks, so a full read crosses two block boundaries.
    const juce::MemoryBlock big = patternBytes (10000, 11);
    // Two bytes for a short, four for a long and one for a byte: seven in all, read in that order
    // by NumbersAreReadMostSignificantByteFirst.
    static constexpr unsigned char numbers[] = { 0x80, 0x01, 0x12, 0x34, 0x56, 0x78, 0xAB };
    std::unique_ptr<CPTFile> archive;
};
} // namespace

TEST_F (EntryStream, ReadsAcrossBlocksInPiecesOfAnySize)
{
    // The sizes sit just below, at and just above one block, plus the entry's own size and one
    // larger than it. With 20000, a single Read returns all 10000 bytes and the stream then
    // reports Eof.
    for (const unsigned int pieceSize : { 1u, 7u, 4095u, 4096u, 4097u, 10000u, 20000u })
    {
        SCOPED_TRACE (pieceSize);
        const auto input = open ("big.bin");
        std::vector<unsigned char> piece (pieceSize);
        juce::MemoryBlock read;

        while (! input->Eof())
        {
            const auto n = input->Read (piece.data(), pieceSize);
            // A zero count before Eof would make this loop spin forever, so each Read inside the
            // entry must return at least one byte.
            ASSERT_GT (n, 0u);
            read.append (piece.data(), n);
            // Whatever the piece size, the position equals the number of bytes delivered so far.
            EXPECT_EQ (input->CurPos(), read.getSize());
        }

        EXPECT_EQ (read, big);
        // Past the end, and for a zero count, Read returns 0 instead of throwing.
        EXPECT_EQ (input->Read (piece.data(), pieceSize), 0u);
        EXPECT_EQ (input->Read (piece.data(), 0), 0u);
    }
}

TEST_F (EntryStream, NumbersAreReadMostSignificantByteFirst)
{
    const auto input = open ("numbers.bin");

    // Even with LittleEndian requested, the bytes 0x80 0x01 come back as 0x8001, which as a signed
    // 16-bit value is -32767. The long likewise reads 12 34 56 78 in that order.
    EXPECT_EQ (input->ReadShort (zandrel::zdl::LittleEndian), -32767) << "0x8001 sign-extended";
    EXPECT_EQ (input->ReadLong (zandrel::zdl::LittleEndian), 0x12345678u);
    EXPECT_EQ (input->ReadByte(), 0xAB);
    // Seven bytes have been consumed, which uses up the entry exactly.
    EXPECT_TRUE (input->Eof());

    // A number cut off by the entry's end is an error, not a value from stale bytes
    // (the next entry's bytes lie right behind this one in the archive).
    input->Seek (1, zandrel::zdl::End);
    // After Seek (1, End) only one byte remains, fewer than the four a long needs. The test then
    // expects the single ReadByte to throw as well.
    EXPECT_THROW (input->ReadLong (zandrel::zdl::BigEndian), zandrel::zdl::Exception);
    EXPECT_THROW (input->ReadByte(), zandrel::zdl::Exception);
}

TEST_F (EntryStream, SeekMovesFromEachOrigin)
{
    // Unsigned, so the expected values below are computed with 32-bit wrap-around.
    const auto size = (unsigned int) big.getSize();

    // origin is a plain int so that a value outside POS, here 7, can be listed.
    const struct
    {
        const char* what;
        unsigned int offset;
        int origin;
        juce::int64 expected;
    } cases[] = {
        { "from the start", 5000, zandrel::zdl::Begin, 5000 },
        { "from the current position", 7, zandrel::zdl::Current, 107 },
        { "from the end", 2, zandrel::zdl::End, size - 2 },
        { "from the end by more than the size", size + 10, zandrel::zdl::End, 0xFFFFFFFFu - 9 },
        { "unknown origin", 42, 7, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = open ("big.bin");
        // Every case starts at position 100, which tells Current and an unknown origin apart from
        // Begin: Current 7 gives 107, and origin 7 leaves the position at 100. Seeking from the
        // end by size + 10 wraps: 10000 - 10010 is -10, held as 0xFFFFFFF6, which is 0xFFFFFFFF -
        // 9.
        input->Seek (100, zandrel::zdl::Begin);
        input->Seek (c.offset, (zandrel::zdl::POS) c.origin);
        EXPECT_EQ (input->CurPos(), c.expected);

        unsigned char b = 0;
        // A position at or past the size must count as Eof and make Read return 0 bytes, without
        // throwing.
        const auto inside = c.expected < size;
        EXPECT_EQ (input->Eof(), ! inside);
        ASSERT_EQ (input->Read (&b, 1), inside ? 1u : 0u);

        if (inside)
        {
            // Inside the entry, the byte read is the one at the expected offset, which proves the
            // position really moved.
            EXPECT_EQ (b, (unsigned char) big[(size_t) c.expected]);
        }
    }
}

TEST_F (EntryStream, ReadLineStopsAfterNewlineOrAtTheEntryEnd)
{
    // bufferSize counts the terminating zero. With 16 bytes, each call returns a whole line
    // including its newline. With 3, a call returns at most two characters, so "ab\n" splits into
    // "ab" and "\n". With 1 there is room only for the terminator, so each call returns "" without
    // moving, and Eof is not checked for that case. The final "" is the call made at the entry's
    // end.
    const struct
    {
        unsigned int bufferSize;
        std::vector<std::string> lines;
    } cases[] = {
        { 16, { "ab\n", "cdef\n", "\n", "xyz", "" } },
        { 3, { "ab", "\n", "cd", "ef", "\n", "\n", "xy", "z", "" } },
        { 1, { "", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bufferSize);
        const auto input = open ("lines.txt");

        for (const auto& expected : c.lines)
        {
            // Filled with 0xEE so a missing terminator shows.
            std::vector<unsigned char> buffer (c.bufferSize, 0xEE);
            const auto n = input->ReadLine (buffer.data(), c.bufferSize);
            ASSERT_EQ (n, expected.size());
            EXPECT_EQ (std::string (buffer.begin(), buffer.begin() + n), expected);
            // ReadLine writes a zero after the characters, so at most bufferSize - 1 characters
            // come back per call.
            EXPECT_EQ (buffer[n], 0) << "terminated";
        }

        if (c.bufferSize > 1)
        {
            EXPECT_TRUE (input->Eof()) << "never reads into the next entry";
        }
    }

    const auto input = open ("lines.txt");
    unsigned char untouched = 0xEE;
    // A zero-sized buffer gets no terminator: nothing is written and the stream does not move.
    EXPECT_EQ (input->ReadLine (&untouched, 0), 0u);
    EXPECT_EQ (untouched, 0xEE);
    EXPECT_EQ (input->CurPos(), 0u);
}

TEST_F (EntryStream, ReadFloatIsUnimplementedAndCloseRewinds)
{
    const auto input = open ("big.bin");

    try
    {
        // ReadFloat throws an Exception whose message, code and file are fixed; afterwards the
        // stream still seeks and closes.
        input->ReadFloat (zandrel::zdl::BigEndian);
        ADD_FAILURE() << "no exception";
    }
    catch (const zandrel::zdl::Exception& e)
    {
        EXPECT_EQ (e.getMessage(), "Unimplemented");
        EXPECT_EQ (e.getCode(), -64444);
        EXPECT_EQ (e.getFile(), "modules/SharedLib/CPT/zdlCPTFileInput");
    }

    input->Seek (5000, zandrel::zdl::Begin);
    // Close rewinds to position 0 but keeps the entry's size.
    input->Close();
    EXPECT_EQ (input->CurPos(), 0u);
    EXPECT_EQ (input->GetSize(), big.getSize());
}

TEST_F (EntryStream, BytesMissingFromTheFileAreAnErrorNotStaleData)
{
    const auto input = open ("big.bin");
    unsigned char first[4096];
    // One whole block is read while the archive is still intact.
    ASSERT_EQ (input->Read (first, sizeof (first)), 4096u);

    // The archive loses its tail while the stream is open.
    const auto offset = archive->getTableOfContents()[0].dataOffset;
    // The cut lands 6000 bytes into the entry, so the entry's second block now holds 1904 of its
    // 4096 bytes.
    truncateFile (path, offset + 6000);

    unsigned char rest[6000];

    try
    {
        // This read needs the short second block. It must throw with code 1 rather than fill rest
        // with whatever bytes were there before.
        input->Read (rest, sizeof (rest));
        ADD_FAILURE() << "short block accepted";
    }
    catch (const zandrel::zdl::Exception& e)
    {
        EXPECT_EQ (e.getMessage(), "Unequal block size, data invalid");
        EXPECT_EQ (e.getCode(), 1);
    }
}

TEST (EntryStreamOpening, AMissingArchiveCannotBeOpened)
{
    try
    {
        // The path lies under a folder that does not exist, so the constructor itself throws.
        zandrel::zdl::CPTFileInput input ("/nonexistent-vellix-folder/data.cpt5", 4096, 10);
        ADD_FAILURE() << "opened";
    }
    catch (const zandrel::zdl::Exception& e)
    {
        EXPECT_EQ (e.getMessage(), "Couldn't open file");
        EXPECT_EQ (e.getCode(), -69999);
        EXPECT_EQ (e.getFile(), "modules/SharedLib/CPT/zdlCPTFileInput");
    }
}
