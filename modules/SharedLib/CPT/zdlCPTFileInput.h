#pragma once

#include "modules/SharedLib/CPT/zdlCPTFormat.h"
#include "modules/SharedLib/CPT/zdlInput.h"

#include <array>

namespace zandrel::zdl
{
/** The bytes of one archive entry, read on a file handle of its own through a
    cached 4096-byte block counted from the entry's offset. */
class CPTFileInput final : public Input
{
public:
    /** Opens the archive; throws "Couldn't open file" when it cannot. */
    CPTFileInput (const juce::String& archivePath, juce::uint64 dataOffset, juce::uint32 dataSize);
    ~CPTFileInput() override;

    unsigned int Read (unsigned char* buffer, unsigned int numBytes) override;

    /** Reads up to numBytes - 1 bytes, stopping after a newline or at the entry's
        end, and terminates them with a zero byte; returns the number of bytes read. */
    unsigned int ReadLine (unsigned char* buffer, unsigned int numBytes) override;

    float ReadFloat (ENDIANNESS) override;
    void Seek (unsigned int offset, POS origin) override;
    unsigned int CurPos() override;
    bool Eof() override;
    void Close() override;
    unsigned int GetSize() override;

private:
    void loadBlock (juce::int64 index);

    juce::String archivePath;
    juce::uint64 dataOffset;
    juce::uint32 size;
    juce::uint32 position = 0;
    cpt::FileHandle file;
    juce::int64 cachedBlock = -1;
    std::array<unsigned char, (size_t) cpt::blockSize> buffer {};

    JUCE_DECLARE_NON_COPYABLE (CPTFileInput)
};
} // namespace zandrel::zdl
