#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <unordered_map>
#include <vector>

/** Writes many patch files at once as PatchFile::writeFile writes one, for a job that rewrites
    or adds a whole collection, but with a handful of syncs in place of one per file: each file's
    bytes go into a hidden temporary file beside it with no sync, then, for a step of files, one
    sync of each file system they lie on, the temporary files over their targets, and one more
    sync of the renames. A crash at any moment leaves each file whole, old or new: no file takes
    its new content before that content is on the disk. A file whose write or sync fails keeps
    what it held, its temporary file is removed, and its result carries the system's reason.

    Where the system cannot sync a file system at once, or reports an error doing so, each file
    of it is synced on its own, so that only the files whose data did not reach the disk fail.

    One thread uses a batch. What is still staged when it goes is dropped.
*/
class PatchWriteBatch
{
public:
    /** Files written before their step is synced and renamed: few syncs, few temporary files
        left waiting, and little to finish when a job is asked to stop. */
    static constexpr size_t defaultFilesPerStep = 256;

    explicit PatchWriteBatch (size_t filesPerStep = defaultFilesPerStep);
    ~PatchWriteBatch();

    struct Result
    {
        enum class State
        {
            staged, // its temporary file is written; the next commit puts it in place
            written, // the file holds the new content
            failed, // the file keeps what it held; `whyNot` says why
            dropped // the file keeps what it held: the batch was dropped before its commit
        };

        juce::File file; // as it was given to add()
        State state = State::staged;
        juce::String whyNot;
    };

    /** Stages the patch in the text form PatchFile::writeFile writes, for `file` (a link's
        chain followed to its end). Commits the step when it is full.
        @returns the index of the file's result in getResults() */
    size_t add (const juce::ValueTree& patch, const juce::File& file);

    /** Stages these bytes for `file`, as add (patch, file) does. */
    size_t add (const void* data, size_t numBytes, const juce::File& file);

    /** Puts every staged file in place: synced, renamed over its target, renames synced. */
    void commit();

    /** Removes every staged temporary file; their targets keep what they hold. */
    void drop();

    /** One per add(), in the order of the calls. */
    const std::vector<Result>& getResults() const noexcept { return results; }

    size_t numStaged() const noexcept { return staged.size(); }

private:
    struct Staged
    {
        size_t result;
        std::unique_ptr<juce::TemporaryFile> temporary;
        int fileSystem; // into fileSystems; -1: synced on its own
    };

    struct FileSystem
    {
        juce::int64 device;
        int folderDescriptor; // opened before the first write to it, so that its sync hears of every error since
    };

    int fileSystemOf (const juce::File& folder);
    void fail (Staged& file, const juce::String& whyNot);
    void closeFileSystems();

    const size_t filesPerStep;
    std::vector<Result> results;
    std::vector<Staged> staged;
    std::vector<FileSystem> fileSystems;
    std::unordered_map<juce::String, int> fileSystemOfFolder;

    JUCE_DECLARE_NON_COPYABLE (PatchWriteBatch)
};
