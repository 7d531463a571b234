/*
 * Reads the captions the artwork painters draw from the instrument's real parameter layout on a
 * test host. Each display strip gets one caption per frame, taken from a parameter's own text, a
 * note name or a reverb preset menu item, as the strip's source picks. Three selector parameters
 * get a caption for each whole value in their range.
 */
#include "layout/Vellix_DisplayStrips.h"
#include "support/LayoutHost.h"
#include "tools/artwork/ArtworkPainters.h"

namespace vellix::artwork
{
Texts textsFromParameters()
{
    vellix::test::LayoutHost host;
    Texts texts;

    const auto textOf = [&] (const juce::String& id, int value)
    {
        auto& p = host.parameter (id);
        // Formats the plain value through its normalised form, as the parameter would print it, at
        // most 64 characters.
        return p.getText (p.convertTo0to1 ((float) value), 64);
    };

    for (const auto& strip : Vellix_DisplayStrips::strips())
    {
        juce::StringArray frames;
        for (int i = 0; i < strip.numFrames; ++i)
        {
            // Frame i shows value firstValue + i, so with firstValue 3 and four frames the values
            // are 3, 4, 5, 6.
            const auto value = strip.firstValue + i;
            switch (strip.source)
            {
                case Vellix_DisplayStrips::TextSource::parameterText:
                    frames.add (textOf (strip.parameterId, value));
                    break;
                case Vellix_DisplayStrips::TextSource::noteName:
                    frames.add (Vellix_DisplayStrips::noteName (value));
                    break;
                case Vellix_DisplayStrips::TextSource::reverbPreset:
                    frames.add (Vellix_DisplayStrips::reverbPresetMenuItems()[value]);
                    break;
            }
        }
        texts.displayFrames[strip.key] = frames;
    }

    // The selector switches name their positions as their parameters print them.
    for (const auto* id : { "VCFModSrc", "ADSRRepeat", "SeqArpMode" })
    {
        auto& p = host.parameter (id);
        const auto& range = p.getNormalisableRange();
        juce::StringArray captions;
        // Steps through whole values from start to end inclusive, so a range of 0 to 3 yields four
        // captions.
        for (auto v = (int) range.start; v <= (int) range.end; ++v)
            captions.add (textOf (id, v));
        texts.switchPositions[id] = captions;
    }

    return texts;
}

} // namespace vellix::artwork
