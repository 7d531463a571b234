#pragma once

#include "gui/SliderAttachment.h"
#include "gui/VOReze_Slider.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <memory>

/** A film-strip knob with its binding and the two listeners that feed its cross-modulation
    glow. Not a component: the panel adds the slider to itself. Message thread only. */
class ZD_ModdedKnobWrapper
{
public:
    /** The small knob with its dark glow, 127 frames. */
    ZD_ModdedKnobWrapper();
    ZD_ModdedKnobWrapper (juce::Image strip, int numFrames);
    /** A strip of 127 frames with its glow strip. */
    ZD_ModdedKnobWrapper (juce::Image strip, juce::Image glow);
    virtual ~ZD_ModdedKnobWrapper();

    /** Rebinds the knob, without undo, to the parameter of this identifier. */
    virtual void swapAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

    void setXModParamListeners (juce::AudioProcessorValueTreeState& tree);

    juce::String parameterID;
    VOReze_Slider slider;
    std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
    zandrel::AsyncAudioParameterListener lfoDepthListener;
    zandrel::AsyncAudioParameterListener envAmpListener;

private:
    JUCE_DECLARE_NON_COPYABLE (ZD_ModdedKnobWrapper)
};
