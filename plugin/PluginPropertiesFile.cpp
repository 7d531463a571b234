#include "plugin/PluginPropertiesFile.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/KeptCopy.h"
#include "patchlibrary/StoredFileLock.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "plugin/StoredPropertiesMerge.h"

namespace
{
const char* const unreadableSuffix = ".unreadable";

} // namespace

PluginPropertiesFile::PluginPropertiesFile (juce::File location)
    : file (std::move (location))
{
}

juce::ValueTree PluginPropertiesFile::read()
{
    removeLeftoverTemporaryFiles();

    if (! file.existsAsFile())
        return {};

    const auto stored = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);
    const juce::ScopedLock sl (lock);

    if (! stored.hasType (rootType))
        return stored;

    // A start read all that a file written over an unreadable one holds: the mark is for the
    // instances open then, and this one's writes let it go.
    auto root = StoredPropertiesMerge::unmarked (stored);
    base = root.createCopy();
    knownRebuiltOver = StoredPropertiesMerge::rebuiltOver (stored);
    markIsOwn = false;
    return root;
}

void PluginPropertiesFile::removeLeftoverTemporaryFiles()
{
    KeptCopy::removeLeftoverTemporaryFiles (file, unreadableSuffix);
}

juce::ValueTree PluginPropertiesFile::createPropertiesTree (const juce::ValueTree& userState,
                                                            const juce::ValueTree& perUserBrowserState,
                                                            const juce::ValueTree& midiControllerMappings)
{
    juce::ValueTree props (rootType);

    if (userState.isValid())
    {
        auto stored = userState.createCopy();
        stored.setProperty (Constants::StateNodes::isBrowserVisible, false, nullptr);
        props.appendChild (stored, nullptr);
    }

    for (const auto* tree : { &perUserBrowserState, &midiControllerMappings })
        if (tree->isValid())
            props.appendChild (tree->createCopy(), nullptr);

    return props;
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::write (const juce::ValueTree& propertiesTree)
{
    // Held across the write too, so that two threads saving at once write one after the other.
    const juce::ScopedLock sl (lock);

    return writeLocked (propertiesTree);
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeLocked (const juce::ValueTree& propertiesTree)
{
    if (base.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, base) && file.existsAsFile()
        && ! holdsAnotherWritersMark())
        return WriteResult::unchanged;

    // The folder must be there to be locked, so that two first writes wait for each other too.
    if (! StoredFileLock::createFolderFor (file))
        return WriteResult::failed;

    const StoredFileLock folderLock (file);
    auto stored = propertiesTree;
    juce::ValueTree over;

    // What other instances stored since this one read stays.
    if (file.existsAsFile())
    {
        auto theirs = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);

        if (theirs.hasType (rootType))
        {
            // A mark this instance read at its start or wrote itself tells nothing new: the
            // file's settings are then all that this instance's base misses. The mark goes on
            // only while the file is still its own writer's.
            const auto theirsOver = StoredPropertiesMerge::rebuiltOver (theirs);
            const auto known = theirsOver.isValid() && knownRebuiltOver.isValid() && theirsOver.isEquivalentTo (knownRebuiltOver);

            if (known)
                theirs = StoredPropertiesMerge::unmarked (theirs);

            stored = StoredPropertiesMerge::merge (base, propertiesTree, theirs);

            if (known && markIsOwn)
                over = theirsOver;
        }
        else
        {
            // An unreadable file goes nowhere until its copy is safe. It may have held what
            // other instances stored since this one read, which this one never saw: the new
            // file says what this instance held (what it read, or what its first such write
            // was over), so that another's next write takes from it only this one's changes.
            if (KeptCopy::keepBeside (file, unreadableSuffix) == juce::File())
                return WriteResult::failed;

            over = markIsOwn && knownRebuiltOver.isValid() ? knownRebuiltOver
                : base.isValid()                           ? base
                                                           : juce::ValueTree (rootType);
        }
    }

    if (! ZD_GzipHandler::writeValueTreeToFile (over.isValid() ? StoredPropertiesMerge::markedRebuiltOver (stored, over) : stored, file))
        return WriteResult::failed;

    base = propertiesTree.createCopy();
    knownRebuiltOver = over;
    markIsOwn = over.isValid();
    startingContent = {};
    return WriteResult::written;
}

void PluginPropertiesFile::setStartingContent (const juce::ValueTree& propertiesTree)
{
    auto content = propertiesTree.createCopy();
    const juce::ScopedLock sl (lock);
    startingContent = content;
    base = content;
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeIfChangedSinceStart (const juce::ValueTree& propertiesTree)
{
    const juce::ScopedLock sl (lock);

    if (startingContent.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, startingContent)
        && ! holdsAnotherWritersMark())
        return WriteResult::unchanged;

    return writeLocked (propertiesTree);
}

bool PluginPropertiesFile::holdsAnotherWritersMark() const
{
    // Another instance wrote over a file that did not read and so lacks what this one stored
    // before: this instance writes, though it changed nothing, to put that back.
    if (! file.existsAsFile())
        return false;

    const auto over = StoredPropertiesMerge::rebuiltOver (ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize));
    return over.isValid() && ! (knownRebuiltOver.isValid() && over.isEquivalentTo (knownRebuiltOver));
}

juce::File PluginPropertiesFile::getUnreadableCopyFor (const juce::File& propertiesFile)
{
    return propertiesFile.getSiblingFile (propertiesFile.getFileName() + unreadableSuffix);
}
