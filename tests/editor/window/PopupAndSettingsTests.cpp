#include "EditorTestSupport.h"

#include "gui/Display.h"
#include "gui/PluginSettingsDialogue.h"
#include "gui/VOReze_Slider.h"
#include "support/NoteValueTypings.h"
#include "support/PeerMouse.h"

#include <optional>
#include <thread>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;
using zandrel::gui::TooltipHandler;

/** A control that shows the value pop-up, as the image controls do. */
struct PopUpSlider : juce::Slider, zandrel::gui::TooltipClient
{
    PopUpSlider()
        : zandrel::gui::TooltipClient (static_cast<juce::Slider&> (*this))
    {
    }
};

class ValuePopUp : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        open();

        for (auto* s : { &cutoff, &resonance })
        {
            container().gui.mainSection.addAndMakeVisible (*s);
            s->parameter = processor->getParameterTree().getParameter (s == &cutoff ? ids::VCFFreq : ids::VCFResonance);
        }

        cutoff.setBounds (200, 200, 160, 160);
        resonance.setBounds (600, 200, 160, 160);
        handler().registerAllClients();
        handler().setTimeout (300);
    }

    void TearDown() override
    {
        for (auto* s : { &cutoff, &resonance })
            container().gui.mainSection.removeChildComponent (s);

        EditorFixture::TearDown();
    }

    Vellix_TooltipHandler& handler() { return editor->getTooltipHandler(); }
    juce::Component& tip() { return handler().getTip(); }

    juce::MouseEvent eventOn (juce::Component& c)
    {
        const juce::Point<float> centre (c.getWidth() / 2.0f, c.getHeight() / 2.0f);
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false };
    }

    void automate (juce::RangedAudioParameter& parameter, float value)
    {
        std::thread host ([&]
                          { parameter.setValueNotifyingHost (value); });
        host.join();
    }

    PopUpSlider cutoff, resonance;
};

TEST_F (ValuePopUp, ShowsBesideADraggedControlAndHidesAfterItsTimeOut)
{
    handler().mouseDown (eventOn (cutoff));
    ASSERT_TRUE (tip().isVisible());
    EXPECT_EQ (handler().getCurrentClient(), &cutoff);
    EXPECT_EQ (handler().getTip().label.getText(), cutoff.getTipContents());

    // Beside the control: 40 px right of and below its centre, in the editor's coordinates.
    const auto expected = editor->getLocalPoint (&cutoff, juce::Point<int> (120, 120));
    EXPECT_EQ (tip().getPosition(), expected);

    cutoff.parameter->setValueNotifyingHost (0.3f);
    handler().mouseDrag (eventOn (cutoff));
    EXPECT_EQ (handler().getTip().label.getText(), cutoff.getTipContents());

    // Stays up for its time-out after release. The message loop's timers may fire early by as much as
    // the machine's load delays their thread, so only half the time-out is held as the lower bound.
    handler().setTimeout (1000);
    const auto released = juce::Time::getMillisecondCounterHiRes();
    handler().mouseUp (eventOn (cutoff));
    EXPECT_TRUE (tip().isVisible());
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! tip().isVisible(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - released, 500.0);
}

TEST_F (ValuePopUp, ThePanelsKnobsAndFadersAreItsClients)
{
    for (const auto& id : { ids::VCFFreq, ids::DelayFeedback })
    {
        VOReze_Slider* control = nullptr;
        callOnAllChildren<VOReze_Slider> (&container().gui, [&] (VOReze_Slider* s)
                                          {
                                              if (s->getName() == id)
                                                  control = s; });
        ASSERT_NE (control, nullptr) << id;
        ASSERT_NE (control->parameter, nullptr) << id;

        handler().mouseDown (eventOn (*control));
        EXPECT_TRUE (tip().isVisible()) << id;
        EXPECT_EQ (handler().getCurrentClient(), control) << id;
        EXPECT_EQ (handler().getTip().label.getText(), control->getTipContents()) << id;
        handler().mouseUp (eventOn (*control));
    }
}

TEST_F (ValuePopUp, AutomationFromAnotherThreadShowsAndPatchLoadsStaySilent)
{
    handler().hideTip();
    automate (*resonance.parameter, 0.7f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return tip().isVisible(); }));
    EXPECT_EQ (handler().getCurrentClient(), &resonance);
    EXPECT_EQ (handler().getTip().label.getText(), resonance.getTipContents());

    // While a patch is applied the pop-up stays away.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! tip().isVisible(); }));
    auto& manager = processor->getPatchManager();
    handler().prePatchChange (&manager);
    automate (*cutoff.parameter, 0.2f);
    automate (*resonance.parameter, 0.2f);
    deliverToMessageThread (*processor);
    handler().drainChangedClients();
    EXPECT_FALSE (tip().isVisible());
    handler().patchChanged (&manager);

    // Controls that are not showing are queued but show nothing (the panel's own cutoff fader
    // is a client of the same parameter, so the whole section is hidden).
    auto& section = container().gui.mainSection;
    section.setVisible (false);
    automate (*cutoff.parameter, 0.6f);
    deliverToMessageThread (*processor);
    handler().drainChangedClients();
    EXPECT_FALSE (tip().isVisible());
    section.setVisible (true);
}

TEST_F (ValuePopUp, TypedValuesApply)
{
    handler().mouseDown (eventOn (cutoff));
    handler().mouseUp (eventOn (cutoff));
    auto& parameter = *cutoff.parameter;

    struct Case
    {
        const char* typed;
        std::optional<float> plain;
    };

    for (const auto& c : { Case { "600 Hz", 600.0f }, Case { "1x2x00", 1200.0f }, Case { "Hz", {} }, Case { "1/2", {} }, Case { "4000", 4000.0f } })
    {
        const auto before = parameter.getValue();
        handler().getTip().label.setText (c.typed, juce::sendNotificationSync);

        if (c.plain)
            EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), *c.plain, 1.0f) << c.typed;
        else
            EXPECT_EQ (parameter.getValue(), before) << c.typed;

        // The box then shows the value as stored.
        EXPECT_EQ (handler().getTip().label.getText(), cutoff.getTipContents()) << c.typed;
    }
}

TEST_F (ValuePopUp, ForItsFirst200MsAnotherParametersChangeDoesNotMoveIt)
{
    handler().setTimeout (60000);
    handler().hideTip();

    // Shown by a change, not by a press: the arm window starts. No message is dispatched
    // until the end of the window is wanted, so its timer cannot end it early.
    automate (*cutoff.parameter, 0.4f);
    handler().drainChangedClients();
    ASSERT_TRUE (tip().isVisible());
    ASSERT_EQ (handler().getCurrentClient(), &cutoff);

    automate (*resonance.parameter, 0.6f);
    handler().drainChangedClients();
    EXPECT_EQ (handler().getCurrentClient(), &cutoff);
    EXPECT_EQ (handler().getTip().label.getText(), cutoff.getTipContents());

    // The shown control's own changes still reach it.
    automate (*cutoff.parameter, 0.45f);
    handler().drainChangedClients();
    EXPECT_EQ (handler().getTip().label.getText(), cutoff.getTipContents());

    // Once the window has passed, the other control takes the pop-up.
    auto value = 0.6f;
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                automate (*resonance.parameter, value = 1.3f - value);
                                handler().drainChangedClients();
                                return handler().getCurrentClient() == &resonance; }));
    EXPECT_EQ (handler().getTip().label.getText(), resonance.getTipContents());
}

TEST_F (ValuePopUp, APressOnThePopUpKeepsItAndAPressOnAnythingUnboundHidesIt)
{
    PopUpSlider unbound;
    container().gui.mainSection.addAndMakeVisible (unbound);
    unbound.setBounds (900, 200, 100, 100);

    struct Case
    {
        const char* what;
        juce::Component& pressed;
        bool keeps;
    };

    for (const auto& c : { Case { "pop-up's text", handler().getTip().label, true },
                           Case { "pop-up's box", tip(), true },
                           Case { "control bound to nothing", unbound, false },
                           Case { "header display", *header().paramDisplay, false } })
    {
        handler().mouseDown (eventOn (cutoff));
        handler().mouseUp (eventOn (cutoff));
        ASSERT_TRUE (tip().isVisible()) << c.what;

        handler().mouseDown (eventOn (c.pressed));
        handler().mouseUp (eventOn (c.pressed));
        EXPECT_EQ (tip().isVisible(), c.keeps) << c.what;
        EXPECT_EQ (handler().getCurrentClient(), &cutoff) << c.what;
    }

    container().gui.mainSection.removeChildComponent (&unbound);
}

TEST_F (ValuePopUp, TheTimeOutFollowsTheUserSetting)
{
    for (const auto& [index, ms] : std::map<int, int> { { 0, 1000 }, { 1, 2000 }, { 4, 5000 } })
    {
        userState().setProperty (TooltipHandler::TimeoutLength, index, nullptr);
        EXPECT_EQ (handler().getTimeout(), ms) << index;
    }
}

//==============================================================================
/** The panels' own controls, pressed with the window's mouse, and their pop-up typed into
    with its keys, as a user does. */
class TypingIntoThePopUp : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures(); // without them a notice covers the controls
        createProcessor();
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        processorData().setProperty (SN::SequencerVisible, true, nullptr);
        open().setSize (1185, 10);
        settle();
        mouse = std::make_unique<PeerMouse> (*editor);
        editor->getTooltipHandler().setTimeout (60000);
    }

    void TearDown() override
    {
        mouse.reset();
        EditorFixture::TearDown();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->getParameterTree().getParameter (id); }

    float plainValueOf (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    VOReze_Slider* showingControlOf (const juce::String& id)
    {
        for (auto* control : showingComponentsOf<VOReze_Slider> (*editor))
            if (control->parameter != nullptr && control->parameter->getParameterID() == id)
                return control;

        return nullptr;
    }

    juce::Label& popUpText() { return editor->getTooltipHandler().getTip().label; }

    /** A point of the control that no label or other component covers. */
    juce::Point<float> pointOn (juce::Component& control)
    {
        for (int y = 1; y < 10; ++y)
            for (int x = 1; x < 4; ++x)
            {
                const juce::Point<int> p (control.getWidth() * x / 4, control.getHeight() * y / 10);

                if (editor->getComponentAt (editor->getLocalPoint (&control, p)) == &control)
                    return p.toFloat();
            }

        ADD_FAILURE() << control.getName() << " is covered everywhere";
        return control.getLocalBounds().getCentre().toFloat();
    }

    /** Presses the control, clicks into the pop-up beside it and types the text. */
    void startTyping (const juce::String& id, const juce::String& text)
    {
        auto* control = showingControlOf (id);
        ASSERT_NE (control, nullptr) << id << " has no control on screen";
        // Changes made before the press have shown, so that none moves the pop-up after it.
        deliverToMessageThread (*processor);
        editor->getTooltipHandler().drainChangedClients();

        mouse->click (*control, pointOn (*control));
        deliverToMessageThread (*processor);
        ASSERT_TRUE (editor->getTooltipHandler().getTip().isVisible()) << id;
        ASSERT_EQ (editor->getTooltipHandler().getCurrentClient(), control) << id;

        auto& label = popUpText();
        mouse->quickClick (label, label.getLocalBounds().getCentre().toFloat());
        ASSERT_NE (label.getCurrentTextEditor(), nullptr) << id;

        for (const auto c : text)
        {
            editor->getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
            deliverToMessageThread (*processor);
        }
    }

    void pressReturn()
    {
        editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        deliverToMessageThread (*processor);
    }

    /** Types the text into the pop-up of the parameter's control and presses Return. */
    void typeAndReturn (const juce::String& id, const juce::String& text)
    {
        startTyping (id, text);

        if (! HasFatalFailure())
            pressReturn();
    }

    /** One block from a host playing at this tempo, rendered on a thread of its own. */
    void playABlockAt (double bpm)
    {
        if (! prepared)
        {
            processor->setPlayHead (&playHead);
            processor->prepareToPlay (48000.0, 256);
            prepared = true;
        }

        playHead.info.setBpm (bpm);
        std::thread audio ([this]
                           {
                               juce::AudioBuffer<float> buffer (2, 256);
                               juce::MidiBuffer midi;
                               processor->processBlock (buffer, midi); });
        audio.join();
        deliverToMessageThread (*processor);
    }

    std::unique_ptr<PeerMouse> mouse;
    TestPlayHead playHead;
    bool prepared = false;
};

// The pop-up reads a typed text as the host does, and drops letters only where the
// parameter finds no value in it.
TEST_F (TypingIntoThePopUp, ATypedTextIsReadByTheParametersOwnReaderFirst)
{
    struct Row
    {
        const juce::String& id;
        bool synced;
        const char* typed;
        std::optional<float> plain; // none: the value stays as it was
    };

    const Row rows[] = {
        { ids::VCFFreq, false, "1.4k", 1400.0f },
        { ids::VCFFreq, false, "1,000 Hz", 1000.0f },
        { ids::VCFFreq, false, "12,000", 12000.0f },
        { ids::VCFFreq, false, "8th", std::nullopt }, // a note length, not 8
        { ids::ADSRAttack, false, "1,000 ms", 1.0f },
        { ids::ADSRAttack, false, "8th", 0.25f }, // at 120 BPM
        { ids::DelayTimeL, true, "1,000 ms", 2.0f },
        { ids::DelayTimeL, true, "8th", 0.5f },
        { ids::DelayTimeL, true, "1/8", 0.125f },
        { ids::SawAmp, false, "8th", std::nullopt },
        { ids::VCFFreq, false, "2k", 2000.0f },
        { ids::VCFFreq, false, "16 kHz", 16000.0f },
        { ids::VCFFreq, false, "4x4", 44.0f }, // no value as typed: its letters are dropped
        { ids::DelayTimeL, false, "250ms", 0.5f }, // beats at 120 BPM
        { ids::DelayTimeL, false, "0,25 s", 0.5f },
        { ids::DelayTimeL, true, "250 ms", 0.5f },
        { ids::DelayTimeL, true, "1/4 t", 2.0f / 3.0f }, // a quarter triplet
        { ids::SawAmp, false, "-6,5 dB", 0.47315126f },
        { ids::SequencerRate, false, "1/2", 0.0f }, // 2/4
        { ids::SequencerRate, false, "1/4 t", 4.0f },
        { ids::SequencerRate, false, "1/8 T", 7.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id + " typed \"" + row.typed + "\"" + (row.synced ? " synced" : ""));
        parameter (ids::DelaySync).setValueNotifyingHost (row.synced ? 1.0f : 0.0f);
        parameter (row.id).setValueNotifyingHost (0.6f);
        const auto expected = row.plain.value_or (plainValueOf (row.id));

        typeAndReturn (row.id, row.typed);

        if (HasFatalFailure())
            return;

        EXPECT_NEAR (plainValueOf (row.id), expected, 1.0e-3f * juce::jmax (1.0f, expected));
        EXPECT_FALSE (popUpText().isBeingEdited());
        EXPECT_EQ (popUpText().getText(), showingControlOf (row.id)->getTipContents()); // the value as stored
    }
}

// Note values typed as fractions, whole numbers or ordinals, and beats, times and frequencies
// where the control counts another unit, land where the host's reader puts them, at the tempo
// the host plays.
TEST_F (TypingIntoThePopUp, NoteValuesLandWhereTheHostPutsThem)
{
    for (const auto& row : noteValueTypings())
    {
        SCOPED_TRACE (juce::String (row.id) + " typed \"" + row.typed + "\" at " + juce::String (row.tempo) + " BPM" + (row.synced ? " synced" : ""));

        for (const auto* sync : { &ids::PPCSync, &ids::LFOSync, &ids::XModSync, &ids::DelaySync })
            parameter (*sync).setValueNotifyingHost (row.synced ? 1.0f : 0.0f);

        playABlockAt (row.tempo);
        auto& p = parameter (row.id);
        p.setValueNotifyingHost (0.6f);
        const auto expected = row.plain.value_or (plainValueOf (row.id));
        const auto tolerance = 1.0e-3f * juce::jmax (1.0f, expected);

        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (row.typed)), expected, tolerance) << "through the host";

        typeAndReturn (row.id, row.typed);

        if (HasFatalFailure())
            return;

        EXPECT_NEAR (plainValueOf (row.id), expected, tolerance) << "through the pop-up";
    }
}

// Automation of another control on screen refreshes the pop-up, but never while the user
// types into it: the typing stays and is applied at Return.
TEST_F (TypingIntoThePopUp, AChangeOfAnotherControlLeavesTheTypingAlone)
{
    startTyping (ids::VCFFreq, "440");

    for (const auto value : { 0.2f, 0.7f })
    {
        std::thread host ([this, value]
                          { parameter (ids::VCFResonance).setValueNotifyingHost (value); });
        host.join();
        deliverToMessageThread (*processor);
        editor->getTooltipHandler().drainChangedClients();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * TooltipHandler::drainIntervalMs);
    }

    ASSERT_NE (showingControlOf (ids::VCFResonance), nullptr);
    ASSERT_TRUE (popUpText().isBeingEdited());
    EXPECT_EQ (popUpText().getCurrentTextEditor()->getText(), "440");

    pressReturn();
    EXPECT_NEAR (plainValueOf (ids::VCFFreq), 440.0f, 0.5f);

    // Once the typing is done (and the pop-up's first moments have passed), changes show again.
    auto value = 0.4f;
    EXPECT_TRUE (pumpUntil ([this, &value]
                            {
                                std::thread host ([this, v = value = 1.1f - value]
                                                  { parameter (ids::VCFResonance).setValueNotifyingHost (v); });
                                host.join();
                                deliverToMessageThread (*processor);
                                editor->getTooltipHandler().drainChangedClients();
                                return editor->getTooltipHandler().getCurrentClient() == showingControlOf (ids::VCFResonance); }));
}

using SettingsDialog = EditorFixture;

TEST_F (SettingsDialog, FourRowsWriteAtOnceAndSurviveANewInstance)
{
    open();
    container().showSettingsDialog();
    auto* window = container().getSettingsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Settings");
    auto* dialogue = dynamic_cast<zandrel::gui::PluginSettingsDialogue*> (window->getContentComponent());
    ASSERT_NE (dialogue, nullptr);

    auto& rows = dialogue->window.settingsComponent.rows;
    ASSERT_EQ (rows.size(), 4u);

    struct Row
    {
        juce::String label;
        juce::Identifier key;
        int shownAtStart, chosen;
    };

    const Row table[] = { { "Allow tail-off on host transport stop:", SN::TailOffOnTransportStop, 1, 0 },
                          { "Patch browser font scale:", SN::UPBFontSize, 0, 5 },
                          { "Tooltip timeout length (seconds):", TooltipHandler::TimeoutLength, 1, 4 },
                          { "Mod wheel sensitivity:", SN::ModWheelSensitivity, 0, 3 } };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i]->rowLabel.getText(), table[i].label);
        EXPECT_EQ (rows[i]->getSelectedItemIndex(), table[i].shownAtStart) << table[i].label;
        rows[i]->setSelectedItemIndex (table[i].chosen, juce::sendNotificationSync);
        EXPECT_EQ ((int) userState()[table[i].key], table[i].chosen) << table[i].label;
    }

    EXPECT_EQ (container().gui.patchBrowser.getFontSize(), 1.5f);
    EXPECT_EQ (editor->getTooltipHandler().getTimeout(), 5000);

    // Closing keeps the choices; a new instance reads them from the user's file.
    container().showSettingsDialog();
    close();
    processor.reset();
    createProcessor();

    for (const auto& row : table)
        EXPECT_EQ ((int) userState()[row.key], row.chosen) << row.label;

    open();
    container().showSettingsDialog();
    auto* reopened = dynamic_cast<zandrel::gui::PluginSettingsDialogue*> (container().getSettingsWindow()->getContentComponent());
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->window.settingsComponent.rows[1]->getText(), "150%");
}

TEST_F (SettingsDialog, AStoredIndexOutsideTheListShowsAnEmptyRow)
{
    createProcessor();
    userState().setProperty (TooltipHandler::TimeoutLength, 9, nullptr);
    open();
    container().showSettingsDialog();
    auto* dialogue = dynamic_cast<zandrel::gui::PluginSettingsDialogue*> (container().getSettingsWindow()->getContentComponent());
    ASSERT_NE (dialogue, nullptr);
    auto& row = *dialogue->window.settingsComponent.rows[2];
    EXPECT_EQ (row.getSelectedItemIndex(), -1);
    row.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ ((int) userState()[TooltipHandler::TimeoutLength], 2);
}

/** The open drop-down list, wherever it was put: a window of its own or inside another. */
juce::Component* findOpenList()
{
    std::function<juce::Component*(juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
    {
        if (c.getName() == "menu" && c.isShowing())
            return &c;

        for (auto* child : c.getChildren())
            if (auto* found = find (*child))
                return found;

        return nullptr;
    };

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* found = find (*juce::Desktop::getInstance().getComponent (i)))
            return found;

    return nullptr;
}

// A list on the desktop of its own is stacked by the window manager, which may put it behind
// the settings window; inside that window it is always in front of it.
TEST_F (SettingsDialog, EveryListOpensInsideTheSettingsWindowWithEveryItemInReach)
{
    open();
    container().showSettingsDialog();
    auto* window = container().getSettingsWindow();
    ASSERT_NE (window, nullptr);
    auto* dialogue = dynamic_cast<zandrel::gui::PluginSettingsDialogue*> (window->getContentComponent());
    ASSERT_NE (dialogue, nullptr);
    settle();

    PeerMouse mouse (*window);

    for (auto& row : dialogue->window.settingsComponent.rows)
    {
        const auto name = row->rowLabel.getText();
        mouse.click (*row);

        juce::Component* list = nullptr;
        ASSERT_TRUE (pumpUntil ([&]
                                { return (list = findOpenList()) != nullptr; }))
            << name;

        EXPECT_EQ (list->getTopLevelComponent(), window) << name;
        const auto area = window->getLocalArea (list, list->getLocalBounds());
        EXPECT_TRUE (window->getLocalBounds().contains (area)) << name << ": the list at " << area.toString() << " is cut off";

        // Every item is what a click at its place reaches.
        int items = 0;
        for (auto* child : list->getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty())
                continue;

            ++items;
            EXPECT_EQ (window->getComponentAt (window->getLocalPoint (child, child->getLocalBounds().getCentre())), child) << name;
        }
        EXPECT_EQ (items, row->getNumItems()) << name;

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpUntil ([]
                                { return findOpenList() == nullptr; }))
            << name;
    }
}

TEST (SettingsVersionText, NamesTheRunningFormat)
{
    using D = zandrel::gui::PluginSettingsDialogue;
    EXPECT_EQ (D::getVersionText (juce::AudioProcessor::wrapperType_AAX), "Vellix (AAX) - v1.0");
    EXPECT_EQ (D::getVersionText (juce::AudioProcessor::wrapperType_VST3), "Vellix (VST3) - v1.0");
    EXPECT_EQ (D::getVersionText (juce::AudioProcessor::wrapperType_Undefined), "Vellix (Undefined) - v1.0");
}

TEST (TypedValueCleaning, KeepsOnlyOneNumber)
{
    for (const auto& [typed, cleaned] : std::map<juce::String, juce::String> {
             { "440 Hz", "440" }, { "4x4", "44" }, { " -3.5dB ", "-3.5" }, { "1/2", "" }, { "8th", "" }, { "16th T", "" }, { "abc", "" }, { "1.2.3", "" }, { "4 4", "" }, { ".5", ".5" } })
        EXPECT_EQ (TooltipHandler::cleanTypedValue (typed), cleaned) << typed;
}
} // namespace
} // namespace vellix::test

namespace vellix::test
{
using BrowserMenus = EditorFixture;

TEST_F (BrowserMenus, ItemsAreAsHighAsTheEditorsScaleAndTheFontSizeMakeThem)
{
    auto& e = open();
    auto& browser = container().gui.patchBrowser;

    for (const auto width : { 1185, 2579 })
    {
        e.setSize (width, 10); // the editor keeps the content's proportions
        deliverToMessageThread (*processor);
        const auto expected = 50.0 * (double) e.getWidth() / 2579.0 * (double) browser.getFontSize();

        for (const auto* popup : { &browser.libraryPanel.sortPopup, &browser.libraryPanel.patchList.listPopup,
                                   &browser.libraryPanel.collectionList.listPopup, &browser.savePanel.authorAutoFill.popup })
            EXPECT_NEAR (popup->getShownItemHeight(), expected, 1.0) << width;
    }
}
} // namespace vellix::test
