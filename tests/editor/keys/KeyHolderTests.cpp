// Who holds the keys in the running editor, driven with the mouse and the keys as the system
// gives them: the control Tab chose is framed while it holds them and is the only one they
// move; a click on a knob, a switch or a padlock leaves no control holding them, so Return and
// Space never operate one the user did not choose with the keys; a locked effect's switch
// refuses keys and clicks, so that switch, parameter, host and sound agree; and every arrow
// key press is an undo step of its own.

#include "editor/window/EditorTestSupport.h"

#include "editor/Kortan_Sequencer_Panel.h"
#include "editor/Vellix_Delay_Amp_Panel.h"
#include "editor/Vellix_Distortion_Panel.h"
#include "editor/Vellix_Mixer_Filter_Panel.h"
#include "editor/Vellix_Reverb_Panel.h"
#include "editor/Vellix_VCO_Panel.h"
#include "gui/TooltipHandler.h"
#include "gui/VOReze_Image_Keyboard.h"
#include "support/PeerMouse.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

/** What the host hears: value changes and gestures, of any parameter. */
struct HostHears : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0;
    int gestures = 0;
};

class KeysInTheWindow : public EditorFixture
{
public:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
        createProcessor();
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        processorData().setProperty (SN::SequencerVisible, true, nullptr);
        open().setSize (1185, 10);
        settle();
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void TearDown() override
    {
        if (host != nullptr)
            processor->removeListener (host.get());

        mouse.reset();
        EditorFixture::TearDown();
    }

    template <typename Panel>
    Panel& panel()
    {
        auto panels = showingComponentsOf<Panel> (*editor);
        EXPECT_EQ (panels.size(), 1u);
        return *panels.front();
    }

    using EditorFixture::header;

    Kortan_Sequencer_Panel& sequencer() { return panel<Kortan_Sequencer_Panel>(); }
    Vellix_Mixer_Filter_Panel& mixer() { return panel<Vellix_Mixer_Filter_Panel>(); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->getParameterTree().getParameter (id); }

    /** Sets a value as a host does. The value pop-up that shows beside the control could cover
        the control a test clicks or drags next, whenever its timer comes round on a busy
        machine; it is shown and put away at once. */
    void setNormalised (const juce::String& id, float value)
    {
        parameter (id).setValueNotifyingHost (value);
        deliverToMessageThread (*processor);
        editor->getTooltipHandler().drainChangedClients();
        editor->getTooltipHandler().hideTip();
    }

    /** A key as the system gives it to the focused component. */
    void press (int keyCode)
    {
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode));
        deliverToMessageThread (*processor);
    }

    /** Tab from the first control of the target's panel until the target holds the keys. */
    void tabOnto (juce::Component& target)
    {
        auto* parent = target.getParentComponent();
        ASSERT_NE (parent, nullptr);
        const auto controls = parent->createKeyboardFocusTraverser()->getAllComponents (parent);
        ASSERT_FALSE (controls.empty());
        controls.front()->grabKeyboardFocus();

        for (int presses = 0; presses < 400 && ! target.hasKeyboardFocus (false); ++presses)
            press (juce::KeyPress::tabKey);

        ASSERT_TRUE (target.hasKeyboardFocus (false)) << "Tab never reached " << target.getName();
    }

    void click (juce::Component& c)
    {
        ASSERT_TRUE (c.isShowing()) << c.getName();
        mouse->click (c);
        deliverToMessageThread (*processor);
    }

    void drag (juce::Component& c, float dy)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        mouse->move (c, centre);
        mouse->down (c, centre);
        mouse->drag (c, centre.translated (0.0f, dy));
        mouse->up (c, centre.translated (0.0f, dy));
        deliverToMessageThread (*processor);
    }

    /** The parameter tree enters its changes into the undo history on a timer; a user's
        presses and drags lie further apart than its ticks. */
    void flushIntoUndoHistory() { [[maybe_unused]] const auto flushed = processor->getParameterTree().copyState(); }

    void listenAsTheHost()
    {
        host = std::make_unique<HostHears>();
        processor->addListener (host.get());
    }

    void render (int numBlocks)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < numBlocks; ++i)
        {
            block.clear();
            processor->processBlock (block, midi);
        }
    }

    /** Every parameter value and the per-instance switches the editor writes. */
    struct State
    {
        std::map<juce::String, float> values;

        /** The names whose values differ from the other state's. */
        juce::String differencesFrom (const State& other) const
        {
            juce::StringArray changed;

            for (const auto& [name, value] : values)
                if (other.values.count (name) == 0 || ! juce::approximatelyEqual (other.values.at (name), value))
                    changed.add (name);

            return changed.joinIntoString (", ");
        }
    };

    State state()
    {
        State s;

        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                s.values[ranged->getParameterID()] = ranged->getValue();

        for (const auto& id : { SN::SequencerPlayMode, SN::SequencerSliderView, SN::NoteLock, SN::VelocityLock, SN::SequencerLock,
                                SN::DelayLock, SN::ReverbLock, SN::DistortionLock })
            s.values[id.toString()] = (float) (double) processorData().getProperty (id, 0.0);

        return s;
    }

    juce::Image snapshot()
    {
        editor->getTooltipHandler().hideTip();
        settle();
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    /** Whether any pixel of the component's area differs between the two pictures. */
    bool differsOver (const juce::Image& before, const juce::Image& after, juce::Component& c)
    {
        return differsWithin (before, after, editor->getLocalArea (&c, c.getLocalBounds()));
    }

    /** Whether any pixel of the window's area differs between the two pictures. */
    static bool differsWithin (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        area = area.getIntersection (before.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    return true;

        return false;
    }

    /** True when no control holds the keys: none is framed, and keys reach none. */
    static bool noControlHoldsTheKeys()
    {
        auto* holder = juce::Component::getCurrentlyFocusedComponent();
        return dynamic_cast<juce::Button*> (holder) == nullptr && dynamic_cast<juce::Slider*> (holder) == nullptr;
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<PeerMouse> mouse;
    std::unique_ptr<HostHears> host;
};

//==============================================================================
TEST_F (KeysInTheWindow, OnlyTheControlHoldingTheKeysIsFramedAndAClickFramesNone)
{
    auto& s = sequencer();
    auto& m = mixer();
    auto& delay = panel<Vellix_Delay_Amp_Panel>();

    // Knobs, a fader, a three-way switch, a step's display, switches and a padlock, in
    // several panels.
    const std::vector<juce::Component*> controls { &s.playModeKnob.slider, &s.swingKnob.slider,
                                                   &m.repeatSwitch, &m.cutoffFader.slider,
                                                   &panel<Vellix_Reverb_Panel>().sizeKnob.slider,
                                                   &delay.onOffSwitch.imageSwitch, &s.noteLockSwitch.imageSwitch,
                                                   &s.recordSwitch.imageSwitch, &s.noteDisplays[1].display };

    ASSERT_TRUE (noControlHoldsTheKeys()) << "a control holds the keys as the window opens";
    const auto unmarked = snapshot();

    for (auto* control : controls)
    {
        SCOPED_TRACE (control->getName().toStdString());
        tabOnto (*control);
        const auto marked = snapshot();

        for (auto* other : controls)
            EXPECT_EQ (differsOver (unmarked, marked, *other), other == control) << "over " << other->getName();
    }

    // A press on a knob, which never takes the keys, takes them from the control that had them.
    click (s.swingKnob.slider);
    EXPECT_TRUE (noControlHoldsTheKeys());
    const auto afterClick = snapshot();

    for (auto* other : controls)
    {
        // The knob pressed is now the cross-modulation target and shows its corners.
        if (other == &s.swingKnob.slider)
            continue;

        EXPECT_FALSE (differsOver (unmarked, afterClick, *other)) << "over " << other->getName();
    }

    // From no control, Tab reaches the controls again.
    press (juce::KeyPress::tabKey);
    EXPECT_FALSE (noControlHoldsTheKeys());
}

//==============================================================================
struct CoverCase
{
    const char* name;
    std::function<juce::Button&(KeysInTheWindow&)> opener; // a click opens the browser, the next closes it
};

void PrintTo (const CoverCase& c, std::ostream* os) { *os << c.name; }

class TheBrowserOverTheKeyboard : public KeysInTheWindow,
                                  public ::testing::WithParamInterface<CoverCase>
{
};

TEST_P (TheBrowserOverTheKeyboard, HidesTheKeyboardsFrameWhereItCoversIt)
{
    processorData().setProperty (SN::SequencerVisible, false, nullptr);
    settle();
    auto& keyboard = panel<VOReze_Image_Keyboard>();
    auto& browser = container().gui.patchBrowser;
    auto& opener = GetParam().opener (*this);
    const auto plain = snapshot();

    click (keyboard);
    ASSERT_TRUE (keyboard.hasKeyboardFocus (false)) << "a click on a key did not give the keyboard the keys";
    const auto framed = snapshot();
    ASSERT_TRUE (differsOver (plain, framed, keyboard)) << "the keyboard holding the keys is not framed";

    click (opener);
    ASSERT_TRUE (browser.isShowing());
    ASSERT_TRUE (keyboard.hasKeyboardFocus (false)) << "opening the browser took the keys from the keyboard";
    const auto covered = snapshot();

    // The same view with nothing holding the keys.
    keyboard.giveAwayKeyboardFocus();
    const auto coveredPlain = snapshot();
    keyboard.grabKeyboardFocus();

    const auto keys = editor->getLocalArea (&keyboard, keyboard.getLocalBounds());
    // The window's pixels the browser covers whole: at this scale its edges fall between
    // pixels, which blend it with what lies under it.
    const auto drawn = editor->getLocalArea (&browser, browser.getLocalBounds().toFloat());
    const auto browserArea = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (drawn.getX()), (int) std::ceil (drawn.getY()),
                                                                       (int) std::floor (drawn.getRight()), (int) std::floor (drawn.getBottom()));
    ASSERT_TRUE (keys.intersects (browserArea));
    EXPECT_FALSE (differsWithin (coveredPlain, covered, keys.getIntersection (browserArea))) << "the frame is drawn over the browser";

    // Where the keyboard shows beside the browser, it is framed.
    juce::RectangleList<int> beside (keys);
    beside.subtract (browserArea);
    ASSERT_FALSE (beside.isEmpty());
    auto framedBeside = false;

    for (const auto& part : beside)
        framedBeside = framedBeside || differsWithin (coveredPlain, covered, part);

    EXPECT_TRUE (framedBeside) << "the frame is gone where the keyboard shows";

    click (opener);
    ASSERT_FALSE (browser.isShowing());
    EXPECT_FALSE (differsOver (framed, snapshot(), keyboard)) << "the keyboard is not framed as before once the browser closed";
}

INSTANTIATE_TEST_SUITE_P (
    Buttons, TheBrowserOverTheKeyboard,
    ::testing::Values (
        CoverCase { "Browse", [] (KeysInTheWindow& t) -> juce::Button&
                    { return t.header().browseButton; } },
        CoverCase { "Save", [] (KeysInTheWindow& t) -> juce::Button&
                    { return t.header().saveButton; } }),
    [] (const ::testing::TestParamInfo<CoverCase>& info)
    { return std::string (info.param.name); });

//==============================================================================
struct ClickCase
{
    const char* name;
    std::function<juce::Component*(KeysInTheWindow&)> tabbedFirst; // may give null
    std::function<juce::Component&(KeysInTheWindow&)> clicked;
};

void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.name; }

class AfterAClick : public KeysInTheWindow,
                    public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P (AfterAClick, KeysReachNoControlAndNothingChanges)
{
    const auto& c = GetParam();

    if (auto* tabbed = c.tabbedFirst (*this))
    {
        // Tab, then an arrow key moves the control Tab chose, and nothing else.
        tabOnto (*tabbed);
        const auto before = state();
        press (juce::KeyPress::upKey);
        EXPECT_EQ (state().differencesFrom (before), tabbed->getName()) << "the arrow key moved another control";
    }

    // What the click does reaches the engine, and what the engine does in turn (a record
    // switch turns the sequencer on) comes back.
    click (c.clicked (*this));
    render (2);
    deliverToMessageThread (*processor);
    EXPECT_TRUE (noControlHoldsTheKeys());
    const auto afterClick = state();
    const auto playing = processor->getSequencer().getPlayMode();
    listenAsTheHost();

    for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        press (key);

    render (2);
    EXPECT_EQ (state().differencesFrom (afterClick), "") << "keys changed a control after the click";
    EXPECT_EQ (processor->getSequencer().getPlayMode(), playing);
    EXPECT_EQ (host->changes, 0);
    EXPECT_EQ (host->gestures, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Controls, AfterAClick,
    ::testing::Values (
        ClickCase { "PlayTabbedThenSwingClicked", [] (KeysInTheWindow& t) -> juce::Component*
                    { return &t.sequencer().playModeKnob.slider; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.sequencer().swingKnob.slider; } },
        ClickCase { "RepeatTabbedThenReverbSizeClicked", [] (KeysInTheWindow& t) -> juce::Component*
                    { return &t.mixer().repeatSwitch; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.panel<Vellix_Reverb_Panel>().sizeKnob.slider; } },
        ClickCase { "NotePadlock", [] (KeysInTheWindow&) -> juce::Component*
                    { return nullptr; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.sequencer().noteLockSwitch.imageSwitch; } },
        ClickCase { "DelayPadlock", [] (KeysInTheWindow&) -> juce::Component*
                    { return nullptr; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.panel<Vellix_Delay_Amp_Panel>().lockSwitch.imageSwitch; } },
        ClickCase { "ReverbSwitch", [] (KeysInTheWindow&) -> juce::Component*
                    { return nullptr; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.panel<Vellix_Reverb_Panel>().onOffSwitch.imageSwitch; } },
        ClickCase { "RecordSwitch", [] (KeysInTheWindow&) -> juce::Component*
                    { return nullptr; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.sequencer().recordSwitch.imageSwitch; } },
        ClickCase { "RepeatSwitch", [] (KeysInTheWindow&) -> juce::Component*
                    { return nullptr; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.mixer().repeatSwitch; } },
        ClickCase { "ViewSwitch", [] (KeysInTheWindow&) -> juce::Component*
                    { return nullptr; },
                    [] (KeysInTheWindow& t) -> juce::Component&
                    { return t.sequencer().viewSwitch; } }),
    [] (const ::testing::TestParamInfo<ClickCase>& info)
    { return std::string (info.param.name); });

//==============================================================================
TEST_F (KeysInTheWindow, AfterAnEntryIntoALockedStepReturnAndSpaceOperateNothing)
{
    auto& s = sequencer();
    const auto& id = ParameterIDs::StepNotes[1];
    const auto before = parameter (id).getValue();

    click (s.noteLockSwitch.imageSwitch);
    ASSERT_TRUE ((bool) processorData()[SN::NoteLock]);

    // A press on the fader shows its value box; a number typed into it is refused.
    auto& fader = s.noteSliders[1].slider;
    mouse->click (fader, { fader.getWidth() * 0.5f, fader.getHeight() * 0.12f });
    deliverToMessageThread (*processor);
    auto tips = showingComponentsOf<zandrel::gui::TooltipHandler::Tip> (*editor);
    ASSERT_EQ (tips.size(), 1u) << "no value box";
    auto& label = tips.front()->label;
    mouse->quickClick (label, label.getLocalBounds().getCentre().toFloat());
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);

    for (const auto c : juce::String ("100"))
    {
        editor->getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
        deliverToMessageThread (*processor);
    }

    press (juce::KeyPress::returnKey);

    // The user turns to another window and back: the keys come back to whoever had them,
    // and to no control when none had them.
    editor->getPeer()->handleFocusLoss();
    editor->getPeer()->handleFocusGain();
    settle();
    EXPECT_TRUE (noControlHoldsTheKeys());
    const auto afterEntry = state();
    listenAsTheHost();

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
        press (key);

    EXPECT_EQ (state().differencesFrom (afterEntry), "");
    EXPECT_TRUE ((bool) processorData()[SN::NoteLock]);
    EXPECT_TRUE (s.noteLockSwitch.imageSwitch.getToggleState());
    EXPECT_EQ (parameter (id).getValue(), before);
    EXPECT_EQ (host->changes, 0);
}

//==============================================================================
struct EffectCase
{
    const char* name;
    std::function<Vellix_Effect_Panel_Base&(KeysInTheWindow&)> panel;
    juce::String stateID;
    juce::Identifier lock;
    std::function<bool (VellixAudioProcessor&)> runs; // what plays
};

void PrintTo (const EffectCase& c, std::ostream* os) { *os << c.name; }

class LockedEffectSwitch : public KeysInTheWindow,
                           public ::testing::WithParamInterface<EffectCase>
{
};

TEST_P (LockedEffectSwitch, RefusesKeysAndClicksAndEverythingAgreesAfterUnlocking)
{
    const auto& c = GetParam();
    auto& effect = c.panel (*this);
    auto& onOff = effect.onOffSwitch.imageSwitch;
    auto& stateParameter = parameter (c.stateID);
    setNormalised (ParameterIDs::ReverbMix, 0.5f); // a reverb without a mix plays nothing
    setNormalised (c.stateID, 1.0f);

    const auto expectEverywhere = [&] (bool on, const char* when)
    {
        SCOPED_TRACE (when);
        render (16);
        EXPECT_EQ (stateParameter.getValue() >= 0.5f, on) << "parameter";
        EXPECT_EQ (onOff.getToggleState(), on) << "light";
        EXPECT_EQ (c.runs (*processor), on) << "sound";
    };

    expectEverywhere (true, "unlocked");
    click (effect.lockSwitch.imageSwitch);
    ASSERT_TRUE ((bool) processorData()[c.lock]);
    listenAsTheHost();

    // Keys reach the switch under the overlay through Tab; a click meets the overlay.
    tabOnto (onOff);
    press (juce::KeyPress::returnKey);
    press (juce::KeyPress::spaceKey);
    click (onOff);
    expectEverywhere (true, "locked, after Return, Space and a click");
    EXPECT_EQ (host->changes, 0);
    EXPECT_EQ (host->gestures, 0);

    click (effect.lockSwitch.imageSwitch);
    ASSERT_FALSE ((bool) processorData()[c.lock]);
    expectEverywhere (true, "unlocked again");

    // One click now switches the effect off, as the light promises.
    click (onOff);
    expectEverywhere (false, "one click after unlocking");
}

INSTANTIATE_TEST_SUITE_P (
    Effects, LockedEffectSwitch,
    ::testing::Values (
        EffectCase { "Delay", [] (KeysInTheWindow& t) -> Vellix_Effect_Panel_Base&
                     { return t.panel<Vellix_Delay_Amp_Panel>(); },
                     ParameterIDs::DelayState, SN::DelayLock, [] (VellixAudioProcessor& p)
                     { return ! p.getDelayStage().isSwitchedOffAndSettled(); } },
        EffectCase { "Reverb", [] (KeysInTheWindow& t) -> Vellix_Effect_Panel_Base&
                     { return t.panel<Vellix_Reverb_Panel>(); },
                     ParameterIDs::ReverbState, SN::ReverbLock, [] (VellixAudioProcessor& p)
                     { return ! p.getReverbStage().isSwitchedOffAndSettled(); } },
        EffectCase { "Distortion", [] (KeysInTheWindow& t) -> Vellix_Effect_Panel_Base&
                     { return t.panel<Vellix_Distortion_Panel>(); },
                     ParameterIDs::DistortionState, SN::DistortionLock, [] (VellixAudioProcessor& p)
                     { return ! p.getDistortionStage().isSwitchedOffAndSettled(); } }),
    [] (const ::testing::TestParamInfo<EffectCase>& info)
    { return std::string (info.param.name); });

//==============================================================================
struct KeyUndoCase
{
    const char* name;
    std::function<juce::Slider&(KeysInTheWindow&)> control;
};

void PrintTo (const KeyUndoCase& c, std::ostream* os) { *os << c.name; }

class ArrowKeyUndo : public KeysInTheWindow,
                     public ::testing::WithParamInterface<KeyUndoCase>
{
};

TEST_P (ArrowKeyUndo, EachPressIsAnUndoStepOfItsOwnAfterADragElsewhere)
{
    auto& control = GetParam().control (*this);
    auto& swing = sequencer().swingKnob.slider;
    auto& target = parameter (control.getName());
    auto& dragged = parameter (swing.getName());
    setNormalised (control.getName(), 0.5f);
    setNormalised (swing.getName(), 0.5f);
    flushIntoUndoHistory();
    processor->getUndoManager().clearUndoHistory();

    const auto start = target.getValue();
    const auto swingStart = dragged.getValue();
    drag (swing, -40.0f);
    flushIntoUndoHistory();
    const auto swingDragged = dragged.getValue();
    ASSERT_NE (swingDragged, swingStart);

    tabOnto (control);
    press (juce::KeyPress::downKey);
    flushIntoUndoHistory();
    const auto lowered = target.getValue();
    ASSERT_LT (lowered, start);
    press (juce::KeyPress::upKey);
    flushIntoUndoHistory();
    ASSERT_NEAR (target.getValue(), start, 1.0e-5f);

    const auto expect = [&] (float value, float swingValue, const char* after)
    {
        SCOPED_TRACE (after);
        EXPECT_NEAR (target.getValue(), value, 1.0e-5f);
        EXPECT_NEAR (dragged.getValue(), swingValue, 1.0e-5f);
    };

    auto& undo = processor->getUndoManager();
    ASSERT_TRUE (undo.undo());
    expect (lowered, swingDragged, "the first undo: the last key press");
    ASSERT_TRUE (undo.undo());
    expect (start, swingDragged, "the second undo: the first key press");
    ASSERT_TRUE (undo.undo());
    expect (start, swingStart, "the third undo: the drag");
}

INSTANTIATE_TEST_SUITE_P (
    Controls, ArrowKeyUndo,
    ::testing::Values (
        KeyUndoCase { "ReverbSizeKnob", [] (KeysInTheWindow& t) -> juce::Slider&
                      { return t.panel<Vellix_Reverb_Panel>().sizeKnob.slider; } },
        KeyUndoCase { "CutoffFader", [] (KeysInTheWindow& t) -> juce::Slider&
                      { return t.mixer().cutoffFader.slider; } },
        KeyUndoCase { "VcoSineFader", [] (KeysInTheWindow& t) -> juce::Slider&
                      { return t.panel<Vellix_VCO_Panel>().sineFader.slider; } },
        KeyUndoCase { "RepeatSwitch", [] (KeysInTheWindow& t) -> juce::Slider&
                      { return t.mixer().repeatSwitch; } },
        KeyUndoCase { "SequencerRateKnob", [] (KeysInTheWindow& t) -> juce::Slider&
                      { return t.sequencer().rateKnob.slider; } },
        KeyUndoCase { "StepNoteDisplay", [] (KeysInTheWindow& t) -> juce::Slider&
                      { return t.sequencer().noteDisplays[1].display; } }),
    [] (const ::testing::TestParamInfo<KeyUndoCase>& info)
    { return std::string (info.param.name); });
} // namespace
} // namespace vellix::test
