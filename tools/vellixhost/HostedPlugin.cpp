/*
 * Holds the format-independent parts of hosting: a parameter lookup built only on the virtual
 * getters, the loader that picks a format by the bundle's extension, and the four-character code
 * printer.
 */
#include "tools/vellixhost/HostedPlugin.h"

#include "tools/vellixhost/AAXStandInPlugin.h"
#include "tools/vellixhost/Vst3Plugin.h"

namespace vellix::host
{
int HostedPlugin::findParameter (const juce::String& nameOrIdentifier) const
{
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const auto info = getParameterInfo (i);

        // The lowest index whose name or identifier matches wins; a name is not preferred over
        // another parameter's identifier.
        if (info.name == nameOrIdentifier || info.identifier == nameOrIdentifier)
            return i;
    }

    return -1;
}

std::unique_ptr<HostedPlugin> loadPlugin (const juce::File& bundle, int numOutputChannels, juce::String& error)
{
    // Checked before the bundle is looked at, so a bad channel count is reported even when the
    // bundle is missing.
    if (numOutputChannels != 1 && numOutputChannels != 2)
    {
        error = "only mono and stereo outputs are supported";
        return {};
    }

    if (! bundle.exists())
    {
        error = "nothing at " + bundle.getFullPathName();
        return {};
    }

    if (bundle.hasFileExtension ("vst3"))
        return Vst3Plugin::load (bundle, numOutputChannels, error);

    if (bundle.hasFileExtension ("aaxplugin"))
        return AAXStandInPlugin::load (bundle, numOutputChannels, error);

    error = "not a .vst3 or .aaxplugin bundle: " + bundle.getFullPathName();
    return {};
}

juce::String codeToString (uint32_t code)
{
    juce::String text;

    // Shifts of 24, 16, 8 and 0 take the bytes highest first, one character each.
    for (int shift = 24; shift >= 0; shift -= 8)
        text << juce::String::charToString ((juce::juce_wchar) ((code >> shift) & 0xff));

    return text;
}
} // namespace vellix::host
