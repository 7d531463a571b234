// Playing the computer's keys on the on-screen keyboard while turning the instrument with the
// mouse, driven from outside the process through the X server (xdotool), so that the system's
// own focus and key state take part: a press on a knob, a fader, a switch, a pad, a button or
// beside them leaves the keys with the keyboard, a held note sounds on, and the next key plays;
// and the keys go on playing while the sequencer shows in the keyboard's place.

#include "editor/window/EditorTestSupport.h"

#include "editor/Kortan_Keyboard_Sequencer_Panel.h"
#include "editor/Vellix_Global_Effect_Panel.h"
#include "editor/Vellix_Mixer_Filter_Panel.h"
#include "editor/Vellix_Reverb_Panel.h"
#include "editor/Vellix_VCO_Panel.h"
#include "editor/Vellix_XMod_Panel.h"
#include "gui/VOReze_Image_Keyboard.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

/** Counts the presses and releases the window has taken, so a test waits for the system's
    events rather than for a time. */
struct PressCounter : public juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    int downs = 0;
    int ups = 0;
};

class PlayingWhileTweaking : public EditorFixture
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
        processorData().setProperty (SN::SequencerVisible, false, nullptr);
        open().setSize (1185, 10);
        settle();
        editor->addMouseListener (&presses, true);
    }

    void TearDown() override
    {
        // No key stays down on the X server for the next test.
        for (const auto* key : { "a", "s" })
            xdotool ({ "keyup", key });

        if (pointerHeld)
            xdotool ({ "mouseup", "1" });

        if (editor != nullptr)
            editor->removeMouseListener (&presses);

        EditorFixture::TearDown();
    }

    template <typename Panel>
    Panel& panel()
    {
        auto panels = showingComponentsOf<Panel> (*editor);
        EXPECT_EQ (panels.size(), 1u);
        return *panels.front();
    }

    VOReze_Image_Keyboard& keyboard() { return panel<VOReze_Image_Keyboard>(); }

    using EditorFixture::footer;
    using EditorFixture::header;
    using EditorFixture::processorData;

    /** Runs xdotool while the message loop turns, as the events it causes arrive. */
    static bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { VELLIX_XDOTOOL };
        command.addArray (arguments);
        juce::ChildProcess process;

        if (! process.start (command, 0))
            return false;

        pumpUntil ([&]
                   { return ! process.isRunning(); });
        return process.getExitCode() == 0;
    }

    juce::StringArray moveTo (juce::Component& c, juce::Point<int> p)
    {
        const auto onScreen = c.localPointToGlobal (p);
        return { "mousemove", "--sync", juce::String (onScreen.x), juce::String (onScreen.y) };
    }

    /** Presses at the point, moves by dy while pressed and releases there. */
    void pressAndDrag (juce::Component& c, juce::Point<int> p, int dy)
    {
        const auto downsBefore = presses.downs, upsBefore = presses.ups;
        ASSERT_TRUE (xdotool (moveTo (c, p)));
        ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
        ASSERT_TRUE (pumpUntil ([&]
                                { return presses.downs > downsBefore; }));

        if (dy != 0)
        {
            ASSERT_TRUE (xdotool (moveTo (c, p.translated (0, dy / 2))));
            ASSERT_TRUE (xdotool (moveTo (c, p.translated (0, dy))));
        }

        ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
        ASSERT_TRUE (pumpUntil ([&]
                                { return presses.ups > upsBefore; }));
        settle();
    }

    /** The notes the keyboard state holds, lowest first. */
    std::vector<int> heldNotes()
    {
        std::vector<int> notes;

        for (int n = 0; n < 128; ++n)
            if (processor->getKeyboardState().isNoteOnForChannels (0xffff, n))
                notes.push_back (n);

        return notes;
    }

    bool waitForHeldNotes (size_t count)
    {
        return pumpUntil ([&]
                          { return heldNotes().size() == count; },
                          10000);
    }

    /** The level of the last of the blocks rendered. */
    float renderedLevel (int numBlocks)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < numBlocks; ++i)
        {
            block.clear();
            midi.clear();
            processor->processBlock (block, midi);
        }

        return block.getRMSLevel (0, 0, blockSize);
    }

    static constexpr int blockSize = 256;
    PressCounter presses;
    bool pointerHeld = false;
};

struct PressCase
{
    const char* name;
    std::function<juce::Component&(PlayingWhileTweaking&)> control;
    std::function<juce::Point<int> (juce::Component&)> at; // where the press lands
    int dy;
};

void PrintTo (const PressCase& c, std::ostream* os) { *os << c.name; }

class APressWhilePlaying : public PlayingWhileTweaking,
                           public ::testing::WithParamInterface<PressCase>
{
};

TEST_P (APressWhilePlaying, LeavesTheKeysWithTheKeyboardAndTheHeldNoteSounding)
{
    const auto& c = GetParam();
    auto& kb = keyboard();

    // The user clicks a key of the on-screen keyboard, which sounds while pressed.
    pressAndDrag (kb, { kb.getWidth() / 3, kb.getHeight() - 10 }, 0);
    ASSERT_TRUE (kb.hasKeyboardFocus (false)) << "the on-screen keyboard did not take the keys";
    ASSERT_TRUE (waitForHeldNotes (0));
    renderedLevel (400); // the clicked note dies away

    // ... holds a computer key ...
    ASSERT_TRUE (xdotool ({ "keydown", "a" }));
    ASSERT_TRUE (waitForHeldNotes (1)) << "the computer key plays nothing";
    const auto held = heldNotes().front();
    ASSERT_GT (renderedLevel (40), 1.0e-3f);

    // ... and turns a control with the mouse.
    auto& control = c.control (*this);
    pressAndDrag (control, c.at (control), c.dy);
    pumpFor (50);

    EXPECT_TRUE (kb.hasKeyboardFocus (false)) << "the press took the keys from the on-screen keyboard";
    EXPECT_EQ (heldNotes(), std::vector<int> { held }) << "the held note was released";
    EXPECT_GT (renderedLevel (40), 1.0e-3f) << "the held note went silent";

    // The next computer key plays, and letting go ends both notes.
    ASSERT_TRUE (xdotool ({ "keydown", "s" }));
    EXPECT_TRUE (waitForHeldNotes (2)) << "the computer keys play nothing after the press";
    ASSERT_TRUE (xdotool ({ "keyup", "s" }));
    ASSERT_TRUE (xdotool ({ "keyup", "a" }));
    EXPECT_TRUE (waitForHeldNotes (0));
}

juce::Point<int> centre (juce::Component& c) { return c.getLocalBounds().getCentre(); }

INSTANTIATE_TEST_SUITE_P (
    Controls, APressWhilePlaying,
    ::testing::Values (
        PressCase { "AttackFaderDragged", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_Mixer_Filter_Panel>().envelope.attackFader.slider; },
                    centre, -40 },
        PressCase { "ReverbDecayKnobDragged", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_Reverb_Panel>().decayKnob.slider; },
                    centre, -40 },
        PressCase { "SyncSwitchClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_VCO_Panel>().ppcSyncSwitch.imageSwitch; },
                    centre, 0 },
        PressCase { "RepeatSwitchClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_Mixer_Filter_Panel>().repeatSwitch; },
                    centre, 0 },
        PressCase { "VibratoPadPressed", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_Global_Effect_Panel>().lfoDepthPad; },
                    centre, -20 },
        // A knob takes presses only on its drawn part: one on its corner reaches the panel.
        PressCase { "BesideAKnob", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_Reverb_Panel>().decayKnob.slider; },
                    [] (juce::Component&)
                    { return juce::Point<int> (2, 2); },
                    0 },
        // Buttons, whatever their kind: picture buttons, icons, toggles.
        PressCase { "XModCopyClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_XMod_Panel>().copyButton.button; },
                    centre, 0 },
        PressCase { "XModPasteClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_XMod_Panel>().pasteButton.button; },
                    centre, 0 },
        PressCase { "XModClearClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.panel<Vellix_XMod_Panel>().clearButton.button; },
                    centre, 0 },
        PressCase { "FavouriteHeartClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.header().favouriteButton; },
                    centre, 0 },
        PressCase { "PreviousPatchClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.header().previousButton; },
                    centre, 0 },
        PressCase { "NextPatchClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.header().nextButton; },
                    centre, 0 },
        PressCase { "RetractClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.header().extendButton; },
                    centre, 0 },
        PressCase { "UndoClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.footer().undoButton; },
                    centre, 0 },
        PressCase { "RedoClicked", [] (PlayingWhileTweaking& t) -> juce::Component&
                    { return t.footer().redoButton; },
                    centre, 0 }),
    [] (const ::testing::TestParamInfo<PressCase>& info)
    { return std::string (info.param.name); });

//==============================================================================
TEST_F (PlayingWhileTweaking, TheKeysPlayOnThroughTheSequencerPanelAndBack)
{
    auto& kb = keyboard();
    auto& viewSwitch = panel<Vellix_Global_Effect_Panel>().sequencerViewSwitch;
    const auto sequencerShown = [this]
    { return (bool) processorData()[Constants::StateNodes::SequencerVisible]; };

    pressAndDrag (kb, { kb.getWidth() / 3, kb.getHeight() - 10 }, 0);
    ASSERT_TRUE (kb.hasKeyboardFocus (false));
    ASSERT_TRUE (waitForHeldNotes (0));
    renderedLevel (400);

    ASSERT_TRUE (xdotool ({ "keydown", "a" }));
    ASSERT_TRUE (waitForHeldNotes (1));
    const auto held = heldNotes().front();

    // KEYS to SEQ: the keyboard hides as the switch is pressed, the held note sounds on, and
    // no control takes the keys, before or after the release.
    const auto noControlHoldsTheKeys = []
    {
        auto* holder = juce::Component::getCurrentlyFocusedComponent();
        return dynamic_cast<juce::Slider*> (holder) == nullptr && dynamic_cast<juce::Button*> (holder) == nullptr;
    };

    ASSERT_TRUE (xdotool (moveTo (viewSwitch, viewSwitch.getLocalBounds().getCentre())));
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (pumpUntil (sequencerShown));
    settle();
    EXPECT_TRUE (noControlHoldsTheKeys()) << "a control took the keys as the sequencer showed";
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    settle();
    ASSERT_FALSE (kb.isShowing());
    EXPECT_EQ (heldNotes(), std::vector<int> { held }) << "the held note was released";
    EXPECT_GT (renderedLevel (40), 1.0e-3f) << "the held note went silent";

    // No control holds the keys: arrow keys, Return and Space change nothing.
    EXPECT_TRUE (noControlHoldsTheKeys()) << "a control took the keys";
    std::map<juce::String, float> before;

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            before[ranged->getParameterID()] = ranged->getValue();

    for (const auto* key : { "Up", "Up", "Down", "Right", "Left", "Return", "space" })
        ASSERT_TRUE (xdotool ({ "key", key }));

    settle();

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            EXPECT_EQ (ranged->getValue(), before[ranged->getParameterID()]) << ranged->getParameterID() << " changed by a key";

    EXPECT_TRUE (sequencerShown());

    // The letter keys play while the sequencer shows, and a click on its controls leaves them.
    ASSERT_TRUE (xdotool ({ "keydown", "s" }));
    EXPECT_TRUE (waitForHeldNotes (2)) << "the computer keys play nothing while the sequencer shows";
    ASSERT_TRUE (xdotool ({ "keyup", "s" }));
    EXPECT_TRUE (waitForHeldNotes (1));
    auto& swing = panel<Kortan_Sequencer_Panel>().swingKnob.slider;
    pressAndDrag (swing, swing.getLocalBounds().getCentre(), -30);
    ASSERT_TRUE (xdotool ({ "keydown", "s" }));
    EXPECT_TRUE (waitForHeldNotes (2)) << "the computer keys play nothing after a knob of the sequencer was turned";
    ASSERT_TRUE (xdotool ({ "keyup", "s" }));
    EXPECT_TRUE (waitForHeldNotes (1));

    // SEQ to KEYS: the keyboard has the keys again, the note still held.
    pressAndDrag (viewSwitch, viewSwitch.getLocalBounds().getCentre(), 0);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! sequencerShown(); }));
    settle();
    EXPECT_TRUE (kb.hasKeyboardFocus (false));
    EXPECT_EQ (heldNotes(), std::vector<int> { held });
    ASSERT_TRUE (xdotool ({ "keydown", "s" }));
    EXPECT_TRUE (waitForHeldNotes (2));
    ASSERT_TRUE (xdotool ({ "keyup", "s" }));
    ASSERT_TRUE (xdotool ({ "keyup", "a" }));
    EXPECT_TRUE (waitForHeldNotes (0)) << "a note hangs";
}

//==============================================================================
struct HeldCase
{
    const char* name;
    std::function<void (PlayingWhileTweaking&)> hold; // holds one note, with the keyboard holding the keys
};

void PrintTo (const HeldCase& c, std::ostream* os) { *os << c.name; }

class ClosingTheWindowWhileANoteIsHeld : public PlayingWhileTweaking,
                                         public ::testing::WithParamInterface<HeldCase>
{
};

TEST_P (ClosingTheWindowWhileANoteIsHeld, ReleasesTheNote)
{
    auto& kb = keyboard();
    pressAndDrag (kb, { kb.getWidth() / 3, kb.getHeight() - 10 }, 0);
    ASSERT_TRUE (kb.hasKeyboardFocus (false)) << "the on-screen keyboard did not take the keys";
    ASSERT_TRUE (waitForHeldNotes (0));
    renderedLevel (400);

    GetParam().hold (*this);
    ASSERT_TRUE (waitForHeldNotes (1)) << "nothing plays";
    ASSERT_GT (renderedLevel (40), 1.0e-3f);

    // The host closes the window; the key is let go only afterwards, where no window hears it.
    close();
    EXPECT_EQ (heldNotes(), std::vector<int>()) << "the keyboard state holds a note";
    EXPECT_LT (renderedLevel (400), 1.0e-4f) << "the note sounds on";
}

INSTANTIATE_TEST_SUITE_P (
    Keys, ClosingTheWindowWhileANoteIsHeld,
    ::testing::Values (
        HeldCase { "LetterKey", [] (PlayingWhileTweaking& t)
                   { ASSERT_TRUE (t.xdotool ({ "keydown", "a" })); } },
        // The keys go on playing through the keyboard's stand-in.
        HeldCase { "LetterKeyWhileTheSequencerShows", [] (PlayingWhileTweaking& t)
                   {
                       auto& kb = t.keyboard();
                       ASSERT_TRUE (t.xdotool ({ "keydown", "a" }));
                       ASSERT_TRUE (t.waitForHeldNotes (1));
                       t.processorData().setProperty (SN::SequencerVisible, true, nullptr);
                       settle();
                       ASSERT_FALSE (kb.isShowing());
                   } },
        HeldCase { "OnScreenKey", [] (PlayingWhileTweaking& t)
                   {
                       auto& kb = t.keyboard();
                       ASSERT_TRUE (t.xdotool (t.moveTo (kb, { kb.getWidth() / 2, kb.getHeight() - 10 })));
                       t.pointerHeld = true;
                       ASSERT_TRUE (t.xdotool ({ "mousedown", "1" }));
                   } }),
    [] (const ::testing::TestParamInfo<HeldCase>& info)
    { return std::string (info.param.name); });
} // namespace
} // namespace vellix::test
