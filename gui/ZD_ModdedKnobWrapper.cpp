/*
 * Holds a film-strip VOReze_Slider with its attachment and the two listeners for cross-modulation
 * activity. The default knob loads the small knob and its dark glow from the archive with 127
 * frames. Rebinding and listener setup use the same zandrel::gui helpers as the fader wrapper.
 */
#include "gui/ZD_ModdedKnobWrapper.h"

#include "gui/Paths.h"
#include "gui/XModActivity.h"

ZD_ModdedKnobWrapper::ZD_ModdedKnobWrapper()
    : slider (Paths::Images.getImage ("3D/vellix-small-knob.png"), Paths::Images.getImage ("3D/vellix-smallknob-glow-dark.png"), 127)
{
}

ZD_ModdedKnobWrapper::ZD_ModdedKnobWrapper (juce::Image strip, int numFrames)
    : slider (strip, numFrames)
{
}

ZD_ModdedKnobWrapper::ZD_ModdedKnobWrapper (juce::Image strip, juce::Image glow)
    : slider (strip, glow, 127)
{
}

ZD_ModdedKnobWrapper::~ZD_ModdedKnobWrapper() = default;

void ZD_ModdedKnobWrapper::swapAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    zandrel::gui::rebindSlider (tree, slider, id, attachment);
}

void ZD_ModdedKnobWrapper::setXModParamListeners (juce::AudioProcessorValueTreeState& tree)
{
    zandrel::gui::attachXModActivity (tree, slider, lfoDepthListener, envAmpListener);
}
