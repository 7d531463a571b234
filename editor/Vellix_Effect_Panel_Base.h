#pragma once

#include "gui/SwitchLookAndFeelBase.h"
#include "gui/TranslucentOverlay.h"
#include "gui/ZD_SwitchWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Vellix_GUI_Base;

/** The furniture every effect panel shares: the effect's on/off switch, a lock switch and
    a dark overlay over the panel while the effect is locked. The lock is a flag in the
    processor's per-instance state; the processor locks the effect's parameters from it, so
    this class only shows and edits the flag. Not a component: the owning panel adds the
    three parts to itself. Message thread only. */
class Vellix_Effect_Panel_Base : public juce::ValueTree::Listener
{
public:
    Vellix_Effect_Panel_Base (Vellix_GUI_Base* owner, juce::ValueTree& stateTree, juce::Identifier lockID,
                              juce::StringArray groupIDs);
    ~Vellix_Effect_Panel_Base() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Black at 0.4 over the whole panel; it takes the clicks meant for the controls below. */
    TranslucentOverlay overlay;
    ZD_SwitchWrapper onOffSwitch { juce::Image(), juce::Image() };
    ZD_SwitchWrapper lockSwitch { juce::Image(), juce::Image() };
    juce::ValueTree* stateTree = nullptr;
    const juce::Identifier lockID;
    const juce::StringArray groupIDs;
    Vellix_GUI_Base* owner = nullptr;
    FXOnOffSwitchLookAndFeel onOffLook;
    FXLockSwitchLookAndFeel lockLook;

protected:
    /** What every effect panel does with the furniture after its own controls. */
    void addFurniture (const juce::String& stateParameterID);
    /** Overlay over the whole panel, both switches at their table rectangles. */
    void layoutFurniture (const juce::String& stateParameterID);

private:
    JUCE_DECLARE_NON_COPYABLE (Vellix_Effect_Panel_Base)
};
