#include "plugin/StartUpNotice.h"

namespace StartUpNotice
{
juce::String describe (const juce::File& file, bool isPatchFolder)
{
    return isPatchFolder ? "the patch folder " + file.getFullPathName() : file.getFileName();
}

juce::String describeRebuiltLibrary (const juce::File& keptCopy)
{
    if (keptCopy == juce::File())
        return "Could not use the patch library and rebuilt it for this session only: no copy of the old one could be written.";

    return "Could not use the patch library and rebuilt it; the old one is kept as " + keptCopy.getFullPathName() + ".";
}

juce::String compose (const juce::StringArray& unusable, const juce::String& playing, bool builtIn, const juce::String& rebuiltLibrary)
{
    juce::StringArray sentences;

    if (rebuiltLibrary.isNotEmpty())
        sentences.add (rebuiltLibrary);

    if (! unusable.isEmpty())
    {
        sentences.add ("Could not use " + unusable.joinIntoString (" or ") + ".");

        if (playing.isNotEmpty())
            sentences.add ("Playing " + juce::String (builtIn ? "the built-in " : "") + playing + ".");
    }

    return sentences.joinIntoString (" ");
}
} // namespace StartUpNotice
