#pragma once

#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class VellixAudioProcessor;

/** The display in the middle of the header: the current patch's name, "Welcome to Vellix"
    when the editor opens on a patch without a name, and "Patch Quick Saved" for a few seconds
    after a quick save. Also holds the control that is the cross-modulation target.

    Stands on its own until the toolkit's parameter display base is in: it has the base's name
    and value labels, busy flag, stored text, display time and timer. Message thread only.
*/
class Vellix_Parameter_Display : public juce::Component,
                                 private juce::Timer,
                                 public VOReze_UniversalPatchManager::Listener,
                                 public juce::ValueTree::Listener
{
public:
    static inline const juce::String welcomeText { "Welcome to Vellix" };
    static inline const juce::String quickSavedText { "Patch Quick Saved" };

    explicit Vellix_Parameter_Display (juce::AudioProcessorValueTreeState& tree);
    ~Vellix_Parameter_Display() override;

    /** Shows a text in the name line and hides the value field. */
    void setText (juce::String text);

    void addListeners();
    void removeListeners();
    void initLabelText();

    void patchChanged (VOReze_UniversalPatchManager*) override;
    void patchOverwritten (VOReze_UniversalPatchManager*) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    void resized() override;

    bool isValueBeingEdited() const { return valueLabel.isBeingEdited(); }
    using juce::Timer::isTimerRunning;

    juce::String getDisplayedText() const { return nameLabel.getText(); }

    juce::Label nameLabel, valueLabel;
    std::atomic<bool> isUpdating { false };
    juce::String displayText;
    int displayTimeMs = 4000;

    VellixAudioProcessor* processor = nullptr;
    VOReze_UniversalPatchManager* patchManager = nullptr;
    juce::UndoManager* undoManager = nullptr;
    juce::Component* xmodTarget = nullptr; // the cross-modulation target, kept for the header

private:
    struct WaitTimer final : juce::Timer
    {
        std::function<bool()> function;
        void timerCallback() override
        {
            if (function && function())
                stopTimer();
        }
    };

    void timerCallback() override;

    juce::AudioProcessorValueTreeState& parameterTree;
    std::shared_ptr<juce::ValueTree> userState;
    WaitTimer waitTimer;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (Vellix_Parameter_Display)
};
