#pragma once

#include <juce_core/juce_core.h>

/** Starts dragging a file out of the plug-in window. Kept behind this interface so that
    what is dragged can be produced and checked without a display; the interface
    provides the framework's drag (SystemFileDrag). Message thread.
*/
class ExternalFileDrag
{
public:
    virtual ~ExternalFileDrag() = default;

    virtual void dragFileOut (const juce::File& file) = 0;
};
