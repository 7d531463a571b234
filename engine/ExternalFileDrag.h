#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Starts dragging a file out of the plug-in window. Kept behind this interface so that
    what is dragged can be produced and checked without a display. Message thread.
*/
class ExternalFileDrag
{
public:
    virtual ~ExternalFileDrag() = default;

    virtual void dragFileOut (const juce::File& file) = 0;

    /** The framework's external drag: the file is copied, never moved; no source
        component; nothing happens when the drag ends. */
    static std::unique_ptr<ExternalFileDrag> createSystemDrag();
};
