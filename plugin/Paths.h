#pragma once

#include <juce_core/juce_core.h>

/** Where the plug-in's files live.

    On Linux the folders follow the XDG base directories: factory data (the image
    archive, loose images) under $XDG_DATA_HOME, the properties file under
    $XDG_CONFIG_HOME and extracted images under $XDG_CACHE_HOME, each in
    "Zandrel/Vellix". All of them are per-user.
*/
namespace Paths
{
/** One XDG base folder: the variable's value when it is an absolute path,
    otherwise the default below the home folder. Without trailing slash. */
juce::String resolveXdgBaseFolder (const juce::String& variableValue,
                                   const juce::String& homeFolder,
                                   const juce::String& defaultBelowHome);

/** The product's own folder inside a base folder. */
juce::String productFolderIn (const juce::String& baseFolder);

/** Installed data: the image archive and the loose images. */
juce::File getFactoryDataFolder();

/** Per-user folder for extracted archive entries. */
juce::File getExtractionCacheFolder();

/** The per-user properties file. */
juce::File getPluginPropertiesFile();

/** Where the Standalone keeps its own settings file (audio device, last state): the user's
    configuration base folder ($XDG_CONFIG_HOME, else ~/.config). */
juce::File getStandaloneSettingsFolder();

/** The folder of loose image files, ending with a slash. */
juce::String getPathToImagesFolder();
} // namespace Paths
