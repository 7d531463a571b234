#pragma once

#include "tools/vellixhost/HostedPlugin.h"
#include "tools/vellixhost/InstanceSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vellix::host::test
{
/** As a restored session that has this setting. */
inline bool setInstanceSetting (HostedPlugin& plugin, const juce::Identifier& key, const juce::var& value)
{
    InstanceSettings settings (plugin);

    if (settings.get() == nullptr)
        return false;

    settings.get()->setAttribute (key, value.toString());
    return settings.storeInto (plugin);
}
/** The factory patches where the plug-in looks for them, as an installation leaves them, and
    no library file yet, so that the next instance indexes them; all removed again after. */
class InstalledFactoryPatches
{
public:
    InstalledFactoryPatches()
        : dataFolder (juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", "/nonexistent")).getChildFile ("Zandrel/Vellix"))
    {
        const auto patches = dataFolder.getChildFile ("Patches");

        if (! patches.createDirectory())
            return;

        for (const auto& file : juce::File (VELLIXHOST_FACTORY_PATCHES).findChildFiles (juce::File::findFiles, false, "*.xml"))
            if (file.copyFileTo (patches.getChildFile (file.getFileName())))
                ++count;

        libraryFile().deleteFile();
    }

    ~InstalledFactoryPatches()
    {
        dataFolder.getChildFile ("Patches").deleteRecursively();
        libraryFile().deleteFile();
    }

    /** Where the plug-in looks for them. */
    juce::File getPatchFolder() const { return dataFolder.getChildFile ("Patches"); }

    int count = 0;

private:
    juce::File libraryFile() const { return dataFolder.getChildFile ("UPB_md_lib.xml"); }

    const juce::File dataFolder;
};
} // namespace vellix::host::test
