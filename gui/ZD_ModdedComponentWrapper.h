#pragma once

#include "gui/SliderAttachment.h"
#include "gui/VOReze_Slider.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <memory>

/** A fader with its binding and the two listeners that feed its cross-modulation glow.
    Not a component: the panel adds the slider to itself. Message thread only. */
class ZD_ModdedComponentWrapper
{
public:
    /** No images and no frames: the slider draws nothing. */
    ZD_ModdedComponentWrapper();
    /** A fader with this cap, the long channel glow and the channel light. */
    explicit ZD_ModdedComponentWrapper (juce::Image cap);
    /** A slider from a film strip of the given frame count. */
    ZD_ModdedComponentWrapper (juce::Image strip, int frames);
    virtual ~ZD_ModdedComponentWrapper();

    /** Rebinds the slider, without undo, to the parameter of this identifier. */
    virtual void swapAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& id);

    void setXModParamListeners (juce::AudioProcessorValueTreeState& tree);

    /** Reshapes the fader so that 0.2 sits at mid-travel and gives it decibel texts. */
    void setIsDecibelSlider (bool);

    /** The decibel text of a linear level, and the level of a typed decibel text. */
    static juce::String decibelText (double value);
    static double valueFromDecibelText (const juce::String& text);
    /** The skew that puts 0.2 at the middle of a range's travel. */
    static double decibelSkewFor (double start, double end);

    juce::String parameterID;
    VOReze_Slider slider;
    std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
    zandrel::AsyncAudioParameterListener lfoDepthListener;
    zandrel::AsyncAudioParameterListener envAmpListener;

private:
    JUCE_DECLARE_NON_COPYABLE (ZD_ModdedComponentWrapper)
};

/** A cross-modulation panel fader: rebound to the edited parameter plus its suffix,
    keeping its own skew. */
class ZD_XModComponentWrapper : public ZD_ModdedComponentWrapper
{
public:
    using ZD_ModdedComponentWrapper::ZD_ModdedComponentWrapper;
    ~ZD_XModComponentWrapper() override;

    void swapAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& id) override;

    juce::String suffix;
};
