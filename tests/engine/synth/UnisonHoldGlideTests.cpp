/*
 * Drives the engine through SynthRig to check unison, keyboard hold and glide by listening to the
 * rendered output and reading voice state. Unison cases set polyphony, detune and pan before
 * prepare(), then compare each used voice's detune and each channel's spectrum with the spread
 * detuneOf predicts. Hold tests latch keys through the rig's keyboardHold value and check which
 * keys still sound once it is released. Glide cases play 60, then 72, in each keyboard mode and
 * track the pitch by zero crossings after the second key.
 */
#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace vellix::test::synth;
namespace sig = vellix::test::signal;

namespace
{
// Copies channel ch from sample from to the end, so callers can leave out the attack at the start
// of a block.
std::vector<float> channel (const juce::AudioBuffer<float>& b, int ch, int from = 0)
{
    return { b.getReadPointer (ch) + from, b.getReadPointer (ch) + b.getNumSamples() };
}

//==============================================================================
struct UnisonCase
{
    int polyphony;
    float detuneAmount;
};

class UnisonSpread : public ::testing::TestWithParam<UnisonCase>
{
};

// Every voice in use plays the key, detuned evenly across +-amount/2 semitones and panned
// from left (voice 0) to right (last voice in use).
TEST_P (UnisonSpread, VoicesInUseAllPlayTheKeyDetunedAndPanned)
{
    const auto [polyphony, amount] = GetParam();
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::Polyphony, (float) polyphony);
    rig.set (ParameterIDs::Unison, 1.0f);
    rig.set (ParameterIDs::DetuneAmount, amount);
    rig.set (ParameterIDs::PanMode, 1.0f);
    rig.set (ParameterIDs::PanSpread, 1.0f);
    rig.prepare();
    rig.settle();

    // Key 93 is 1760 Hz, where the 0.3-semitone spacing of the three-voice case is about 31 Hz,
    // wide enough for the ±8 Hz windows below to keep neighbouring voices apart.
    const int key = 93; // high enough to tell 0.2 semitones apart
    rig.noteOn (key);
    auto midi = juce::MidiBuffer();
    // The first 4096 samples, about 85 ms, hold the attack and are dropped by channel() below; the
    // remaining 32768 feed the spectra.
    const auto buffer = rig.process (midi, 4096 + 32768);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.voice (i).isVoiceActive(), i < polyphony) << "voice " << i;

    const auto left = channel (buffer, 0, 4096);
    const auto right = channel (buffer, 1, 4096);
    const auto leftSpectrum = sig::magnitudeSpectrum (left.data(), left.size(), 15);
    const auto rightSpectrum = sig::magnitudeSpectrum (right.data(), right.size(), 15);

    // Spreads the voices evenly from -amount/2 to +amount/2: three voices at 0.6 give -0.3, 0 and
    // +0.3 semitones. A single voice gets no spread, which also keeps polyphony - 1 from being a
    // zero divisor.
    const auto detuneOf = [&] (int i)
    { return polyphony == 1 ? 0.0 : amount * ((double) i / (polyphony - 1) - 0.5); };

    // The oscillators carry the spread in pitch units (5461 per semitone); one voice stays in tune.
    for (int i = 0; i < polyphony; ++i)
        EXPECT_NEAR (rig.voice (i).voice.generatorStage.core.vco1Detune, detuneOf (i) * 5461.0, 1.0) << "voice " << i;

    // A single voice has no detune and no pan offset, so it must measure at the key with equal
    // levels on both sides.
    if (polyphony == 1)
    {
        EXPECT_NEAR (measuredNote (left, 1000.0, 2500.0), key, 0.02);
        EXPECT_NEAR (sig::rms (left.data(), left.size()), sig::rms (right.data(), right.size()), 1.0e-3); // centre
        return;
    }

    // The outer voices sit hard left and hard right.
    const auto lowest = hzOf (key + detuneOf (0));
    const auto highest = hzOf (key + detuneOf (polyphony - 1));
    // At 1 semitone of spread the outer voices sit half a semitone, about 51 Hz, from 1760 Hz, so
    // each ±8 Hz window holds only that voice's peak.
    EXPECT_NEAR (noteOf (sig::peakFrequency (leftSpectrum, hostRate, lowest - 8.0, lowest + 8.0)), key + detuneOf (0), 0.03);
    EXPECT_NEAR (noteOf (sig::peakFrequency (rightSpectrum, hostRate, highest - 8.0, highest + 8.0)), key + detuneOf (polyphony - 1), 0.03);
    // Hard panning leaves the far channel with under 5 % of an outer voice's level at its
    // frequency.
    EXPECT_LT (sig::magnitudeAt (rightSpectrum, hostRate, lowest), 0.05 * sig::magnitudeAt (leftSpectrum, hostRate, lowest));
    EXPECT_LT (sig::magnitudeAt (leftSpectrum, hostRate, highest), 0.05 * sig::magnitudeAt (rightSpectrum, hostRate, highest));
}

INSTANTIATE_TEST_SUITE_P (Table, UnisonSpread,
                          ::testing::Values (UnisonCase { 1, 1.0f }, UnisonCase { 2, 1.0f }, UnisonCase { 3, 0.6f },
                                             UnisonCase { 4, 1.0f }, UnisonCase { 6, 1.0f }));

TEST (Unison, ReleasingTheKeyReleasesEveryVoiceAndAnOlderHeldKeyReturns)
{
    SynthRig rig;
    setPluckedSaw (rig);
    rig.set (ParameterIDs::Unison, 1.0f);
    rig.prepare();
    rig.settle();

    EXPECT_NEAR (playAndListen (rig, +60).note, 60.0, 0.3);
    const auto second = playAndListen (rig, +67);
    EXPECT_NEAR (second.note, 67.0, 0.3);

    // In unison every voice takes the newest key rather than any of them keeping the older one.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.voice (i).getCurrentlyPlayingNote(), 67) << i;

    // Releasing 67 while 60 is still held brings 60 back with a fresh attack, which the plucked
    // envelope's low sustain makes audible.
    const auto fallBack = playAndListen (rig, -67);
    EXPECT_NEAR (fallBack.note, 60.0, 0.3);
    EXPECT_TRUE (fallBack.attacked());
    EXPECT_TRUE (playAndListen (rig, -60).silent());
}

//==============================================================================
TEST (KeyboardHold, PolyVoicesKeepSoundingAndARepeatedKeyRestartsItsVoice)
{
    SynthRig rig;
    rig.setPlainSaw();
    // Mode 3 is the one the Glide table below names Poly.
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.prepare();
    rig.settle();
    rig.keyboardHold.setValue (1);

    // Each event goes in its own 64-sample block, so both keys are up again when the loop ends and
    // only the hold can keep them sounding.
    for (auto key : { +60, +64, -60, -64 })
        rig.send (keyEvent (key));

    // 9600 samples are 200 ms; the tail skips the first 100 ms, by which time setPlainSaw's 5 ms
    // release would have ended without the hold.
    const auto latched = rig.render (9600);
    const std::vector<float> tail (latched.begin() + 4800, latched.end());
    EXPECT_GT (rmsOf (tail), 0.1);
    EXPECT_FALSE (rig.voice (0).isKeyDown());
    EXPECT_FALSE (rig.voice (1).isKeyDown());

    // Pressing the latched key again restarts voice 0, which already plays it, instead of taking
    // the free voice 2.
    rig.noteOn (60);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), 60);
    EXPECT_TRUE (rig.voice (0).isKeyDown());
    EXPECT_FALSE (rig.voice (2).isVoiceActive());
    EXPECT_TRUE (rig.synthesiser->getHeldNotes().isEmpty()); // a restarted voice is not a new held key

    // Releasing the hold: the listener only marks it; the next block releases the voices whose
    // keys are up and leaves the one whose key is down.
    rig.keyboardHold.setValue (0);
    rig.deliverToMessageThread();
    EXPECT_FALSE (rig.voice (1).voice.controlStage.gateOffPending);

    // After 100 ms for key 64's release, the 32768-sample spectrum must show key 60 alone, with 64
    // at least 60 dB below it.
    rig.render (4800);
    const auto settled = rig.render (32768);
    const auto spectrum = sig::magnitudeSpectrum (settled.data(), settled.size(), 15);
    const auto held = sig::magnitudeAt (spectrum, hostRate, hzOf (60));
    EXPECT_GT (held, 0.01);
    EXPECT_LT (sig::magnitudeAt (spectrum, hostRate, hzOf (64)), 1.0e-3 * held);
}

TEST (KeyboardHold, MonoLatchesTheLastKeyUntilTheHoldIsReleased)
{
    SynthRig rig;
    setPluckedSaw (rig);
    rig.set (ParameterIDs::ADSRSustain, 1.0f);
    rig.prepare();
    rig.settle();
    rig.keyboardHold.setValue (1);

    // Pitch is measured 150 ms after each event, so a release that leaves the pitch unchanged
    // shows the mono voice latched, and a new key replaces the held one.
    EXPECT_NEAR (playAndListen (rig, +60).note, 60.0, 0.2);
    EXPECT_NEAR (playAndListen (rig, -60).note, 60.0, 0.2);
    EXPECT_NEAR (playAndListen (rig, +64).note, 64.0, 0.2);
    EXPECT_NEAR (playAndListen (rig, -64).note, 64.0, 0.2);

    rig.keyboardHold.setValue (0);
    rig.deliverToMessageThread();
    rig.render (64);
    const auto after = rig.render (9600);
    EXPECT_LT (rmsOf ({ after.begin() + 4800, after.end() }), 1.0e-3);
}

//==============================================================================
struct GlideCase
{
    const char* name;
    int mode;
    int polyphony;
    bool glides; // false: the second key starts at its own pitch
};

// Lets gtest name each case by its name in test names and failure messages.
void PrintTo (const GlideCase& c, std::ostream* os) { *os << c.name; }

class Glide : public ::testing::TestWithParam<GlideCase>
{
};

TEST_P (Glide, TheSecondKeyGlidesFromThePitchOfTheVoiceItLandsOn)
{
    const auto& c = GetParam();
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::KeyboardMode, (float) c.mode);
    rig.set (ParameterIDs::Polyphony, (float) c.polyphony);
    rig.set (ParameterIDs::Portamento, 0.2f);
    rig.prepare();
    rig.settle();

    // Key 60 sounds for 300 ms (14400 samples) so the voice reaches its pitch; 72 follows straight
    // after 60's release.
    rig.noteOn (60);
    rig.render (14400);
    rig.noteOff (60);
    rig.noteOn (72);

    const auto x = rig.render (24000);
    // Estimates the note from a 30 ms window (1440 samples) starting at the given time within the
    // 500 ms render.
    const auto noteAround = [&x] (double seconds)
    {
        const auto from = (size_t) (seconds * hostRate);
        return noteOf (sig::frequencyByZeroCrossings (x.data() + from, 1440, hostRate));
    };

    if (! c.glides)
    {
        EXPECT_NEAR (noteAround (0.005), 72.0, 0.3);
        return;
    }

    // Exponential: 90 % of the way after half the glide time, at the key after it.
    EXPECT_LT (noteAround (0.0), 65.0);
    // Ninety percent of the 12-semitone step up from 60 is 70.8, expected 100 ms into the 0.2 s
    // glide.
    EXPECT_NEAR (noteAround (0.1), 70.8, 0.6);
    EXPECT_NEAR (noteAround (0.45), 72.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P (
    Table, Glide,
    ::testing::Values (GlideCase { "Mono", 0, 6, true }, GlideCase { "Legato", 1, 6, true }, GlideCase { "Duo", 2, 6, true },
                       GlideCase { "PolyOneVoice", 3, 1, true }, GlideCase { "PolyFreshVoice", 3, 6, false }),
    [] (const auto& info)
    { return std::string (info.param.name); });
} // namespace
