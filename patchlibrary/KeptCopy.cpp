#include "patchlibrary/KeptCopy.h"

#include "patchlibrary/RegularFile.h"

#include <cstring>

namespace KeptCopy
{
bool haveSameContent (const juce::File& a, const juce::File& b)
{
    if (! isRegularFile (a) || ! isRegularFile (b) || a.getSize() != b.getSize())
        return false;

    juce::FileInputStream inA (a), inB (b);

    if (! inA.openedOk() || ! inB.openedOk())
        return false;

    constexpr int chunk = 65536;
    juce::HeapBlock<char> bufferA (chunk), bufferB (chunk);

    for (;;)
    {
        const auto readA = inA.read (bufferA.get(), chunk);
        const auto readB = inB.read (bufferB.get(), chunk);

        if (readA != readB || readA < 0)
            return false;

        if (readA == 0)
            return inA.isExhausted() && inB.isExhausted();

        if (std::memcmp (bufferA.get(), bufferB.get(), (size_t) readA) != 0)
            return false;
    }
}

bool copyChecked (const juce::File& source, const juce::File& target)
{
    // A pipe in the library's place would hold the start in its open for ever.
    if (! isRegularFile (source) || target.exists())
        return false;

    // The temporary file is removed when it goes out of scope without taking the target's name.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileInputStream in (source);

        if (! in.openedOk())
            return false;

        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        // The stream buffers what it is given, so a write that fails shows only in its status
        // after the flush, and a short one only in the file itself.
        out.writeFromInputStream (in, -1);
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (! haveSameContent (source, temporary.getFile()))
        return false;

    return temporary.getFile().moveFileTo (target) && haveSameContent (source, target);
}

juce::File keepBeside (const juce::File& file, const juce::String& suffix)
{
    if (! isRegularFile (file))
        return {};

    auto candidate = file.getSiblingFile (file.getFileName() + suffix);

    for (int number = 2; candidate.exists(); ++number)
    {
        if (haveSameContent (file, candidate))
            return candidate;

        candidate = file.getSiblingFile (file.getFileName() + "(" + juce::String (number) + ")" + suffix);
    }

    return copyChecked (file, candidate) ? candidate : juce::File();
}
} // namespace KeptCopy
