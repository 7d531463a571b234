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
    if (! file.existsAsFile())
        return {};

    auto root = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);
    const juce::ScopedLock sl (lock);

    if (root.hasType (rootType))
        base = root.createCopy();

    return root;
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
    if (base.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, base) && file.existsAsFile())
        return WriteResult::unchanged;

    // The folder must be there to be locked, so that two first writes wait for each other too.
    if (! StoredFileLock::createFolderFor (file))
        return WriteResult::failed;

    const StoredFileLock folderLock (file);
    auto stored = propertiesTree;

    // What other instances stored since this one read stays; an unreadable file goes nowhere
    // until its copy is safe.
    if (file.existsAsFile())
    {
        const auto theirs = ZD_GzipHandler::getValueTreeFromFile (file, ZD_GzipHandler::maxStartUpFileSize);

        if (theirs.hasType (rootType))
            stored = StoredPropertiesMerge::merge (base, propertiesTree, theirs);
        else if (KeptCopy::keepBeside (file, unreadableSuffix) == juce::File())
            return WriteResult::failed;
    }

    if (! ZD_GzipHandler::writeValueTreeToFile (stored, file))
        return WriteResult::failed;

    base = propertiesTree.createCopy();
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

    if (startingContent.isValid() && StoredPropertiesMerge::sameContent (propertiesTree, startingContent))
        return WriteResult::unchanged;

    return writeLocked (propertiesTree);
}

juce::File PluginPropertiesFile::getUnreadableCopyFor (const juce::File& propertiesFile)
{
    return propertiesFile.getSiblingFile (propertiesFile.getFileName() + unreadableSuffix);
}
