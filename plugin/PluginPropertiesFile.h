#pragma once

#include "plugin/Paths.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

/** The per-user properties file, props.xml: the tree `props` with the children
    `userStateNode`, `UPB_Props` and `MIDICC`, stored as a compressed value tree (not XML text).

    Every instance reads it once while it is constructed and writes it back when the host
    saves its state and when it closes. A write goes to a temporary file that then replaces
    the old one, and it only happens when the content differs from what this instance last
    read or wrote, so that an instance that changed nothing does not overwrite the settings
    another instance has just saved.

    Reading and writing may happen on any thread but the audio thread; the trees handed in
    must not change meanwhile.
*/
class PluginPropertiesFile
{
public:
    explicit PluginPropertiesFile (juce::File location = Paths::getPluginPropertiesFile());

    const juce::File& getFile() const noexcept { return file; }

    /** The stored root, or an invalid tree when there is no file, the path is a folder or the
        content is unreadable. Readers look for their own child by type, in any order. */
    juce::ValueTree read();

    /** `props` built from deep copies of the three trees, in this order. The stored per-user
        tree always has the patch browser closed, so a new instance starts with it closed; the
        tree handed in is not changed. An invalid tree is left out. */
    static juce::ValueTree createPropertiesTree (const juce::ValueTree& userState,
                                                 const juce::ValueTree& perUserBrowserState,
                                                 const juce::ValueTree& midiControllerMappings);

    enum class WriteResult
    {
        written,
        unchanged, // nothing differed from what this instance last read or wrote
        failed // the previous file is still in place
    };

    /** Stores the tree unless it equals what this instance last read or wrote and that file
        is still there. A file that was there but could not be read is first kept beside the
        new one, as "props.xml.unreadable" (or a free name like it): it may hold settings a
        later version can still read. When that copy cannot be made nothing is written. */
    [[nodiscard]] WriteResult write (const juce::ValueTree& propertiesTree);

    /** Remembers what this instance would store before anything changed; forgotten at its
        first write. */
    void setStartingContent (const juce::ValueTree& propertiesTree);

    /** For a closing instance: writes nothing when the tree is still the starting content,
        so that an instance only opened and closed changes no file; otherwise as write. */
    [[nodiscard]] WriteResult writeIfChangedSinceStart (const juce::ValueTree& propertiesTree);

    /** The sibling that keeps an unreadable file's content. */
    static juce::File getUnreadableCopyFor (const juce::File& propertiesFile);

    static inline const juce::Identifier rootType { "props" };

private:
    WriteResult writeLocked (juce::MemoryBlock content, const juce::ValueTree& propertiesTree); // under lock
    static juce::MemoryBlock serialise (const juce::ValueTree& tree);

    const juce::File file;

    juce::CriticalSection lock;
    juce::MemoryBlock lastStoredContent;
    bool hasLastStoredContent = false;
    juce::MemoryBlock startingContent;
    bool hasStartingContent = false;
    bool unreadableFileFound = false;

    JUCE_DECLARE_NON_COPYABLE (PluginPropertiesFile)
};
