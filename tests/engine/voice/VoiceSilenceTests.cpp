// Work a voice leaves out while it is silent. Holding a note with every mixer level at 0 it
// leaves a filter at rest alone: turning a source up must then sound as from a filter that
// never stopped, and a filter that oscillates by itself must never be left alone. Without a
// note it only moves its LFO on: a free-running LFO must come out where it would have been.

#include "VoiceTestSupport.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vellix::test::voice;
namespace sig = vellix::test::signal;

const juce::String sourceIDs[] { "SawAmp", "PulseAmp", "SubOscAmp", "NoiseAmp" };

/** A held note whose envelope, LFO and cross-modulation all move the filter and the pitch. */
void setMovingPatch (VoiceRig& rig)
{
    for (const auto& id : sourceIDs)
        rig.set (id, 0.0f);

    rig.set ("ADSRAttack", 0.05f);
    rig.set ("ADSRDecay", 0.8f);
    rig.set ("ADSRSustain", 0.4f);
    rig.set ("VCAModAmount", 1.0f);
    rig.set ("VCFFreq", 800.0f);
    rig.set ("VCFResonance", 0.5f);
    rig.set ("VCFEnvModDepth", 0.3f);
    rig.set ("VCFLfoModDepth", 0.2f);
    rig.set ("LFOFreq", 3.0f);
    rig.set ("SineLfo", 0.02f);
    rig.set (juce::String ("VCFFreq") + "LfoDepth", 0.3f);
    rig.set (juce::String ("VCFFreq") + "LfoRate", 0.4f);
}

TEST (VoiceSilentSources, ASourceTurnedUpMidNoteSoundsAsFromAFilterThatNeverRested)
{
    for (const auto& source : sourceIDs)
    {
        SCOPED_TRACE (source);

        // The reference keeps a source running just above the level the mixer skips, about
        // 95 dB down, so its filter never rests.
        const auto floorSource = source == "NoiseAmp" ? "SawAmp" : "NoiseAmp";

        VoiceRig quiet, reference;

        for (auto* rig : { &quiet, &reference })
        {
            setMovingPatch (*rig);
            rig->build();
        }

        reference.set (floorSource, 1.2e-5f);

        // Sounding, turned down (the filter rings out and rests), turned up again.
        for (auto* rig : { &quiet, &reference })
        {
            rig->set (source, 0.7f);
            rig->noteOn (48);
            rig->render (samplesIn (0.3));
            rig->set (source, 0.0f);
        }

        auto heard = quiet.render (samplesIn (0.6)).sum();
        auto expected = reference.render (samplesIn (0.6)).sum();

        for (auto* rig : { &quiet, &reference })
            rig->set (source, 0.7f);

        const auto append = [] (std::vector<float>& to, const std::vector<float>& more)
        { to.insert (to.end(), more.begin(), more.end()); };

        append (heard, quiet.render (samplesIn (0.8)).sum());
        append (expected, reference.render (samplesIn (0.8)).sum());

        std::vector<float> difference (heard.size());

        for (size_t i = 0; i < heard.size(); ++i)
            difference[i] = heard[i] - expected[i];

        const auto level = sig::rms (expected.data(), expected.size());
        ASSERT_GT (level, 1.0e-3);
        EXPECT_LT (sig::rms (difference.data(), difference.size()), 3.16e-4 * level); // -70 dB
    }
}

TEST (VoiceSilentSources, AFilterPastSelfOscillationSingsWithEverySourceAtZero)
{
    VoiceRig rig;

    for (const auto& id : sourceIDs)
        rig.set (id, 0.0f);

    rig.set ("ADSRSustain", 1.0f);
    rig.set ("VCAModAmount", 1.0f);
    rig.set ("VCFFreq", 2000.0f);
    rig.set ("VCFResonance", 1.0f);
    rig.build();

    rig.noteOn (60);
    rig.render (samplesIn (2.5));
    const auto out = rig.render (samplesIn (0.5));

    // The oscillation grows from the smallest states to the limiter's level.
    EXPECT_GT (sig::rms (out.left.data(), out.left.size()), 0.01);
}

TEST (VoiceAtRest, AFreeRunningLfoKeepsItsPhaseWhileTheVoiceRests)
{
    // The reference never rests: a parameter changed every block keeps its full control
    // step running through the gap between the notes.
    VoiceRig resting, reference;

    for (auto* rig : { &resting, &reference })
    {
        rig->setPlainSaw();
        rig->set ("LFORetrigger", 0.0f);
        rig->set ("LFOFreq", 2.7f);
        rig->set ("SineLfo", 0.3f);
        rig->set ("VCFFreq", 1500.0f);
        rig->set ("VCFLfoModDepth", 0.5f);
        rig->build();

        rig->noteOn (57);
        rig->render (samplesIn (0.1));
        rig->releaseKey (57);
        rig->render (samplesIn (0.1));
        ASSERT_FALSE (rig->voice->isActive);
    }

    resting.render (samplesIn (1.3));

    for (int block = 0; block < samplesIn (1.3) / 256; ++block)
    {
        reference.set ("PanSpread", block % 2 == 0 ? 0.3f : 0.6f);
        reference.render (256);
    }

    reference.set ("PanSpread", resting.getPlain ("PanSpread"));
    reference.render (samplesIn (1.3) % 256);

    EXPECT_NEAR (resting.voice->controlStage.lfoPhase, reference.voice->controlStage.lfoPhase, 1.0e-9);

    for (auto* rig : { &resting, &reference })
        rig->noteOn (64);

    const auto heard = resting.render (samplesIn (0.4)).sum();
    const auto expected = reference.render (samplesIn (0.4)).sum();

    EXPECT_GT (sig::peak (expected.data(), expected.size()), 0.05);
    EXPECT_LT (maxAbsDifference (heard, expected), 1.0e-5);
}
} // namespace
