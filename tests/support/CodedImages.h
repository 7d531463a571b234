#pragma once

#include "gui/ImageHandler.h"

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace vellix::test
{
/** Pictures whose every part (frame k of a strip, a half, a row) is a flat colour naming
    itself, so that one sampled pixel tells exactly which part of which picture was drawn:
    red = the picture's tag, green = the part's index, blue = a marker. */
struct Coded
{
    static constexpr juce::uint8 marker = 0x5a;

    static juce::Colour colour (int tag, int part)
    {
        return juce::Colour ((juce::uint8) tag, (juce::uint8) part, marker, (juce::uint8) 0xff);
    }

    /** Tag and part of an exactly coded pixel; part -1 when the pixel is not coded. */
    static std::pair<int, int> decode (juce::Colour c)
    {
        if (c.getBlue() != marker || c.getAlpha() != 0xff)
            return { -1, -1 };

        return { c.getRed(), c.getGreen() };
    }

    /** `parts` stacked parts of partHeight rows each. Each part is painted only in the band
        of rows from bandStart to bandEnd (fractions of the part), transparent elsewhere, so
        that what a control draws beneath it stays visible outside the band. */
    static juce::Image strip (int tag, int parts, int partHeight = 10, int width = 10, float bandStart = 0.0f, float bandEnd = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, width, parts * partHeight, true);

        for (int k = 0; k < parts; ++k)
        {
            const auto top = k * partHeight + (int) std::floor (bandStart * (float) partHeight);
            const auto bottom = k * partHeight + (int) std::ceil (bandEnd * (float) partHeight);
            image.clear ({ 0, top, width, bottom - top }, colour (tag, k));
        }

        return image;
    }
};

/** Serves coded pictures by key to every control for the scope's lifetime. Keys without a
    picture give null images, as a missing archive entry does. */
class ScopedCodedImages
{
public:
    ScopedCodedImages()
    {
        ImageHandler::setSource ([this] (const juce::String& key)
                                 {
                                     const auto found = pictures.find (key);
                                     return found != pictures.end() ? found->second : juce::Image(); });
    }

    ~ScopedCodedImages() { ImageHandler::setSource ({}); }

    void set (const juce::String& key, juce::Image picture) { pictures[key] = picture; }

    std::map<juce::String, juce::Image> pictures;
};
} // namespace vellix::test
