/*
 * Checks the tempo-synchronised time sliders in a running editor: opening the editor over stored
 * values that sit between notches changes no parameter, turning a sync switch on snaps its time to
 * a notch inside the switch's own undo step, and a value typed into a slider's pop-up takes the
 * nearest notch only while synced. Each test calls createProcessor, then offNotchSession, then
 * open, so that every case starts synced, off its notches and with an empty undo history. The
 * fixture finds parameters by id and sliders by component name, and both use the same id.
 */
#include "EditorTestSupport.h"

#include "gui/Display.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <cmath>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;
using Notches = zandrel::TimebaseProcessorParameterFloat;

/** Every tempo-synchronised time the editor shows on a timebase slider, with the switch that
    synchronises it and its notches; the cross-modulation times are the start-up target's. */
struct SyncedTime
{
    // The parameter id, which is also the slider's component name; the cross-modulation ids are
    // built by joining two id strings.
    juce::String id;
    // Held by reference, so the switch id and the notch list must outlive the static table that
    // binds them.
    const juce::String& sync;
    const std::vector<float>& notches;
    bool hasValuePopUp; // the cross-modulation times are typed into their sub-panel's readout
};

// Built once, on the first call, and shared by every test.
const std::vector<SyncedTime>& syncedTimes()
{
    static const std::vector<SyncedTime> cases {
        { ids::DelayTimeL, ids::DelaySync, Notches::DelayTimeNotchList, true },
        { ids::DelayTimeR, ids::DelaySync, Notches::DelayTimeNotchList, true },
        { ids::LFOFreq, ids::LFOSync, Notches::LfoFreqNotchList, true },
        { ids::PPCLfoRate, ids::PPCSync, Notches::XLfoPeriodNotchList, true },
        { ids::VCFFreq + ids::LfoRate, ids::XModSync, Notches::XLfoPeriodNotchList, false },
        { ids::VCFFreq + ids::LfoFadeIn, ids::XModSync, Notches::XLfoDelayNotchList, false },
        { ids::VCFFreq + ids::EnvAttack, ids::XModSync, Notches::XAdsrEnvNotchList, false },
        { ids::VCFFreq + ids::EnvDecay, ids::XModSync, Notches::XAdsrEnvNotchList, false },
        { ids::VCFFreq + ids::EnvSustainTime, ids::XModSync, Notches::XAdsrEnvNotchList, false },
        { ids::VCFFreq + ids::EnvRelease, ids::XModSync, Notches::XAdsrEnvNotchList, false },
    };
    return cases;
}

// Compares in plain units with a relative tolerance of 1e-4 × (1 + |value|); for example, a value
// of 0.5 allows 1.5e-4, while a value of 1000 allows about 0.1.
bool isNotch (const std::vector<float>& notches, double value)
{
    for (const auto n : notches)
        if (std::abs ((double) n - value) <= 1.0e-4 * (1.0 + std::abs (value)))
            return true;

    return false;
}

/** What a host hears of the processor's parameters. */
struct HostView : juce::AudioProcessorListener
{
    // Records the name of each parameter the processor reports, cut to 40 characters, so an empty
    // list means no change reached a host.
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        changed.add (p->getParameters()[index]->getName (40));
    }
    // Ignored, because only parameter changes count as heard.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }

    juce::StringArray changed;
};

class SyncedTimes : public EditorFixture
{
protected:
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->getParameterTree().getParameter (id); }

    // Maps the stored 0..1 value into the parameter's own range, which is the unit the notch lists
    // use.
    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    VOReze_Slider& slider (const juce::String& id)
    {
        VOReze_Slider* found = nullptr;
        // Walks every slider under the editor; if several match, the last one wins, and if none
        // matches, a failure naming the id is recorded.
        callOnAllChildren<VOReze_Slider> (editor.get(), [&] (VOReze_Slider* s)
                                          {
                                              if (s->getName() == id)
                                                  found = s; });
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    /** Sync on everywhere, and every time at 43 % of its travel, between two notches. */
    void offNotchSession()
    {
        for (const auto& c : syncedTimes())
        {
            parameter (c.sync).setValueNotifyingHost (1.0f);
            parameter (c.id).setValueNotifyingHost (0.43f);
            // Guards the test's premise: 0.43 of the travel must fall between notches on every
            // list.
            ASSERT_FALSE (isNotch (c.notches, plain (c.id))) << c.id;
        }

        // Pending changes are delivered and flushed before the history is cleared, so a later
        // canUndo can only come from the editor.
        deliverToMessageThread (*processor);
        flushIntoUndoHistory();
        processor->getUndoManager().clearUndoHistory();
    }

    /** The parameter tree enters changes into the undo history when it next copies its state. */
    void flushIntoUndoHistory() { [[maybe_unused]] const auto flushed = processor->getParameterTree().copyState(); }

    juce::MouseEvent eventOn (juce::Component& c)
    {
        const juce::Point<float> centre (c.getWidth() / 2.0f, c.getHeight() / 2.0f);
        const auto now = juce::Time::getCurrentTime();
        // A single click at the component's centre, with the same component as target and origin
        // and the same time for the event and the press.
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false };
    }
};

TEST_F (SyncedTimes, OpeningTheEditorOverOffNotchValuesChangesNoParameter)
{
    createProcessor();
    offNotchSession();

    // Taken before the host listener is attached, so the session's own set-up is not counted as a
    // change.
    std::map<juce::String, float> stored;

    for (const auto& c : syncedTimes())
        stored[c.id] = parameter (c.id).getValue();

    HostView host;
    processor->addListener (&host);

    // Twice: the second opening meets sliders of a session the first one has seen.
    for (int opening = 0; opening < 2; ++opening)
    {
        open();
        // Gives the editor's asynchronous start-up 300 ms to run before its effects are delivered
        // and checked.
        pumpFor (300);
        deliverToMessageThread (*processor);

        for (const auto& c : syncedTimes())
        {
            EXPECT_EQ (parameter (c.id).getValue(), stored[c.id]) << c.id;
            // The slider shows the value as stored and snaps only what is dragged or typed.
            EXPECT_TRUE (slider (c.id).isSynced) << c.id;
            EXPECT_NEAR (slider (c.id).getValue(), plain (c.id), 1.0e-4 * (1.0 + std::abs (plain (c.id)))) << c.id;
        }

        EXPECT_TRUE (host.changed.isEmpty()) << host.changed.joinIntoString (", ");
        // The tree enters changes only when it copies its state, so flushing here lets canUndo see
        // anything the opening did.
        flushIntoUndoHistory();
        EXPECT_FALSE (processor->getUndoManager().canUndo());
        // Closing lets the second pass build a fresh editor over the same session.
        close();
    }

    processor->removeListener (&host);
}

TEST_F (SyncedTimes, TurningSyncOnSnapsTheValueInTheSwitchesUndoStep)
{
    createProcessor();
    offNotchSession();
    open();
    auto& undo = processor->getUndoManager();

    for (const auto& c : syncedTimes())
    {
        SCOPED_TRACE (c.id);
        auto& sync = parameter (c.sync);
        // The switch goes off first, so the time at 0.43 stays between notches rather than being
        // snapped.
        sync.setValueNotifyingHost (0.0f);
        parameter (c.id).setValueNotifyingHost (0.43f);
        deliverToMessageThread (*processor);
        flushIntoUndoHistory();
        const auto before = parameter (c.id).getValue();

        // The switch gesture and the snap it causes must share this one transaction, so that a
        // single undo restores both the time and the switch.
        undo.beginNewTransaction();
        sync.beginChangeGesture();
        sync.setValueNotifyingHost (1.0f);
        sync.endChangeGesture();
        deliverToMessageThread (*processor);
        EXPECT_TRUE (isNotch (c.notches, plain (c.id))) << plain (c.id);

        flushIntoUndoHistory();
        undo.undo();
        EXPECT_EQ (parameter (c.id).getValue(), before);
        EXPECT_EQ (sync.getValue(), 0.0f);
    }
}

TEST_F (SyncedTimes, AValueTypedWhileSyncedTakesItsNotch)
{
    createProcessor();
    offNotchSession();
    open();
    auto& handler = editor->getTooltipHandler();

    struct Typed
    {
        const char* text;
        bool synced;
    };

    for (const auto& c : syncedTimes())
    {
        if (! c.hasValuePopUp)
            continue;

        SCOPED_TRACE (c.id);
        auto& control = slider (c.id);
        auto& p = parameter (c.id);

        // The same text is typed once with sync on and once with it off; resetting to 0.9 first
        // means each pass sets a new value.
        for (const auto& t : { Typed { "0.3", true }, Typed { "0.3", false } })
        {
            p.setValueNotifyingHost (0.9f);
            parameter (c.sync).setValueNotifyingHost (t.synced ? 1.0f : 0.0f);
            deliverToMessageThread (*processor);

            handler.mouseDown (eventOn (control));
            handler.mouseUp (eventOn (control));
            ASSERT_EQ (handler.getCurrentClient(), &control);

            // What the text stands for, before any snapping.
            const auto asTyped = p.convertFrom0to1 (p.getValueForText (t.text));
            // If the typed value were already a notch, snapping would make no visible difference
            // and the check would prove nothing.
            ASSERT_FALSE (isNotch (c.notches, asTyped)) << asTyped;

            // Setting the label with a synchronous notification makes the pop-up apply the text at
            // once, before the check below.
            handler.getTip().label.setText (t.text, juce::sendNotificationSync);
            const auto expected = t.synced ? VOReze_Slider::nearestNotch (c.notches, asTyped) : asTyped;
            EXPECT_NEAR (plain (c.id), expected, 1.0e-4 * (1.0 + std::abs (expected))) << t.text << " synced " << t.synced;
        }
    }
}
} // namespace
} // namespace vellix::test
