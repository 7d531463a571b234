// The synthesiser skips a voice that rests: it only moves the voice's free-running LFO on.
// Whatever happens while voices rest, the sound must be the one of an engine that looks at
// every voice in every block. The reference here wakes all its voices before each block, so
// each of them goes through its own full check, as before voices were skipped.

#include "SynthTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vellix::test::synth;

namespace
{
// One way of disturbing the voices while they rest. whileResting runs once, just before the first
// block that starts at or after the rest start, and may add events to that block's MIDI; setUp
// runs before prepare and does nothing by default.
struct RestCase
{
    const char* name;
    std::function<void (SynthRig&, juce::MidiBuffer&)> whileResting; // done in one block of the rest
    std::function<void (SynthRig&)> setUp = [] (SynthRig&) {}; // before the phrase
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo (const RestCase& c, std::ostream* os) { *os << c.name; }

/** A phrase whose notes start and end inside blocks of uneven lengths, with long rests in
    which some voices wait from the first note to the last. */
class RestingVoices : public ::testing::TestWithParam<RestCase>
{
protected:
    // The channel sum for every sample and each voice's final LFO phase; both are compared exactly
    // between runs.
    struct Played
    {
        std::vector<float> sound;
        std::array<double, 6> lfoPhases {};
    };

    // Plays the same phrase on a fresh rig; with wakeEveryBlock every voice is woken before each
    // block, which gives the reference.
    static Played play (SynthRig& rig, bool wakeEveryBlock, const RestCase& restCase)
    {
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, 3.0f);
        // With retrigger off each voice's LFO runs freely, and the filter's LFO depth makes its
        // phase change the sound, so an LFO that drifted while resting would be heard.
        rig.set (ParameterIDs::LFORetrigger, 0.0f);
        rig.set (ParameterIDs::LFOFreq, 2.7f);
        rig.set (ParameterIDs::SineLfo, 0.3f);
        rig.set (ParameterIDs::VCFFreq, 1500.0f);
        rig.set (ParameterIDs::VCFLfoModDepth, 0.5f);
        restCase.setUp (rig);
        rig.prepare();
        rig.settle();

        constexpr int rate = (int) hostRate;
        // Times in samples, a negative key being a release: one note, a three-note chord, then a
        // two-note chord from rate * 3 / 2 + 211 to rate * 7 / 4.
        const KeyAt events[] { { 1001, 60 }, { 5800, -60 },
                               { rate / 2 + 77, 48 }, { rate / 2 + 77, 55 }, { rate / 2 + 130, 64 },
                               { rate * 3 / 4, -48 }, { rate * 3 / 4 + 5, -55 }, { rate * 3 / 4 + 9, -64 },
                               { rate * 3 / 2 + 211, 67 }, { rate * 3 / 2 + 211, 71 }, { rate * 7 / 4, -67 }, { rate * 7 / 4, -71 } };
        // Falls between the chord's last release at rate * 3 / 4 + 9 and the last notes, when no
        // key is down.
        const int restBlockStart = rate * 5 / 4;
        // Sizes cycle 37, 64, 256, 100, so blocks start at 0, 37, 101, 357, 457, 494 and so on,
        // off any round boundary.
        const int blockSizes[] { 37, 64, 256, 100 };
        const int length = rate * 2;

        Played played;
        auto caseDone = false;

        for (int start = 0, turn = 0; start < length; ++turn)
        {
            // The last block is cut short so the run ends exactly at length.
            const auto n = std::min (blockSizes[turn % 4], length - start);
            auto midi = keysInBlock (events, start, n);

            // caseDone limits the disturbance to a single block.
            if (! caseDone && start >= restBlockStart)
            {
                restCase.whileResting (rig, midi);
                caseDone = true;
            }

            // Waking each voice makes it go through its full check in this block instead of being
            // skipped.
            if (wakeEveryBlock)
                for (int i = 0; i < 6; ++i)
                    rig.voice (i).voice.wake();

            const auto buffer = rig.process (midi, n);

            for (int i = 0; i < n; ++i)
                played.sound.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));

            start += n;
        }

        // The phases catch a drift that the sound alone might hide.
        for (int i = 0; i < 6; ++i)
            played.lfoPhases[(size_t) i] = rig.voice (i).voice.currentLfoPhase();

        return played;
    }
};

TEST_P (RestingVoices, SoundAsVoicesLookedAtInEveryBlock)
{
    // Two separate rigs, so the runs share no state.
    SynthRig skipping, looking;
    const auto heard = play (skipping, false, GetParam());
    const auto expected = play (looking, true, GetParam());

    // Guards against both runs being silent: the reference must sound in the last notes.
    const auto lastNotes = expected.sound.begin() + (int) hostRate * 3 / 2 + 1000;
    ASSERT_GT (rmsOf ({ lastNotes, lastNotes + (int) hostRate / 8 }), 0.01) << "the last notes sound";
    ASSERT_EQ (heard.sound.size(), expected.sound.size());

    auto firstDifference = -1;

    // Stops at the first sample that is not bit-identical, so the failure reports where the runs
    // part.
    for (size_t i = 0; i < heard.sound.size() && firstDifference < 0; ++i)
        if (heard.sound[i] != expected.sound[i])
            firstDifference = (int) i;

    EXPECT_EQ (firstDifference, -1) << "the sound differs from sample " << firstDifference;

    for (size_t v = 0; v < 6; ++v)
        EXPECT_EQ (heard.lfoPhases[v], expected.lfoPhases[v]) << "voice " << v;
}

INSTANTIATE_TEST_SUITE_P (
    WhileTheyRest, RestingVoices,
    ::testing::Values (
        RestCase { "Nothing", [] (SynthRig&, juce::MidiBuffer&) {} },
        RestCase { "PitchWheelMoved", [] (SynthRig&, juce::MidiBuffer& midi)
                   { midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 3000), 20); } },
        RestCase { "LfoRateChanged", [] (SynthRig& rig, juce::MidiBuffer&)
                   { rig.set (ParameterIDs::LFOFreq, 6.1f); } },
        RestCase { "SyncedLfoHearsANewTempo", [] (SynthRig& rig, juce::MidiBuffer&)
                   {
                       rig.set (ParameterIDs::LFOSync, 1.0f);
                       // Tempo is given straight to the LFO unit, just after sync is switched on.
                       rig.lfoUnit.set_tempo (97.0);
                   } },
        // The host's tempo changes inside a block: nothing but the tempo tells the voices.
        RestCase { "SyncedLfoHearsOnlyAHostTempo", [] (SynthRig& rig, juce::MidiBuffer&)
                   {
                       const zandrel::ScopedAudioThread audioThread;
                       rig.lfoUnit.set_tempo (97.0);
                   },
                   [] (SynthRig& rig)
                   {
                       rig.set (ParameterIDs::LFOSync, 1.0f);
                       const zandrel::ScopedAudioThread audioThread;
                       rig.lfoUnit.set_is_synced (true);
                   } },
        RestCase { "KeyboardModeChanged", [] (SynthRig& rig, juce::MidiBuffer&)
                   { rig.set (ParameterIDs::KeyboardMode, 0.0f); } },
        RestCase { "HoldPressedAndReleased", [] (SynthRig& rig, juce::MidiBuffer&)
                   {
                       // Pressed and released in the same block, so hold ends as it was before the
                       // rest.
                       rig.keyboardHold.setValue (1);
                       rig.keyboardHold.setValue (0);
                   } },
        RestCase { "OctaveShifted", [] (SynthRig& rig, juce::MidiBuffer&)
                   { rig.set (ParameterIDs::OctaveShift, 1.0f); } },
        RestCase { "SubBlocksShortened", [] (SynthRig& rig, juce::MidiBuffer&)
                   {
                       // Sub-block size is set directly on each voice, bypassing any parameter.
                       for (int i = 0; i < 6; ++i)
                           rig.voice (i).voice.subBlockSize = 16;
                   } },
        RestCase { "FastLfoInLongSubBlocks", [] (SynthRig& rig, juce::MidiBuffer&)
                   {
                       rig.set (ParameterIDs::LFOFreq, 19.0f);

                       for (int i = 0; i < 6; ++i)
                           rig.voice (i).voice.subBlockSize = PelmontVoice::maxSubBlockSize;
                   } },
        RestCase { "FastLfoInSubBlocksRequestedBeyondTheLongest", [] (SynthRig& rig, juce::MidiBuffer&)
                   {
                       rig.set (ParameterIDs::LFOFreq, 19.0f);

                       // Asks for four times the longest sub-block, more than maxSubBlockSize
                       // allows.
                       for (int i = 0; i < 6; ++i)
                           rig.voice (i).voice.subBlockSize = PelmontVoice::maxSubBlockSize * 4;
                   } },
        RestCase { "AllNotesOff", [] (SynthRig&, juce::MidiBuffer& midi)
                   { midi.addEvent (juce::MidiMessage::allNotesOff (1), 3); } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
