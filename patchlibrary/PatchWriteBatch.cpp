/*
 * Stages each file's bytes in a hidden temporary file beside its target, then commits a step of
 * files with few syncs. The byte overload of add records a Result, resolves the target through
 * PatchFile::fileToWrite, writes without syncing and notes which file system the target folder
 * lies on. fileSystemOf keeps one open folder descriptor per device and caches its answer per
 * folder path; commit, drop and the destructor close those descriptors and clear the cache. commit
 * syncs each file system once, syncs single files where that failed or is unknown, renames
 * temporaries over their targets, then syncs again so the renames persist.
 */
#include "patchlibrary/PatchWriteBatch.h"

#include "patchlibrary/AtomicFileWrite.h"
#include "patchlibrary/PatchFile.h"

#include <set>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// At least one file per step: with 1, each add that stages a file commits it at once.
PatchWriteBatch::PatchWriteBatch (size_t filesPerStepToUse)
    : filesPerStep (juce::jmax ((size_t) 1, filesPerStepToUse))
{
}

PatchWriteBatch::~PatchWriteBatch()
{
    // Files still staged turn to dropped, and their temporary files go with their holders.
    drop();
}

size_t PatchWriteBatch::add (const juce::ValueTree& patch, const juce::File& file)
{
    // A patch that createXml cannot express still takes an index, as a failed result, with nothing
    // written to the disk.
    if (const auto xml = PatchFile::createXml (patch))
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text);
        return add (text.getData(), text.getDataSize(), file);
    }

    results.push_back ({ file, Result::State::failed, "the patch holds a name or value that a patch file cannot" });
    return results.size() - 1;
}

size_t PatchWriteBatch::add (const void* data, size_t numBytes, const juce::File& file)
{
    // Taken before push_back, so it is the new result's position; every path returns it.
    const auto index = results.size();
    results.push_back ({ file, Result::State::staged, {} });
    auto& result = results.back();
    // A default File means no target, with the reason already in whyNot.
    const auto target = PatchFile::fileToWrite (file, result.whyNot);

    if (target == juce::File())
    {
        result.state = Result::State::failed;
        return index;
    }

    // A hidden name, so that a scan of the folder never sees a half-written patch. It is removed
    // with its holder unless it has taken the target's place.
    Staged written { index, std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile), fileSystemOf (target.getParentDirectory()) };

    // Nothing is synced here; commit's sync covers it. On failure `written` is never moved into
    // `staged`, so its temporary file is removed as it goes out of scope.
    if (! AtomicFileWrite::writeWhole (*written.temporary, data, numBytes, result.whyNot, AtomicFileWrite::Sync::byCaller))
    {
        result.state = Result::State::failed;
        return index;
    }

    staged.push_back (std::move (written));

    // A full step commits at once, which also closes the descriptors and clears the folder cache.
    if (staged.size() >= filesPerStep)
        commit();

    return index;
}

// Index into fileSystems, or -1 when the folder cannot be opened or stat'ed, or on Windows; -1
// results are cached too. Two folders on one device both map to the same index, and only the first
// descriptor stays open.
int PatchWriteBatch::fileSystemOf (const juce::File& folder)
{
#if ! JUCE_WINDOWS
    const auto path = folder.getFullPathName();

    if (const auto known = fileSystemOfFolder.find (path); known != fileSystemOfFolder.end())
        return known->second;

    auto found = -1;
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;

    if (fd >= 0 && ::fstat (fd, &info) == 0)
    {
        // The search stops at the first device that matches.
        for (size_t i = 0; i < fileSystems.size() && found < 0; ++i)
            if (fileSystems[i].device == (juce::int64) info.st_dev)
                found = (int) i;

        if (found < 0)
        {
            fileSystems.push_back ({ (juce::int64) info.st_dev, fd });
            fileSystemOfFolder.emplace (path, (int) fileSystems.size() - 1);
            return (int) fileSystems.size() - 1;
        }
    }

    if (fd >= 0)
        ::close (fd);

    fileSystemOfFolder.emplace (path, found);
    return found;
#else
    juce::ignoreUnused (folder);
    return -1;
#endif
}

void PatchWriteBatch::fail (Staged& file, const juce::String& whyNot)
{
    // Resetting the holder removes the temporary file and marks the entry, so the later loops skip
    // it.
    auto& result = results[file.result];
    result.state = Result::State::failed;
    result.whyNot = whyNot;
    file.temporary.reset();
}

void PatchWriteBatch::commit()
{
    // A failed add may have opened a descriptor without staging a file, so even an empty commit
    // releases them.
    if (staged.empty())
    {
        closeFileSystems();
        return;
    }

    // Every temporary file on the disk before any takes its target's name.
    std::vector<bool> fileSystemSynced (fileSystems.size(), false);

    // The reason is not kept: false only sends that system's files to the per-file syncs below.
    for (size_t i = 0; i < fileSystems.size(); ++i)
    {
        juce::String ignored;
        fileSystemSynced[i] = AtomicFileWrite::syncFileSystem (fileSystems[i].folderDescriptor, ignored);
    }

    for (auto& file : staged)
    {
        // Its whole file system is already synced.
        if (file.fileSystem >= 0 && fileSystemSynced[(size_t) file.fileSystem])
            continue;

        // Each file on its own tells which of them the error was.
        if (juce::String whyNot; ! AtomicFileWrite::syncFile (file.temporary->getFile(), whyNot))
            fail (file, whyNot);
    }

    std::set<juce::String> folders;

    for (auto& file : staged)
    {
        // It failed its sync above.
        if (file.temporary == nullptr)
            continue;

        if (juce::String whyNot; ! AtomicFileWrite::replaceTarget (*file.temporary, whyNot))
        {
            fail (file, whyNot);
            continue;
        }

        results[file.result].state = Result::State::written;

        // Without a synced file system, only a sync of the target's folder makes the rename last.
        if (file.fileSystem < 0 || ! fileSystemSynced[(size_t) file.fileSystem])
            folders.insert (file.temporary->getTargetFile().getParentDirectory().getFullPathName());
    }

    // The new names on the disk too: one more sync of each file system, which its folders'
    // entries are part of, or each folder's own.
    for (size_t i = 0; i < fileSystems.size(); ++i)
    {
        juce::String ignored;

        // When the second sync of a file system fails, each folder of it that holds a renamed file
        // is synced instead; the set keeps one entry per folder.
        if (fileSystemSynced[i] && ! AtomicFileWrite::syncFileSystem (fileSystems[i].folderDescriptor, ignored))
            for (const auto& file : staged)
                if (file.fileSystem == (int) i && file.temporary != nullptr)
                    folders.insert (file.temporary->getTargetFile().getParentDirectory().getFullPathName());
    }

    // The result is not checked: files already renamed stay written.
    for (const auto& folder : folders)
        AtomicFileWrite::syncFolder (juce::File (folder));

    staged.clear();
    closeFileSystems();
}

void PatchWriteBatch::drop()
{
    // Only entries still staged turn to dropped; clearing them removes their temporary files.
    for (auto& file : staged)
        results[file.result].state = Result::State::dropped;

    staged.clear();
    closeFileSystems();
}

void PatchWriteBatch::closeFileSystems()
{
#if ! JUCE_WINDOWS
    // Descriptors are opened only where JUCE_WINDOWS is off, so only they are closed.
    for (const auto& fileSystem : fileSystems)
        ::close (fileSystem.folderDescriptor);
#endif

    fileSystems.clear();
    fileSystemOfFolder.clear();
}
