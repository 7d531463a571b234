#pragma once

#include "tools/vellixhost/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vellix::host
{
/** The instance's own settings tree (`processor_data`: what a session keeps with the
    instance, such as the sequencer's play mode and the tempo), read from and written back
    through the state a host saves. JUCE's VST3 hosting wraps the plug-in's block in XML of
    its own; the VST3 wrapper's trailer after the block is kept as it is. */
class InstanceSettings
{
public:
    explicit InstanceSettings (HostedPlugin& plugin)
        : isVst3 (plugin.getFormatName() == "VST3")
    {
        const auto hostState = plugin.getState();
        block = hostState;

        if (isVst3)
        {
            vst3State = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            component = vst3State != nullptr ? vst3State->getChildByName ("IComponent") : nullptr;

            if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
                return;
        }

        session = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        tree = session != nullptr ? session->getChildByName ("processor_data") : nullptr;
    }

    /** Null when the state could not be read. */
    juce::XmlElement* get() const noexcept { return tree; }

    /** The plug-in's own block: the session's root `STATE`. Null when it could not be read. */
    juce::XmlElement* getSession() const noexcept { return session.get(); }

    /** The bytes the plug-in's format keeps: for the VST3 the plug-in's block followed by the
        wrapper's trailer, without the XML JUCE's hosting adds around them. */
    const juce::MemoryBlock& getBlock() const noexcept { return block; }

    /** Restores the session as edited through get() and getSession(). */
    bool storeInto (HostedPlugin& plugin) const
    {
        if (tree == nullptr)
            return false;

        const auto blockSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*session, edited);

        if (block.getSize() > blockSize)
            edited.append (static_cast<const char*> (block.getData()) + blockSize, block.getSize() - blockSize);

        return storeBytesInto (plugin, edited);
    }

    /** Restores these bytes in place of getBlock(), as a host hands back a session it kept. */
    bool storeBytesInto (HostedPlugin& plugin, const juce::MemoryBlock& bytes) const
    {
        if (! isVst3)
            return plugin.setState (bytes);

        if (component == nullptr)
            return false;

        component->deleteAllTextElements();
        component->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (*vst3State, hostState);
        return plugin.setState (hostState);
    }

private:
    const bool isVst3;
    juce::MemoryBlock block;
    std::unique_ptr<juce::XmlElement> vst3State, session;
    juce::XmlElement* component = nullptr;
    juce::XmlElement* tree = nullptr;
};

/** The patch file's metadata and parameters in place of the session's own, restored as a host
    restores a session: the instance plays the patch from its first block. */
inline bool restorePatchFile (HostedPlugin& plugin, const juce::File& patchFile, juce::String& error)
{
    const auto patch = juce::XmlDocument::parse (patchFile);

    if (patch == nullptr || ! patch->hasTagName ("patch") || patch->getChildByName ("parameter_data") == nullptr)
    {
        error = "not a patch file: " + patchFile.getFullPathName();
        return false;
    }

    InstanceSettings session (plugin);

    if (session.getSession() == nullptr)
    {
        error = "the plug-in's state cannot be read";
        return false;
    }

    for (const auto* name : { "metadata", "parameter_data" })
    {
        if (auto* own = session.getSession()->getChildByName (name))
            session.getSession()->removeChildElement (own, true);

        if (const auto* stored = patch->getChildByName (name))
            session.getSession()->addChildElement (new juce::XmlElement (*stored));
    }

    if (! session.storeInto (plugin))
    {
        error = "the plug-in did not take the patch";
        return false;
    }

    return true;
}
} // namespace vellix::host
