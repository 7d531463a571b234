#pragma once

#include "gui/Parameter_Display.h"
#include "gui/Timer.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class VellixAudioProcessor;
class VOReze_Slider;

/** The display in the middle of the header: the current patch's name, "Welcome to Vellix"
    when the editor opens on a patch without a name, and "Patch Quick Saved" for a few seconds
    after a quick save. It shows no parameter values. It also holds the control that is the
    cross-modulation target. Message thread only.
*/
class Vellix_Parameter_Display : public zandrel::gui::Parameter_Display,
                                 public VOReze_UniversalPatchManager::Listener,
                                 public juce::ValueTree::Listener
{
public:
    static inline const juce::String welcomeText { "Welcome to Vellix" };
    static inline const juce::String quickSavedText { "Patch Quick Saved" };

    explicit Vellix_Parameter_Display (juce::AudioProcessorValueTreeState& tree);
    ~Vellix_Parameter_Display() override;

    void addListeners() override;
    void removeListeners() override;
    void initLabelText() override;
    void timerCallback() override;

    void patchChanged (VOReze_UniversalPatchManager*) override;
    void patchOverwritten (VOReze_UniversalPatchManager*) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    bool isValueBeingEdited() const { return valueLabel.isBeingEdited(); }
    juce::String getDisplayedText() const { return nameLabel.getText(); }

    VellixAudioProcessor* processor = nullptr;
    VOReze_UniversalPatchManager* patchManager = nullptr;
    zandrel::Timer waitTimer;
    juce::UndoManager* undoManager = nullptr;
    VOReze_Slider* xmodTarget = nullptr;

private:
    std::shared_ptr<juce::ValueTree> userState;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (Vellix_Parameter_Display)
};
