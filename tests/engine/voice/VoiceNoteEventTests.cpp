/*
 * Checks how one voice answers note events: velocity scaling of the held level, an all-notes-off
 * call releasing a held key, and a free-repeating envelope that sounds without a key. Each test
 * builds its own VoiceRig, sets parameters, starts and releases notes through the rig, and
 * compares peaks taken from time slices of the rendered left channel.
 */
#include "VoiceTestSupport.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test::voice;
namespace sig = vellix::test::signal;

double peakOf (const std::vector<float>& x) { return sig::peak (x.data(), x.size()); }

//==============================================================================
TEST (VoiceNoteEvents, VelocityScalesTheEnvelopeLevelByItsSquare)
{
    // VCAVelocity 1: the envelope level is velocity^2 (1 being the neutral velocity).
    const auto heldPeak = [] (float velocity)
    {
        VoiceRig rig;
        rig.setPlainSaw();
        rig.build();
        rig.set ("VCAVelocity", 1.0f);
        rig.render (1024);
        rig.noteOn (60, velocity);
        // The peak is taken from 0.1 s to 0.3 s, after the note's start.
        return peakOf (slice (rig.render (samplesIn (0.3)).left, 0.1, 0.3));
    };

    const auto neutral = heldPeak (1.0f);
    // Velocity 0.5 gives 0.5^2 = 0.25 of the neutral level, and 1.5 gives 2.25, with a wider
    // tolerance for the larger level.
    EXPECT_NEAR (heldPeak (0.5f) / neutral, 0.25, 0.01);
    EXPECT_NEAR (heldPeak (1.5f) / neutral, 2.25, 0.05);
}

TEST (VoiceNoteEvents, AllNotesOffReleasesAHeldNote)
{
    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("ADSRRelease", 0.1f);
    auto& voice = rig.build();

    rig.noteOn (60);
    rig.render (samplesIn (0.2));
    {
        const zandrel::ScopedAudioThread audioThread;
        // The call is made with the audio-thread marker held, and it clears currentNote at once.
        voice.setAllNotesOff (0.0f);
    }
    EXPECT_EQ (voice.currentNote, -1);

    const auto out = rig.render (samplesIn (0.2)).left;
    // The release of 0.1 s still sounds in the first 20 ms and has died below 1e-4 from 0.11 s.
    EXPECT_GT (peakOf (slice (out, 0.0, 0.02)), 0.1);
    EXPECT_LT (peakOf (slice (out, 0.11, 0.2)), 1.0e-4);
    EXPECT_FALSE (voice.isActive);
}

TEST (VoiceNoteEvents, FreeRepeatingEnvelopeSoundsWithoutAKeyOnlyInTheLastStartedVoice)
{
    for (const auto isLast : { true, false })
    {
        VoiceRig rig;
        rig.setPlainSaw();
        rig.set ("LFOFreq", 5.0f);
        auto& voice = rig.build();
        OwnerVoice someOtherVoice;

        // A note played and released, so the voice has a pitch.
        rig.noteOn (60);
        rig.render (samplesIn (0.1));
        rig.releaseKey (60);
        rig.render (samplesIn (0.1));
        ASSERT_FALSE (voice.isActive);

        // In both passes the envelope loops, and only the pass where the rig's own voice was
        // allocated last is expected to sound and stay active.
        rig.lastAllocated.setValue (isLast ? &rig.owner : &someOtherVoice);
        rig.set ("ADSRRepeat", 0.0f);
        const auto out = rig.render (samplesIn (1.0)).left;

        EXPECT_TRUE (voice.loopingEnvelope);
        EXPECT_EQ (voice.isActive, isLast);
        EXPECT_EQ (peakOf (out) > 0.1, isLast);

        // Once another voice is started last, the looping voice ends after its release.
        rig.lastAllocated.setValue (&someOtherVoice);
        // A 10 ms release lets the 0.5 s render end the voice in both passes.
        rig.set ("ADSRRelease", 0.01f);
        rig.render (samplesIn (0.5));
        EXPECT_FALSE (voice.isActive) << (isLast ? "last" : "not last");
    }
}
} // namespace
