/*
 * Builds the start-up notice from pieces: describe, describeRebuiltLibrary and
 * describeIndexedInPart each make one part, and compose joins the non-empty parts, in a fixed
 * order, into one paragraph separated by spaces.
 */
#include "plugin/StartUpNotice.h"

namespace StartUpNotice
{
juce::String describe (const juce::File& file, bool isPatchFolder)
{
    return isPatchFolder ? "the patch folder " + file.getFullPathName() : file.getFileName();
}

juce::String describeRebuiltLibrary (const juce::File& keptCopy)
{
    // An invalid file means no copy could be written, so the notice says the rebuilt library lasts
    // only for this session.
    if (keptCopy == juce::File())
        return "Could not use the patch library and rebuilt it for this session only: no copy of the old one could be written.";

    return "Could not use the patch library and rebuilt it; the old one is kept as " + keptCopy.getFullPathName() + ".";
}

juce::String describeIndexedInPart (const juce::StringArray& folders)
{
    if (folders.isEmpty())
        return {};

    // One folder reads "folder A ... it holds"; two read "folders A and B ... they hold".
    const auto one = folders.size() == 1;
    return juce::String ("Only part of the patch folder") + (one ? " " : "s ") + folders.joinIntoString (" and ")
        + " is indexed so far: " + (one ? "it holds" : "they hold") + " too many files to be read at once."
        + " Each start and each Refresh indexes more of " + (one ? "it." : "them.");
}

juce::String compose (const juce::StringArray& unusable,
                      const juce::String& playing,
                      bool builtIn,
                      const juce::String& rebuiltLibrary,
                      const juce::String& indexedInPart)
{
    juce::StringArray sentences;

    if (rebuiltLibrary.isNotEmpty())
        sentences.add (rebuiltLibrary);

    if (! unusable.isEmpty())
    {
        sentences.add ("Could not use " + unusable.joinIntoString (" or ") + ".");

        // The playing patch is named only after something unusable, so without anything unusable
        // it is never mentioned.
        if (playing.isNotEmpty())
            sentences.add ("Playing " + juce::String (builtIn ? "the built-in " : "") + playing + ".");
    }

    if (indexedInPart.isNotEmpty())
        sentences.add (indexedInPart);

    // When no sentence was added, the result is empty.
    return sentences.joinIntoString (" ");
}
} // namespace StartUpNotice
