#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

/** Carries collections between the library and collection files (see CollectionFile): an
    import writes the usable patches of a collection file into the User folder as patch files,
    an export packs the own files of a collection's patches into one collection file.

    Each runs in two steps, so that a task can do the work while the message thread answers:
    begin... copies what the job needs of the library, in one pass over the index, on the
    message thread; run... reads, checks and writes the files from that copy on any thread and
    never touches the index. A job stops between patches when asked: an import keeps the files
    it wrote (the next Refresh indexes them), an export then writes nothing.
*/
namespace CollectionTransfer
{
struct NameHash
{
    size_t operator() (const juce::String& name) const noexcept { return (size_t) name.hashCode64(); }
};

using Names = std::unordered_set<juce::String, NameHash>;

/** What a job is told as it goes; each may be empty. Task thread. */
struct Watch
{
    std::function<bool()> shouldStop;
    std::function<void (double)> progress; // (patches done) / (patches)
    /** Told of each patch before it is taken, by its place in the collection (from 0), so that
        a test can hold the job at an exact patch. */
    std::function<void (int)> reaching;
};

//==============================================================================
/** The import's own copy of what it reads of the library. */
struct ImportStart
{
    juce::File file; // the collection file
    juce::File userDirectory; // a default file when there is no usable one
    Names names; // the patch names the index holds
    Names collections; // the collection names the index holds
};

struct Imported
{
    VOReze_UPB_MDL_Manager::ErrorFlag flag = VOReze_UPB_MDL_Manager::NoError;
    int imported = 0, invalid = 0, duplicates = 0;
    juce::String instrument, name; // the file's, for the refusals' texts
    juce::String whyNotWritten; // the system's reason the first failed write gave
    bool stopped = false;
};

/** Message thread: one pass over the index. */
ImportStart beginImport (const VOReze_UPB_MDL_Manager& library, const juce::File& file);

/** Any thread: what VOReze_UPB_MDL_Manager::importCollectionFile says of an import, done
    from the copy. The refusals come before anything is written; each usable patch's text is
    built once, and a duplicate is found by its name in the copy. */
Imported runImport (const ImportStart& start, const Watch& watch = {});

//==============================================================================
/** The export's own copy of what it reads of the library. */
struct ExportStart
{
    juce::File target;
    /** The collection's patches in the order of the index, each by its name and the stored
        path of the entry that name finds (the first of that name), as locatePatchFile takes it. */
    std::vector<std::pair<juce::String, juce::String>> members;
};

struct Exported
{
    bool written = false, stopped = false;
    juce::String whyNotWritten; // the system's reason when the file could not be written
    juce::StringArray leftOut; // patches without an own file that holds them, by name
    int packed = 0;
};

/** Message thread: one pass over the index. */
ExportStart beginExport (const VOReze_UPB_MDL_Manager& library, const juce::String& collection, const juce::File& target);

/** Any thread: packs every member whose own file (a regular file) holds its patch into the
    collection file, named after it, atomically; the others are left out by name. A stopped
    export writes nothing, so no part of it is ever at the target. */
Exported runExport (const ExportStart& start, const Watch& watch = {});
} // namespace CollectionTransfer
