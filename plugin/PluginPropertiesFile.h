#pragma once

#include "plugin/Paths.h"
#include "plugin/StoredPropertiesMerge.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The per-user properties file, props.xml: the tree `props` with the children
    `userStateNode`, `UPB_Props` and `MIDICC`, stored as a compressed value tree (not XML text).

    Every instance reads it once while it is constructed and writes it back when the host
    saves its state, a moment after a setting it holds changes, and when it closes. Other
    instances (two tracks of one song, two Standalone processes) write the same file meanwhile: a write reads the file again and
    keeps what they stored since this instance read it, storing only what this instance
    changed on top (StoredPropertiesMerge), all under a lock on the file's folder
    (StoredFileLock) so that no other write falls between the read and the write. The new
    content goes to a temporary file that then replaces the old one. An instance that changed
    nothing writes nothing, unless the file was written over one that did not read and this
    instance saw the lost settings later than anyone who has put them back since.

    Reading and writing may happen on any thread but the audio thread; the trees handed in
    must not change meanwhile.
*/
class PluginPropertiesFile
{
public:
    explicit PluginPropertiesFile (juce::File location = Paths::getPluginPropertiesFile());

    const juce::File& getFile() const noexcept { return file; }

    /** The stored root, or an invalid tree when there is no file, the path is a folder or the
        content is unreadable. Readers look for their own child by type, in any order. First
        removes what writes killed midway left beside the file (see
        removeLeftoverTemporaryFiles): a start reads it. */
    juce::ValueTree read();

    /** Removes the hidden temporary files that writes of the file (or of a copy kept beside it,
        see getUnreadableCopyFor) fill before they take its name, left when a write was killed.
        Nothing else is touched, and nothing while another instance is writing. */
    void removeLeftoverTemporaryFiles();

    /** `props` built from deep copies of the three trees, in this order. The stored per-user
        tree always has the patch browser closed, so a new instance starts with it closed; the
        tree handed in is not changed. An invalid tree is left out. */
    static juce::ValueTree createPropertiesTree (const juce::ValueTree& userState,
                                                 const juce::ValueTree& perUserBrowserState,
                                                 const juce::ValueTree& midiControllerMappings);

    enum class WriteResult
    {
        written,
        unchanged, // this instance changed nothing since it last read or wrote
        failed // the previous file is still in place
    };

    /** Stores what this instance changed since it last read or wrote (or since its starting
        content) into the file as it is now; nothing when it changed nothing and the file is
        still there, unless it has settings to put back (see the class). A file that is there
        but cannot be read is first kept beside the new one, as "props.xml.unreadable" (or a
        free name like it): it may hold settings a later version can still read; when that copy
        cannot be made nothing is written. The file written over it is marked with what stands
        in for the lost settings (see StoredPropertiesMerge), so that another instance's next
        write puts back what it stored there and this one never saw.
        @param whyNot  when given, set to the system's reason when the write fails (empty when
                       what failed gave none) */
    [[nodiscard]] WriteResult write (const juce::ValueTree& propertiesTree, juce::String* whyNot = nullptr);

    /** Remembers what this instance would store before anything changed: what it read, as
        this instance holds it. Its changes are those against this until its first write. */
    void setStartingContent (const juce::ValueTree& propertiesTree);

    /** For a closing instance: writes nothing when the tree is still the starting content,
        so that an instance only opened and closed changes no file, unless it has settings to
        put back (see write); otherwise as write. */
    [[nodiscard]] WriteResult writeIfChangedSinceStart (const juce::ValueTree& propertiesTree, juce::String* whyNot = nullptr);

    /** For a write as settings change: nothing when the tree is what this instance last read
        or wrote (a change taken back, one not stored in the file), even when the file is gone
        or has settings to put back, which a save or the close takes care of; otherwise as
        write. */
    [[nodiscard]] WriteResult writeIfChanged (const juce::ValueTree& propertiesTree, juce::String* whyNot = nullptr);

    /** The sibling that keeps an unreadable file's content. */
    static juce::File getUnreadableCopyFor (const juce::File& propertiesFile);

    static inline const juce::Identifier rootType { "props" };

private:
    WriteResult writeLocked (const juce::ValueTree& propertiesTree, juce::String* whyNot); // under lock
    bool hasSettingsToPutBack() const; // under lock

    const juce::File file;

    juce::CriticalSection lock;

    // What this instance's changes are measured against: what it read or last wrote, as it
    // held it (not the merged file), so that another's settings never count as its own.
    juce::ValueTree base;
    juce::ValueTree startingContent;

    // The file as this instance last read or wrote it, and when that file was written.
    StoredPropertiesMerge::Stored seen;
    juce::int64 seenWrittenAt = 0;

    JUCE_DECLARE_NON_COPYABLE (PluginPropertiesFile)
};
