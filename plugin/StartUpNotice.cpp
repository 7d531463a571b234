#include "plugin/StartUpNotice.h"

namespace StartUpNotice
{
juce::String describe (const juce::File& file, bool isPatchFolder)
{
    return isPatchFolder ? "the patch folder " + file.getFullPathName() : file.getFileName();
}

juce::String compose (const juce::StringArray& unusable, const juce::String& playing, bool builtIn)
{
    if (unusable.isEmpty())
        return {};

    const auto couldNotUse = "Could not use " + unusable.joinIntoString (" or ") + ".";

    if (playing.isEmpty())
        return couldNotUse;

    return couldNotUse + " Playing " + (builtIn ? "the built-in " : "") + playing + ".";
}
} // namespace StartUpNotice
