#pragma once

#include "gui/VOReze_Slider.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zandrel::gui
{
/** Makes a slider glow with its parameter's cross-modulation: the slider's name plus
    "LfoDepth" and "EnvAmp" are followed (values delivered at once and then on the message
    thread), their sum of magnitudes clamped to 0..1 is the slider's activity. A parameter
    without the two sub-parameters is left without glow. */
void attachXModActivity (juce::AudioProcessorValueTreeState& tree, VOReze_Slider& slider,
                         zandrel::AsyncAudioParameterListener& lfoDepthListener,
                         zandrel::AsyncAudioParameterListener& envAmpListener);

/** Rebinds a slider to another parameter, replacing the attachment only once the new one
    exists; an identifier the tree does not know leaves the binding as it is. */
class SliderAttachment;
bool rebindSlider (juce::AudioProcessorValueTreeState& tree, juce::Slider& slider, const juce::String& id,
                   std::unique_ptr<SliderAttachment>& attachment);
} // namespace zandrel::gui
