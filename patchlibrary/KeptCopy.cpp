#include "patchlibrary/KeptCopy.h"

#include "patchlibrary/RegularFile.h"
#include "patchlibrary/StoredFileLock.h"

#include <cstring>

namespace
{
/** Whether a name is one the framework gives the hidden temporary file of a write to a file
    whose name is `stem` + `extension`: "." + stem + "_temp" + a random number in hex, a number
    after that when the name was taken (after "_" when the hex ends in a digit), the extension. */
bool isTemporaryNameFor (const juce::String& name, const juce::String& stem, const juce::String& extension)
{
    const auto prefix = "." + stem + "_temp";

    if (! name.startsWith (prefix) || ! name.endsWith (extension) || name.length() <= prefix.length() + extension.length())
        return false;

    const auto middle = name.substring (prefix.length(), name.length() - extension.length());
    const juce::String hexDigits ("0123456789abcdef"), digits ("0123456789");

    if (! middle.containsChar ('_'))
        return middle.length() <= 12 && middle.containsOnly (hexDigits);

    const auto random = middle.upToFirstOccurrenceOf ("_", false, false);
    const auto number = middle.fromFirstOccurrenceOf ("_", false, false);
    return random.isNotEmpty() && random.length() <= 8 && random.containsOnly (hexDigits)
        && number.isNotEmpty() && number.containsOnly (digits);
}

/** Whether a name is that of a temporary file a write of `file` or of a copy kept beside it
    (its name, perhaps "(2)" and on, then the suffix) fills before it takes its name. */
bool isTemporaryFileOf (const juce::File& file, const juce::String& copySuffix, const juce::String& name)
{
    if (isTemporaryNameFor (name, file.getFileNameWithoutExtension(), file.getFileExtension()))
        return true;

    const auto copyStem = name.substring (1).upToLastOccurrenceOf ("_temp", false, false);
    const auto number = copyStem.fromFirstOccurrenceOf (file.getFileName(), false, false);
    const auto isCopyStem = copyStem.startsWith (file.getFileName())
        && (number.isEmpty()
            || (number.length() > 2 && number.startsWithChar ('(') && number.endsWithChar (')')
                && number.substring (1, number.length() - 1).containsOnly ("0123456789")));

    return isCopyStem && isTemporaryNameFor (name, copyStem, copySuffix);
}
} // namespace

namespace KeptCopy
{
void removeLeftoverTemporaryFiles (const juce::File& file, const juce::String& copySuffix)
{
    const StoredFileLock lock (file);

    if (! lock.isHeld())
        return;

    // Copies are kept beside the path as named, while writes fill theirs beside the file a
    // link leads to.
    juce::Array<juce::File> paths { file }, leftOver;
    paths.addIfNotAlreadyThere (StoredFileLock::writtenFileFor (file));

    for (const auto& path : paths)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (path.getParentDirectory(), false, "." + path.getFileNameWithoutExtension() + "*", juce::File::findFiles))
        {
            const auto candidate = entry.getFile();

            if (isTemporaryFileOf (path, copySuffix, candidate.getFileName()) && ! candidate.isSymbolicLink() && isRegularFile (candidate))
                leftOver.addIfNotAlreadyThere (candidate);
        }
    }

    for (const auto& candidate : leftOver)
        candidate.deleteFile();
}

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
