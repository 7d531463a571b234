#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zandrel::gui
{
/** Look of the editor's header and footer. */
class HeaderComponent_LookAndFeel
{
public:
    /** Colours shared by the header, the footer and the editor's main container. */
    struct Colours
    {
        static inline const juce::Colour lightGrey { 0xff454546 };
        static inline const juce::Colour darkGrey { 0xff1e2527 };
        static inline const juce::Colour paramDisplayColour { 0xff4f4e4e };
        static inline const juce::Colour offWhite { 0xffe8e2d8 };
    };
};
} // namespace zandrel::gui
