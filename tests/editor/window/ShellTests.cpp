/*
 * Exercises the editor's shell: keyboard commands, header and footer buttons, start-up notices,
 * the tempo and tuning controls and the embedded fonts. Each test drives the editor the way a user
 * would, through runCommand, a button's onClick or triggerClick, or a built mouse event, and then
 * checks the processor's trees (processorData, userState, the MIDI mapping tree) together with the
 * widgets that follow them. Much of this work reaches the trees later on the message thread, so
 * checks either wait with pumpUntil or first flush with deliverToMessageThread or settle. A
 * processor must exist before open(), and every test that opens an editor closes it or leaves that
 * to the fixture.
 */
#include "EditorTestSupport.h"

#include "gui/CurrentModifiers.h"
#include "support/PeerMouse.h"

#include <thread>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

/** The editor over a library of three factory patches. */
class EditorShell : public EditorFixture
{
protected:
    // The patch files are written before createProcessor so the library the new processor builds
    // holds all three; one extra test below asserts exactly three children.
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The second argument given for Bright matches the later checks that expect Bright's heart
        // filled and the others' empty.
        writePatch (VellixAudioProcessor::startUpPatchName);
        writePatch ("Bright", "1");
        writePatch ("Cold");
        createProcessor();
    }

    juce::UndoManager& undo() { return processor->getUndoManager(); }
    juce::String currentPatch() { return processor->getPatchManager().currentMetadata[nameID].toString(); }

    juce::ValueTree midiTree() { return processor->getMidiCCManager().getState(); }

    // Looks up the library entry flagged "selected" and returns the name of the entry delta places
    // away, e.g. with index 1 selected, delta -1 gives child 0. A position outside the library
    // gives an invalid child, whose name reads as an empty string.
    juce::String selectedNeighbour (int delta)
    {
        const auto& library = processor->getPatchManager().metadataLibrary->libraryTree;
        const auto index = library.indexOf (library.getChildWithProperty ("selected", true));
        return library.getChild (index + delta)[nameID].toString();
    }
};

// Every command below is checked to add no undo step, so the history is cleared once up front.
TEST_F (EditorShell, KeyboardCommandsSwitchViewLearnAndSettings)
{
    open();
    undo().clearUndoHistory();

    // Ctrl+X: the view flips without an undo step, twice returns.
    ASSERT_TRUE (runCommand ('x'));
    // The editor opens extended, so the first Ctrl+X retracts it to the 567-pixel height and the
    // second restores it.
    EXPECT_FALSE ((bool) processorData()[SN::ExtendMode]);
    EXPECT_EQ (editor->getHeight(), 567);
    ASSERT_TRUE (runCommand ('x'));
    EXPECT_TRUE ((bool) processorData()[SN::ExtendMode]);
    EXPECT_FALSE (undo().canUndo());

    // Ctrl+C: learn on; the footer follows the mapping tree.
    ASSERT_TRUE (runCommand ('c'));
    EXPECT_TRUE ((bool) midiTree()[SN::MidiLearn]);
    EXPECT_TRUE (footer().midiLearnButton.getToggleState());
    EXPECT_TRUE (footer().clearMappingsButton.isVisible());
    ASSERT_TRUE (runCommand ('c'));
    EXPECT_FALSE ((bool) midiTree()[SN::MidiLearn]);
    EXPECT_FALSE (footer().clearMappingsButton.isVisible());
    EXPECT_FALSE (undo().canUndo());

    // Ctrl+, opens the settings dialog and closes it again, as the header's button does.
    ASSERT_TRUE (runCommand (','));
    ASSERT_NE (container().getSettingsWindow(), nullptr);
    EXPECT_TRUE (container().getSettingsWindow()->isVisible());
    // The settings button toggles the same window the command opened, so one click closes it
    // again.
    header().settingsButton.onClick();
    EXPECT_FALSE (container().getSettingsWindow()->isVisible());

    // Ctrl+Down and Ctrl+Up step through the library.
    const auto& library = processor->getPatchManager().metadataLibrary->libraryTree;
    const auto first = library.getChild (0)[nameID].toString();
    // The walk starts from a known entry; the switch is asynchronous, hence the wait before
    // reading the neighbour.
    processor->getPatchManager().metadataLibrary->selectPatch (first, true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == first; }));
    // The target is read while the first entry is still selected, because the command moves the
    // selection.
    const auto next = selectedNeighbour (1);
    ASSERT_TRUE (runCommand (juce::KeyPress::downKey));
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == next; }));
    ASSERT_TRUE (runCommand (juce::KeyPress::upKey));
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == first; }));
}

// Unlike Ctrl+X, a click on the header button is recorded, and undoing it brings back both the
// extended height of 739 and the button's toggle state.
TEST_F (EditorShell, TheExtendButtonIsOneUndoStep)
{
    open();
    undo().clearUndoHistory();
    auto& button = header().extendButton;
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getTooltip(), "Retract");

    // The tooltip names the action the next click takes: "Retract" while extended, "Extend" after
    // retracting.
    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! (bool) processorData()[SN::ExtendMode]; }));
    EXPECT_EQ (editor->getHeight(), 567);
    EXPECT_EQ (button.getTooltip(), "Extend");
    EXPECT_TRUE (undo().canUndo());

    undo().undo();
    EXPECT_TRUE ((bool) processorData()[SN::ExtendMode]);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (editor->getHeight(), 739);
    EXPECT_FALSE (undo().canUndo());
}

TEST_F (EditorShell, HeaderShowsPatchNamesAndQuickSaveNotice)
{
    open();
    auto& display = *header().paramDisplay;
    EXPECT_EQ (display.getDisplayedText(), VellixAudioProcessor::startUpPatchName);

    processor->getPatchManager().metadataLibrary->selectPatch ("Cold", true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return display.getDisplayedText() == "Cold"; }));

    // The quick-save text is shown only for this long, so the wait below sees the patch name come
    // back soon.
    display.displayTimeMs = 150;
    // The listeners are called directly, so the display reacts as to an overwrite although no file
    // is written.
    processor->getPatchManager().listeners.call ([&] (auto& l)
                                                 { l.patchOverwritten (&processor->getPatchManager()); });
    EXPECT_EQ (display.getDisplayedText(), "Patch Quick Saved");
    EXPECT_TRUE (pumpUntil ([&]
                            { return display.getDisplayedText() == "Cold"; }));
}

TEST_F (EditorShell, WithoutAPatchNameTheHeaderWelcomes)
{
    // A session that names no patch.
    auto state = juce::ValueTree ("STATE");
    // The restored tree has a parameter data child and nothing naming a patch, which leaves the
    // header with its welcome text.
    state.appendChild (juce::ValueTree (paramDataID), nullptr);
    processor->getPatchManager().restoreState (state);
    open();
    EXPECT_EQ (header().paramDisplay->getDisplayedText(), "Welcome to Vellix");
}

TEST_F (EditorShell, WithoutUsablePatchFilesTheFirstEditorSaysWhatPlaysAndWhy)
{
    // The patch folder is gone on this user's start: the built-in Init plays.
    const auto folder = configHome.factoryPatchFolder();
    // Removing the whole folder leaves no usable patch files, so the processor created next falls
    // back to the built-in Init.
    ASSERT_TRUE (folder.deleteRecursively());
    createProcessor (true);
    open();
    EXPECT_EQ (header().paramDisplay->getDisplayedText(), "Init");

    auto& alerts = container().alertManager;
    ASSERT_EQ (alerts.notifications.size(), 1u);
    auto* notice = alerts.notifications.front().get();
    // The notice is a notification, not the modal alert class, so it keeps no modal lock on the
    // window.
    EXPECT_EQ (dynamic_cast<VOReze_UPB_Alert*> (notice), nullptr) << "a notice, not a modal alert";
    EXPECT_TRUE (notice->isShowing());
    EXPECT_FALSE (notice->isCurrentlyModal());
    EXPECT_EQ (notice->getBounds(), alerts.notificationBounds);
    EXPECT_EQ (notice->getMessage(), "Could not use the patch folder " + folder.getFullPathName() + ". Playing the built-in Init.");

    // The rest of the window still takes the mouse; a click on the notice closes it.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    // The event is built by hand with the notice as both event component and originator and a
    // click count of 1, then handed to mouseUp directly without any real input.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  notice, notice, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    notice->mouseUp (click);
    EXPECT_TRUE (pumpUntil ([&]
                            { return alerts.notifications.empty(); }));

    // Said once: the next editor opens without it.
    close();
    open();
    EXPECT_TRUE (container().alertManager.notifications.empty());
}

TEST_F (EditorShell, PreviousNextAndTheHeartFollowTheCurrentPatch)
{
    open();
    const auto& library = processor->getPatchManager().metadataLibrary->libraryTree;
    ASSERT_EQ (library.getNumChildren(), 3);
    const auto middle = library.getChild (1)[nameID].toString();
    // Starting in the middle of three entries gives both a next and a previous neighbour to step
    // to.
    processor->getPatchManager().metadataLibrary->selectPatch (middle, true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == middle; }));

    // Both neighbours are taken while the middle entry is selected; later steps compare against
    // these names.
    const auto next = selectedNeighbour (1), previous = selectedNeighbour (-1);
    header().nextButton.onClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == next; }));
    // Only Bright was written marked, so the heart is filled exactly when the neighbour is Bright.
    EXPECT_EQ (header().favouriteButton.getToggleState(), next == "Bright");

    header().previousButton.onClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == middle; }));
    header().previousButton.onClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == previous; }));
    EXPECT_EQ (header().favouriteButton.getToggleState(), previous == "Bright");

    // The first entry has no previous one.
    header().previousButton.onClick();
    deliverToMessageThread (*processor);
    EXPECT_EQ (currentPatch(), previous);

    processor->getPatchManager().metadataLibrary->selectPatch ("Bright", true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == "Bright"; }));
    EXPECT_TRUE (header().favouriteButton.getToggleState());

    // A click on the heart writes the patch's metadata and its library entry.
    header().favouriteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! header().favouriteButton.getToggleState(); }));
    EXPECT_FALSE ((bool) processor->getPatchManager().currentMetadata["favourite"]);
    const auto entry = processor->getPatchManager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "Bright");
    EXPECT_EQ (entry["favourite"].toString(), "0");
}

TEST_F (EditorShell, TheHeaderHeartKeepsWhatTheFileHoldsWhenItCannotBeRewritten)
{
    open();
    processor->getPatchManager().metadataLibrary->selectPatch ("Bright", true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return currentPatch() == "Bright" && header().favouriteButton.getToggleState(); }));

    const auto file = configHome.factoryPatchFolder().getChildFile ("Bright.xml");
    // The file is replaced with XML that is no patch, so the rewrite the heart click starts cannot
    // succeed.
    ASSERT_TRUE (file.replaceWithText ("<notAPatch/>"));

    // A failed rewrite leaves the heart, the current metadata and the file exactly as they were.
    header().favouriteButton.triggerClick();
    settle();
    EXPECT_TRUE (header().favouriteButton.getToggleState());
    EXPECT_TRUE ((bool) processor->getPatchManager().currentMetadata["favourite"]);
    EXPECT_EQ (file.loadFileAsString(), "<notAPatch/>");
}

TEST_F (EditorShell, TheHeaderHeartShowsWhatThePatchFileHoldsAfterARestartAndEveryLoad)
{
    // The helpers read the heart, read the favourite flag straight from a patch file, and select a
    // patch and wait for it to load.
    const auto heartFilled = [this]
    { return header().favouriteButton.getToggleState(); };

    const auto fileHolds = [this] (const juce::String& name)
    {
        const auto file = configHome.factoryPatchFolder().getChildFile (name + ".xml");
        return juce::ValueTree::fromXml (file.loadFileAsString()).getChildWithName (metaDataID)[favID].toString();
    };

    const auto select = [this] (const juce::String& name)
    {
        processor->getPatchManager().metadataLibrary->selectPatch (name, true);
        return pumpUntil ([&]
                          { return currentPatch() == name; });
    };

    // The session a host keeps and the file can part: the heart clicked before the host
    // kept the session, or after it.
    struct Case
    {
        juce::String patch;
        bool clickedBeforeTheSessionIsKept;
        bool favouriteAfterTheClick;
    };

    // Cold starts unmarked and has the session kept after the click; Bright starts marked and has
    // it kept before the click, so its restored session holds the stale mark while the file holds
    // the new one.
    for (const auto& c : { Case { "Cold", true, true }, Case { "Bright", false, false } })
    {
        SCOPED_TRACE (c.patch.toStdString());
        open();
        ASSERT_TRUE (select (c.patch));
        // The heart must start opposite to what the click should give, or the wait below would
        // pass without any click.
        ASSERT_NE (heartFilled(), c.favouriteAfterTheClick);

        juce::MemoryBlock session;

        if (! c.clickedBeforeTheSessionIsKept)
            processor->getStateInformation (session);

        PeerMouse (*editor).click (header().favouriteButton);
        ASSERT_TRUE (pumpUntil ([&]
                                { return heartFilled() == c.favouriteAfterTheClick; }));
        // The file is checked before the restart, so a later mismatch can only come from how the
        // restored session is shown.
        ASSERT_EQ (fileHolds (c.patch), c.favouriteAfterTheClick ? "1" : "0");

        if (c.clickedBeforeTheSessionIsKept)
            processor->getStateInformation (session);

        // A restart: a new processor on the same files, given the session back.
        close();
        createProcessor();
        // A new processor on the same files is given back the kept session, as a host does after a
        // restart.
        processor->setStateInformation (session.getData(), (int) session.getSize());
        settle();
        open();
        ASSERT_EQ (currentPatch(), c.patch);
        EXPECT_EQ (heartFilled(), c.favouriteAfterTheClick) << "at the first opening";
        close();
    }

    // Loads of patches with and without the mark.
    open();

    // Cold appears twice, so a patch is loaded again after others were loaded in between.
    for (const auto& name : { juce::String ("Bright"), juce::String ("Cold"), VellixAudioProcessor::startUpPatchName, juce::String ("Cold") })
    {
        ASSERT_TRUE (select (name));
        EXPECT_EQ (heartFilled(), fileHolds (name) == "1") << name;
    }
}

TEST_F (EditorShell, FooterUndoRedoLearnAndClearAll)
{
    open();
    // The start-up patch's values reach the parameter tree's state first.
    [[maybe_unused]] const auto flushed = processor->getParameterTree().copyState();
    deliverToMessageThread (*processor);
    undo().clearUndoHistory();
    // A fresh transaction makes the property change below its own undo step, separate from
    // anything the flush produced.
    undo().beginNewTransaction();
    processorData().setProperty (SN::SequencerPlayMode, 2, &undo());

    footer().undoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! processorData().hasProperty (SN::SequencerPlayMode) || (int) processorData()[SN::SequencerPlayMode] != 2; }));
    EXPECT_TRUE (undo().canRedo());
    footer().redoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return (int) processorData()[SN::SequencerPlayMode] == 2; }));

    // "CC" turns learning on as one undo step; undo turns it off and the footer follows.
    undo().clearUndoHistory();
    footer().midiLearnButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return (bool) midiTree()[SN::MidiLearn]; }));
    EXPECT_TRUE (footer().clearMappingsButton.isVisible());
    undo().undo();
    EXPECT_FALSE ((bool) midiTree()[SN::MidiLearn]);
    EXPECT_FALSE (footer().midiLearnButton.getToggleState());
    EXPECT_FALSE (footer().clearMappingsButton.isVisible());

    auto& store = processor->getMidiCCManager();

    // Each mapping is made by focusing a parameter and then binding a CC number to it: cutoff to
    // 20, resonance to 21.
    for (const auto& [id, cc] : std::map<juce::String, int> { { ids::VCFFreq, 20 }, { ids::VCFResonance, 21 } })
    {
        store.setFocussedParam (id);
        store.createMapping (cc);
    }

    ASSERT_EQ (store.getCCNumberForParam (ids::VCFResonance), 21);
    auto& alerts = container().alertManager;

    struct Case
    {
        const char* button;
        bool removed;
    };

    // Cancel comes first and must leave both mappings and add no undo step; Yes then removes both
    // as one step.
    for (const auto& c : { Case { "Cancel", false }, Case { "Yes", true } })
    {
        undo().clearUndoHistory();
        footer().clearMappingsButton.onClick();
        ASSERT_EQ (alerts.notifications.size(), 1u);
        ASSERT_NE (alerts.getNewestAlert(), nullptr);
        auto& alert = *alerts.getNewestAlert();
        EXPECT_EQ (alert.getTitle(), "Clear MIDI CC Mappings");
        // The wanted button is picked by its text rather than by its position in the alert.
        auto& button = alert.button1.getButtonText() == c.button ? alert.button1 : alert.button2;
        ASSERT_EQ (button.getButtonText(), c.button);
        deliverToMessageThread (*processor);
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return alerts.notifications.empty(); }));

        // A parameter without a mapping reports -1 as its CC number.
        EXPECT_EQ (store.getCCNumberForParam (ids::VCFFreq) == -1, c.removed) << c.button;
        EXPECT_EQ (store.getCCNumberForParam (ids::VCFResonance) == -1, c.removed) << c.button;
        EXPECT_EQ (undo().canUndo(), c.removed) << c.button;
    }

    // One undo brings every mapping back.
    undo().undo();
    EXPECT_EQ (store.getCCNumberForParam (ids::VCFFreq), 20);
    EXPECT_EQ (store.getCCNumberForParam (ids::VCFResonance), 21);
}

TEST_F (EditorShell, OpeningWritesNeitherTuningNorTempo)
{
    // The tuning is set with no undo manager and before any listener is attached, so it is not
    // counted as a write.
    userState().setProperty (SN::GlobalTuning, 442.0, nullptr);
    int tempoWrites = 0, tuningWrites = 0;

    struct Counter : juce::ValueTree::Listener
    {
        juce::Identifier key;
        int& count;
        Counter (juce::Identifier k, int& c)
            : key (k)
            , count (c)
        {
        }
        // Only changes to the watched key count, and only when the value differs from the last one
        // seen, so a write of the same value adds nothing.
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            // The editor's start-up announcement repeats the stored value: only real changes count.
            if (property != key)
                return;

            if (tree[property] != last)
                ++count;

            last = tree[property];
        }
        juce::var last;
    };

    // A fractional and a whole tempo; the tempo slider is compared within 1e-3, while the stored
    // value must match exactly.
    for (const auto tempo : { 133.33, 240.0 })
    {
        processorData().setProperty (SN::GlobalTempo, tempo, nullptr);
        // New counters each round, seeded with the current values so the set just above is not
        // counted; their totals add up across both rounds.
        Counter tempoCounter (SN::GlobalTempo, tempoWrites), tuningCounter (SN::GlobalTuning, tuningWrites);
        tempoCounter.last = processorData()[SN::GlobalTempo];
        tuningCounter.last = userState()[SN::GlobalTuning];
        processorData().addListener (&tempoCounter);
        userState().addListener (&tuningCounter);

        open();
        deliverToMessageThread (*processor);

        EXPECT_EQ ((double) processorData()[SN::GlobalTempo], tempo);
        EXPECT_EQ ((double) userState()[SN::GlobalTuning], 442.0);
        EXPECT_NEAR (footer().tempoSlider.getValue(), tempo, 1e-3);
        EXPECT_EQ (footer().tuningSlider.getValue(), 442.0);
        close();

        processorData().removeListener (&tempoCounter);
        userState().removeListener (&tuningCounter);
    }

    EXPECT_EQ (tempoWrites, 0);
    EXPECT_EQ (tuningWrites, 0);

    // The tuning control is the user's: turning it writes the per-user tuning.
    open();
    // A synchronous notification makes the slider's write reach the per-user tree before the
    // check.
    footer().tuningSlider.setValue (445.0, juce::sendNotificationSync);
    EXPECT_EQ ((double) userState()[SN::GlobalTuning], 445.0);
}

TEST_F (EditorShell, TheHostTempoFromARenderingThreadReachesTheReadOut)
{
    open();
    // The play head is cleared first, so the local one attached below is the only tempo source.
    processor->setPlayHead (nullptr);

    struct FixedTempo : juce::AudioPlayHead
    {
        double bpm = 240.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    } playHead;

    processor->setPlayHead (&playHead);
    // prepareToPlay comes before any processBlock call, using the same block size of 256 the
    // render thread uses.
    processor->prepareToPlay (48000.0, 256);

    int tempoWrites = 0;
    struct Counter : juce::ValueTree::Listener
    {
        int& count;
        explicit Counter (int& c)
            : count (c)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property == Constants::StateNodes::GlobalTempo)
                ++count;
        }
    } counter (tempoWrites);
    processorData().addListener (&counter);

    for (const auto bpm : { 240.0, 133.33 })
    {
        playHead.bpm = bpm;
        // Twenty blocks run on a separate thread as a host's render thread would; the tempo then
        // has to reach the message thread to show in the read-out.
        std::thread render ([&]
                            {
                                juce::AudioBuffer<float> buffer (2, 256);
                                juce::MidiBuffer midi;

                                for (int block = 0; block < 20; ++block)
                                    processor->processBlock (buffer, midi); });
        render.join();
        ASSERT_TRUE (pumpUntil ([&]
                                { return std::abs (footer().tempoSlider.getValue() - bpm) < 1e-3; }));
        EXPECT_NEAR ((double) processorData()[SN::GlobalTempo], bpm, 1e-3);
    }

    deliverToMessageThread (*processor);
    processorData().removeListener (&counter);
    // One write per tempo change, all of them the processor's.
    EXPECT_EQ (tempoWrites, 2);
}
} // namespace
} // namespace vellix::test

namespace vellix::test
{
namespace
{
// Builds a single press on c, with c as event component and originator, default pressure, a zero
// position and one click.
juce::MouseEvent pressOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false };
}

using ViewAndHeader = EditorFixture;

TEST_F (ViewAndHeader, APressOnAModulatableSliderMakesItTheOnlyTarget)
{
    open();
    // The sliders are local objects, so they are removed from the view and the target is cleared
    // before the test ends.
    VOReze_Slider cutoff (juce::Image(), 1), resonance (juce::Image(), 1), plain (juce::Image(), 1), unnamed (juce::Image(), 1);

    struct Case
    {
        VOReze_Slider* slider;
        juce::String name;
        bool modulatable;
    };

    // Resonance starts with the same name as its parameter; plain is not modulatable, and unnamed
    // is modulatable but names no parameter.
    for (const auto& c : { Case { &cutoff, ParameterIDs::VCFFreq, true }, Case { &resonance, ParameterIDs::VCFResonance, true },
                           Case { &plain, ParameterIDs::SawAmp, false }, Case { &unnamed, "NoSuchParameter", true } })
    {
        c.slider->setName (c.name);
        c.slider->isXModdable = c.modulatable;
        container().gui.mainSection.addAndMakeVisible (*c.slider);
    }

    auto& display = *header().paramDisplay;

    struct Press
    {
        VOReze_Slider* pressed;
        VOReze_Slider* target;
    };

    // A press on plain or unnamed keeps the last target, resonance, and a later press on cutoff
    // moves the single target back to cutoff.
    for (const auto& p : { Press { &cutoff, &cutoff }, Press { &resonance, &resonance }, Press { &plain, &resonance },
                           Press { &unnamed, &resonance }, Press { &resonance, &resonance }, Press { &cutoff, &cutoff } })
    {
        header().mouseDown (pressOn (*p.pressed));
        EXPECT_EQ (display.xmodTarget, p.target) << p.pressed->getName();

        for (auto* s : { &cutoff, &resonance, &plain, &unnamed })
            EXPECT_EQ (s->isXModTarget, s == p.target) << p.pressed->getName() << " / " << s->getName();
    }

    // Collapsing hides the cross-modulation panel: no slider shows it as open.
    processorData().setProperty (Constants::StateNodes::ExtendMode, false, nullptr);
    EXPECT_FALSE (cutoff.isXModPanelShown);
    processorData().setProperty (Constants::StateNodes::ExtendMode, true, nullptr);
    EXPECT_TRUE (cutoff.isXModPanelShown);

    // The display keeps a raw pointer to its target, which has to go before the local sliders are
    // destroyed.
    display.xmodTarget = nullptr;

    for (auto* s : { &cutoff, &resonance, &plain, &unnamed })
        container().gui.mainSection.removeChildComponent (s);
}

TEST_F (ViewAndHeader, BrowseOpensAndClosesTheBrowserOverADimmedView)
{
    open();
    auto& view = container().gui;
    EXPECT_FALSE (view.patchBrowser.isVisible());
    EXPECT_FALSE (view.browserOverlay.isVisible());

    header().browseButton.onClick();
    EXPECT_TRUE ((bool) processorData()[Constants::StateNodes::isBrowserVisible]);
    EXPECT_TRUE (view.patchBrowser.isVisible());
    EXPECT_TRUE (view.browserOverlay.isVisible());
    EXPECT_TRUE (header().browseButton.getToggleState());
    // The browser opens at fixed bounds over the dimmed view.
    EXPECT_EQ (view.patchBrowser.getBounds(), juce::Rectangle<int> (65, 29, 2449, 1381));

    // Save while the load panel shows switches panels and keeps the browser open.
    header().saveButton.onClick();
    EXPECT_TRUE (view.patchBrowser.isVisible());
    EXPECT_TRUE (header().saveButton.getToggleState());
    EXPECT_FALSE (header().browseButton.getToggleState());

    // The browser's own Close goes through the per-instance tree.
    view.patchBrowser.onClose();
    EXPECT_FALSE ((bool) processorData()[Constants::StateNodes::isBrowserVisible]);
    EXPECT_FALSE (view.patchBrowser.isVisible());
    EXPECT_FALSE (view.browserOverlay.isVisible());
    EXPECT_FALSE (header().saveButton.getToggleState());

    // Save with the command key held is a quick save and nothing else: the browser asks
    // before overwriting (or says why it cannot) in an alert.
    view.patchBrowser.alertManager.notifications.clear();
    // The modifier source is replaced so the click sees the command key held, then reset to an
    // empty function so later code is not affected.
    zandrel::gui::setCurrentModifiersSource ([]
                                             { return juce::ModifierKeys (juce::ModifierKeys::commandModifier); });
    header().saveButton.onClick();
    zandrel::gui::setCurrentModifiersSource ({});
    EXPECT_EQ (view.patchBrowser.alertManager.notifications.size(), 1u);
    EXPECT_FALSE ((bool) processorData()[Constants::StateNodes::isBrowserVisible]) << "the alert is no opening of the browser";
    EXPECT_FALSE (header().saveButton.getToggleState());

    // The per-user copy of the key is not what the overlay follows.
    userState().setProperty (Constants::StateNodes::isBrowserVisible, true, nullptr);
    EXPECT_FALSE (view.browserOverlay.isVisible());
}
} // namespace
} // namespace vellix::test

namespace vellix::test
{
namespace
{
using FooterStart = EditorFixture;

TEST_F (FooterStart, AnEditorOpenedWhileLearningShowsIt)
{
    createProcessor();

    // The learn flag is set before each editor opens, so the footer has to take it from the tree
    // at start rather than from a later change.
    for (const auto learning : { true, false })
    {
        processor->getMidiCCManager().getState().setProperty (Constants::StateNodes::MidiLearn, learning, nullptr);
        open();
        EXPECT_EQ (footer().midiLearnButton.getToggleState(), learning);
        EXPECT_EQ (footer().clearMappingsButton.isVisible(), learning);
        close();
    }
}

TEST_F (EditorShell, TextIsDrawnInTheEmbeddedFacesWhateverWasResolvedBefore)
{
    const auto faceOf = [] (const char* name)
    { return juce::Font (name, 20.0f, juce::Font::plain).getTypefacePtr()->getName(); };

    // Resolved once with no editor open: the system has neither name and answers with a fallback.
    juce::Typeface::clearTypefaceCache();
    // The cache is cleared while no editor is open, so Oswald resolves to a system fallback first.
    EXPECT_NE (faceOf ("Oswald"), "Oswald");

    open();
    EXPECT_EQ (faceOf ("Oswald"), "Oswald");
    EXPECT_EQ (faceOf ("Sintony"), "Asap");

    // A second instance's editor closing first leaves the faces to the one still open.
    auto second = std::make_unique<VellixAudioProcessor>();
    // A second instance's editor is created and destroyed while the first stays open; clearing the
    // cache again makes the name resolve anew, and it must still give the embedded face.
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second->createEditor());
    secondEditor.reset();
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (faceOf ("Oswald"), "Oswald");
    close();
}

} // namespace
} // namespace vellix::test
