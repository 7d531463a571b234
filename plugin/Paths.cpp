/*
 * Builds the plug-in's per-platform folder and file paths. On Linux and BSD each folder comes from
 * an XDG environment variable, or a default below the home folder, with the maker and product
 * folder appended. Other platforms start from JUCE special locations with trailing slashes
 * removed. resolveXdgBaseFolder and productFolderIn take every input as an argument, so they read
 * no environment.
 */
#include "plugin/Paths.h"

namespace Paths
{
namespace
{
// A plain literal: usable from other static initialisers.
constexpr const char* makerAndProduct = "Zandrel/Vellix";

// Removes every trailing slash, so "/a//" becomes "/a"; a path made only of slashes, such as "/",
// becomes empty.
juce::String withoutTrailingSlashes (juce::String path)
{
    while (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    return path;
}

#if JUCE_LINUX || JUCE_BSD
// Reads the variable on each call, so the next path reflects any change to the environment.
juce::String xdgProductFolder (const char* variable, const char* defaultBelowHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return productFolderIn (resolveXdgBaseFolder (juce::SystemStats::getEnvironmentVariable (variable, {}), home, defaultBelowHome));
}
#else
juce::String specialFolder (juce::File::SpecialLocationType type)
{
    return withoutTrailingSlashes (juce::File::getSpecialLocation (type).getFullPathName());
}
#endif
} // namespace

juce::String resolveXdgBaseFolder (const juce::String& variableValue,
                                   const juce::String& homeFolder,
                                   const juce::String& defaultBelowHome)
{
    // Relative values are invalid in these variables and are ignored.
    if (variableValue.startsWithChar ('/'))
        return withoutTrailingSlashes (variableValue);

    // Example: a relative value "cfg" with home "/home/u/" and default ".config" gives
    // "/home/u/.config"; an empty value takes the same route.
    return withoutTrailingSlashes (homeFolder) + "/" + defaultBelowHome;
}

juce::String productFolderIn (const juce::String& baseFolder)
{
    // Example: base "/data/" gives "/data/" with its slash dropped, then "/" and the maker and
    // product folder.
    return withoutTrailingSlashes (baseFolder) + "/" + makerAndProduct;
}

juce::File getFactoryDataFolder()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File (xdgProductFolder ("XDG_DATA_HOME", ".local/share"));
#else
    return juce::File (specialFolder (juce::File::commonApplicationDataDirectory) + "/Application Support/" + makerAndProduct);
#endif
}

juce::File getExtractionCacheFolder()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File (xdgProductFolder ("XDG_CACHE_HOME", ".cache"));
#elif JUCE_MAC
    return juce::File (specialFolder (juce::File::userApplicationDataDirectory) + "/Caches/" + makerAndProduct);
#else
    return juce::File (specialFolder (juce::File::tempDirectory) + "/" + makerAndProduct);
#endif
}

juce::File getPluginPropertiesFile()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File (xdgProductFolder ("XDG_CONFIG_HOME", ".config") + "/props.xml");
#elif JUCE_MAC
    return juce::File (specialFolder (juce::File::userApplicationDataDirectory) + "/Application Support/" + makerAndProduct + "/props.xml");
#else
    return juce::File (specialFolder (juce::File::userApplicationDataDirectory) + "/" + makerAndProduct + "/Data/props.xml");
#endif
}

// Unlike the other folders, no maker and product folder is appended here on any platform.
juce::File getStandaloneSettingsFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return juce::File (resolveXdgBaseFolder (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}), home, ".config"));
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}

juce::String getPathToImagesFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // Only Linux and BSD build this from the factory data folder; other platforms build it from
    // their own locations.
    return getFactoryDataFolder().getFullPathName() + "/Images/";
#elif JUCE_MAC
    return specialFolder (juce::File::commonApplicationDataDirectory) + "/Application Support/" + makerAndProduct + "/Images/";
#else
    return specialFolder (juce::File::globalApplicationsDirectory) + "/" + makerAndProduct + "/Images/";
#endif
}
} // namespace Paths
