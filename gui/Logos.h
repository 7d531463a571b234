#pragma once

#include <juce_graphics/juce_graphics.h>

/** The maker's logos, compiled into the plug-in (the artwork generator draws them). */
namespace Logos
{
/** "ZD-grey.png": the editor's header. */
juce::Image getHeaderLogo();

/** "ZD-logo-white-orange-dot.png": the settings dialog, the alerts and notifications and the
    patch browser. */
juce::Image getLogo();

/** A compiled-in picture by its file name; a null image when there is none. */
juce::Image getCompiledPicture (const char* fileName);
} // namespace Logos
