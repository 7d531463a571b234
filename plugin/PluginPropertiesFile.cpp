#include "plugin/PluginPropertiesFile.h"

#include "parameters/StateNodes.h"
#include "patchlibrary/ZD_GzipHandler.h"

PluginPropertiesFile::PluginPropertiesFile (juce::File location)
    : file (std::move (location))
{
}

juce::ValueTree PluginPropertiesFile::read()
{
    if (! file.existsAsFile())
        return {};

    auto root = ZD_GzipHandler::getValueTreeFromFile (file);

    if (root.isValid())
    {
        const juce::ScopedLock sl (lock);
        lastStoredContent = serialise (root);
        hasLastStoredContent = true;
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

    if (hasLastStoredContent && content == lastStoredContent && file.existsAsFile())
        return WriteResult::unchanged;

    if (! ZD_GzipHandler::writeValueTreeToFile (propertiesTree, file))
        return WriteResult::failed;

    lastStoredContent = std::move (content);
    hasLastStoredContent = true;
    return WriteResult::written;
}

juce::MemoryBlock PluginPropertiesFile::serialise (const juce::ValueTree& tree)
{
    // The binary form tells value kinds apart (440 and 440.0 differ), unlike tree comparison.
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}
