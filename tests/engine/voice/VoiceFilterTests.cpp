#include "VoiceTestSupport.h"

#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
using namespace vellix::test::voice;
namespace sig = vellix::test::signal;

constexpr double c3 = 130.8127827; // MIDI note 48

/** The spectrum of a held saw on note 48 once the envelope has settled. */
std::vector<double> heldSawSpectrum (float cutoffHz, float resonance, float envelopeDepth = 0.0f)
{
    VoiceRig rig;
    rig.setPlainSaw();
    rig.set ("VCFFreq", cutoffHz);
    rig.set ("VCFResonance", resonance);
    rig.set ("VCFEnvModDepth", envelopeDepth);
    rig.build();

    rig.noteOn (48);
    rig.render (samplesIn (0.2));
    const auto out = rig.render (samplesIn (0.8));
    return sig::magnitudeSpectrum (out.left.data(), out.left.size(), 15);
}

/** The four-pole ladder with feedback k = 4.05 r: 1 / ((1 + q)^4 + k), q = j f / fc. */
double ladderGainDb (double hz, double cutoffHz, double resonance)
{
    const std::complex<double> q (0.0, hz / cutoffHz);
    return 20.0 * std::log10 (1.0 / std::abs (std::pow (1.0 + q, 4.0) + 4.05 * resonance));
}

double harmonicDb (const std::vector<double>& spectrum, int harmonic)
{
    return sig::toDecibels (sig::magnitudeAt (spectrum, hostRate, c3 * harmonic));
}

//==============================================================================
TEST (VoiceFilter, CutoffAndResonanceShapeTheSpectrumAsTheLadderDoes)
{
    const auto open = heldSawSpectrum (16000.0f, 0.0f);

    struct Case
    {
        float cutoff, resonance;
    };

    // The cutoff sits on the 8th harmonic, so the resonance peak is measured where it forms.
    const auto onHarmonic8 = (float) (8.0 * c3);
    const Case cases[] = { { onHarmonic8, 0.0f }, { onHarmonic8, 0.5f }, { onHarmonic8, 0.9f }, { 500.0f, 0.0f } };

    for (const auto& c : cases)
    {
        const auto filtered = heldSawSpectrum (c.cutoff, c.resonance);

        for (const auto harmonic : { 1, 4, 8, 16 })
        {
            const auto measured = harmonicDb (filtered, harmonic) - harmonicDb (open, harmonic);
            const auto expected = ladderGainDb (c3 * harmonic, c.cutoff, c.resonance);
            EXPECT_NEAR (measured, expected, 1.0) << "cutoff " << c.cutoff << " resonance " << c.resonance << " harmonic " << harmonic;
        }
    }
}

TEST (VoiceFilter, EnvelopeAmountRaisesTheCutoffBySevenAndAHalfOctavesPerUnit)
{
    // Full sustain with depth 0.2 lifts a 250 Hz cutoff by 1.5 octaves, to 707 Hz.
    const auto lowered = heldSawSpectrum (250.0f, 0.0f);
    const auto modulated = heldSawSpectrum (250.0f, 0.0f, 0.2f);
    const auto equivalent = heldSawSpectrum ((float) (250.0 * std::exp2 (1.5)), 0.0f);

    EXPECT_GT (sig::bandEnergy (modulated, hostRate, 500.0, 2000.0), sig::bandEnergy (lowered, hostRate, 500.0, 2000.0) * 10.0);

    for (const auto harmonic : { 2, 4, 6, 10 })
        EXPECT_NEAR (harmonicDb (modulated, harmonic), harmonicDb (equivalent, harmonic), 0.3) << "harmonic " << harmonic;
}

TEST (VoiceFilter, FullResonanceWithoutInputStaysBounded)
{
    VoiceRig rig;
    rig.set ("SawAmp", 0.0f);
    rig.set ("VCFResonance", 1.0f);
    rig.set ("VCFFreq", 1000.0f);
    rig.set ("VCAGain", 1.0f);
    rig.build();

    rig.noteOn (60);
    const auto out = rig.render (samplesIn (2.0));

    for (const auto v : out.left)
        ASSERT_TRUE (std::isfinite (v));

    // The amplifier gain is 1 and the pan 0.2: the limiter keeps |0.25 y| near 1.
    EXPECT_LT (sig::peak (out.left.data(), out.left.size()), 0.2 * 4.0 * 1.5);
}
} // namespace
