#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the browser's panels go, as arithmetic testable without a window. The fractional
    layout belongs to the shell template; the pixel layout is the product browser's, with a
    10-pixel frame, a 250-pixel top band and a bottom bar of up to 120 pixels. */
struct BrowserLayout
{
    juce::Rectangle<int> macroSection, patchInfo, libraryPanel, bottomBar, savePanel, addCollectionMenu, logo, border;

    /** The shell template's layout in fractions of the size. */
    static BrowserLayout fractional (int width, int height);

    /** The product browser's pixel layout; the border keeps zero size. */
    static BrowserLayout pixels (int width, int height);
};
