/*
 * Binds a section's controls to the parameter tree and places them from the layout table.
 * bindSlider is the common path behind initialiseSlider and initialiseFilmstrip: it makes the
 * slider visible, names it, hands it the tree and the mapping store, and attaches it only when the
 * identifier names a parameter, listing it in boundSliders. tableArea turns a table rectangle into
 * this component's coordinates by subtracting an origin, and placeFromTable applies the result to
 * a child.
 */
#include "editor/Vellix_GUI_Base.h"

#include "layout/Vellix_LayoutTable.h"
#include "plugin/VellixAudioProcessor.h"

Vellix_GUI_Base::Vellix_GUI_Base (juce::AudioProcessorValueTreeState& tree, juce::Component& reference)
    : valueTreeState (tree)
    , referenceComponent (reference)
{
    // A tree of another processor (a test host) simply has no mapping store.
    if (auto* processor = dynamic_cast<VellixAudioProcessor*> (&tree.processor))
        midiCCManager = &processor->getMidiCCManager();

    // Each section owns its own set of looks, so each prepares them here, before any derived
    // constructor binds a child to them.
    syncSwitchLook.updateImages();
    retriggerSwitchLook.updateImages();
    squarePushLook.updateImages();
    invertedRockerLook.invert();
}

Vellix_GUI_Base::~Vellix_GUI_Base() = default;

void Vellix_GUI_Base::bindSlider (VOReze_Slider& slider, juce::String& wrapperID,
                                  std::unique_ptr<zandrel::gui::SliderAttachment>& attachment,
                                  const juce::String& parameterID)
{
    addAndMakeVisible (slider);
    // The wrapper keeps the requested identifier even when no parameter matches, so the wrapper
    // and the slider still carry the name that was asked for.
    wrapperID = parameterID;
    slider.setName (parameterID);
    slider.setTreeState (valueTreeState);

    if (midiCCManager != nullptr)
        slider.setMidiCCManager (*midiCCManager);

    // An identifier outside the layout leaves the control unbound rather than bound to nothing.
    auto* parameter = valueTreeState.getParameter (parameterID);

    if (parameter == nullptr)
    {
        // Resetting drops any earlier attachment, so rebinding a wrapper to an unknown identifier
        // detaches it from its old parameter, and the slider stays out of boundSliders.
        attachment.reset();
        return;
    }

    attachment = std::make_unique<zandrel::gui::SliderAttachment> (parameter, slider, valueTreeState.undoManager, false, true);
    // Only bound sliders are listed; push_back does not check, so a slider bound twice appears
    // twice.
    boundSliders.push_back (&slider);
}

void Vellix_GUI_Base::initialiseSlider (ZD_ModdedComponentWrapper& wrapper, const juce::String& parameterID, bool withValuePopup)
{
    wrapper.slider.setSliderStyle (juce::Slider::LinearVertical);
    wrapper.slider.setLookAndFeel (&sliderLook);
    bindSlider (wrapper.slider, wrapper.parameterID, wrapper.attachment, parameterID);
    showValuePopup (wrapper.slider, parameterID, withValuePopup);
}

void Vellix_GUI_Base::initialiseFilmstrip (ZD_ModdedKnobWrapper& wrapper, const juce::String& parameterID, bool withValuePopup)
{
    wrapper.slider.setLookAndFeel (&filmstripLook);
    bindSlider (wrapper.slider, wrapper.parameterID, wrapper.attachment, parameterID);
    showValuePopup (wrapper.slider, parameterID, withValuePopup);
}

void Vellix_GUI_Base::showValuePopup (VOReze_Slider& slider, const juce::String& parameterID, bool withValuePopup)
{
    // The editor's value pop-up serves every slider that names its parameter here.
    slider.parameter = withValuePopup ? valueTreeState.getParameter (parameterID) : nullptr;
}

void Vellix_GUI_Base::initialiseSwitch (ZD_SwitchWrapper& switchWrapper, const juce::String& parameterID, bool withTooltip, bool)
{
    auto& button = switchWrapper.imageSwitch;
    addAndMakeVisible (button);
    button.setName (parameterID);

    if (midiCCManager != nullptr)
        button.setMidiCCManager (*midiCCManager);

    auto* parameter = valueTreeState.getParameter (parameterID);

    if (parameter == nullptr)
    {
        switchWrapper.attachment.reset();
        return;
    }

    switchWrapper.attachment = std::make_unique<zandrel::gui::ButtonAttachment> (parameter, button, valueTreeState.undoManager, false);

    // The tooltip is the parameter's name cut to at most 20 characters.
    if (withTooltip)
        button.setTooltip (parameter->getName (20));
}

juce::Rectangle<int> Vellix_GUI_Base::tableArea (const juce::String& key) const
{
    const auto* entry = Vellix_LayoutTable::find (key);

    if (entry == nullptr)
        return {};

    // ownLayoutOrigin is used when ownLayoutKey is empty or has no entry. Example: with an empty
    // key and origin (0, mainSectionTop), an entry at (x, y) comes back at (x, y -
    // mainSectionTop). With a found key, that entry's top-left replaces the origin.
    auto origin = ownLayoutOrigin;

    if (ownLayoutKey.isNotEmpty())
        if (const auto* own = Vellix_LayoutTable::find (ownLayoutKey))
            origin = own->bounds().getPosition();

    return entry->bounds() - origin;
}

void Vellix_GUI_Base::placeFromTable (juce::Component& child, const juce::String& key)
{
    child.setBounds (tableArea (key));
}

void Vellix_GUI_Base::setMidTravelValue (juce::Slider& slider, double value)
{
    // The new range keeps the slider's ends and step. A value at or beyond either end cannot be a
    // centre, so the slider is then left unchanged. Example: for 0..100 and value 25, the skew is
    // log 0.5 / log 0.25 = 0.5.
    juce::NormalisableRange<double> range (slider.getMinimum(), slider.getMaximum(), slider.getInterval());

    if (value <= range.start || value >= range.end)
        return;

    range.setSkewForCentre (value);
    slider.setNormalisableRange (range);
}
