/*
 * Holds a VOReze_Slider with its parameter attachment and two listeners for its cross-modulation
 * activity, and gives level faders a decibel skew and decibel text conversions. Rebinding and
 * listener setup go through zandrel::gui helpers that take these members by reference. The
 * subclass rebinds to the identifier plus its suffix and keeps the skew it had.
 */
#include "gui/ZD_ModdedComponentWrapper.h"

#include "gui/Paths.h"
#include "gui/XModActivity.h"

#include <cmath>

ZD_ModdedComponentWrapper::ZD_ModdedComponentWrapper()
    : slider (juce::Image(), 0)
{
}

ZD_ModdedComponentWrapper::ZD_ModdedComponentWrapper (juce::Image cap)
    : slider (cap, 127)
{
    // The slider is built from the cap with 127 frames. Its strip image is then emptied, and only
    // the glow and thumb overlay pictures are loaded from the archive.
    slider.stripImage = {};
    slider.glowImage = Paths::Images.getImage ("3D/vellix-faders/fader-internal-long-glow.png");
    slider.thumbOverlayImage = Paths::Images.getImage ("3D/vellix-faders/fader-internal-single.png");
}

ZD_ModdedComponentWrapper::ZD_ModdedComponentWrapper (juce::Image strip, int frames)
    : slider (strip, frames)
{
}

ZD_ModdedComponentWrapper::~ZD_ModdedComponentWrapper() = default;

void ZD_ModdedComponentWrapper::swapAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    zandrel::gui::rebindSlider (tree, slider, id, attachment);
}

void ZD_ModdedComponentWrapper::setXModParamListeners (juce::AudioProcessorValueTreeState& tree)
{
    zandrel::gui::attachXModActivity (tree, slider, lfoDepthListener, envAmpListener);
}

double ZD_ModdedComponentWrapper::decibelSkewFor (double start, double end)
{
    // With start 0 and end 1 this is log 0.5 / log 0.2, about 0.431. The result is finite only
    // when start < 0.2 < end.
    return std::log (0.5) / std::log ((0.2 - start) / (end - start));
}

juce::String ZD_ModdedComponentWrapper::decibelText (double value)
{
    // The factors here and in valueFromDecibelText are reciprocals, so each function undoes the
    // other; a level of 1 gives 0 dB.
    const auto decibels = std::log (value) * 8.685889638065035;

    // The framework marks 0 dB as "+0.00"; a level of exactly 0 dB carries no sign.
    if (decibels == 0.0)
        return "0.00 dB";

    // Levels at or below the -100 dB floor, such as a level of 0 (minus infinity), print as -INF.
    return juce::Decibels::toString (decibels, 2, -100.0, true);
}

double ZD_ModdedComponentWrapper::valueFromDecibelText (const juce::String& text)
{
    // Every 'd' and 'B' is removed, so "-6.00 dB" reads as -6, a level of about 0.501.
    const auto stripped = text.removeCharacters ("dB");
    auto pointer = stripped.getCharPointer();
    const auto decibels = juce::CharacterFunctions::readDoubleValue (pointer);
    return std::exp (decibels * 0.11512925464970229);
}

void ZD_ModdedComponentWrapper::setIsDecibelSlider (bool)
{
    // Reads the current range, so the range must be set before this call.
    slider.setSkewFactor (decibelSkewFor (slider.getMinimum(), slider.getMaximum()), false);
    slider.textFromValueFunction = [] (double value)
    { return decibelText (value); };
    slider.valueFromTextFunction = [] (const juce::String& text)
    { return valueFromDecibelText (text); };
}

//==============================================================================
ZD_XModComponentWrapper::~ZD_XModComponentWrapper() = default;

void ZD_XModComponentWrapper::swapAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto skew = slider.getSkewFactor();

    // Rebinding can replace the skew, so it is saved first and restored only when rebindSlider
    // returns true.
    if (zandrel::gui::rebindSlider (tree, slider, id + suffix, attachment))
        slider.setSkewFactor (skew, false);
}
