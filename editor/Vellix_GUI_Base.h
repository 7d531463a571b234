#pragma once

#include "gui/SwitchLookAndFeelBase.h"
#include "gui/Vellix_Filmstrip_LookAndFeel.h"
#include "gui/Vellix_Slider_LookAndFeel.h"
#include "gui/ZD_ModdedComponentWrapper.h"
#include "gui/ZD_ModdedKnobWrapper.h"
#include "gui/ZD_SwitchWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zandrel
{
class MidiCCManager;
}

/** The base of every section and panel of the instrument view: the parameter tree, the
    controller mapping store, one set of control looks, and the binding functions that turn
    a wrapper and a parameter identifier into a visible, named, bound, learnable control.

    Children are placed from the layout table, whose rectangles are in the instrument view's
    coordinates with the effects strip shown. A panel names its own area in that table and
    places a child at the child's rectangle less its own origin: in the extended view that is
    exactly the conversion from the view's coordinates, and it stays right after the main
    section has moved up for the collapsed view. Message thread only.
*/
class Vellix_GUI_Base : public juce::Component
{
public:
    Vellix_GUI_Base (juce::AudioProcessorValueTreeState& tree, juce::Component& referenceComponent);
    ~Vellix_GUI_Base() override;

    virtual void initialiseFilmstrip (ZD_ModdedKnobWrapper& wrapper, const juce::String& parameterID, bool withValuePopup);
    virtual void initialiseSlider (ZD_ModdedComponentWrapper& wrapper, const juce::String& parameterID, bool withValuePopup);
    void showValuePopup (VOReze_Slider& slider, const juce::String& parameterID, bool withValuePopup);
    void initialiseSwitch (ZD_SwitchWrapper& switchWrapper, const juce::String& parameterID, bool withTooltip, bool = false);

    /** Puts `value` at the middle of the slider's travel. The binding may have given the
        slider the parameter's own mapping, on which a skew has no effect, so the slider gets
        a plain range over the same ends and step with the skew that centres the value. */
    static void setMidTravelValue (juce::Slider& slider, double value);

    /** This component's rectangle for the table entry `key`, in its own coordinates; empty
        when the table has no such entry. */
    juce::Rectangle<int> tableArea (const juce::String& key) const;
    /** Places the child at its table rectangle. */
    void placeFromTable (juce::Component& child, const juce::String& key);

    juce::AudioProcessorValueTreeState& valueTreeState;
    /** Null when the tree does not belong to the instrument's processor. */
    zandrel::MidiCCManager* midiCCManager = nullptr;
    juce::Component& referenceComponent;
    std::vector<VOReze_Slider*> boundSliders;

    SwitchLookAndFeelBase switchLook;
    Vellix_Filmstrip_LookAndFeel filmstripLook;
    Vellix_Slider_LookAndFeel sliderLook;
    Vellix_RockerSwitchLookAndFeel rockerLook;
    Vellix_RockerSwitchLookAndFeel invertedRockerLook;
    Vellix_OnOffRockerSwitchLookAndFeel onOffRockerLook;
    Vellix_SyncSwitchLookAndFeel syncSwitchLook;
    Vellix_RetriggerSwitchLookAndFeel retriggerSwitchLook;
    Vellix_SquarePushSwitchLookAndFeel squarePushLook;

protected:
    /** The table key of this component's own area; its top-left is the origin children are
        placed from. Empty for a component at the view's origin. */
    juce::String ownLayoutKey;
    /** Where this component's own area starts when it has no table entry. */
    juce::Point<int> ownLayoutOrigin;

private:
    void bindSlider (VOReze_Slider& slider, juce::String& wrapperID,
                     std::unique_ptr<zandrel::gui::SliderAttachment>& attachment, const juce::String& parameterID);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_GUI_Base)
};
