#pragma once

#include "editor/Vellix_XADSR_Panel.h"
#include "editor/Vellix_XLFO_Panel.h"
#include "gui/TranslucentOverlay.h"
#include "gui/ZD_Alert_LF.h"
#include "gui/ZD_ButtonWrapper.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <functional>
#include <memory>

class VellixAudioProcessor;
class VOReze_UPB_AlertManager;
class XModClipboard;

/** The cross-modulation editor: the LFO and envelope sub-panels bound to the 14
    sub-parameters of one target parameter, which a press on any cross-modulatable control
    selects; the target's name; Copy, Paste and Clear; the tempo-sync switch; and a
    translucent layer over everything while the target's effect section is locked.

    The target is remembered in the processor's clipboard, so a reopened editor starts with
    it. Message thread only. */
class Vellix_XMod_Panel : public Vellix_GUI_Base,
                          public VOReze_UniversalPatchManager::Listener,
                          public juce::ValueTree::Listener
{
public:
    Vellix_XMod_Panel (juce::AudioProcessorValueTreeState& tree, VellixAudioProcessor& processor,
                       juce::Component& referenceComponent, XModClipboard& clipboard, VOReze_UPB_AlertManager& alertManager);
    ~Vellix_XMod_Panel() override;

    /** Makes the parameter the target. An identifier that names no host parameter changes
        nothing: the panel keeps editing its previous target. */
    void updateAttachments (juce::StringRef parameterID);

    const juce::String& getSelectedParameterID() const noexcept { return selectedParameterID; }

    void copyButtonClicked();
    void pasteButtonClicked();
    void clearButtonClicked();

    void resized() override;
    void patchChanged (VOReze_UniversalPatchManager*) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** Whether the effect section the parameter belongs to is locked in the state tree. */
    static bool isInLockedSection (const juce::String& parameterID, const juce::ValueTree& processorData);

    /** Told after the target has changed. */
    std::function<void (const juce::String&)> onTargetChanged;

    ZD_ButtonWrapper copyButton, pasteButton, clearButton;
    ZD_SwitchWrapper xmodSyncSwitch;
    juce::String selectedParameterID;
    XModClipboard& clipboard;
    VOReze_UniversalPatchManager* patchManager = nullptr;
    std::unique_ptr<Vellix_Selected_XMod_Parameter_Display> selectedParameterDisplay;
    Vellix_XLFO_Panel xlfoPanel;
    Vellix_XADSR_Panel xadsrPanel;
    TranslucentOverlay lockOverlay;
    juce::ValueTree* processorData = nullptr;
    VOReze_UPB_AlertManager& alertManager;
    /** The look of the alerts this panel raises. */
    ZD_Alert_LF alertLookAndFeel;

private:
    void resetSubParametersToDefault (const juce::StringArray& ids);
    void clearAllAnswered (int result);
    void updateLockOverlay();

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_XMod_Panel)
};
