#pragma once

#include "editor/Kortan_HorizontalSwitch.h"
#include "editor/Kortan_VerticalSwitch.h"
#include "editor/Vellix_NoteDisplay.h"
#include "editor/Vellix_Panel_With_Modded_Params.h"
#include "editor/Vellix_ScrollableDisplay.h"
#include "engine/StepLedQueue.h"
#include "gui/SystemFileDrag.h"
#include "gui/TranslucentOverlay.h"
#include "gui/VOReze_Kortan_LED.h"
#include "gui/ZD_ButtonWrapper.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <array>

class VellixAudioProcessor;

/** The editor face of the 16-step sequencer and arpeggiator: per step a note and a velocity
    display and fader and a light; the global controls; randomise, rotate and reset; the
    note, velocity and sequencer locks; the note/velocity view switch; and the button the
    sequence is dragged out from as a MIDI file. Overlays dim the steps beyond the length,
    the steps in arpeggiator mode and locked areas, and take their clicks.

    Rotate, reset and randomise write the step parameters only; the sequencer takes them
    from its parameter queue, so engine, parameters and saved patch never disagree and no
    audio-thread state is written from here. Rotate and reset move notes and velocities
    whatever the note and velocity locks hold; randomise leaves locked fields alone.
    Message thread. */
class Kortan_Sequencer_Panel : public Vellix_Panel_With_Modded_Params,
                               public juce::Timer,
                               public juce::ValueTree::Listener
{
public:
    Kortan_Sequencer_Panel (VellixAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                            juce::ValueTree& processorState, juce::Component& referenceComponent, Vellix_XMod_Panel& xmodPanel);
    ~Kortan_Sequencer_Panel() override;

    void paint (juce::Graphics&) override { }
    void resized() override;
    void timerCallback() override;

    /** The step lights as the sequence stands now; older queued changes are dropped. */
    void showCurrentSteps();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** The step values (notes or velocities) after rotating the first `length` one step. */
    static std::array<int, 16> rotated (std::array<int, 16> values, int length, bool left);
    /** The note every step returns to on reset: the key's root in the octave above middle C,
        59 while the key is off. */
    static int keyRootNote (int randomiseKey);

    void rotate (bool left);
    void resetSteps();
    void randomise();

    class LockableSlider : public ZD_ModdedComponentWrapper
    {
    public:
        LockableSlider();
    };

    class ClickableArea : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool, bool) override { }
    };

    class LockableNoteDisplay
    {
    public:
        LockableNoteDisplay();
        Vellix_NoteDisplay display;
    };

    class LockableVelocityDisplay
    {
    public:
        class Vellix_VelocityDisplay : public FilmStripImage
        {
        public:
            Vellix_VelocityDisplay();
            ~Vellix_VelocityDisplay() override { attachment.reset(); }
            std::unique_ptr<zandrel::gui::SliderAttachment> attachment;
        };

        LockableVelocityDisplay();
        Vellix_VelocityDisplay display;
    };

    /** Passes one "midi drag" per mouse gesture on to the MIDI file writer: a drag reports
        every movement, but the file is written and dragged out once. */
    class DragGestureGate : public juce::MouseListener,
                            public juce::ActionListener
    {
    public:
        void mouseDown (const juce::MouseEvent&) override { armed = true; }
        void actionListenerCallback (const juce::String& message) override;

        juce::ActionListener* target = nullptr;
        bool armed = false;
    };

    TranslucentOverlay sequencerLockOverlay;
    zandrel::AsyncAudioParameterListener lengthListener;
    TranslucentOverlay lengthOverlay;
    zandrel::AsyncAudioParameterListener arpModeListener;
    TranslucentOverlay arpStepsOverlay, arpPlayModeOverlay;
    TranslucentOverlay noteLockOverlay, velocityLockOverlay;
    juce::ValueTree& processorState;
    juce::AudioProcessorValueTreeState& treeState;
    VellixAudioProcessor& processor;
    std::array<LockableSlider, 16> noteSliders, velocitySliders;
    std::array<LockableNoteDisplay, 16> noteDisplays;
    std::array<LockableVelocityDisplay, 16> velocityDisplays;
    std::array<std::unique_ptr<VOReze_Kortan_LED>, 16> stepLeds;
    StepLedQueue* stepLedQueue = nullptr;
    Kortan_VerticalSwitch modeSwitch { 3 };
    ZD_ModdedKnobWrapper noteOrderKnob;
    ZD_SwitchWrapper recordSwitch;
    Vellix_NoteDisplay lowerLimitDisplay, upperLimitDisplay;
    ZD_ScrollableDisplayWrapper keyDisplay;
    ZD_ModdedKnobWrapper lengthFader;
    ZD_ModdedKnobWrapper swingKnob, rateKnob;
    ZD_ModdedKnobWrapper playModeKnob;
    ZD_ButtonWrapper randomiseButton, rotateRightButton, rotateLeftButton, resetButton;
    Kortan_HorizontalSwitch viewSwitch;
    ClickableArea notesClickArea, velocitiesClickArea;
    ZD_SwitchWrapper noteLockSwitch, velocityLockSwitch, sequencerLockSwitch;
    bool isNoteLocked = false, isVelocityLocked = false, isSequencerLocked = false;
    ZD_ButtonWrapper midiDragButton;
    DragGestureGate midiDragGate;
    SystemFileDrag midiFileDrag;
    FXLockSwitchLookAndFeel lockSwitchLook;

private:
    void showLength (int length);
    /** Keeps a step fader's travel between the table's highest and lowest cap rows: below
        the step's display and above its light. */
    void keepTravelBetweenDisplayAndLight (VOReze_Slider& fader, juce::Rectangle<int> tableBounds);
    void setSliderView (bool velocities);
    void applyStepLocks();
    void writeStepParameters (const std::array<int, 16>& notes, const std::array<int, 16>& velocities);
    std::array<int, 16> currentSteps (const std::array<juce::String, 16>& ids) const;
    int currentLength() const;
    void setViewProperty (int view);
    juce::Rectangle<int> lengthOverlayArea (int length) const;

    int lastLength = 16;
    bool playModeGestureOpen = false;
};
