#pragma once

#include "engine/ExternalFileDrag.h"

/** The framework's external drag: the file is copied, never moved; no source component;
    nothing happens when the drag ends. Message thread. */
class SystemFileDrag final : public ExternalFileDrag
{
public:
    void dragFileOut (const juce::File& file) override;
};
