#include "plugin/PluginPropertiesFile.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/KeptCopy.h"
#include "patchlibrary/ZD_GzipHandler.h"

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
    {
        lastStoredContent = serialise (root);
        hasLastStoredContent = true;
    }
    else
    {
        unreadableFileFound = true;
    }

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
    auto content = serialise (propertiesTree);

    // Held across the write too, so that two threads saving at once write one after the other.
    const juce::ScopedLock sl (lock);

    return writeLocked (std::move (content), propertiesTree);
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeLocked (juce::MemoryBlock content, const juce::ValueTree& propertiesTree)
{
    if (hasLastStoredContent && content == lastStoredContent && file.existsAsFile())
        return WriteResult::unchanged;

    // The unreadable file goes nowhere until its copy is safe.
    if (unreadableFileFound && file.existsAsFile())
        if (KeptCopy::keepBeside (file, unreadableSuffix) == juce::File())
            return WriteResult::failed;

    unreadableFileFound = false;

    if (! ZD_GzipHandler::writeValueTreeToFile (propertiesTree, file))
        return WriteResult::failed;

    lastStoredContent = std::move (content);
    hasLastStoredContent = true;
    hasStartingContent = false;
    return WriteResult::written;
}

void PluginPropertiesFile::setStartingContent (const juce::ValueTree& propertiesTree)
{
    auto content = serialise (propertiesTree);
    const juce::ScopedLock sl (lock);
    startingContent = std::move (content);
    hasStartingContent = true;
}

PluginPropertiesFile::WriteResult PluginPropertiesFile::writeIfChangedSinceStart (const juce::ValueTree& propertiesTree)
{
    auto content = serialise (propertiesTree);
    const juce::ScopedLock sl (lock);

    if (hasStartingContent && content == startingContent)
        return WriteResult::unchanged;

    return writeLocked (std::move (content), propertiesTree);
}

juce::File PluginPropertiesFile::getUnreadableCopyFor (const juce::File& propertiesFile)
{
    return propertiesFile.getSiblingFile (propertiesFile.getFileName() + unreadableSuffix);
}

juce::MemoryBlock PluginPropertiesFile::serialise (const juce::ValueTree& tree)
{
    // The binary form tells value kinds apart (440 and 440.0 differ), unlike tree comparison.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
