#include "VoiceTestSupport.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test::voice;
namespace sig = vellix::test::signal;

constexpr double middleC = 261.6255653;

double peakIn (const std::vector<float>& x, double centreSeconds, double halfWidthSeconds = 0.002)
{
    const auto part = slice (x, centreSeconds - halfWidthSeconds, centreSeconds + halfWidthSeconds);
    return sig::peak (part.data(), part.size());
}

double pitchIn (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto part = slice (x, fromSeconds, toSeconds);
    return sig::frequencyByZeroCrossings (part.data(), part.size(), hostRate);
}

//==============================================================================
TEST (VoiceNote, Note60SoundsAtItsPitchThroughAttackDecaySustainAndRelease)
{
    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("ADSRAttack", 0.1f);
    rig.set ("ADSRDecay", 0.2f);
    rig.set ("ADSRSustain", 0.5f);
    rig.set ("ADSRRelease", 0.3f);
    auto& voice = rig.build();

    // The full level of the saw: a second voice holding full sustain.
    VoiceRig reference;
    reference.setPlainSaw();
    reference.build();
    reference.noteOn (60);
    const auto full = peakIn (reference.render (samplesIn (0.5)).left, 0.4);
    ASSERT_GT (full, 0.1);

    rig.noteOn (60);
    auto out = rig.render (samplesIn (1.0));
    EXPECT_TRUE (voice.isActive);

    rig.releaseKey (60);
    const auto tail = rig.render (samplesIn (0.4));
    out.left.insert (out.left.end(), tail.left.begin(), tail.left.end());
    const auto& x = out.left;

    const auto sustained = slice (x, 0.5, 1.0);
    const auto spectrum = sig::magnitudeSpectrum (sustained.data(), sustained.size(), 15);
    EXPECT_NEAR (sig::peakFrequency (spectrum, hostRate, 200.0, 330.0), middleC, middleC * 0.001);
    EXPECT_NEAR (pitchIn (x, 0.5, 1.0), middleC, middleC * 0.001);

    // Capacitor-shaped attack to full level in 0.1 s, decay to 1 % of the way to the
    // sustain in 0.2 s, release to 0 in 0.3 s.
    struct Point
    {
        double seconds, level, tolerance;
    };

    const Point expected[] = {
        { 0.05, 1.5 - 1.5 * std::sqrt (1.0 / 3.0), 0.05 }, // half way through the attack
        { 0.1, 1.0, 0.05 },
        { 0.2, 0.49 + 0.51 * 0.1, 0.03 }, // half way through the decay
        { 0.8, 0.5, 0.02 },
        { 1.15, 0.51 * 0.1 - 0.01, 0.015 }, // half way through the release
    };

    for (const auto& p : expected)
        EXPECT_NEAR (peakIn (x, p.seconds) / full, p.level, p.tolerance) << "at " << p.seconds << " s";

    const auto afterRelease = slice (x, 1.31, 1.4);
    EXPECT_LT (sig::peak (afterRelease.data(), afterRelease.size()), full * 1.0e-4);
    EXPECT_FALSE (voice.isActive);
    EXPECT_EQ (voice.currentNote, -1);
}

TEST (VoiceNote, VoiceEndsWhateverSampleTheEnvelopeFinishesOn)
{
    // The release (5 ms, about 241 samples) starts with the first block after the key is
    // released. Across these block lengths it ends on every position of the last sub-block,
    // among them its very last sample, after which the next sub-block renders nothing.
    VoiceRig rig;
    rig.setPlainSaw();
    auto& voice = rig.build();

    for (int tailBlock = 200; tailBlock < 300; ++tailBlock)
    {
        rig.noteOn (60);
        rig.render (1000, 64);
        rig.releaseKey (60);
        rig.render (samplesIn (0.05), tailBlock);
        ASSERT_FALSE (voice.isActive) << "tail rendered in blocks of " << tailBlock;
    }
}

TEST (VoiceNote, AnOpenAmplifierGainKeepsTheVoiceSoundingWithoutAnEnvelope)
{
    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("VCAGain", 0.5f);
    auto& voice = rig.build();

    rig.noteOn (60);
    rig.render (samplesIn (0.1));
    rig.releaseKey (60);
    const auto out = rig.render (samplesIn (0.5));

    const auto late = slice (out.left, 0.4, 0.5);
    EXPECT_GT (sig::rms (late.data(), late.size()), 0.01);
    EXPECT_TRUE (voice.isActive);
}

//==============================================================================
TEST (VoicePitch, BendOctaveShiftAndTuningMoveThePitch)
{
    struct Case
    {
        const char* name;
        float bendSemitones;
        float octaveShift;
        int tuningHz;
        double expectedHz;
    };

    // Bends convert at 5461 units per semitone, just under 65536 / 12.
    const Case cases[] = {
        { "no change", 0.0f, 0.0f, 440, middleC },
        { "bend +2", 2.0f, 0.0f, 440, middleC * std::exp2 (2.0 * 5461.0 / 65536.0) },
        { "bend -12", -12.0f, 0.0f, 440, middleC * std::exp2 (-12.0 * 5461.0 / 65536.0) },
        { "octave +1", 0.0f, 1.0f, 440, middleC * 2.0 },
        { "octave -2", 0.0f, -2.0f, 440, middleC / 4.0 },
        { "tuning 442", 0.0f, 0.0f, 442, middleC * 442.0 / 440.0 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.setPlainSaw();
        rig.build();
        rig.set ("OctaveShift", c.octaveShift);

        rig.noteOn (60);
        rig.render (samplesIn (0.05));

        rig.userState->setProperty (Constants::StateNodes::GlobalTuning, c.tuningHz, nullptr);
        rig.voice->bend.moveTo (c.bendSemitones);
        rig.render (samplesIn (0.05)); // the bend ramps over 0.02 s

        const auto out = rig.render (samplesIn (0.7));
        const auto spectrum = sig::magnitudeSpectrum (out.left.data(), out.left.size(), 15);
        const auto measured = sig::peakFrequency (spectrum, hostRate, c.expectedHz * 0.9, c.expectedHz * 1.1);
        EXPECT_NEAR (measured, c.expectedHz, c.expectedHz * 0.001) << c.name;
    }
}

TEST (VoicePitch, BendRampsLinearlyOverTwentyMilliseconds)
{
    VoiceRig rig;
    rig.setPlainSaw();
    auto& voice = rig.build();
    rig.noteOn (60);
    rig.render (samplesIn (0.05));

    voice.bend.moveTo (12.0f);

    // Rendered in single samples the note pitch follows the bend sample by sample.
    std::vector<float> semitones;
    for (int i = 0; i < samplesIn (0.03); ++i)
    {
        rig.render (1, 1);
        semitones.push_back ((float) (voice.generatorStage.core.notePitch - 327680) / 5461.0f);
    }

    EXPECT_NEAR (semitones[(size_t) samplesIn (0.005)], 3.0f, 0.05f);
    EXPECT_NEAR (semitones[(size_t) samplesIn (0.01)], 6.0f, 0.05f);
    EXPECT_NEAR (semitones[(size_t) samplesIn (0.02)], 12.0f, 0.001f);
    EXPECT_NEAR (semitones.back(), 12.0f, 0.001f);
}

TEST (VoicePitch, GlideFollowsItsExponentialTimeLaw)
{
    // The glide runs from 0 to 1 toward an aim 1 % beyond its end: after t of the glide
    // time T it has covered 1.01 - 1.01 x 0.01^(t / T) of the interval.
    constexpr double glideTime = 1.0;

    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("Portamento", (float) glideTime);
    rig.build();

    rig.noteOn (48);
    rig.render (samplesIn (0.3));
    rig.noteOn (60);
    const auto x = rig.render (samplesIn (1.5)).left;

    for (const auto t : { 0.25, 0.5, 0.75, 1.2 })
    {
        const auto covered = std::min (1.0, 1.01 - 1.01 * std::pow (0.01, t / glideTime));
        const auto window = 0.012;
        const auto measured = noteOf (pitchIn (x, t - window, t + window));
        EXPECT_NEAR (measured, 48.0 + 12.0 * covered, 0.15) << "at " << t << " s";
    }
}

TEST (VoicePitch, TheFirstNoteOfAVoiceStartsAtItsOwnPitch)
{
    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("Portamento", 1.0f);
    rig.build();

    rig.noteOn (60);
    const auto x = rig.render (samplesIn (0.1)).left;
    EXPECT_NEAR (pitchIn (x, 0.02, 0.1), middleC, middleC * 0.001);
}
} // namespace
