/*
 * Tests the store that maps MIDI controllers onto controls, reached through a MappingFixture whose
 * mappings are the children of a "MIDICC" tree. Controller messages come in through
 * processMidiBuffer or handleControllerMessage. While learning, the captured controller numbers
 * wait until timerCallback maps them onto the focused control. Actions for targets that are not
 * parameters wait until timerCallback or runPendingActions runs them on the calling thread. Each
 * test starts from the default state restored in SetUp and checks one of these: learning, value
 * conversion, undo, restoring stored mappings, locking, or that the audio-thread side neither
 * allocates nor frees.
 */
#include "StateTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using vellix::test::MappingFixture;

// Puts one controller event on MIDI channel 1 at each sample position, in the order given, so
// {{20,10},{20,90}} gives CC 20 at position 0 and again at position 1.
juce::MidiBuffer controllerBlock (std::initializer_list<std::pair<int, int>> controllers)
{
    juce::MidiBuffer block;
    int position = 0;

    for (const auto& [number, value] : controllers)
        block.addEvent (juce::MidiMessage::controllerEvent (1, number, value), position++);

    return block;
}

/** Counts the change messages a parameter sends to its listeners. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { }
    std::atomic<int> changes { 0 };
};

class MidiCCManagerTest : public ::testing::Test
{
protected:
    // An empty properties tree holds no stored "MIDICC" child, so the store takes its default
    // state with VCFFreq focused, as the first test checks.
    void SetUp() override { fixture.store.restoreFromProperties ({}, ParameterIDs::VCFFreq); }

    // Calls handleControllerMessage directly on the calling thread, always on channel 1; tests use
    // it to stand in for the audio thread.
    void send (int ccNumber, int value) { fixture.store.handleControllerMessage (1, ccNumber, value); }

    MappingFixture fixture;
    // Declared after fixture, so it is initialised from the fixture's store once that store
    // exists.
    zandrel::MidiCCManager& store = fixture.store;
};

TEST_F (MidiCCManagerTest, StartsInTheDefaultState)
{
    EXPECT_EQ (store.getState().getType().toString(), "MIDICC");
    EXPECT_EQ (store.getState()["learn"], juce::var (false));
    EXPECT_EQ (store.getState()["param"], juce::var ("VCFFreq"));
    EXPECT_EQ (store.getState().getNumChildren(), 0);
    EXPECT_FALSE (store.isLearning.load());
    // A control with no mapping reports -1.
    EXPECT_EQ (store.getCCNumberForParam ("VCFFreq"), -1);
}

TEST_F (MidiCCManagerTest, LearningMapsTheFocusedControlOnceInOneUndoStep)
{
    fixture.setLearning (true);
    EXPECT_TRUE (store.isLearning.load());

    store.setFocussedParam ("VCFResonance");
    // Two events on the same controller in one block still give a single mapping once the timer
    // runs.
    store.processMidiBuffer (controllerBlock ({ { 20, 10 }, { 20, 90 } }));

    // Nothing is mapped from the audio thread itself.
    EXPECT_EQ (store.getState().getNumChildren(), 0);

    // Only timerCallback turns the capture into a mapping, and learning stays on afterwards.
    store.timerCallback();
    EXPECT_EQ (fixture.mappings(), juce::StringArray ("MAPPING:VCFResonance=20"));
    EXPECT_EQ (store.getCCNumberForParam ("VCFResonance"), 20);
    EXPECT_TRUE (store.isLearning.load());

    // One undo takes the learnt mapping away and leaves nothing else to undo, so the learn was a
    // single undo step.
    fixture.undo().undo();
    EXPECT_EQ (store.getState().getNumChildren(), 0);
    EXPECT_FALSE (fixture.undo().canUndo());
}

TEST_F (MidiCCManagerTest, RelearningMovesTheControlToTheNewController)
{
    fixture.setLearning (true);
    fixture.learn ("VCFFreq", 20);
    // Learning the same control again replaces its controller instead of adding a second mapping;
    // one undo brings back CC 20.
    fixture.learn ("VCFFreq", 33);

    EXPECT_EQ (fixture.mappings(), juce::StringArray ("MAPPING:VCFFreq=33"));

    fixture.undo().undo();
    EXPECT_EQ (fixture.mappings(), juce::StringArray ("MAPPING:VCFFreq=20"));
}

TEST_F (MidiCCManagerTest, CapturesFromAnEndedLearnSessionAreDropped)
{
    fixture.setLearning (true);
    store.setFocussedParam ("VCFFreq");

    store.processMidiBuffer (controllerBlock ({ { 20, 1 } }));
    // Switching learning off and on between the capture and the timer discards the capture made in
    // the earlier session.
    fixture.setLearning (false);
    fixture.setLearning (true);
    store.timerCallback();

    store.processMidiBuffer (controllerBlock ({ { 21, 1 } }));
    // resetLearnCollector discards a capture that is still waiting for the timer.
    store.resetLearnCollector();
    store.timerCallback();

    EXPECT_EQ (store.getState().getNumChildren(), 0);

    // Not learning: controllers are not captured at all.
    fixture.setLearning (false);
    store.processMidiBuffer (controllerBlock ({ { 22, 1 } }));
    fixture.setLearning (true);
    store.timerCallback();
    EXPECT_EQ (store.getState().getNumChildren(), 0);

    // Other messages are not controllers.
    juce::MidiBuffer notes;
    // Neither note-on nor pitch-wheel is a controller event, so the timer finds nothing to map.
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    notes.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 1);
    store.processMidiBuffer (notes);
    store.timerCallback();
    EXPECT_EQ (store.getState().getNumChildren(), 0);
}

TEST_F (MidiCCManagerTest, TwoControlsMayShareAController)
{
    fixture.setLearning (true);
    fixture.learn ("VCFFreq", 20);
    fixture.learn ("VCFResonance", 20);
    fixture.setLearning (false);

    EXPECT_EQ (fixture.mappings(), juce::StringArray ({ "MAPPING:VCFFreq=20", "MAPPING:VCFResonance=20" }));

    // One message on CC 20 moves both mapped parameters, 127 to normalised 1.0 and 0 to 0.0.
    send (20, 127);
    EXPECT_EQ (fixture.parameter ("VCFFreq").getValue(), 1.0f);
    EXPECT_EQ (fixture.parameter ("VCFResonance").getValue(), 1.0f);

    send (20, 0);
    EXPECT_EQ (fixture.parameter ("VCFFreq").getValue(), 0.0f);
    EXPECT_EQ (fixture.parameter ("VCFResonance").getValue(), 0.0f);
}

TEST_F (MidiCCManagerTest, ControllerValuesByKindOfParameter)
{
    fixture.setLearning (true);
    fixture.learn ("DelayState", 30); // on/off
    fixture.learn ("KeyboardMode", 31); // four states 0..3
    fixture.learn ("VCFResonance", 32); // continuous
    fixture.setLearning (false);

    struct Case
    {
        const char* id;
        int ccNumber, value;
        float expectedPlain;
    };

    // Worked cases: the on/off control is on from 64 upwards. The four-state control rounds value
    // / 127 × 3, so 21 gives 0.496 → 0, 22 gives 0.52 → 1 and 64 gives 1.51 → 2. The continuous
    // control takes value / 127 through its own range.
    const Case cases[] {
        { "DelayState", 30, 64, 1.0f },
        { "DelayState", 30, 63, 0.0f },
        { "DelayState", 30, 127, 1.0f },
        { "DelayState", 30, 0, 0.0f },
        { "DelayState", 30, 200, 1.0f }, // out-of-range values are held to 0..127
        { "KeyboardMode", 31, 64, 2.0f }, // 64 / 127 of 0..3 rounds to 2
        { "KeyboardMode", 31, 127, 3.0f },
        { "KeyboardMode", 31, 21, 0.0f },
        { "KeyboardMode", 31, 22, 1.0f },
        { "VCFResonance", 32, 127, fixture.parameter ("VCFResonance").convertFrom0to1 (1.0f) },
        { "VCFResonance", 32, 64, fixture.parameter ("VCFResonance").convertFrom0to1 (64.0f / 127.0f) },
    };

    for (const auto& c : cases)
    {
        send (c.ccNumber, c.value);
        EXPECT_FLOAT_EQ (fixture.plainValue (c.id), c.expectedPlain) << c.id << " at " << c.value;
    }

    // Controllers nobody is mapped to, and numbers outside MIDI, move nothing.
    const auto before = fixture.plainValue ("VCFResonance");
    // CC 33 has no mapping, and -1 and 128 lie outside 0..127; none of them may move the
    // resonance.
    send (33, 0);
    send (-1, 0);
    send (128, 0);
    EXPECT_EQ (fixture.plainValue ("VCFResonance"), before);
}

TEST_F (MidiCCManagerTest, TargetsThatAreNotParametersRunOnTheMessageThreadAllAtOnce)
{
    std::vector<float> received;
    bool ranOnMessageThread = true;

    // Records each value and whether every call came on the message thread; ranOnMessageThread
    // stays false after the first call made anywhere else.
    store.registerNonParameterTarget ("KeyboardHold", [&] (float v)
                                      {
                                          received.push_back (v);
                                          ranOnMessageThread = ranOnMessageThread && juce::MessageManager::existsAndIsCurrentThread(); });

    fixture.setLearning (true);
    fixture.learn ("KeyboardHold", 64);
    fixture.setLearning (false);

    // A burst from the audio thread: every action waits until the message thread runs them.
    std::thread audio ([this]
                       {
                           // 100 messages for values 0..99, then 127, all from a thread that is
                           // not the message thread: 101 queued actions in all.
                           for (int value = 0; value < 100; ++value)
                               send (64, value);

                           send (64, 127); });
    audio.join();

    EXPECT_TRUE (received.empty());

    // One callback runs the whole burst, so the last position is not left waiting.
    store.timerCallback();
    // All 101 actions run in one callback and in order; value v arrives as v / 127, so index 64
    // holds 64 / 127 and the final 127 gives 1.0.
    ASSERT_EQ (received.size(), 101u);
    EXPECT_EQ (received.front(), 0.0f);
    EXPECT_EQ (received[64], 64.0f / 127.0f);
    EXPECT_EQ (received.back(), 1.0f);
    EXPECT_TRUE (ranOnMessageThread);

    // The queue was emptied by timerCallback, so running pending actions again adds no call.
    store.runPendingActions();
    EXPECT_EQ (received.size(), 101u);
}

TEST_F (MidiCCManagerTest, TheMessageLoopAloneLearnsAndRunsActions)
{
    // pumpUntil runs the message loop until the condition holds; the test expects it to report
    // true.
    const auto runLoopUntil = [] (const std::function<bool()>& done)
    { return vellix::test::pumpUntil (done); };

    float received = -1.0f;
    store.registerNonParameterTarget ("SequencerSliderView", [&] (float v)
                                      { received = v; });

    fixture.setLearning (true);
    store.setFocussedParam ("SequencerSliderView");
    store.processMidiBuffer (controllerBlock ({ { 40, 1 } }));
    // No timerCallback is called by hand here: the mapping appears only because the running
    // message loop drives the store.
    EXPECT_TRUE (runLoopUntil ([&]
                               { return store.getCCNumberForParam ("SequencerSliderView") == 40; }));
    fixture.setLearning (false);

    send (40, 127);
    EXPECT_TRUE (runLoopUntil ([&]
                               { return received == 1.0f; }));
}

TEST_F (MidiCCManagerTest, TheAudioThreadSideNeitherAllocatesNorFrees)
{
    int targetCalls = 0;
    store.registerNonParameterTarget ("SequencerPlayMode", [&] (float)
                                      { ++targetCalls; });

    fixture.setLearning (true);
    fixture.learn ("VCFFreq", 20);
    fixture.learn ("DelayState", 20);
    fixture.learn ("SequencerPlayMode", 20);
    // A mapping to a control that is neither a parameter nor a registered target is still present
    // on CC 20 during the checked scope.
    fixture.learn ("NoSuchControl", 20);
    fixture.learn ("KeyboardMode", 21);

    const auto capturedBlock = controllerBlock ({ { 1, 5 }, { 64, 127 }, { 7, 100 }, { 20, 3 } });

    {
        // Every allocation or free made inside this scope is counted, including those made by the
        // store's audio-thread path.
        vellix::test::ScopedAllocationCheck check;

        // Learning on: every controller is captured for the timer.
        store.processMidiBuffer (capturedBlock);

        // 128 values on CC 20 queue 128 actions for SequencerPlayMode without allocating; the last
        // value, 127, leaves VCFFreq at 1.0.
        for (int value = 0; value < 128; ++value)
        {
            store.handleControllerMessage (1, 20, value);
            store.handleControllerMessage (1, 21, value);
        }

        EXPECT_EQ (check.allocations(), 0u);
        EXPECT_EQ (check.deallocations(), 0u);
    }

    store.timerCallback();
    // Each of the 128 queued actions runs once when the timer fires.
    EXPECT_EQ (targetCalls, 128);
    EXPECT_EQ (fixture.parameter ("VCFFreq").getValue(), 1.0f);
}

TEST_F (MidiCCManagerTest, RemovingEveryMappingIsOneUndoStep)
{
    fixture.setLearning (true);
    fixture.learn ("VCFFreq", 20);
    fixture.learn ("DelayState", 21);
    fixture.learn ("KeyboardMode", 22);
    fixture.setLearning (false);
    const auto learnt = fixture.mappings();

    // Removing all mappings together is one undo step: one undo brings back all three, and one
    // redo removes them again.
    store.removeAllMappings();
    EXPECT_EQ (store.getState().getNumChildren(), 0);

    send (21, 0);
    // DelayState keeps its default, which is on, because CC 21 no longer reaches it.
    EXPECT_EQ (fixture.plainValue ("DelayState"), 1.0f) << "on by default, and no longer mapped";

    fixture.undo().undo();
    EXPECT_EQ (fixture.mappings(), learnt);

    send (21, 0);
    EXPECT_EQ (fixture.plainValue ("DelayState"), 0.0f);

    fixture.undo().redo();
    EXPECT_EQ (store.getState().getNumChildren(), 0);
}

TEST_F (MidiCCManagerTest, RemovingOneMapping)
{
    fixture.setLearning (true);
    fixture.learn ("VCFFreq", 20);
    fixture.learn ("DelayState", 21);
    fixture.setLearning (false);

    // Removing a control that has no mapping leaves the other mappings as they were.
    store.removeMapping ("NotMapped");
    EXPECT_EQ (fixture.mappings(), juce::StringArray ({ "MAPPING:VCFFreq=20", "MAPPING:DelayState=21" }));
    EXPECT_EQ (store.getCCNumberForParam ("NotMapped"), -1);

    store.removeMapping ("VCFFreq");
    EXPECT_EQ (fixture.mappings(), juce::StringArray ("MAPPING:DelayState=21"));
    EXPECT_EQ (store.getCCNumberForParam ("VCFFreq"), -1);

    send (20, 0);
    // With its mapping gone, CC 20 at 0 leaves VCFFreq at its default of 1.0.
    EXPECT_EQ (fixture.parameter ("VCFFreq").getValue(), 1.0f) << "at its default, and no longer mapped";

    fixture.undo().undo();
    EXPECT_EQ (store.getCCNumberForParam ("VCFFreq"), 20);
}

TEST_F (MidiCCManagerTest, ModWheelSensitivitySetsTheFactor)
{
    auto userState = juce::ValueTree ("userStateNode");
    // The store listens to a user state tree and reads its modWheelSensitivity property whenever
    // it is set.
    userState.addListener (&store);

    // Steps run in order, so an unknown setting expects the factor from the step before. Settings
    // 0, 1, 2 and 3 give 0.1, 0.25, 1.0 and 0.0; 7, -1 and a text change nothing.
    const std::pair<juce::var, float> steps[] {
        { 3, 0.0f },
        { 0, 0.1f },
        { 1, 0.25f },
        { 2, 1.0f },
        { 0, 0.1f },
        { 7, 0.1f }, // unknown settings leave the factor as it was
        { -1, 0.1f },
        { "High", 0.1f },
        { 3, 0.0f },
    };

    for (const auto& [setting, factor] : steps)
    {
        userState.setProperty ("modWheelSensitivity", setting, nullptr);
        EXPECT_EQ (store.modWheelFactor.load(), factor) << setting.toString();
    }

    userState.removeListener (&store);
}

TEST_F (MidiCCManagerTest, WithoutAFocusedControlLearningCreatesNothing)
{
    // A missing param property and an empty one both leave no focused control, so learning creates
    // no mapping and no undo step.
    for (const auto& focus : { juce::var(), juce::var ("") })
    {
        juce::ValueTree stored ("MIDICC");

        if (! focus.isVoid())
            stored.setProperty ("param", focus, nullptr);

        juce::ValueTree props ("props");
        props.appendChild (stored, nullptr);
        store.restoreFromProperties (props, ParameterIDs::VCFFreq);

        fixture.setLearning (true);
        store.processMidiBuffer (controllerBlock ({ { 20, 1 } }));
        store.timerCallback();

        EXPECT_EQ (store.getState().getNumChildren(), 0);
        EXPECT_FALSE (fixture.undo().canUndo());
    }
}

TEST_F (MidiCCManagerTest, ALockedParameterIgnoresItsController)
{
    fixture.setLearning (true);
    fixture.learn ("VCFFreq", 20);
    fixture.setLearning (false);

    auto& cutoff = fixture.parameter ("VCFFreq");
    // from() gives the parameter's flags; the test needs them to be there before it can lock the
    // parameter.
    auto* flags = zandrel::ProcessorParameterBase::from (&cutoff);
    ASSERT_NE (flags, nullptr);

    send (20, 0);
    // The value at 0 and its notification are settled before the counter is attached, so the count
    // starts from zero.
    store.timerCallback();
    ChangeCounter counter;
    cutoff.addListener (&counter);

    // While locked, the parameter's controller neither changes its value nor notifies its
    // listeners.
    flags->locked = true;
    send (20, 127);
    store.timerCallback();
    EXPECT_EQ (cutoff.getValue(), 0.0f);
    EXPECT_EQ (counter.changes.load(), 0);

    // The value is there at once; its listeners hear it from the message thread.
    flags->locked = false;
    send (20, 127);
    // The value changes inside send itself; the single listener call waits for timerCallback.
    EXPECT_EQ (cutoff.getValue(), 1.0f);
    EXPECT_EQ (counter.changes.load(), 0);
    store.timerCallback();
    EXPECT_EQ (counter.changes.load(), 1);

    cutoff.removeListener (&counter);
}

TEST_F (MidiCCManagerTest, AMappingToAnUnknownControlStaysAndDoesNotStopTheOthers)
{
    fixture.setLearning (true);
    // A mapping to an unknown control stays in the tree, and CC 20 still reaches the other control
    // mapped to it.
    fixture.learn ("NoSuchControl", 20);
    fixture.learn ("VCFResonance", 20);
    fixture.setLearning (false);

    send (20, 127);
    EXPECT_EQ (fixture.parameter ("VCFResonance").getValue(), 1.0f);
    EXPECT_EQ (store.getCCNumberForParam ("NoSuchControl"), 20);

    // Registered later, the control starts to follow its controller.
    float received = -1.0f;
    // Registering the target later is enough for the existing mapping to reach it; its action runs
    // through runPendingActions.
    store.registerNonParameterTarget ("NoSuchControl", [&] (float v)
                                      { received = v; });
    send (20, 0);
    store.runPendingActions();
    EXPECT_EQ (received, 0.0f);
}

TEST_F (MidiCCManagerTest, RestoringTakesTheStoredMappingsThatCanApply)
{
    juce::ValueTree stored ("MIDICC");
    stored.setProperty ("learn", true, nullptr);
    stored.setProperty ("param", "DelayState", nullptr);

    const auto addMapping = [&] (const juce::var& id, const juce::var& cc, const juce::Identifier& type = "MAPPING")
    {
        juce::ValueTree mapping (type);

        if (! id.isVoid())
            mapping.setProperty ("id", id, nullptr);

        if (! cc.isVoid())
            mapping.setProperty ("cc", cc, nullptr);

        stored.appendChild (mapping, nullptr);
    };

    addMapping ("VCFFreq", 20);
    addMapping ("VCFResonance", "21"); // a text is not a controller number
    addMapping ("KeyboardMode", 128);
    addMapping ("Portamento", -1);
    addMapping ("DetuneAmount", 20.5);
    addMapping ({}, 22);
    addMapping ("", 22);
    addMapping (5, 23);
    addMapping ("VCFFreq", 24); // a second mapping of the same control
    addMapping ("DelayState", 25, "SOMETHING");
    // 26.0 is a double holding a whole number and is accepted as CC 26, unlike 20.5.
    addMapping ("DelayState", 26.0);
    addMapping ("UnknownControl", 27);

    juce::ValueTree props ("props");
    props.appendChild (juce::ValueTree ("userStateNode"), nullptr);
    props.appendChild (stored, nullptr);

    store.restoreFromProperties (props, ParameterIDs::VCFFreq);

    // Only three stored mappings survive: the first VCFFreq one, DelayState at 26 and the unknown
    // control. Texts, values outside 0..127, fractions, missing, empty or numeric ids, a second
    // mapping of a control and children of another type are all dropped.
    EXPECT_EQ (fixture.mappings(), juce::StringArray ({ "MAPPING:VCFFreq=20", "MAPPING:DelayState=26", "MAPPING:UnknownControl=27" }));
    // A stored learn flag is not restored, but the stored focused control is.
    EXPECT_EQ (store.getState()["learn"], juce::var (false));
    EXPECT_FALSE (store.isLearning.load());
    EXPECT_EQ (store.getState()["param"], juce::var ("DelayState"));
    // The stored tree is copied, so its children stay in place.
    EXPECT_TRUE (stored.getChild (1).isValid()) << "the file's tree is copied, not changed";

    send (26, 0);
    EXPECT_EQ (fixture.plainValue ("DelayState"), 0.0f);

    // Without a stored tree the default state replaces whatever was there.
    store.restoreFromProperties (juce::ValueTree ("props"), ParameterIDs::VCFFreq);
    // A properties tree with no "MIDICC" child brings back the default state, so the earlier
    // mappings are gone.
    EXPECT_EQ (store.getState().getNumChildren(), 0);
    EXPECT_EQ (store.getState()["param"], juce::var ("VCFFreq"));

    send (20, 0);
    EXPECT_EQ (fixture.parameter ("VCFFreq").getValue(), 1.0f) << "at its default, and no longer mapped";
}

TEST_F (MidiCCManagerTest, SetDefaultStateEndsLearning)
{
    fixture.setLearning (true);
    // Resetting to the default state also ends learning, both in the tree and in the atomic flag.
    store.setDefaultState ("DelayState");

    EXPECT_EQ (store.getState()["learn"], juce::var (false));
    EXPECT_FALSE (store.isLearning.load());
    EXPECT_EQ (store.getState()["param"], juce::var ("DelayState"));
}

TEST_F (MidiCCManagerTest, ControllerTrafficDuringLearningAndUndoStaysConsistent)
{
    std::atomic<int> targetCalls { 0 };
    store.registerNonParameterTarget ("KeyboardHold", [&] (float)
                                      { ++targetCalls; });

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           // Sends CCs 18..23 with values cycling 0..127 until running turns
                           // false.
                           for (int value = 0; running.load(); value = (value + 1) % 128)
                               for (int ccNumber = 18; ccNumber < 24; ++ccNumber)
                                   send (ccNumber, value); });

    const char* ids[] { "VCFFreq", "VCFResonance", "DelayState", "KeyboardHold", "KeyboardMode" };
    fixture.setLearning (true);

    // Round r learns ids[r % 5] on CC 18 + r % 6. Every 7th round removes one control, every 11th
    // undoes and every 13th removes all. Round 0 does all three: it learns VCFFreq on CC 18,
    // removes it, undoes, then clears.
    for (int round = 0; round < 300; ++round)
    {
        fixture.learn (ids[round % 5], 18 + round % 6);

        if (round % 7 == 0)
            store.removeMapping (ids[(round / 7) % 5]);

        if (round % 11 == 0)
            fixture.undo().undo();

        if (round % 13 == 0)
            store.removeAllMappings();

        // Runs the KeyboardHold actions queued by the audio thread in this round, on this thread.
        store.runPendingActions();
    }

    running = false;
    audio.join();

    // What the audio thread sees afterwards is exactly the tree.
    store.removeAllMappings();
    fixture.learn ("VCFResonance", 23);
    fixture.setLearning (false);
    EXPECT_EQ (fixture.mappings(), juce::StringArray ("MAPPING:VCFResonance=23"));

    // VCFFreq starts at 0, so a CC 18 that still reached it would show as 1.0.
    fixture.parameter ("VCFFreq").setValueNotifyingHost (0.0f);
    send (18, 127);
    EXPECT_EQ (fixture.parameter ("VCFFreq").getValue(), 0.0f);
    send (23, 0);
    EXPECT_EQ (fixture.parameter ("VCFResonance").getValue(), 0.0f);
    send (23, 127);
    EXPECT_EQ (fixture.parameter ("VCFResonance").getValue(), 1.0f);
}
} // namespace
