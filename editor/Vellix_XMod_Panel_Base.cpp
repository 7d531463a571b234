/*
 * Binds each fader of a cross-modulation sub-panel to the current target's sub-parameter, whose
 * identifier is the target identifier plus the fader's suffix, and keeps the shared display in
 * step. initialiseXModSlider registers a wrapper and hooks the display to its slider.
 * updateAttachments rebinds every registered wrapper after a target change. releaseControls must
 * run while the wrappers still exist.
 */
#include "editor/Vellix_XMod_Panel_Base.h"

#include "parameters/ParameterIDs.h"
#include "plugin/MidiCCManager.h"

Vellix_XMod_Panel_Base::Vellix_XMod_Panel_Base (juce::AudioProcessorValueTreeState& tree, juce::Component& reference,
                                                const juce::String* selected)
    : Vellix_GUI_Base (tree, reference)
    , selectedParameterID (selected)
{
}

Vellix_XMod_Panel_Base::~Vellix_XMod_Panel_Base()
{
    display.reset();
}

void Vellix_XMod_Panel_Base::releaseControls()
{
    // The wrappers are members of the sub-panel, gone before this base's destructor runs.
    for (auto* wrapper : xmodWrappers)
    {
        if (display != nullptr)
            wrapper->slider.removeListener (static_cast<VOReze_Slider::Listener*> (display.get()));

        // The slider must not keep a pointer to sliderLook once this panel is gone.
        wrapper->slider.setLookAndFeel (nullptr);
    }

    // If the list were kept, later rebinding or fitting would reach wrappers that no longer exist.
    xmodWrappers.clear();
}

void Vellix_XMod_Panel_Base::initialiseXModSlider (ZD_XModComponentWrapper& wrapper, const juce::String& parameterID,
                                                   juce::String suffix)
{
    auto& slider = wrapper.slider;
    addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearVertical);

    // For example, "Cutoff" and "LfoRate" give "CutoffLfoRate".
    const auto id = parameterID + suffix;

    // Without such a parameter (for example, no target), the slider stays unbound instead of
    // keeping an old binding.
    if (auto* parameter = valueTreeState.getParameter (id))
        wrapper.attachment = std::make_unique<zandrel::gui::SliderAttachment> (parameter, slider, valueTreeState.undoManager, false, true);
    else
        wrapper.attachment.reset();

    // The display's controlFor finds a fader by this name to snap typed values.
    slider.setName (id);
    wrapper.parameterID = id;
    slider.setTreeState (valueTreeState);

    if (midiCCManager != nullptr)
        slider.setMidiCCManager (*midiCCManager);

    slider.setLookAndFeel (&sliderLook);
    wrapper.suffix = suffix;
    boundSliders.push_back (&slider);

    if (display != nullptr)
    {
        // Removing first keeps the display registered only once if a wrapper is initialised again.
        slider.removeListener (static_cast<VOReze_Slider::Listener*> (display.get()));
        slider.addListener (static_cast<VOReze_Slider::Listener*> (display.get()));
    }

    xmodWrappers.push_back (&wrapper);
}

void Vellix_XMod_Panel_Base::updateAttachments()
{
    const auto base = target();

    for (auto* wrapper : xmodWrappers)
    {
        wrapper->swapAttachment (valueTreeState, base);
        wrapper->parameterID = base + wrapper->suffix;

        // The badge shows the mapping of the control's new parameter, not of the old one.
        if (midiCCManager != nullptr)
            wrapper->slider.setMidiCCManager (*midiCCManager);
    }

    if (display == nullptr)
        return;

    display->setTarget (valueTreeState.getParameter (base));

    // An envelope display shows the envelope amount, and an LFO display shows the depth.
    const auto id = base + (display->xmodType == Vellix_XMod_Parameter_Display::XADSR ? ParameterIDs::EnvAmp : ParameterIDs::LfoDepth);

    if (auto* parameter = valueTreeState.getParameter (id))
    {
        // The value is passed in the parameter's own range, so the display reads the new target's
        // amount at once.
        display->parameterChanged (id, parameter->convertFrom0to1 (parameter->getValue()));
        display->setBright (false);
    }
}

void Vellix_XMod_Panel_Base::mouseEnter (const juce::MouseEvent&)
{
    if (display == nullptr)
        return;

    display->setBright (true);
    // The display's timerCallback dims it again after displayTimeMs.
    display->startTimer (display->displayTimeMs);
}

void Vellix_XMod_Panel_Base::fitFaderTravelsToPanel()
{
    auto* panel = getParentComponent();

    if (panel != nullptr && panel->getLocalBounds().isEmpty())
        return; // not laid out yet: its first size comes back here

    for (auto* wrapper : xmodWrappers)
    {
        auto& slider = wrapper->slider;

        if (slider.getSliderStyle() != juce::Slider::LinearVertical)
            continue;

        // This is where the parent's area ends, in slider coordinates. Without a parent, the whole
        // height counts as shown.
        const auto shownBottom = panel != nullptr ? slider.getLocalArea (panel, panel->getLocalBounds()).getBottom() : slider.getHeight();
        // For example, a fader 200 high whose shown part ends at 150 gets an inset of 50.
        const auto inset = juce::jlimit (0, slider.getHeight(), slider.getHeight() - shownBottom);

        // parentSizeChanged calls this on every resize, so only a changed inset relays and
        // repaints the fader.
        if (inset != slider.travelEndInset)
        {
            slider.travelEndInset = inset;
            slider.resized();
            slider.repaint();
        }
    }
}
