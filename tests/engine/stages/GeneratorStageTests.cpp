/*
 * Tests ZD_GeneratorStage, which maps parameters, the global tuning and a vintage value onto an
 * oscillator core with vco1, a sub oscillator and noise. The oscillators run at twice the host
 * rate. Notes are played by writing notePitch at 65536 units per octave and recomputing the final
 * pitches. Outputs are rendered as 16-bit samples and measured by zero crossings or spectra.
 * Changes made on the message thread, the tuning in userState and the vintage value, are only
 * applied when processParameterChangeQueue runs, unless valueChanged is called under
 * ScopedAudioThread.
 */
#include "StagesTestSupport.h"

#include "engine/ZD_GeneratorStage.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace vellix::test::stages;
namespace ids = ParameterIDs;
namespace signal = vellix::test::signal;

// The oscillators run at twice the host rate. Rendering oscillatorRate samples is therefore one
// second.
constexpr double oscillatorRate = 2.0 * hostRate;

double noteHz (double note, double tuning = 440.0)
{
    // Equal temperament with note 69 at the tuning frequency, e.g. note 57 at 440 gives 220 Hz.
    return tuning * std::pow (2.0, (note - 69.0) / 12.0);
}

class GeneratorStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stage.setSampleRate ((float) oscillatorRate);
        stage.setBuffers (*host.bank);
        vintage.vintageValue.addListener (&stage);
        settle (stage);
    }

    void playNote (double note)
    {
        // 5461.3335 is about 65536 / 12 units per semitone, so note 69 becomes 376832.
        stage.core.notePitch = (int) ((float) note * 5461.3335f);
        // The final pitches are derived from notePitch and must be recomputed, or the oscillators
        // keep their old pitch.
        stage.core.compute_and_update_vco_1_final_pitch();
        stage.core.compute_and_update_vco_3_final_pitch();
    }

    /** Renders one oscillator's two outputs and returns output (0 wave, 1 pulse) as floats. */
    static std::vector<float> render (GeneratorStage::Oscillator& osc, int output, int numSamples)
    {
        std::vector<short> wave ((size_t) numSamples), pulse ((size_t) numSamples);
        osc.process_block (wave.data(), pulse.data(), numSamples);

        const auto& chosen = output == 0 ? wave : pulse;
        std::vector<float> out ((size_t) numSamples);

        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (float) chosen[i] / 16384.0f;

        return out;
    }

    double vco1Hz()
    {
        const auto saw = render (stage.core.vco1, 0, (int) oscillatorRate);
        // A full second of samples, so the zero-crossing count spans many cycles even at note 21
        // (27.5 Hz).
        return signal::frequencyByZeroCrossings (saw.data(), saw.size(), oscillatorRate);
    }

    double subHz()
    {
        const auto square = render (stage.core.sub, 1, (int) oscillatorRate);
        return signal::frequencyByZeroCrossings (square.data(), square.size(), oscillatorRate);
    }

    StageHost host;
    std::shared_ptr<juce::ValueTree> userState = std::make_shared<juce::ValueTree> (Constants::StateNodes::UserStateNode);
    VintageMod vintage { 0 };
    ZD_GeneratorStage stage { host.state(), userState, host.xmodUnit, vintage };
};

TEST_F (GeneratorStageTest, OscillatorsLandOnPitchWithTheSubOneOctaveDown)
{
    for (const auto note : { 21.0, 45.0, 57.0, 69.0, 93.0, 117.0 })
    {
        SCOPED_TRACE (note);
        playNote (note);
        // A relative tolerance of 5e-4 is under one cent. The sub must sit exactly 12 semitones
        // down across the range.
        EXPECT_NEAR (vco1Hz(), noteHz (note), noteHz (note) * 5.0e-4);
        EXPECT_NEAR (subHz(), noteHz (note - 12.0), noteHz (note - 12.0) * 5.0e-4);
    }
}

TEST_F (GeneratorStageTest, TuningChangeIsAppliedByTheAudioThread)
{
    playNote (69.0);
    EXPECT_EQ (stage.core.vco1.get_top_pitch(), 820471); // Nyquist of 96 kHz at 440 Hz

    // The message thread only stores the tuning.
    userState->setProperty (Constants::StateNodes::GlobalTuning, 880, nullptr);
    EXPECT_EQ (stage.core.vco1.get_top_pitch(), 820471);
    // The stored tuning has no effect until the audio thread drains its queue.
    EXPECT_NEAR (vco1Hz(), 440.0, 0.2);

    stage.processParameterChangeQueue (subBlock);
    // Doubling the tuning raises the pitch one octave, which takes exactly 65536 units (one
    // octave) off the top pitch of both oscillators.
    EXPECT_EQ (stage.core.vco1.get_top_pitch(), 820471 - 65536);
    EXPECT_EQ (stage.core.sub.get_top_pitch(), 820471 - 65536);
    EXPECT_NEAR (vco1Hz(), 880.0, 0.4);

    userState->setProperty (Constants::StateNodes::GlobalTuning, 432, nullptr);
    stage.processParameterChangeQueue (subBlock);
    EXPECT_NEAR (vco1Hz(), 432.0, 0.2);
    EXPECT_NEAR (subHz(), 216.0, 0.1);

    // No pitch without a positive reference; other properties are not the tuning.
    for (const auto& bad : { juce::var (0), juce::var (-440), juce::var ("none") })
    {
        // Zero, negative and non-numeric tunings are ignored and 432 Hz stays in force.
        userState->setProperty (Constants::StateNodes::GlobalTuning, bad, nullptr);
        stage.processParameterChangeQueue (subBlock);
        EXPECT_NEAR (vco1Hz(), 432.0, 0.2);
    }

    // A change to another property of the same tree is not read as a tuning.
    userState->setProperty (Constants::StateNodes::GlobalTempo, 880, nullptr);
    stage.processParameterChangeQueue (subBlock);
    EXPECT_NEAR (vco1Hz(), 432.0, 0.2);
}

TEST_F (GeneratorStageTest, VintageAndUnisonDetuneVcoOneOnly)
{
    constexpr double deviation = -1.865036; // semitones per unit of the vintage value

    struct Case
    {
        bool unison;
        float vintageValue, detune;
        double semitones;
    };

    // With vintage 0.5 half the deviation applies, and the -0.3 spread adds on top of it because
    // Unison is on.
    for (const auto c : { Case { false, 0.0f, 0.5f, 0.0 },   // the unison spread needs Unison on
                          Case { true, 0.0f, 0.5f, 0.5 },
                          Case { false, 1.0f, 0.5f, deviation },
                          Case { true, 0.5f, -0.3f, 0.5 * deviation - 0.3 } })
    {
        SCOPED_TRACE (juce::String ((int) c.unison) + " " + juce::String (c.vintageValue) + " " + juce::String (c.detune));
        host.set (ids::Unison, c.unison ? 1.0f : 0.0f);
        vintage.vintageValue.setValue (c.vintageValue);
        playNote (69.0);

        // The callback sets vco1's spread in semitones (0.5 becomes 2731 units). The sub stays at
        // note 57 in every case.
        stage.vcoTuneCallback (0, c.detune);

        EXPECT_NEAR (vco1Hz(), noteHz (69.0 + c.semitones), 0.3);
        EXPECT_NEAR (subHz(), noteHz (57.0), 0.1);
    }
}

TEST_F (GeneratorStageTest, VintageChangeResetsTheDetuneOnTheAudioThreadOnly)
{
    host.set (ids::Unison, 1.0f);
    playNote (69.0);
    stage.vcoTuneCallback (0, 0.5f);
    const auto withSpread = stage.core.vco1Detune;
    EXPECT_EQ (withSpread, 2731); // floor (0.5 x 5461 + 0.5)

    vintage.vintageValue.setValue (1.0f);
    // The vintage-only detune uses the same 5461 units per semitone and round-half-up: -1.865036 ×
    // 5461 ≈ -10184.96, which rounds to -10185. It replaces the spread rather than adding to it.
    const auto vintageOnly = (int) std::floor ((double) (-1.865036f * 5461.0f) + 0.5);

    // Told on the message thread: nothing moves until the audio thread's next drain.
    stage.valueChanged (&vintage.vintageValue);
    EXPECT_EQ (stage.core.vco1Detune, withSpread);
    stage.processParameterChangeQueue (subBlock);
    EXPECT_EQ (stage.core.vco1Detune, vintageOnly);

    // Told inside a block: at once.
    stage.vcoTuneCallback (0, 0.5f);
    {
        // While this guard lives the thread counts as the audio thread, so valueChanged applies
        // the reset at once instead of queueing it.
        const zandrel::ScopedAudioThread audioThread;
        stage.valueChanged (&vintage.vintageValue);
    }
    EXPECT_EQ (stage.core.vco1Detune, vintageOnly);

    // Any other value is not the vintage value.
    stage.vcoTuneCallback (0, 0.5f);
    zandrel::Value<float> other { juce::Identifier ("Other"), 1.0f };
    stage.valueChanged (&other);
    stage.processParameterChangeQueue (subBlock);
    // An unrelated value queues no reset, so the spread from the callback survives on top of the
    // vintage part.
    EXPECT_EQ (stage.core.vco1Detune, withSpread + vintageOnly);
}

TEST_F (GeneratorStageTest, PulseWidthFollowsItsParameter)
{
    struct Case
    {
        float value, width;
        std::uint32_t phase;
        std::int16_t dc;
    };

    // The phase is the width times 2^32, e.g. 0.25 × 2^32 = 1073741824. The width is 0.5 minus the
    // value, capped at 0.499. The DC is round((0.5 − width) × 32768), e.g. 0.05 gives 14746.
    for (const auto c : { Case { 0.0f, 0.499f, 2143188736u, 33 },
                          Case { 0.25f, 0.25f, 1073741824u, 8192 },
                          Case { 0.45f, 0.05f, 214748368u, 14746 } })
    {
        SCOPED_TRACE (c.value);
        host.set (ids::VCO1PulseWidth, c.value);
        settle (stage);

        // A tolerance of 64 allows for float rounding of a phase near 2^31.
        EXPECT_NEAR ((double) stage.core.pendingPulsePhase, (double) c.phase, 64.0);
        EXPECT_EQ (stage.core.pendingPulseDc, c.dc);
        // The new width is only staged here and is not yet in the oscillator.
        EXPECT_TRUE (stage.core.pendingPulse);

        playNote (45.0);

        // The oscillator takes the pending width at a point of its cycle where no extra edge appears.
        for (int i = 0; i < 16 && stage.core.pendingPulse; ++i)
        {
            stage.core.update_pulse_width();
            render (stage.core.vco1, 1, 64);
        }

        ASSERT_FALSE (stage.core.pendingPulse);

        const auto pulse = render (stage.core.vco1, 1, (int) oscillatorRate);
        // The width is the part of the cycle spent at the low level.
        const auto low = std::count_if (pulse.begin(), pulse.end(), [] (float v) { return v < 0.0f; });
        EXPECT_NEAR ((double) low / (double) pulse.size(), c.width, 0.005);
        // The pulse must swing to about full level, not only keep its duty cycle.
        EXPECT_NEAR (signal::peak (pulse.data(), pulse.size()), 1.0, 0.25);
    }
}

TEST_F (GeneratorStageTest, ModulationDepthsFollowTheirParameters)
{
    host.set (ids::PwmLfoDepth, 1.0f);
    host.set (ids::PwmEnvDepth, 1.0f);
    host.set (ids::VCOEnvDepth, 0.5f);
    settle (stage);

    // At depth 1 the stage stores 0.25 for the LFO and 1 / -2.222 for the envelope. VCO envelope
    // depth passes through unchanged.
    EXPECT_FLOAT_EQ (stage.core.pwmLfoDepth, 0.25f);
    EXPECT_FLOAT_EQ (stage.core.pwmEnvDepth, 1.0f / -2.222f);
    EXPECT_FLOAT_EQ (stage.core.vcoEnvDepth, 0.5f);

    // The depth of the pulse-width modulation only clears the offset when it is 0.
    stage.core.pwMod = 0.2f;
    host.set (ids::VCO1PulseWidthModDepth, 0.5f);
    settle (stage);
    EXPECT_FLOAT_EQ (stage.core.pwMod, 0.2f);

    host.set (ids::VCO1PulseWidthModDepth, 0.0f);
    settle (stage);
    EXPECT_FLOAT_EQ (stage.core.pwMod, 0.0f);
}

TEST (GeneratorStageGains, AnyEnvelopeFmDeliveryEnablesFullPitchModulationWithoutEnd)
{
    StageHost host;
    auto userState = std::make_shared<juce::ValueTree> (Constants::StateNodes::UserStateNode);
    VintageMod vintage { 3 };
    ZD_GeneratorStage stage { host.state(), userState, host.xmodUnit, vintage };

    // Before any queue drain the gains are reduced and sample-and-hold is off. No pitch-modulation
    // update is pending yet.
    EXPECT_FLOAT_EQ (stage.pitchModGains.gainLfo, 16384.0f);
    EXPECT_FLOAT_EQ (stage.pitchModGains.gainEnv, 51882.668f);
    EXPECT_FLOAT_EQ (stage.pitchModGains.gainSampleHold, 0.0f);
    EXPECT_FALSE (stage.takePitchModUpdate());

    // The first deliveries (depth 0 included) switch the full gains on.
    stage.processParameterChangeQueue (subBlock);
    // Draining once delivers every depth, zeros included, and that alone switches the full gains
    // on.
    EXPECT_FLOAT_EQ (stage.pitchModGains.gainLfo, 65536.0f);
    EXPECT_FLOAT_EQ (stage.pitchModGains.gainEnv, 491520.0f);
    EXPECT_FLOAT_EQ (stage.pitchModGains.gainSampleHold, 65536.0f);

    // -1 runs without end and is never counted down towards a wrap.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (stage.takePitchModUpdate());

    EXPECT_EQ (stage.pitchModCount, -1);

    // A positive count runs down by one per update: 2 gives two true results, then false.
    stage.pitchModCount = 2;
    EXPECT_TRUE (stage.takePitchModUpdate());
    EXPECT_TRUE (stage.takePitchModUpdate());
    EXPECT_FALSE (stage.takePitchModUpdate());
}

TEST_F (GeneratorStageTest, NoiseTypeSelectsTheColour)
{
    // Colour A falls about 3 dB per octave from 430 Hz; colour B is flat from 200 Hz to 6 kHz.
    auto highOverLowDb = [this]
    {
        // 65536 noise samples at the oscillator rate give enough resolution for a 250–416 Hz band.
        std::vector<float> noise (1 << 16);
        stage.core.render_noise (noise.data(), (long) noise.size());
        const auto spectrum = signal::magnitudeSpectrum (noise.data(), noise.size(), 16);
        // The ratio of energy in 3–5 kHz to energy in 250–416 Hz, in dB. It is positive when the
        // top band holds more energy.
        return 10.0 * std::log10 (signal::bandEnergy (spectrum, oscillatorRate, 3000.0, 5000.0)
                                  / signal::bandEnergy (spectrum, oscillatorRate, 250.0, 416.0));
    };

    host.set (ids::NoiseType, 0.0f);
    settle (stage);
    const auto colourA = highOverLowDb();

    host.set (ids::NoiseType, 1.0f);
    settle (stage);
    const auto colourB = highOverLowDb();

    EXPECT_GT (colourB - colourA, 6.0);
    // For flat noise the ratio is just the band widths, 2000 / 166, about 10.8 dB.
    EXPECT_NEAR (colourB, 10.0 * std::log10 (2000.0 / 166.0), 2.0); // flat: energy in proportion to width
}

TEST_F (GeneratorStageTest, LfoModeTakesTheNoteOutOfVcoOne)
{
    playNote (69.0);
    stage.core.modPitch = 12 * 5461; // one octave above pitch 0 in LFO mode

    host.set (ids::VCOLfoMode, 1.0f);
    settle (stage);
    // In LFO mode vco1's final pitch is modPitch alone, and the note is dropped.
    EXPECT_EQ (stage.core.vco1FinalPitch, stage.core.modPitch);
    // 12 × 5461 = 65532 units, just under one octave above pitch 0.
    EXPECT_NEAR (vco1Hz(), 440.0 * std::pow (2.0, 65532.0 / 65536.0 - 5.75), 0.01); // pitch 0 is 440 / 2^5.75 Hz

    host.set (ids::VCOLfoMode, 0.0f);
    settle (stage);
    // Outside LFO mode the note and the modulation add again.
    EXPECT_EQ (stage.core.vco1FinalPitch, stage.core.notePitch + stage.core.modPitch);
}

// The parameters are ticked once per host-rate sub-block, so their LFOs must be timed at the
// host rate, not at the oscillators' doubled rate.
TEST_F (GeneratorStageTest, ParameterLfosKeepTheirSpeedAtTheDoubledOscillatorRate)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // The oscillator rate is doubled, but the parameters still tick once per sub-block at the
        // host rate.
        stage.setSampleRate ((float) (2.0 * rate));

        host.set (ids::PwmLfoDepth, 0.5f);
        host.set (ids::PwmLfoDepth + zandrel::XModParameterIDs::LfoRate, 1.0f); // one beat: 2 Hz at 120 BPM
        host.set (ids::PwmLfoDepth + zandrel::XModParameterIDs::LfoDepth, 0.4f);
        settle (stage);
        stage.noteOn (60, 1.0f);

        std::vector<float> depth;

        for (int i = 0; i < (int) (4.0 * rate / subBlock); ++i)
        {
            stage.processParameterChangeQueue (subBlock);
            // Base depth 0.5 is stored as 0.125. Dividing by 0.25 and taking off 0.5 centres the
            // LFO's swing on zero, ready for zero crossings.
            depth.push_back (stage.core.pwmLfoDepth / 0.25f - 0.5f);
        }

        // The depth is sampled once per sub-block, so its rate is rate / subBlock.
        EXPECT_NEAR (signal::frequencyByZeroCrossings (depth.data(), depth.size(), rate / subBlock), 2.0, 0.05);
    }
}
} // namespace
