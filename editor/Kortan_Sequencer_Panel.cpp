/*
 * Panel for the 16-step sequencer. Step notes and velocities live in parameters: faders and
 * displays are attached to them, while rotate and reset build whole new arrays and hand them to
 * writeStepParameters, which records them as one StepValuesChange undo step written through the
 * step locks. The slider view, the locks and the play mode are properties of the per-instance
 * tree. Controls write those properties, and valueTreePropertyChanged turns each change into
 * visibility, enabling and sequencer calls. The step lights come from a queue that the sequence
 * fills: its onStepLightsQueued callback starts a 10 ms timer, which drains the queue and stops
 * once it is empty.
 */
#include "editor/Kortan_Sequencer_Panel.h"

#include "editor/Vellix_UndoStep.h"
#include "gui/Paths.h"
#include "gui/ShownValue.h"
#include "layout/Vellix_LayoutTable.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/StateNodes.h"
#include "plugin/MidiCCManager.h"
#include "plugin/VellixAudioProcessor.h"

namespace SN = Constants::StateNodes;

namespace
{
// The one push-button image is shared by the record switch, the four action buttons and the MIDI
// drag button.
const juce::String pushButtonPicture { "3D/vellix-square-push-button.png" };
const juce::String lockClosed { "Lock-closed-39x39.png" };
const juce::String lockOpen { "Lock-open-39x39.png" };

juce::Image picture (const juce::String& key)
{
    return Paths::Images.getImage (key);
}

using StepValues = std::array<int, 16>;

/** Rotate and reset act whatever the note and velocity locks hold: their writes pass the
    lock, which still keeps host, patch and attachment changes out. The step parameters are
    the one source the sequencer plays from (through its parameter queue), so writing them
    keeps engine, host and patch together. */
void writeStepsThroughLocks (juce::AudioProcessorValueTreeState& tree, const StepValues& notes, const StepValues& velocities)
{
    // A missing parameter is skipped. The plain value is clamped to the parameter's range before
    // it is normalised: with a range of 0 to 127, a plain 130 is written as 127.
    const auto write = [&tree] (const juce::String& id, int plain)
    {
        auto* parameter = tree.getParameter (id);

        if (parameter == nullptr)
            return;

        const auto& range = parameter->getNormalisableRange();
        const auto normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, (float) plain));

        // Unchanged steps are not written, so they cause neither a host notification nor a tree
        // change.
        if (juce::approximatelyEqual (normalised, parameter->getValue()))
            return;

        // The lock is passed only for as long as this object exists, which is the one
        // setValueNotifyingHost call.
        const zandrel::ProcessorParameterBase::ScopedWriteThroughLock throughLock (parameter);
        parameter->setValueNotifyingHost (normalised);
    };

    // Each step's note and velocity are written one after the other, for steps 1 to 16.
    for (size_t i = 0; i < 16; ++i)
    {
        write (ParameterIDs::StepNotes[i], notes[i]);
        write (ParameterIDs::StepVelocities[i], velocities[i]);
    }
}

/** A rotate or reset as one undo step. Undo and redo write through the locks as the action
    did: the parameter tree's own record of the change is refused by a lock, and would leave
    locked steps as they were. */
class StepValuesChange : public juce::UndoableAction
{
public:
    // Both states are held whole, by value, so undo and redo do not depend on the parameters'
    // state at the time they run.
    StepValuesChange (juce::AudioProcessorValueTreeState& treeToUse, const StepValues& notesBefore, const StepValues& velocitiesBefore,
                      const StepValues& notesAfter, const StepValues& velocitiesAfter)
        : tree (treeToUse)
        , before { notesBefore, velocitiesBefore }
        , after { notesAfter, velocitiesAfter }
    {
    }

    // Runs when the undo manager first performs the action and again on each redo.
    bool perform() override
    {
        writeStepsThroughLocks (tree, after.first, after.second);
        return true;
    }

    // Writes back the arrays captured before the change.
    bool undo() override
    {
        writeStepsThroughLocks (tree, before.first, before.second);
        return true;
    }

    // The undo manager counts this action by its byte size against its limit.
    int getSizeInUnits() override { return (int) sizeof (*this); }

private:
    juce::AudioProcessorValueTreeState& tree;
    const std::pair<StepValues, StepValues> before, after;
};
} // namespace

//==============================================================================
Kortan_Sequencer_Panel::LockableSlider::LockableSlider()
    : ZD_ModdedComponentWrapper (picture ("3D/vellix-fader-caps/fader-cap-orange-dark.png"))
{
}

// The display lies over the fader, so it must let clicks through to the fader.
Kortan_Sequencer_Panel::LockableNoteDisplay::LockableNoteDisplay()
{
    // Presses go through to the fader beneath.
    display.setInterceptsMouseClicks (false, false);
}

Kortan_Sequencer_Panel::LockableVelocityDisplay::Vellix_VelocityDisplay::Vellix_VelocityDisplay()
    : FilmStripImage (picture ("3D/vellix-displays/velo-mode.png"), 128)
{
}

Kortan_Sequencer_Panel::LockableVelocityDisplay::LockableVelocityDisplay()
{
    // Same as the note display: presses reach the velocity fader beneath.
    display.setInterceptsMouseClicks (false, false);
}

// A message reaches the target only while the gate is armed. The first one disarms the gate, so
// any further messages are dropped until it is armed again.
void Kortan_Sequencer_Panel::DragGestureGate::actionListenerCallback (const juce::String& message)
{
    if (! armed || target == nullptr)
        return;

    armed = false;
    target->actionListenerCallback (message);
}

//==============================================================================
Kortan_Sequencer_Panel::Kortan_Sequencer_Panel (VellixAudioProcessor& p, juce::AudioProcessorValueTreeState& tree,
                                                juce::ValueTree& state, juce::Component& reference, Vellix_XMod_Panel& xmod)
    : Vellix_Panel_With_Modded_Params (tree, reference, xmod)
    , processorState (state)
    , treeState (tree)
    , processor (p)
    , recordSwitch (picture (pushButtonPicture))
    , lengthFader (picture ("3D/vellix-faders/fader-horizontal-centered.png"), 16)
    , randomiseButton (picture (pushButtonPicture))
    , rotateRightButton (picture (pushButtonPicture))
    , rotateLeftButton (picture (pushButtonPicture))
    , resetButton (picture (pushButtonPicture))
    , noteLockSwitch (picture (lockClosed), picture (lockOpen))
    , velocityLockSwitch (picture (lockClosed), picture (lockOpen))
    , sequencerLockSwitch (picture (lockClosed), picture (lockOpen))
    , midiDragButton (picture (pushButtonPicture))
{
    // This panel's own entry in the layout table; lengthOverlayArea also uses it to turn table
    // coordinates into panel-local ones.
    ownLayoutKey = "SequencerPanel";

    // Each step gets its own light, all drawn from the same red image.
    for (auto& led : stepLeds)
        led = std::make_unique<VOReze_Kortan_LED> (picture ("3D/vellix-LED-red.png"));

    keyDisplay.setStrip (picture ("3D/vellix-displays/note-mode-wide.png"), 49);

    // Removed again in the destructor.
    processorState.addListener (this);
    // The queue belongs to the processor's sequencer; this panel only reads from it, in
    // showCurrentSteps and timerCallback.
    stepLedQueue = &processor.getSequencer().getStepLedQueue();

    for (size_t i = 0; i < 16; ++i)
    {
        const auto& noteID = ParameterIDs::StepNotes[i];
        const auto& velocityID = ParameterIDs::StepVelocities[i];

        noteDisplays[i].display.init (this, tree, noteID);

        auto& velocityDisplay = velocityDisplays[i].display;
        addAndMakeVisible (velocityDisplay);
        velocityDisplay.setName (velocityID);

        // The velocity display is attached only when its parameter exists; otherwise it shows
        // without following any value.
        if (auto* parameter = tree.getParameter (velocityID))
            velocityDisplay.attachment = std::make_unique<zandrel::gui::SliderAttachment> (parameter, velocityDisplay, tree.undoManager, false, true);

        addAndMakeVisible (*stepLeds[i]);
        // The names run Step1Light to Step16Light, the same keys resized places the lights by.
        stepLeds[i]->setName ("Step" + juce::String ((int) i + 1) + "Light");
        stepLeds[i]->setInterceptsMouseClicks (false, false);

        Vellix_GUI_Base::initialiseSlider (noteSliders[i], noteID, true);
        Vellix_GUI_Base::initialiseSlider (velocitySliders[i], velocityID, true);
        velocitySliders[i].slider.thumbImage = picture ("3D/vellix-fader-caps/fader-cap-purple.png");
        velocitySliders[i].slider.repaint();
        // Velocity faders start hidden; setSliderView swaps the faders and displays of the two
        // views.
        velocitySliders[i].slider.setVisible (false);

        // A step's displays sit over the top of its faders' travel: they stay above the
        // channel and its light so they can always be read. They take no clicks, so a press
        // there still reaches the fader below.
        noteDisplays[i].display.toFront (false);
        velocityDisplay.toFront (false);
    }

    // The sequencer/arpeggiator mode switch; arpModeListener below reacts to the same parameter.
    modeSwitch.init (this, tree, ParameterIDs::SeqArpMode);

    if (midiCCManager != nullptr)
        modeSwitch.setMidiCCManager (*midiCCManager);

    // The length fader is laid horizontally and jumps to where it is pressed.
    Vellix_GUI_Base::initialiseFilmstrip (lengthFader, ParameterIDs::SequencerLength, false);
    lengthFader.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    lengthFader.slider.setSliderSnapsToMousePosition (true);

    Vellix_GUI_Base::initialiseFilmstrip (swingKnob, ParameterIDs::SequencerSwing, true);
    Vellix_GUI_Base::initialiseFilmstrip (rateKnob, ParameterIDs::SequencerRate, true);

    // Play mode is a property of the per-instance tree, not a parameter, so the knob is wired by
    // hand here instead of through an attachment.
    auto& playMode = playModeKnob.slider;
    addAndMakeVisible (playMode);
    playMode.setName (SN::SequencerPlayMode.toString());
    playMode.setLookAndFeel (&filmstripLook);

    if (midiCCManager != nullptr)
        playMode.setMidiCCManager (*midiCCManager);

    // Four positions, 0 to 3.
    playMode.setRange (0.0, 3.0, 1.0);

    // One undo step per drag, wheel turn or arrow key, each of which the slider announces as a
    // gesture; a change from anywhere else is a step of its own too.
    playMode.onDragStart = [this]
    {
        // While a gesture is open, every value change joins the transaction started here, so a
        // drag becomes one undo step.
        playModeGestureOpen = true;

        if (auto* undo = treeState.undoManager)
            undo->beginNewTransaction();
    };
    playMode.onDragEnd = [this]
    { playModeGestureOpen = false; };
    playMode.onValueChange = [this]
    {
        auto* undo = treeState.undoManager;

        // A change with no gesture open starts a transaction of its own.
        if (undo != nullptr && ! playModeGestureOpen)
            undo->beginNewTransaction();

        // The panel hears its own write too (it only shows the value the knob holds): a write
        // that left it out would leave it out of the redo as well, and the knob behind.
        processorState.setProperty (SN::SequencerPlayMode, playModeKnob.slider.getValue(), undo);
    };

    // rotateRight passes left = false, rotateLeft passes left = true.
    const std::pair<ZD_ButtonWrapper*, std::function<void()>> actions[] {
        { &randomiseButton, [this]
          { randomise(); } },
        { &rotateRightButton, [this]
          { rotate (false); } },
        { &rotateLeftButton, [this]
          { rotate (true); } },
        { &resetButton, [this]
          { resetSteps(); } },
    };

    for (const auto& [wrapper, action] : actions)
    {
        addAndMakeVisible (wrapper->button);
        wrapper->button.setLookAndFeel (&squarePushLook);
        wrapper->button.onClick = action;
    }

    // These names match the keys resized looks the buttons up by.
    randomiseButton.button.setName ("RandomiseButton");
    rotateRightButton.button.setName ("RotateRightButton");
    rotateLeftButton.button.setName ("RotateLeftButton");
    resetButton.button.setName ("ResetButton");

    addAndMakeVisible (viewSwitch);

    if (midiCCManager != nullptr)
        viewSwitch.setMidiCCManager (*midiCCManager);

    viewSwitch.setName (SN::SequencerSliderView.toString());
    // The switch's value is rounded: 0 is the notes view, 1 is the velocities view.
    viewSwitch.onValueChange = [this]
    { setViewProperty (juce::roundToInt (viewSwitch.getValue())); };

    addAndMakeVisible (notesClickArea);
    addAndMakeVisible (velocitiesClickArea);
    notesClickArea.setName ("NotesClickArea");
    velocitiesClickArea.setName ("VelocitiesClickArea");
    // Each click area selects its view directly; setViewProperty ignores a click on the view
    // already shown.
    notesClickArea.onClick = [this]
    { setViewProperty (0); };
    velocitiesClickArea.onClick = [this]
    { setViewProperty (1); };

    // The sequencer lock is added separately, after its overlay, so it is stacked above the
    // overlay.
    for (auto* lock : { &noteLockSwitch, &velocityLockSwitch })
    {
        addAndMakeVisible (lock->imageSwitch);
        lock->imageSwitch.setLookAndFeel (&lockSwitchLook);
    }

    addAndMakeVisible (midiDragButton.button);
    midiDragButton.button.setName ("MidiDragButton");
    midiDragButton.button.setLookAndFeel (&squarePushLook);
    midiDragButton.button.isDragSource = true;
    // MidiMaker gets both the gate, which forwards the button's actions to it, and midiFileDrag;
    // the destructor clears the drag again.
    midiDragGate.target = &processor.getMidiMaker();
    processor.getMidiMaker().setDrag (&midiFileDrag);
    // The gate hears the button's action messages and its mouse events alike.
    midiDragButton.button.addActionListener (&midiDragGate);
    midiDragButton.button.addMouseListener (&midiDragGate, false);

    Vellix_GUI_Base::initialiseFilmstrip (noteOrderKnob, ParameterIDs::SequencerNoteOrder, true);
    initialiseSwitch (recordSwitch, ParameterIDs::Record, false);
    recordSwitch.imageSwitch.setLookAndFeel (&squarePushLook);
    squarePushLook.invert();
    recordSwitch.invert();

    lowerLimitDisplay.init (this, tree, ParameterIDs::SequencerRandomiseLowerLimit);
    upperLimitDisplay.init (this, tree, ParameterIDs::SequencerRandomiseUpperLimit);

    addAndMakeVisible (keyDisplay);
    keyDisplay.setName (ParameterIDs::SequencerRandomiseKey);

    if (auto* parameter = tree.getParameter (ParameterIDs::SequencerRandomiseKey))
        keyDisplay.attachment = std::make_unique<zandrel::gui::SliderAttachment> (parameter, keyDisplay, tree.undoManager, false, true);

    // Item IDs: 1 is OFF, and for root index r (0 to 11) the four scales take r+2, r+14, r+26 and
    // r+38, so D Harmonic is 2+14 = 16. The IDs run from 1 to 49, one for each frame of the key
    // display's strip.
    keyDisplay.menu.addItem (1, "OFF");
    const char* roots[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    for (int r = 0; r < 12; ++r)
    {
        juce::PopupMenu scales;
        scales.addItem (r + 2, "Major");
        scales.addItem (r + 14, "Harmonic");
        scales.addItem (r + 26, "Melodic");
        scales.addItem (r + 38, "Natural");
        keyDisplay.menu.addSubMenu (roots[r], scales);
    }

    // Hidden until SequencerLock turns it on.
    addChildComponent (sequencerLockOverlay);
    addAndMakeVisible (sequencerLockSwitch.imageSwitch);
    sequencerLockSwitch.imageSwitch.setLookAndFeel (&lockSwitchLook);

    const std::pair<ZD_SwitchWrapper*, juce::Identifier> locks[] {
        { &noteLockSwitch, SN::NoteLock }, { &velocityLockSwitch, SN::VelocityLock }, { &sequencerLockSwitch, SN::SequencerLock }
    };

    // Each lock's click writes its tree property; valueTreePropertyChanged then applies the lock
    // to the faders, the overlays and the sequencer.
    for (const auto& [lock, property] : locks)
    {
        auto& button = lock->imageSwitch;
        button.setName (property.toString());
        button.setClickingTogglesState (true);
        // The write passes no undo manager, so lock changes are left out of undo. &button refers
        // to a member and so lives as long as the panel.
        button.onClick = [this, &button, id = property]
        { processorState.setProperty (id, button.getToggleState(), nullptr); };
    }

    addChildComponent (noteLockOverlay);
    addChildComponent (velocityLockOverlay);

    // The overlay follows the length, whatever sets it.
    lengthListener.attachToValueTreeParameter (
        tree.getParameter (ParameterIDs::SequencerLength), [this] (float length)
        { showLength (juce::roundToInt (length)); },
        true);
    // Hidden until showLength finds a length below 16.
    addChildComponent (lengthOverlay);

    arpModeListener.attachToValueTreeParameter (
        tree.getParameter (ParameterIDs::SeqArpMode), [this] (float mode)
        {
            // Only mode 2 shows the two arp overlays; every other mode hides them.
            const auto arp = juce::roundToInt (mode) == 2;
            arpStepsOverlay.setVisible (arp);
            arpPlayModeOverlay.setVisible (arp); },
        true);
    addChildComponent (arpStepsOverlay);
    addChildComponent (arpPlayModeOverlay);

    // Brings the lights to the sequencer's current state before any queued event is drained.
    showCurrentSteps();

    // The lights are drained every 10 ms while the sequence queues them, and not at all
    // while it queues none.
    processor.getSequencer().getSequence().onStepLightsQueued = [this]
    {
        // The timer is started only when it is not already running, so repeated calls do not
        // restart its 10 ms interval.
        if (! isTimerRunning())
            startTimer (10);
    };
}

void Kortan_Sequencer_Panel::showCurrentSteps()
{
    // What the sequence queued while no panel was open is history: the lights show where it
    // stands now, and only changes from here on are drained.
    if (stepLedQueue != nullptr)
        while (stepLedQueue->getNumReady() > 0)
            stepLedQueue->read();

    // lit is a bit mask with bit i for step i: a value of 5 (binary 101) lights Step1Light and
    // Step3Light and turns off the other fourteen.
    const auto lit = processor.getSequencer().getLitSteps();

    for (size_t i = 0; i < stepLeds.size(); ++i)
        stepLeds[i]->setLit ((lit >> i) & 1u);
}

Kortan_Sequencer_Panel::~Kortan_Sequencer_Panel()
{
    // The callback is cleared first so that nothing can restart the timer during teardown; then
    // the timer is stopped.
    processor.getSequencer().getSequence().onStepLightsQueued = nullptr;
    stopTimer();
    processorState.removeListener (this);
    midiDragButton.button.removeActionListener (&midiDragGate);
    midiDragButton.button.removeMouseListener (&midiDragGate);
    processor.getMidiMaker().setDrag (nullptr);

    // Detaches the shared looks from every button and switch that was given one.
    for (auto* b : { &randomiseButton.button, &rotateRightButton.button, &rotateLeftButton.button, &resetButton.button,
                     &midiDragButton.button })
        b->setLookAndFeel (nullptr);

    for (auto* s : { &noteLockSwitch.imageSwitch, &velocityLockSwitch.imageSwitch, &sequencerLockSwitch.imageSwitch,
                     &recordSwitch.imageSwitch })
        s->setLookAndFeel (nullptr);

    playModeKnob.slider.setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> Kortan_Sequencer_Panel::lengthOverlayArea (int length) const
{
    // Panel-local rows do not depend on where the main section sits, so the overlay covers
    // the steps in the collapsed view as in the extended one.
    const auto area = Vellix_LayoutTable::lengthOverlayBounds (length, true);

    // An empty area from the table gives an empty rectangle and so a zero-sized overlay.
    if (area.isEmpty())
        return {};

    const auto* own = Vellix_LayoutTable::find (ownLayoutKey);
    // Table bounds are converted into this panel's coordinates by subtracting the panel's own
    // table position. Without that entry they are used as they are.
    return own != nullptr ? area - own->bounds().getPosition() : area;
}

void Kortan_Sequencer_Panel::showLength (int length)
{
    // Remembered so resized can place the overlay again after a layout change.
    lastLength = length;

    // At length 16 every step plays and there is nothing to cover. A length below 1 is also
    // hidden.
    if (length >= 16 || length < 1)
    {
        lengthOverlay.setBounds ({});
        lengthOverlay.setVisible (false);
        return;
    }

    lengthOverlay.setBounds (lengthOverlayArea (length));
    lengthOverlay.setVisible (true);
}

void Kortan_Sequencer_Panel::resized()
{
    using namespace Vellix_LayoutTable;

    // Keys run Step1Note, Step1Velocity, Step1Display and so on. A step's note and velocity
    // displays share one Display key and sit in the same place, with only one of them visible per
    // view.
    for (int i = 0; i < 16; ++i)
    {
        const auto n = juce::String (i + 1);
        placeFromTable (noteSliders[(size_t) i].slider, "Step" + n + "Note");
        placeFromTable (velocitySliders[(size_t) i].slider, "Step" + n + "Velocity");
        placeFromTable (noteDisplays[(size_t) i].display, "Step" + n + "Display");
        placeFromTable (velocityDisplays[(size_t) i].display, "Step" + n + "Display");
        placeFromTable (*stepLeds[(size_t) i], "Step" + n + "Light");

        // Runs after placement, so the travel limits match the new fader bounds.
        keepTravelBetweenDisplayAndLight (noteSliders[(size_t) i].slider, stepNoteFaderBounds (i));
        keepTravelBetweenDisplayAndLight (velocitySliders[(size_t) i].slider, stepVelocityFaderBounds (i));
    }

    placeFromTable (modeSwitch, ParameterIDs::SeqArpMode);
    placeFromTable (playModeKnob.slider, SN::SequencerPlayMode.toString());
    placeFromTable (rateKnob.slider, ParameterIDs::SequencerRate);
    placeFromTable (noteOrderKnob.slider, ParameterIDs::SequencerNoteOrder);
    placeFromTable (swingKnob.slider, ParameterIDs::SequencerSwing);
    placeFromTable (recordSwitch.imageSwitch, ParameterIDs::Record);
    placeFromTable (resetButton.button, "ResetButton");
    placeFromTable (midiDragButton.button, "MidiDragButton");
    placeFromTable (rotateRightButton.button, "RotateRightButton");
    placeFromTable (randomiseButton.button, "RandomiseButton");
    placeFromTable (rotateLeftButton.button, "RotateLeftButton");
    placeFromTable (lengthFader.slider, ParameterIDs::SequencerLength);
    placeFromTable (lowerLimitDisplay, ParameterIDs::SequencerRandomiseLowerLimit);
    placeFromTable (keyDisplay, ParameterIDs::SequencerRandomiseKey);
    placeFromTable (upperLimitDisplay, ParameterIDs::SequencerRandomiseUpperLimit);
    placeFromTable (noteLockSwitch.imageSwitch, SN::NoteLock.toString());
    placeFromTable (velocityLockSwitch.imageSwitch, SN::VelocityLock.toString());
    placeFromTable (viewSwitch, SN::SequencerSliderView.toString());
    placeFromTable (notesClickArea, "NotesClickArea");
    placeFromTable (velocitiesClickArea, "VelocitiesClickArea");
    placeFromTable (sequencerLockSwitch.imageSwitch, SN::SequencerLock.toString());
    placeFromTable (arpStepsOverlay, "ArpStepsOverlay");
    placeFromTable (arpPlayModeOverlay, "ArpPlayModeOverlay");
    placeFromTable (noteLockOverlay, "StepLockOverlay");
    placeFromTable (velocityLockOverlay, "StepLockOverlay");
    placeFromTable (sequencerLockOverlay, "SequencerLockOverlay");

    // Keeps a visible length overlay over the right steps after a layout change.
    if (lastLength < 16)
        lengthOverlay.setBounds (lengthOverlayArea (lastLength));
}

void Kortan_Sequencer_Panel::keepTravelBetweenDisplayAndLight (VOReze_Slider& fader, juce::Rectangle<int> tableBounds)
{
    // start is the gap from the fader's top down to the highest cap row, and end is the gap from
    // the lowest cap row down to its bottom, each clamped to 0 through its height. With y = 100,
    // height 200, highest row 130 and lowest row 260, start = 30 and end = 300 - 260 = 40.
    const auto start = juce::jlimit (0, tableBounds.getHeight(), Vellix_LayoutTable::stepCapHighestRow - tableBounds.getY());
    const auto end = juce::jlimit (0, tableBounds.getHeight(), tableBounds.getBottom() - Vellix_LayoutTable::stepCapLowestRow);

    // The fader is re-laid and repainted only when an inset actually changes.
    if (start != fader.travelStartInset || end != fader.travelEndInset)
    {
        fader.travelStartInset = start;
        fader.travelEndInset = end;
        fader.resized();
        fader.repaint();
    }
}

//==============================================================================
void Kortan_Sequencer_Panel::timerCallback()
{
    // With nothing queued the timer stops itself; onStepLightsQueued starts it again when the
    // sequence queues more.
    if (stepLedQueue == nullptr || stepLedQueue->getNumReady() == 0)
    {
        stopTimer();
        return;
    }

    // Only the events ready at the start of the tick are read; anything queued meanwhile waits for
    // the next tick. Step indexes outside 0 to 15 are ignored.
    for (auto n = stepLedQueue->getNumReady(); n > 0; --n)
    {
        const auto event = stepLedQueue->read();

        if (juce::isPositiveAndBelow (event.step, (int) stepLeds.size()))
            stepLeds[(size_t) event.step]->setLit (event.lit);
    }
}

void Kortan_Sequencer_Panel::setSliderView (bool velocities)
{
    for (size_t i = 0; i < 16; ++i)
    {
        noteSliders[i].slider.setVisible (! velocities);
        noteDisplays[i].display.setVisible (! velocities);
        velocitySliders[i].slider.setVisible (velocities);
        velocityDisplays[i].display.setVisible (velocities);
    }

    // dontSendNotification keeps the switch's onValueChange from writing the property back.
    viewSwitch.setValue (velocities ? 1.0 : 0.0, juce::dontSendNotification);
    // Each lock overlay shows only while its lock is on and its view is the one shown.
    noteLockOverlay.setVisible (! velocities && isNoteLocked);
    velocityLockOverlay.setVisible (velocities && isVelocityLocked);
}

void Kortan_Sequencer_Panel::applyStepLocks()
{
    for (size_t i = 0; i < 16; ++i)
    {
        // A fader is enabled only when neither its own lock nor the sequencer lock is on.
        noteSliders[i].slider.setEnabled (! isNoteLocked && ! isSequencerLocked);
        velocitySliders[i].slider.setEnabled (! isVelocityLocked && ! isSequencerLocked);
    }
}

void Kortan_Sequencer_Panel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tree is also written on the audio thread (the tempo): only the keys below, which
    // the message thread writes, lead to reading the tree or to component work.
    const auto velocitiesShown = [&tree]
    { return (bool) tree.getProperty (SN::SequencerSliderView, false); };

    if (property == SN::SequencerSliderView)
    {
        setSliderView (velocitiesShown());
    }
    else if (property == SN::SequencerLock)
    {
        // Locking disables every child. The lock switch is then re-enabled so the sequencer can be
        // unlocked. On unlocking, every child is enabled again, and applyStepLocks disables the
        // faders whose own lock is still on.
        isSequencerLocked = tree[property];

        for (auto* child : getChildren())
            child->setEnabled (! isSequencerLocked);

        sequencerLockSwitch.imageSwitch.setEnabled (true);
        sequencerLockOverlay.setVisible (isSequencerLocked);
        sequencerLockSwitch.imageSwitch.setToggleState (isSequencerLocked, juce::dontSendNotification);

        // Unlocking the sequencer leaves the note and velocity locks in force.
        applyStepLocks();
    }
    else if (property == SN::SequencerPlayMode)
    {
        // showValue moves the knob to the stored play mode.
        zandrel::gui::showValue (playModeKnob.slider, (double) tree[property]);
    }
    else if (property == SN::NoteLock)
    {
        isNoteLocked = tree[property];
        // The lock also goes to the sequencer itself, not only to the faders here.
        processor.getSequencer().setNoteLock (isNoteLocked);
        noteLockOverlay.setVisible (! velocitiesShown() && isNoteLocked);
        noteLockSwitch.imageSwitch.setToggleState (isNoteLocked, juce::dontSendNotification);
        applyStepLocks();
    }
    else if (property == SN::VelocityLock)
    {
        isVelocityLocked = tree[property];
        // As for the note lock: the sequencer takes the velocity lock too.
        processor.getSequencer().setVelocityLock (isVelocityLocked);
        velocityLockOverlay.setVisible (velocitiesShown() && isVelocityLocked);
        velocityLockSwitch.imageSwitch.setToggleState (isVelocityLocked, juce::dontSendNotification);
        applyStepLocks();
    }
}

void Kortan_Sequencer_Panel::setViewProperty (int view)
{
    // Returns only when the property exists and already holds this view. An absent property reads
    // as 0, so a first click on view 0 still writes it.
    if ((int) processorState.getProperty (SN::SequencerSliderView, 0) == view
        && processorState.hasProperty (SN::SequencerSliderView))
        return;

    // Each view change becomes its own undo step.
    if (auto* undo = treeState.undoManager)
        undo->beginNewTransaction();

    processorState.setProperty (SN::SequencerSliderView, (double) view, treeState.undoManager);
}

//==============================================================================
std::array<int, 16> Kortan_Sequencer_Panel::rotated (std::array<int, 16> values, int length, bool left)
{
    // Only the first l steps (l clamped to 1 through 16) move; later steps stay put. With l = 4
    // and steps a b c d e, rotating left gives b c d a e and rotating right gives d a b c e.
    const auto l = juce::jlimit (1, 16, length);

    if (left)
        std::rotate (values.begin(), values.begin() + 1, values.begin() + l);
    else
        std::rotate (values.begin(), values.begin() + (l - 1), values.begin() + l);

    return values;
}

int Kortan_Sequencer_Panel::keyRootNote (int randomiseKey)
{
    int root = -1, scale = 0;
    Kortan_Sequencer::rootAndScaleForKey (randomiseKey, root, scale);
    // The root from rootAndScaleForKey is added to 60: a root of 2 gives 62.
    return 60 + root;
}

std::array<int, 16> Kortan_Sequencer_Panel::currentSteps (const std::array<juce::String, 16>& ids) const
{
    std::array<int, 16> values {};

    // A step whose parameter is missing reads as 0.
    for (size_t i = 0; i < 16; ++i)
        if (auto* parameter = treeState.getParameter (ids[i]))
            values[i] = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));

    return values;
}

int Kortan_Sequencer_Panel::currentLength() const
{
    auto* parameter = treeState.getParameter (ParameterIDs::SequencerLength);
    // A missing length parameter counts as 16, so rotate then works on all steps.
    return parameter != nullptr ? juce::jlimit (1, 16, juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()))) : 16;
}

void Kortan_Sequencer_Panel::writeStepParameters (const std::array<int, 16>& notes, const std::array<int, 16>& velocities)
{
    const auto notesBefore = currentSteps (ParameterIDs::StepNotes);
    const auto velocitiesBefore = currentSteps (ParameterIDs::StepVelocities);
    auto* undo = treeState.undoManager;

    // Without an undo manager the arrays are written directly, as no undo step is recorded.
    if (undo == nullptr)
    {
        writeStepsThroughLocks (treeState, notes, velocities);
        return;
    }

    // An unchanged pair of arrays records nothing, so no empty undo step is left.
    if (notesBefore == notes && velocitiesBefore == velocities)
        return;

    // An undo step of its own: the parameter tree's record of earlier edits is closed first,
    // and its record of this change joins the action's step.
    [[maybe_unused]] auto flushed = treeState.copyState();
    undo->beginNewTransaction();
    undo->perform (new StepValuesChange (treeState, notesBefore, velocitiesBefore, notes, velocities));
    // The second flush puts the tree's own record of this change into the action's transaction,
    // before the next one is opened.
    flushed = treeState.copyState();
    undo->beginNewTransaction();
}

void Kortan_Sequencer_Panel::rotate (bool left)
{
    // Both arrays rotate over the same played length, so each note stays paired with its velocity.
    const auto length = currentLength();
    writeStepParameters (rotated (currentSteps (ParameterIDs::StepNotes), length, left),
                         rotated (currentSteps (ParameterIDs::StepVelocities), length, left));
}

void Kortan_Sequencer_Panel::resetSteps()
{
    // Only the play and recording positions move: held and latched keys stay and the sequence
    // goes on from its first step. They belong to the audio thread, which takes the request
    // at the start of its next block.
    processor.getSequencer().resetPlayPosition();

    // A missing key parameter counts as key 0.
    auto* key = treeState.getParameter (ParameterIDs::SequencerRandomiseKey);
    const auto root = keyRootNote (key != nullptr ? juce::roundToInt (key->convertFrom0to1 (key->getValue())) : 0);

    std::array<int, 16> notes, velocities;
    // Every step gets the key's root note and a velocity of 60, written as one undo step.
    notes.fill (root);
    velocities.fill (60);
    writeStepParameters (notes, velocities);
}

void Kortan_Sequencer_Panel::randomise()
{
    // The sequencer does the randomising; wrapping the call keeps its parameter writes together as
    // one undo step.
    inOwnUndoStep (treeState, [this]
                   { processor.getSequencer().triggerRandomise(); });
}
