/*
 * Tests how the synthesiser reacts to parameter changes through SynthRig. They cover how keyboard
 * mode and unison depend on each other, how stored modes reach every voice when the engine is
 * prepared, the detune spread, Vintage offsets, the reset on sequencer and record changes, and the
 * tempo-synced performance LFO. Each test writes plain values, prepares the engine and calls
 * settle so the change handlers run. As the assertions show, a KeyboardMode of 3 is Poly and 0 is
 * Mono.
 */
#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace vellix::test::synth;

namespace
{
using Mode = ZD_Synthesiser_Base::KeyboardMode;

// Turning Unison on while in Poly writes KeyboardMode back to 0, so the host sees Mono as well.
// Every voice then leaves poly mode and takes last-note priority.
TEST (KeyboardModeAndUnison, UnisonOnInPolySwitchesTheModeToMonoForTheHostToo)
{
    SynthRig rig;
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.prepare();
    rig.settle();
    ASSERT_EQ (rig.synthesiser->getKeyboardMode(), Mode::Poly);

    rig.set (ParameterIDs::Unison, 1.0f);
    rig.settle();

    EXPECT_EQ (rig.get (ParameterIDs::KeyboardMode), 0.0f);
    EXPECT_EQ (rig.synthesiser->getKeyboardMode(), Mode::Mono);
    EXPECT_TRUE (rig.synthesiser->isSingleVoiceMode());
    EXPECT_TRUE (rig.synthesiser->isUnisonOn());

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (rig.voice (i).voice.polyMode) << i;
        EXPECT_TRUE (rig.voice (i).voice.keyboard.last_note_priority) << i;
        EXPECT_EQ (rig.voice (i).keyboardMode, (int) Mode::Mono) << i;
    }
}

// The reverse rule: picking Poly while Unison is on writes Unison back to 0.
TEST (KeyboardModeAndUnison, ChoosingPolyWhileUnisonIsOnSwitchesUnisonOff)
{
    SynthRig rig;
    rig.set (ParameterIDs::Unison, 1.0f);
    rig.prepare();
    rig.settle();
    ASSERT_TRUE (rig.synthesiser->isUnisonOn());

    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.settle();

    EXPECT_EQ (rig.get (ParameterIDs::Unison), 0.0f);
    EXPECT_FALSE (rig.synthesiser->isUnisonOn());
    EXPECT_EQ (rig.synthesiser->getKeyboardMode(), Mode::Poly);
    EXPECT_FALSE (rig.synthesiser->isSingleVoiceMode());
}

// Poly with Unison on, both written before the next block (a host's automation, a patch): the
// block ends on Mono with Unison on whatever the engine played before and whichever value came
// first.
TEST (KeyboardModeAndUnison, BothWrittenForOneBlockEndOnMonoWithUnisonInEitherOrder)
{
    struct Before
    {
        Mode mode;
        bool unison;
    };

    // Four start states, each run with both write orders, for eight runs in all.
    for (const auto before : { Before { Mode::Poly, false }, Before { Mode::Mono, true }, Before { Mode::Mono, false },
                               Before { Mode::Legato, true } })
    {
        for (const auto unisonFirst : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "mode " << (int) before.mode << ", unison " << before.unison
                                             << (unisonFirst ? ", unison first" : ", mode first"));
            SynthRig rig;
            rig.set (ParameterIDs::KeyboardMode, (float) before.mode);
            rig.set (ParameterIDs::Unison, before.unison ? 1.0f : 0.0f);
            rig.prepare();
            rig.settle();
            ASSERT_EQ (rig.synthesiser->getKeyboardMode(), before.mode);
            ASSERT_EQ (rig.synthesiser->isUnisonOn(), before.unison);

            // The two writes land before the same settle, so the handlers see them as one block.
            if (unisonFirst)
                rig.set (ParameterIDs::Unison, 1.0f);

            rig.set (ParameterIDs::KeyboardMode, 3.0f);

            if (! unisonFirst)
                rig.set (ParameterIDs::Unison, 1.0f);

            rig.settle();

            // Unison wins in every run: KeyboardMode is written back to Mono and Unison stays at
            // 1.
            EXPECT_EQ (rig.get (ParameterIDs::KeyboardMode), 0.0f);
            EXPECT_EQ (rig.get (ParameterIDs::Unison), 1.0f);
            EXPECT_EQ (rig.synthesiser->getKeyboardMode(), Mode::Mono);
            EXPECT_TRUE (rig.synthesiser->isSingleVoiceMode());
            EXPECT_TRUE (rig.synthesiser->isUnisonOn());

            for (int i = 0; i < 6; ++i)
                EXPECT_FALSE (rig.voice (i).voice.polyMode) << i;
        }
    }
}

// The stored settings reach the voices when the engine is prepared, before any change is
// reported: a fresh voice keyboard has no last-note priority, which Mono needs.
TEST (KeyboardModeAndUnison, PreparingDeliversTheStoredModeToEveryVoice)
{
    for (const auto mode : { Mode::Mono, Mode::Legato, Mode::Duo, Mode::Poly })
    {
        SynthRig rig;

        // Mono is left unset, so this case relies on the stored default resolving to Mono.
        if (mode != Mode::Mono)
            rig.set (ParameterIDs::KeyboardMode, (float) mode);

        rig.prepare();
        EXPECT_EQ (rig.synthesiser->getKeyboardMode(), mode);

        for (int i = 0; i < 6; ++i)
        {
            const auto& v = rig.voice (i);
            // Every mode except Duo needs last-note priority; only Legato sets legatoMode, and
            // only Poly sets polyMode.
            EXPECT_EQ (v.voice.keyboard.last_note_priority, mode != Mode::Duo) << mode << ", voice " << i;
            EXPECT_EQ (v.voice.legatoMode, mode == Mode::Legato) << mode << ", voice " << i;
            EXPECT_EQ (v.voice.polyMode, mode == Mode::Poly) << mode << ", voice " << i;
        }
    }
}

TEST (KeyboardModeAndUnison, LeavingPolySilencesEveryVoiceButTheLastStarted)
{
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.prepare();
    rig.settle();

    for (auto key : { 60, 64, 67 })
        rig.noteOn (key);

    // After three keys, voice 2 is the last one allocated, so it is the voice that should keep
    // sounding.
    ASSERT_EQ (rig.synthesiser->lastAllocatedVoice.getValue(), &rig.voice (2));

    rig.set (ParameterIDs::KeyboardMode, 0.0f);
    rig.settle();

    EXPECT_FALSE (rig.voice (0).isVoiceActive());
    EXPECT_FALSE (rig.voice (1).isVoiceActive());
    EXPECT_TRUE (rig.voice (2).isVoiceActive());

    // 32768 samples of the surviving voice should measure as key 67.
    const auto x = rig.render (32768);
    EXPECT_NEAR (measuredNote (x), 67.0, 0.05);
}

//==============================================================================
struct DetuneCase
{
    int polyphony;
    float amount;
    std::vector<float> detunes;
};

class DetuneAmount : public ::testing::TestWithParam<DetuneCase>
{
};

TEST_P (DetuneAmount, SpreadsTheVoicesInUseEvenly)
{
    const auto& c = GetParam();
    SynthRig rig;
    rig.set (ParameterIDs::Polyphony, (float) c.polyphony);
    rig.prepare();
    rig.set (ParameterIDs::DetuneAmount, c.amount);
    rig.settle();

    for (int i = 0; i < c.polyphony; ++i)
        EXPECT_NEAR (rig.synthesiser->getVoiceDetune (i), c.detunes[(size_t) i], 1.0e-4) << "voice " << i;
}

// The expected detunes follow amount * (i / (n - 1) - 0.5). For example, with 4 voices, voice 1
// gives 1/3 - 0.5 = -0.16667. With 6 voices at amount 0.5, voice 2 gives 0.5 * (0.4 - 0.5) =
// -0.05.
INSTANTIATE_TEST_SUITE_P (Table, DetuneAmount,
                          ::testing::Values (DetuneCase { 1, 1.0f, { 0.0f } }, // one voice: 0 / 0 is no detune
                                             DetuneCase { 2, 1.0f, { -0.5f, 0.5f } },
                                             DetuneCase { 4, 1.0f, { -0.5f, -0.16667f, 0.16667f, 0.5f } },
                                             DetuneCase { 6, 0.5f, { -0.25f, -0.15f, -0.05f, 0.05f, 0.15f, 0.25f } }));

// A Vintage change detunes every voice by its own share and keeps the unison spread it was
// given, also once the change has been announced on the message thread.
TEST (Vintage, OffsetsEachVoiceAndKeepsTheUnisonSpread)
{
    SynthRig rig;
    rig.set (ParameterIDs::Unison, 1.0f);
    rig.set (ParameterIDs::DetuneAmount, 1.0f);
    rig.prepare();
    rig.settle();

    rig.set (ParameterIDs::Vintage, 1.0f);
    rig.settle();
    // Settling again after the message-thread delivery checks that the announcement does not undo
    // the values set on the audio side.
    rig.deliverToMessageThread();
    rig.settle();

    for (int i = 0; i < 6; ++i)
    {
        auto& v = rig.voice (i).voice;
        // With Vintage at 1.0, each voice's offset is its own table entry times 0.1.
        const auto offset = v.vintageMod.vintageTable[(size_t) i] * 0.1f;
        EXPECT_FLOAT_EQ (v.vintageMod.vintageValue.getValue(), offset) << i;

        const auto semitones = v.vintageMod.pitchDeviation * offset + rig.synthesiser->getVoiceDetune (i);
        // The expected detune in semitones is converted at 5461 pitch units per semitone, with a
        // tolerance of one unit.
        EXPECT_NEAR (v.generatorStage.core.vco1Detune, semitones * 5461.0, 1.0) << i;
    }
}

//==============================================================================
TEST (SequencerAndRecord, ModeChangesReleaseEveryVoiceAndForgetHeldKeys)
{
    for (const auto* id : { &ParameterIDs::SeqArpMode, &ParameterIDs::Record })
    {
        SynthRig rig;
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, 3.0f);
        rig.prepare();
        rig.settle();

        rig.noteOn (60);
        rig.noteOn (64);
        ASSERT_EQ (rig.synthesiser->getHeldNotes().size(), 2);
        ASSERT_GT (rmsOf (rig.render (4800)), 0.05);

        // A SeqArpMode of 0 and a Record of 1 are the changes that should release every voice.
        rig.set (*id, *id == ParameterIDs::SeqArpMode ? 0.0f : 1.0f);
        rig.settle();

        EXPECT_LT (rmsOf (rig.render (4800)), 1.0e-3) << *id;

        // Forgetting held keys is checked only for the sequencer change.
        if (*id == ParameterIDs::SeqArpMode)
        {
            EXPECT_TRUE (rig.synthesiser->getHeldNotes().isEmpty());
        }
    }
}

//==============================================================================
TEST (PerformanceLfo, PeriodFollowsTheRateInBeatsAndTheTempo)
{
    SynthRig rig;
    rig.set (ParameterIDs::PPCLfoRate, 2.0f);
    rig.prepare();
    // At the default 120 BPM, 2 beats take 1 second.
    EXPECT_NEAR (rig.synthesiser->getPerformanceLfo().get_period(), 1.0f, 1.0e-3f); // 2 beats at 120

    {
        // Inside this scope the tempo change is applied at once: 2 beats at 60 BPM take 2 seconds.
        const zandrel::ScopedAudioThread audioThread;
        rig.performanceUnit.set_is_synced (true);
        rig.performanceUnit.set_tempo (60.0);
    }

    EXPECT_NEAR (rig.synthesiser->getPerformanceLfo().get_period(), 2.0f, 1.0e-3f);

    // Announced on another thread, the change waits for the next update.
    rig.performanceUnit.set_tempo (240.0);
    EXPECT_NEAR (rig.synthesiser->getPerformanceLfo().get_period(), 2.0f, 1.0e-3f);
    rig.settle();
    EXPECT_NEAR (rig.synthesiser->getPerformanceLfo().get_period(), 0.5f, 1.0e-3f);
}
} // namespace
