#include "SynthTestSupport.h"

#include "engine/MidiControllerReceiver.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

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
    struct RecordingReceiver final : public zandrel::MidiControllerReceiver
    {
        void handleControllerMessage (int channel, int cc, int value) noexcept override
        {
            received.push_back ({ channel, cc, value });
        }

        std::vector<std::array<int, 3>> received;
    };

    SynthRig rig;
    rig.prepare();
    rig.settle();

    const auto controller = [&rig] (int value)
    { rig.send (juce::MidiMessage::controllerEvent (1, 20, value)); };

    controller (127); // no delegate yet: nothing happens

    RecordingReceiver receiver;
    rig.synthesiser->setControllerDelegate (&receiver);
    controller (127);
    ASSERT_EQ (receiver.received.size(), 1u);
    EXPECT_EQ (receiver.received[0], (std::array<int, 3> { 1, 20, 127 }));

    receiver.isLearning = true;
    controller (0);
    EXPECT_EQ (receiver.received.size(), 1u) << "nothing is handed on while learning";

    receiver.isLearning = false;
    controller (0);
    ASSERT_EQ (receiver.received.size(), 2u);
    EXPECT_EQ (receiver.received[1], (std::array<int, 3> { 1, 20, 0 }));

    rig.synthesiser->setControllerDelegate (nullptr);
    controller (64);
    EXPECT_EQ (receiver.received.size(), 2u);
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
