/*
 * Checks that the two sections' controls fill the layout table's rectangles in view coordinates,
 * carry the expected names and, where marked, are what a click at the rectangle's centre reaches.
 * A further test sets every sequencer length from 1 to 16 and checks that the length overlay
 * covers exactly the steps beyond it. The layout tests gather Placed records and pass them to
 * expectPlaced, which checks them in list order. The screenshot fixture installs an image source
 * reading the build's artwork folder before the base setup creates the sections, and removes it
 * only after the base teardown, then writes a snapshot of the view with the sequencer shown.
 */
#include "PlayPanelFixture.h"
#include "support/BuildFolder.h"

namespace vellix::test
{
namespace
{
// One control together with the layout entry it must fill and the name it must carry.
struct Placed
{
    juce::Component* control;
    juce::String key; // layout table entry
    juce::String name; // expected component name; empty: not checked
    // False for controls that another component covers at their centre, such as overlapping pads
    // and buttons.
    bool takesClicks; // the control itself is what a click at its centre reaches
};

class PlayPanelLayout : public PlayPanelFixture
{
protected:
    void expectPlaced (const std::vector<Placed>& placed)
    {
        for (const auto& p : placed)
        {
            // Every failure inside this iteration is reported with the layout key.
            SCOPED_TRACE (p.key.toStdString());
            // A fatal assertion here returns from expectPlaced only, so a null control or an
            // unknown key ends the check of the rest of the list.
            ASSERT_NE (p.control, nullptr);
            const auto* entry = Vellix_LayoutTable::find (p.key);
            ASSERT_NE (entry, nullptr);
            // getLocalArea maps the control's own bounds through every parent offset into view
            // coordinates, so a wrong offset anywhere in the chain fails here even if the
            // control's own bounds look right.
            EXPECT_EQ (view.getLocalArea (p.control, p.control->getLocalBounds()), entry->bounds());

            if (p.name.isNotEmpty())
                EXPECT_EQ (p.control->getName(), p.name);

            if (p.takesClicks)
            {
                // getComponentAt hit-tests from the topmost child down, honouring visibility,
                // order and hitTest; a hit on a descendant also counts, since a control built from
                // children is reached through one of them.
                auto* hit = view.getComponentAt (entry->bounds().getCentre());
                EXPECT_TRUE (hit == p.control || (hit != nullptr && p.control->isParentOf (hit)))
                    << "reached " << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
            }
        }
    }
};

TEST_F (PlayPanelLayout, SequencerColumnsAndGlobalsSitAtTheirRectangles)
{
    // The sequencer's visibility lives in the processor state; the panel must show the sequencer
    // and hide the keyboard before any rectangle is checked.
    state().setProperty (SN::SequencerVisible, true, nullptr);
    auto& s = sequencer();
    ASSERT_TRUE (s.isVisible());
    ASSERT_FALSE (main->keyboardSequencerPanel.keyboardPanel.isVisible());
    std::vector<Placed> placed;

    // Five components per step; both displays of a step are expected at the same entry, and only
    // the note slider is expected to take clicks at its centre.
    for (size_t i = 0; i < 16; ++i)
    {
        // n is 1-based for the keys while i indexes the arrays, so i 0 checks Step1Note against
        // the first step's parameter.
        const auto n = juce::String ((int) i + 1);
        placed.push_back ({ &s.noteSliders[i].slider, "Step" + n + "Note", ParameterIDs::StepNotes[i], true });
        placed.push_back ({ &s.noteDisplays[i].display, "Step" + n + "Display", ParameterIDs::StepNotes[i], false });
        placed.push_back ({ &s.velocityDisplays[i].display, "Step" + n + "Display", ParameterIDs::StepVelocities[i], false });
        placed.push_back ({ &s.velocitySliders[i].slider, "Step" + n + "Velocity", ParameterIDs::StepVelocities[i], false });
        placed.push_back ({ s.stepLeds[i].get(), "Step" + n + "Light", "Step" + n + "Light", false });
    }

    // Controls of the whole sequencer; an empty name checks bounds only, and the overlays are not
    // expected to take clicks at their centres.
    placed.insert (placed.end(), {
                                     { &s.modeSwitch, ParameterIDs::SeqArpMode, ParameterIDs::SeqArpMode, true },
                                     { &s.playModeKnob.slider, "SequencerPlayMode", "SequencerPlayMode", true },
                                     { &s.rateKnob.slider, ParameterIDs::SequencerRate, ParameterIDs::SequencerRate, true },
                                     { &s.noteOrderKnob.slider, ParameterIDs::SequencerNoteOrder, ParameterIDs::SequencerNoteOrder, true },
                                     { &s.swingKnob.slider, ParameterIDs::SequencerSwing, ParameterIDs::SequencerSwing, true },
                                     { &s.recordSwitch.imageSwitch, ParameterIDs::Record, ParameterIDs::Record, true },
                                     { &s.resetButton.button, "ResetButton", "ResetButton", true },
                                     { &s.midiDragButton.button, "MidiDragButton", "MidiDragButton", true },
                                     { &s.rotateRightButton.button, "RotateRightButton", "RotateRightButton", true },
                                     { &s.randomiseButton.button, "RandomiseButton", "RandomiseButton", true },
                                     { &s.rotateLeftButton.button, "RotateLeftButton", "RotateLeftButton", true },
                                     { &s.lengthFader.slider, ParameterIDs::SequencerLength, ParameterIDs::SequencerLength, true },
                                     { &s.lowerLimitDisplay, ParameterIDs::SequencerRandomiseLowerLimit, ParameterIDs::SequencerRandomiseLowerLimit, true },
                                     { &s.keyDisplay, ParameterIDs::SequencerRandomiseKey, ParameterIDs::SequencerRandomiseKey, true },
                                     { &s.upperLimitDisplay, ParameterIDs::SequencerRandomiseUpperLimit, ParameterIDs::SequencerRandomiseUpperLimit, true },
                                     { &s.noteLockSwitch.imageSwitch, "NoteLock", "NoteLock", true },
                                     { &s.velocityLockSwitch.imageSwitch, "VelocityLock", "VelocityLock", true },
                                     { &s.viewSwitch, "SequencerSliderView", "SequencerSliderView", true },
                                     { &s.notesClickArea, "NotesClickArea", {}, true },
                                     { &s.velocitiesClickArea, "VelocitiesClickArea", {}, true },
                                     { &s.sequencerLockSwitch.imageSwitch, "SequencerLock", "SequencerLock", true },
                                     { &s.arpStepsOverlay, "ArpStepsOverlay", {}, false },
                                     { &s.arpPlayModeOverlay, "ArpPlayModeOverlay", {}, false },
                                     { &s.noteLockOverlay, "StepLockOverlay", {}, false },
                                     { &s.sequencerLockOverlay, "SequencerLockOverlay", {}, false },
                                 });
    expectPlaced (placed);
}

TEST_F (PlayPanelLayout, PerformanceVoiceAndCrossModulationControlsSitAtTheirRectangles)
{
    auto& p = performance();
    auto& v = main->performPanel;
    auto& x = xmod();
    // The cross-modulation faders and knobs are expected under the names of the parameters they
    // edit right after setup, which differ from their layout keys.
    std::vector<Placed> placed {
        { &p.bendFlatPad, "PPCBendFlat", "PPC Bend Flat Slider", true },
        { &p.lfoDepthPad, "PPCLfoDepth", "PPC LFO Depth Slider", false }, // the three pads overlap
        { &p.bendSharpPad, "PPCBendSharp", "PPC Bend Sharp Slider", true },
        { &p.holdSwitch.imageSwitch, "KeyboardHold", "KeyboardHold", true },
        { &p.sequencerViewSwitch, "isSequencerVisible", "isSequencerVisible", true },
        { &p.seqArpLamp, "SeqArpLamp", "SeqArpLamp", false },
        { &p.bendRangeKnob.slider, "BendRange", ParameterIDs::BendRange, true },
        { &p.bendRangeLockOverlay, "BendRangeLockOverlay", {}, false },
        { &p.bendRangeLockSwitch.imageSwitch, "bendRangeLock", "bendRangeLock", true },
        { &p.vintageKnob.slider, "Vintage", ParameterIDs::Vintage, true },
        { &v.keyboardModeSwitches[0].imageSwitch, "KeyboardMode.Mono", ParameterIDs::KeyboardMode, true },
        { &v.keyboardModeSwitches[1].imageSwitch, "KeyboardMode.Legato", ParameterIDs::KeyboardMode, true },
        { &v.keyboardModeSwitches[3].imageSwitch, "KeyboardMode.Poly", ParameterIDs::KeyboardMode, true },
        { &v.unisonSwitch.imageSwitch, ParameterIDs::Unison, ParameterIDs::Unison, false },
        { &v.detuneKnob.slider, ParameterIDs::DetuneAmount, ParameterIDs::DetuneAmount, false },
        { &v.panSpreadKnob.slider, ParameterIDs::PanSpread, ParameterIDs::PanSpread, false },
        { &v.panModeSwitch.imageSwitch, ParameterIDs::PanMode, ParameterIDs::PanMode, true },
        { &v.polyphonyDisplay.slider, ParameterIDs::Polyphony, ParameterIDs::Polyphony, true },
        { &v.outputKnob.slider, ParameterIDs::OutputAmp, ParameterIDs::OutputAmp, true },
        { &main->keyboardSequencerPanel.keyboardPanel, "Keyboard", {}, false },
        { &x.copyButton.button, "CopyButton", {}, false }, // Copy, Paste and Clear overlap
        { &x.clearButton.button, "ClearButton", {}, true },
        { &x.xmodSyncSwitch.imageSwitch, ParameterIDs::XModSync, ParameterIDs::XModSync, true },
        { x.selectedParameterDisplay.get(), "SelectedParameterDisplay", {}, false },
        { &x.xlfoPanel.lfoDepthFader.slider, "XLfoDepth", "VCFFreqLfoDepth", false },
        { &x.xlfoPanel.lfoRateFader.slider, "XLfoRate", "VCFFreqLfoRate", true },
        { &x.xlfoPanel.lfoFadeInFader.slider, "XLfoFadeIn", "VCFFreqLfoFadeIn", true },
        { &x.xlfoPanel.lfoSnHFader.slider, "XLfoSnH", "VCFFreqLfoSnH", true },
        { &x.xlfoPanel.resyncSwitch.imageSwitch, "XLfoResync", "XLfoResync", true },
        { x.xlfoPanel.display.get(), "XLfoDisplay", {}, false },
        { &x.xadsrPanel.envAmpKnob.slider, "XAdsrAmount", "VCFFreqEnvAmp", true },
        { &x.xadsrPanel.envVeloKnob.slider, "XAdsrVelocity", "VCFFreqEnvVelo", true },
        { &x.xadsrPanel.envAttackFader.slider, "XAdsrAttack", "VCFFreqEnvAttack", false },
        { &x.xadsrPanel.envDecayFader.slider, "XAdsrDecay", "VCFFreqEnvDecay", false },
        { &x.xadsrPanel.envSusLvlFader.slider, "XAdsrSustainLevel", "VCFFreqEnvSusLvl", false },
        { &x.xadsrPanel.envSusTimeFader.slider, "XAdsrSustainTime", "VCFFreqEnvSusTime", false },
        { &x.xadsrPanel.envReleaseFader.slider, "XAdsrRelease", "VCFFreqEnvRelease", true },
        { x.xadsrPanel.display.get(), "XAdsrDisplay", {}, false },
    };

    // Six wave switches, keyed and named XLfoWave1 to XLfoWave6, none of them expected to take
    // clicks at its centre.
    for (int i = 0; i < 6; ++i)
        placed.push_back ({ &x.xlfoPanel.waveSwitches[(size_t) i].imageSwitch, "XLfoWave" + juce::String (i + 1), "XLfoWave" + juce::String (i + 1), false });

    expectPlaced (placed);
}

TEST_F (PlayPanelLayout, LengthOverlayCoversTheStepsBeyondEveryLength)
{
    auto& s = sequencer();

    // Every length the sequencer offers; the overlay must be hidden at 16 and shown below it.
    for (int length = 1; length <= 16; ++length)
    {
        SCOPED_TRACE (length);
        setPlain (ParameterIDs::SequencerLength, (float) length);
        // The overlay follows the parameter asynchronously, so the message loop is pumped until it
        // agrees, and the test stops rather than check stale bounds.
        ASSERT_TRUE (pumpUntil ([&]
                                { return s.lengthOverlay.isVisible() == (length < 16); }));

        if (length == 16)
            continue;

        const auto area = view.getLocalArea (&s.lengthOverlay, s.lengthOverlay.getLocalBounds());
        EXPECT_EQ (area, Vellix_LayoutTable::lengthOverlayBounds (length, true));

        // The first step beyond the length is covered, the last one within it is not.
        const auto beyond = Vellix_LayoutTable::stepNoteFaderBounds (length).getCentre();
        // Step indices are 0-based: with length 4, step index 4 is the first beyond the length and
        // must be covered, index 3 is the last within it and must not be.
        const auto within = Vellix_LayoutTable::stepNoteFaderBounds (length - 1).getCentre();
        // Only the horizontal extent is tested: each fader centre is moved onto the overlay's
        // centre line.
        EXPECT_TRUE (area.contains (beyond.withY (area.getCentreY())));
        EXPECT_FALSE (area.contains (within.withY (area.getCentreY())));
    }
}

/** The panels drawn with the pictures the build generated. */
class PlayPanelScreenshot : public PlayPanelFixture
{
protected:
    void SetUp() override
    {
        const auto artwork = buildFolder().getChildFile ("artwork");
        // Looks each key up first in the archive folder, then in the loose one, and gives an empty
        // image when neither has it.
        ImageHandler::setSource ([artwork] (const juce::String& key)
                                 {
                                     for (const auto* folder : { "archive", "loose" })
                                         if (const auto file = artwork.getChildFile (folder).getChildFile (key); file.existsAsFile())
                                             return juce::ImageCache::getFromFile (file);

                                     return juce::Image(); });
        // The source is installed first, so the sections built by the base setup load their
        // pictures through it.
        PlayPanelFixture::SetUp();
    }

    void TearDown() override
    {
        PlayPanelFixture::TearDown();
        // Cleared only after the sections are gone, so they never load pictures from a missing
        // source.
        ImageHandler::setSource ({});
    }
};

TEST_F (PlayPanelScreenshot, OfTheViewWithTheSequencerShown)
{
    // The instrument view's picture with both sections over it, as the editor shows them.
    struct Backdrop : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // Black first, so a picture that failed to load still leaves an opaque backdrop.
            g.fillAll (juce::Colours::black);

            if (picture.isValid())
                g.drawImage (picture, getLocalBounds().toFloat());
        }

        // Loaded once, when the backdrop is built.
        juce::Image picture { Paths::Images.getImage ("3D/vellix-backgrounds/vellix-faders-background.png") };
    } backdrop;

    backdrop.setBounds (view.getLocalBounds());
    view.addAndMakeVisible (backdrop);
    // Sent behind the sections, so they are painted over it.
    backdrop.toBack();
    state().setProperty (SN::SequencerVisible, true, nullptr);
    // Length 12 leaves the length overlay showing over the last four steps.
    setPlain (ParameterIDs::SequencerLength, 12.0f);
    deliverToMessageThread (*processor);

    // Includes child components, so both sections and the backdrop are in the picture.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto folder = screenshotFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("view-sequencer.png");
    // An old file is removed first, so the size check below cannot pass on a previous run's
    // output.
    file.deleteFile();
    {
        // The stream lives in this block so that it is flushed and closed before the file's size
        // is read.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    EXPECT_GT (file.getSize(), 0);
    // The backdrop is a local, so it is taken out of the view before it goes out of scope.
    view.removeChildComponent (&backdrop);
}
} // namespace
} // namespace vellix::test
