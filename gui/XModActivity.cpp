/*
 * Binds sliders to parameters looked up by identifier in the tree. One function makes a slider's
 * glow amount follow two modulation sub-parameters through the listeners it is given. The other
 * swaps a slider's attachment to another parameter.
 */
#include "gui/XModActivity.h"

#include "gui/SliderAttachment.h"

namespace zandrel::gui
{
void attachXModActivity (juce::AudioProcessorValueTreeState& tree, VOReze_Slider& slider,
                         zandrel::AsyncAudioParameterListener& lfoDepthListener,
                         zandrel::AsyncAudioParameterListener& envAmpListener)
{
    const auto id = slider.getName();
    auto* lfoDepth = tree.getParameter (id + "LfoDepth");
    auto* envAmp = tree.getParameter (id + "EnvAmp");
    // Debug builds stop here when a sub-parameter is missing; release builds return, and the
    // slider stays marked as not modulated.
    jassert (lfoDepth != nullptr && envAmp != nullptr);

    if (lfoDepth == nullptr || envAmp == nullptr)
        return;

    // The slider is captured by reference, so it must outlive both listeners. Both callbacks share
    // this step, so the amount is always worked out from the latest pair of values.
    auto update = [&slider]
    {
        slider.xmodAmount = VOReze_Slider::xmodAmountFor (slider.lfoDepthAmount, slider.envAmountMagnitude);
        slider.repaint();
    };

    lfoDepthListener.attachToValueTreeParameter (
        lfoDepth, [&slider, update] (float v)
        { slider.lfoDepthAmount = v; update(); },
        true);
    // Only the envelope amount's magnitude counts, so −0.3 and 0.3 give the same glow.
    envAmpListener.attachToValueTreeParameter (
        envAmp, [&slider, update] (float v)
        { slider.envAmountMagnitude = std::abs (v); update(); },
        true);

    // This is set only once both sub-parameters exist and are being followed.
    slider.isXModdable = true;
}

bool rebindSlider (juce::AudioProcessorValueTreeState& tree, juce::Slider& slider, const juce::String& id,
                   std::unique_ptr<SliderAttachment>& attachment)
{
    auto* parameter = tree.getParameter (id);

    if (parameter == nullptr)
        return false;

    slider.setName (id);
    // The new attachment has no undo manager. The old one is destroyed when replacement goes out
    // of scope, after the new one is in place.
    auto replacement = std::make_unique<SliderAttachment> (parameter, slider, nullptr, false, true);
    std::swap (attachment, replacement);
    return true;
}
} // namespace zandrel::gui
