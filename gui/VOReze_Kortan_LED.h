#pragma once

#include "gui/VOReze_ImageButton.h"

/** A step light: the lit half of its picture while lit, the unlit half otherwise. */
class VOReze_Kortan_LED : public VOReze_ImageButton
{
public:
    /** Top half unlit, bottom half lit. */
    explicit VOReze_Kortan_LED (juce::Image picture);

    /** Changes the light; repaints only when it changes, so idle lights cost nothing. */
    void setLit (bool shouldBeLit);

    void paint (juce::Graphics&) override;

private:
    juce::Image unlitImage, litImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_Kortan_LED)
};
