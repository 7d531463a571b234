/*
 * Checks that the synthesiser's audio-thread work makes no heap calls, across a table of
 * keyboard-mode, hold, unison and sequencer scenarios and across mode switches. Each scenario's
 * MIDI blocks are built before anything is counted. The blocks are played once to reach a working
 * state, message-thread parameter changes are then delivered, and the same blocks, a mod-wheel
 * release and an all-notes-off block are played again inside an allocation check. The second test
 * switches keyboard mode and unison while a key sounds, and checks only the second round of
 * changes.
 */
#include "SynthTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vellix::test::synth;

namespace
{
// One table row; name also becomes the generated test name and the label on failures.
struct Scenario
{
    const char* name;
    std::function<void (SynthRig&)> setUp; // message thread, before preparing
    std::vector<int> keys; // +n press, -n release; played in one block each
};

// Lets gtest print a scenario by its name rather than as raw bytes.
void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }

/** The blocks of a scenario, built beforehand so that playing them takes no memory of the
    test's own. */
struct Blocks
{
    // One MIDI buffer per key: the key event at sample 17 and a pitch-wheel move at sample 100
    // that shifts with the key, e.g. +60 gives 8192 + 2220 = 10412 and -60 gives 8192 - 2220 =
    // 5972. Eight empty blocks follow, and the all-notes-off buffer is made here too, so nothing
    // is built during counting.
    explicit Blocks (const std::vector<int>& keys)
    {
        for (auto key : keys)
        {
            juce::MidiBuffer midi;
            midi.addEvent (keyEvent (key), 17);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 37 * key), 100);
            events.push_back (midi);
        }

        for (int i = 0; i < 8; ++i)
            events.emplace_back();

        allNotesOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    }

    // Clears and renders the one reusable buffer once per prepared block, in order, so a pass is
    // keys plus eight blocks long.
    void play (SynthRig& rig)
    {
        for (const auto& midi : events)
        {
            buffer.clear();
            rig.processInto (buffer, midi);
        }
    }

    // Renders numBlocks blocks with no MIDI, giving changes time to be handled.
    void quiet (SynthRig& rig, int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            buffer.clear();
            rig.processInto (buffer, {});
        }
    }

    std::vector<juce::MidiBuffer> events;
    juce::MidiBuffer allNotesOff;
    // Allocated once here and reused for every block.
    juce::AudioBuffer<float> buffer { 2, 256 };
};

/** Heap calls made while fn runs, through operator new and through the C heap. */
struct HeapUse
{
    std::size_t allocations = 0, deallocations = 0;

    // Copies the counts out before the check ends, so the caller tests them afterwards.
    template <typename Fn>
    static HeapUse during (Fn&& fn)
    {
        const vellix::test::ScopedAllocationCheck heap;
        fn();
        return { heap.allocations(), heap.deallocations() };
    }

    // Non-fatal: every scenario or change is still run, and what names the failing one.
    void expectNone (const std::string& what) const
    {
        EXPECT_EQ (allocations, 0u) << what;
        EXPECT_EQ (deallocations, 0u) << what;
    }
};

class RealTimeSafety : public ::testing::TestWithParam<Scenario>
{
};

// No allocation on the audio thread: MIDI routing, voice starts and steals, the vibrato and
// the pitch wheel, the handlers of parameter changes, the hold release and the sequencer.
TEST_P (RealTimeSafety, ProcessingAllocatesNothing)
{
    const auto& s = GetParam();
    SynthRig rig;
    rig.setPlainSaw();
    // Set before the scenario's own set-up, so a scenario may override it.
    rig.set (ParameterIDs::Portamento, 0.05f);
    // Runs before prepare, so the scenario's values are in place when the rig prepares.
    s.setUp (rig);
    rig.prepare();
    rig.settle();
    // A small mod-wheel value keeps the vibrato running in both passes.
    rig.synthesiser->modWheel = 0.01f;

    // Once to let everything reach its working state (the first change of the last started
    // voice posts its first notification), then counted.
    Blocks blocks (s.keys);
    blocks.play (rig);
    // Hands the warm-up's notifications to the message thread so none is pending when counting
    // starts.
    rig.deliverToMessageThread();

    // Message-thread changes whose handling the counted blocks must do without allocating.
    rig.set (ParameterIDs::DetuneAmount, 0.7f);
    rig.set (ParameterIDs::Vintage, 0.5f);
    rig.set (ParameterIDs::Polyphony, 5.0f);
    // Toggles from whatever the scenario left: hold scenarios get their release here, the others a
    // press.
    rig.keyboardHold.setValue (rig.keyboardHold.getValue() != 0 ? 0 : 1);
    rig.deliverToMessageThread();

    // Covers the whole second pass, a mod-wheel release set the way the processor sets it, and the
    // all-notes-off block.
    const auto heap = HeapUse::during ([&]
                                       {
                                           blocks.play (rig);
                                           rig.synthesiser->modWheel = 0.0f;
                                           rig.synthesiser->modWheelReleased = true;
                                           rig.processInto (blocks.buffer, blocks.allNotesOff); });
    heap.expectNone (s.name);
}

// Eight keys are pressed before the first release, more than the five or three voices some
// scenarios allow, so voices are stolen.
const std::vector<int> chordAndRelease { +60, +64, +67, +71, +74, +77, +79, +62, -64, -60, +65, -67, -71, -74, -77, -79, -62, -65 };
// Up to three keys are held at once, and releases fall back to older held keys.
const std::vector<int> monoLine { +60, +64, +67, -67, -64, +62, -60, -62, +72, -72 };

// Returns a set-up selecting keyboard mode m; the table uses 0 to 3 for Mono, Legato, Duo and
// Poly.
auto mode (int m)
{
    return [m] (SynthRig& rig)
    { rig.set (ParameterIDs::KeyboardMode, (float) m); };
}

INSTANTIATE_TEST_SUITE_P (
    Table, RealTimeSafety,
    ::testing::Values (
        Scenario { "Mono", mode (0), monoLine },
        Scenario { "Legato", mode (1), monoLine },
        Scenario { "Duo", mode (2), monoLine },
        Scenario { "PolyWithStealing", mode (3), chordAndRelease },
        Scenario { "PolyThreeVoices", [] (SynthRig& rig)
                   { rig.set (ParameterIDs::KeyboardMode, 3.0f); rig.set (ParameterIDs::Polyphony, 3.0f); },
                   chordAndRelease },
        Scenario { "MonoUnison", [] (SynthRig& rig)
                   { rig.set (ParameterIDs::Unison, 1.0f); },
                   monoLine },
        Scenario { "PolyHoldAndItsRelease", [] (SynthRig& rig)
                   { rig.set (ParameterIDs::KeyboardMode, 3.0f); rig.keyboardHold.setValue (1); },
                   chordAndRelease },
        Scenario { "MonoHoldAndItsRelease", [] (SynthRig& rig)
                   { rig.keyboardHold.setValue (1); },
                   monoLine },
        Scenario { "Arpeggiator", [] (SynthRig& rig)
                   { rig.set (ParameterIDs::KeyboardMode, 3.0f); rig.set (ParameterIDs::SeqArpMode, 2.0f); rig.set (ParameterIDs::SequencerRate, 13.0f); },
                   chordAndRelease },
        Scenario { "SequencerPlayingSteps", [] (SynthRig& rig)
                   {
                       rig.set (ParameterIDs::SeqArpMode, 0.0f);
                       rig.set (ParameterIDs::SequencerRate, 13.0f);
                       for (int step = 1; step <= 16; ++step)
                           rig.set ("Step" + juce::String (step) + "Velocity", 100.0f);
                   },
                   monoLine },
        Scenario { "SequencerKeysLatchedByTheHoldAndItsRelease", [] (SynthRig& rig)
                   {
                       rig.set (ParameterIDs::KeyboardMode, 3.0f);
                       rig.set (ParameterIDs::SeqArpMode, 0.0f);
                       rig.set (ParameterIDs::SequencerRate, 13.0f);
                       for (int step = 1; step <= 16; ++step)
                           rig.set ("Step" + juce::String (step) + "Velocity", 100.0f);
                       // The play mode is a property of the processor state, not a parameter, and
                       // is set before the hold latches keys.
                       rig.processorState.setProperty (Constants::StateNodes::SequencerPlayMode, 2, nullptr);
                       rig.keyboardHold.setValue (1);
                   },
                   chordAndRelease }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// The mode handlers run on the audio thread, including the host-visible change of the other
// parameter when unison and Poly meet.
TEST (RealTimeSafetyOfModes, SwitchingModesAndUnisonAllocatesNothing)
{
    SynthRig rig;
    rig.setPlainSaw();
    rig.prepare();
    rig.settle();

    // Poly is set once while unison is on, the case in which one mode handler changes the other
    // parameter.
    const std::vector<std::pair<const juce::String*, float>> changes {
        { &ParameterIDs::KeyboardMode, 3.0f },
        { &ParameterIDs::Unison, 1.0f },
        { &ParameterIDs::KeyboardMode, 3.0f },
        { &ParameterIDs::KeyboardMode, 2.0f },
        { &ParameterIDs::KeyboardMode, 1.0f },
        { &ParameterIDs::Unison, 0.0f },
        { &ParameterIDs::KeyboardMode, 3.0f },
        { &ParameterIDs::KeyboardMode, 0.0f },
    };

    // No keys: only the reusable buffer is needed, through quiet.
    Blocks blocks ({});

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& [id, value] : changes)
        {
            rig.set (*id, value);
            // A new key for each change, 60 plus the value, e.g. 63 after Poly and 61 after unison
            // on, so a voice sounds while the change is handled.
            rig.noteOn (60 + (int) value);

            const auto heap = HeapUse::during ([&]
                                               { blocks.quiet (rig, 16); });

            // The first round is played but not checked; only the second round's counts must be
            // zero.
            if (round == 1)
                heap.expectNone ((*id + " = " + juce::String (value)).toStdString());
        }
    }
}
} // namespace
