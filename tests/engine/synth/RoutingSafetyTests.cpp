#include "SynthTestSupport.h"

#include "plugin/MidiCCManager.h"

#include <gtest/gtest.h>

using namespace vellix::test::synth;

namespace
{
// With nothing that can play a key (no sound, or no voices), keys, step notes and releases
// in every mode pass without a voice being touched.
TEST (RoutingSafety, KeysWithNothingToPlayThemAreSkipped)
{
    for (const auto withoutSound : { true, false })
    {
        for (int mode = 0; mode <= 3; ++mode)
        {
            SynthRig rig;
            rig.set (ParameterIDs::KeyboardMode, (float) mode);
            rig.prepare();
            rig.settle();

            if (withoutSound)
            {
                rig.synthesiser->clearSounds();
            }
            else
            {
                rig.synthesiser->clearVoices();
                rig.synthesiser->fillVoiceList();
            }

            for (auto key : { +60, +64, -64, -60, +67 })
                rig.send (keyEvent (key));

            {
                const zandrel::ScopedAudioThread audioThread;
                rig.synthesiser->handleSequencerNoteOn (1, 62, 100);
                rig.synthesiser->releaseSequencerNote (1, 62);
            }

            EXPECT_EQ (rig.synthesiser->lastAllocatedVoice.getValue(), nullptr) << "mode " << mode;
            EXPECT_LT (rmsOf (rig.render (2048)), 1.0e-6) << "mode " << mode;
        }
    }
}

TEST (RoutingSafety, ControllersGoToTheDelegateOnlyWhenThereIsOneThatIsNotLearning)
{
    SynthRig rig;
    rig.prepare();
    rig.settle();

    const auto controller = [&rig] (int value)
    { rig.send (juce::MidiMessage::controllerEvent (1, 20, value)); };

    controller (127); // no delegate yet: nothing happens
    EXPECT_EQ (rig.get (ParameterIDs::PanSpread), 0.0f);

    zandrel::MidiCCManager manager (rig.host->state);
    manager.setFocussedParam (ParameterIDs::PanSpread);
    manager.createMapping (20);
    rig.synthesiser->setControllerDelegate (&manager);

    controller (127);
    EXPECT_EQ (rig.get (ParameterIDs::PanSpread), 1.0f);

    manager.getState().setProperty (Constants::StateNodes::MidiLearn, true, nullptr);
    ASSERT_TRUE (manager.isLearning.load());
    controller (0);
    EXPECT_EQ (rig.get (ParameterIDs::PanSpread), 1.0f);

    manager.getState().setProperty (Constants::StateNodes::MidiLearn, false, nullptr);
    controller (0);
    EXPECT_EQ (rig.get (ParameterIDs::PanSpread), 0.0f);

    rig.synthesiser->setControllerDelegate (nullptr);
}

// Duo keys reach the voice and leave the held-key list on release; a key pressed over and
// over without release never grows the list past its reserved storage.
TEST (RoutingSafety, TheHeldKeyListStaysBoundedInEveryMode)
{
    for (int mode = 0; mode <= 3; ++mode)
    {
        SynthRig rig;
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, (float) mode);
        rig.prepare();
        rig.settle();

        for (int i = 0; i < 300; ++i)
        {
            rig.send (keyEvent (+(40 + i % 40)), 8);
            rig.send (keyEvent (-(40 + i % 40)), 8);
        }

        EXPECT_TRUE (rig.synthesiser->getHeldNotes().isEmpty()) << "mode " << mode;

        for (int i = 0; i < 300; ++i)
            rig.send (keyEvent (+60), 8);

        EXPECT_LE (rig.synthesiser->getHeldNotes().size(), ZD_Synthesiser_Base::heldNotesCapacity) << "mode " << mode;
        EXPECT_GT (rmsOf (rig.render (2400)), 0.01) << "mode " << mode;
    }
}

// All notes off silences every voice on the channel, also one that holds older keys it
// would otherwise fall back to.
TEST (RoutingSafety, AllNotesOffSilencesTheChannelAndForgetsHeldKeys)
{
    for (int mode = 0; mode <= 3; ++mode)
    {
        SynthRig rig;
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, (float) mode);
        rig.prepare();
        rig.settle();

        for (auto key : { 60, 64, 67 })
            rig.noteOn (key);

        ASSERT_GT (rmsOf (rig.render (2400)), 0.05);

        rig.send (juce::MidiMessage::allNotesOff (1));
        EXPECT_TRUE (rig.synthesiser->getHeldNotes().isEmpty()) << "mode " << mode;

        const auto after = rig.render (9600);
        EXPECT_LT (rmsOf ({ after.begin() + 4800, after.end() }), 1.0e-4) << "mode " << mode;
    }
}
} // namespace
