#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** Reads and writes one value tree as a compressed file: a single zlib stream (RFC 1950,
    default level, no gzip wrapper) around the framework's binary value-tree form.
    Used for props.xml, UPB_md_lib.xml and the collection files; despite the names these
    are neither gzip nor XML. Stateless; safe to call from any thread.
*/
class ZD_GzipHandler
{
public:
    ZD_GzipHandler() = delete;

    /** Returns the tree stored in the file, or an invalid tree when the file is missing,
        is a folder, cannot be read, is damaged or truncated, is not of this form, or it or its
        uncompressed content is larger than `maxSize` (which is then all that is inflated). */
    static juce::ValueTree getValueTreeFromFile (juce::File file, size_t maxSize = maxDataSize);

    /** Reads the framework's binary form of a tree (not compressed) from memory, checked as a
        file's content is: an invalid tree when the bytes do not begin with one whole tree. */
    static juce::ValueTree readValueTree (const juce::MemoryBlock& binaryForm);

    /** Replaces the file's content with the tree, creating missing parent folders.
        The tree is written to a temporary file in the same folder which then replaces the
        file, so a failed or interrupted write leaves the previous content intact. Where the
        path is a link, the file it leads to is replaced and the link stays (see
        StoredFileLock::writtenFileFor).
        @param whyNot  when given, set to the system's reason when the write fails (see AtomicFileWrite)
        @returns true only when the new content is in place
    */
    [[nodiscard]] static bool writeValueTreeToFile (const juce::ValueTree& tree, juce::File file, juce::String* whyNot = nullptr);

    /** Files and their uncompressed content beyond this size are refused, so that a damaged
        or hostile file cannot exhaust memory. Collection files hold whole patches (about 30 KB
        each), so a large collection needs this much. */
    static constexpr size_t maxDataSize = (size_t) 256 * 1024 * 1024;

    /** The bound for the files every start reads, the library file and props.xml: a library of
        5,025 patches is about 2 MB and props.xml a few KB, so a file past this is damaged, and
        refusing it costs a start a fraction of a second instead of seconds and hundreds of MB. */
    static constexpr size_t maxStartUpFileSize = (size_t) 64 * 1024 * 1024;

    /** Trees nested deeper than this are refused (real files nest a few levels). */
    static constexpr int maxNestingDepth = 256;
};
