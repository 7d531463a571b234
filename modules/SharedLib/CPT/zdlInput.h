#pragma once

#include "modules/SharedLib/CPT/zdlException.h"

namespace zandrel::zdl
{
/** Origin of a seek. */
enum POS : int
{
    Begin = 0,
    Current = 1,
    End = 2
};

/** Accepted for compatibility; numbers are always read most significant byte first. */
enum ENDIANNESS : int
{
    LittleEndian = 0,
    BigEndian = 1
};

/** A readable stream of bytes. */
class Input
{
public:
    virtual ~Input() = default;

    virtual unsigned int Read (unsigned char* buffer, unsigned int numBytes) = 0;
    virtual unsigned int ReadLine (unsigned char* buffer, unsigned int numBytes) = 0;

    /** The next two bytes, most significant first, sign-extended. */
    virtual int ReadShort (ENDIANNESS)
    {
        unsigned char b[2];
        readExactly (b, 2);
        return (int) (juce::int16) (juce::uint16) ((b[0] << 8) | b[1]);
    }

    /** The next four bytes, most significant first. */
    virtual unsigned int ReadLong (ENDIANNESS)
    {
        unsigned char b[4];
        readExactly (b, 4);
        return ((unsigned int) b[0] << 24) | ((unsigned int) b[1] << 16) | ((unsigned int) b[2] << 8) | (unsigned int) b[3];
    }

    virtual unsigned char ReadByte()
    {
        unsigned char b = 0;
        readExactly (&b, 1);
        return b;
    }

    virtual float ReadFloat (ENDIANNESS) = 0;
    virtual void Seek (unsigned int offset, POS origin) = 0;
    virtual unsigned int CurPos() = 0;
    virtual bool Eof() = 0;
    virtual void Close() = 0;
    virtual unsigned int GetSize() = 0;

private:
    // A number cut off by the end of the data is an error, never a value made of
    // whatever the buffer held before.
    void readExactly (unsigned char* dest, unsigned int numBytes)
    {
        if (Read (dest, numBytes) != numBytes)
            throw Exception ("Read past end of CPT entry", "modules/SharedLib/CPT/zdlInput", __LINE__, ErrorCode::invalidArchive);
    }
};
} // namespace zandrel::zdl
