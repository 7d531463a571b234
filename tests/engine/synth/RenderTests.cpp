#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace vellix::test::synth;
namespace sig = vellix::test::signal;

namespace
{
std::vector<float> sumOf (const juce::AudioBuffer<float>& b, int from = 0)
{
    std::vector<float> s ((size_t) (b.getNumSamples() - from));

    for (size_t i = 0; i < s.size(); ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            s[i] += b.getSample (ch, from + (int) i);

    return s;
}

// Six voices at once, each with its vintage share of detune, the pitch wheel bent up a
// semitone and a slight vibrato from the performance LFO: the spectrum holds the six
// fundamentals where they belong. (The keys are chosen so that no harmonic of one lands near
// another's fundamental.)
TEST (SixVoices, AChordOfSixKeysSoundsSixFundamentals)
{
    const std::array<int, 6> keys { 57, 60, 62, 65, 67, 71 };

    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.set (ParameterIDs::Vintage, 1.0f);
    rig.set (ParameterIDs::PPCLfoRate, 1.0f);
    rig.prepare();
    rig.settle();

    juce::MidiBuffer chord;
    for (auto key : keys)
        chord.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

    chord.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 4096), 10); // half way up: +1 of 2 semitones
    rig.process (chord, 4800);
    rig.synthesiser->modWheel = 0.002f; // +-0.024 semitones

    const auto x = rig.render (32768);
    const auto spectrum = sig::magnitudeSpectrum (x.data(), x.size(), 15);

    std::array<double, 6> magnitudes {};

    for (int i = 0; i < 6; ++i)
    {
        const auto& vintage = rig.voice (i).voice.vintageMod;
        const auto expected = keys[(size_t) i] + 1.0 + vintage.pitchDeviation * vintage.vintageTable[(size_t) i] * 0.1;
        const auto found = noteOf (sig::peakFrequency (spectrum, hostRate, hzOf (expected - 0.4), hzOf (expected + 0.4)));
        EXPECT_NEAR (found, expected, 0.05) << "key " << keys[(size_t) i];
        magnitudes[(size_t) i] = sig::magnitudeAt (spectrum, hostRate, hzOf (expected));
    }

    const auto strongest = *std::max_element (magnitudes.begin(), magnitudes.end());

    for (int i = 0; i < 6; ++i)
        EXPECT_GT (magnitudes[(size_t) i], 0.3 * strongest) << "key " << keys[(size_t) i];
}

TEST (PerformanceLfo, TheModWheelAddsVibratoAndItsReleaseReturnsToPitch)
{
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::PPCLfoRate, 1.0f); // 0.5 s at 120 BPM
    rig.prepare();
    rig.settle();
    rig.noteOn (69);
    rig.render (4800);

    const auto pitchRange = [&rig] (int numWindows)
    {
        double lowest = 200.0, highest = 0.0;

        for (int w = 0; w < numWindows; ++w)
        {
            const auto x = rig.render (960, 960);
            const auto note = noteOf (sig::frequencyByZeroCrossings (x.data(), x.size(), hostRate));
            lowest = std::min (lowest, note);
            highest = std::max (highest, note);
        }

        return std::make_pair (lowest, highest);
    };

    rig.synthesiser->modWheel = 0.05f; // +-0.05 octave
    const auto [low, high] = pitchRange (50);
    EXPECT_NEAR (high - low, 1.2, 0.25);
    EXPECT_NEAR ((high + low) / 2.0, 69.0, 0.15);

    // The processor's mod-wheel release: the next update puts every voice back on pitch.
    rig.synthesiser->modWheel = 0.0f;
    rig.synthesiser->modWheelReleased = true;
    rig.render (960, 960);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.voice (i).voice.generatorStage.core.commonPitch, 0) << i;

    const auto [steadyLow, steadyHigh] = pitchRange (10);
    EXPECT_NEAR (steadyLow, 69.0, 0.03);
    EXPECT_NEAR (steadyHigh, 69.0, 0.03);
}

//==============================================================================
// Blocks longer than the voices' buffers are rendered in turns: sound throughout, no gap.
TEST (Rendering, BlocksLongerThanTheVoiceBuffersAreRenderedWhole)
{
    SynthRig rig;
    rig.setPlainSaw();
    rig.prepare();
    rig.settle();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    const auto buffer = rig.process (midi, 3 * 8192 + 500);
    const auto x = sumOf (buffer);

    for (int part = 0; part < 3; ++part)
    {
        const std::vector<float> piece (x.begin() + 1000 + part * 8192, x.begin() + (part + 1) * 8192 + 500);
        EXPECT_GT (rmsOf (piece), 0.05) << part;
        EXPECT_NEAR (noteOf (sig::frequencyByZeroCrossings (piece.data(), piece.size(), hostRate)), 57.0, 0.05) << part;
    }

    EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v)
                              { return std::isfinite (v); }));
}

// A one-channel output receives left + right of every voice.
TEST (Rendering, AMonoBufferReceivesTheSumOfBothSides)
{
    auto play = [] (int numChannels)
    {
        SynthRig rig;
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, 3.0f);
        rig.set (ParameterIDs::PanSpread, 1.0f); // keys away from 60 sit off centre
        rig.prepare();
        rig.settle();

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 66, (juce::uint8) 100), 0);
        return rig.process (midi, 4800, numChannels);
    };

    const auto stereo = play (2);
    const auto mono = play (1);
    ASSERT_EQ (mono.getNumChannels(), 1);
    const auto left = sig::rms (stereo.getReadPointer (0), 4800);
    const auto right = sig::rms (stereo.getReadPointer (1), 4800);
    EXPECT_GT (std::abs (left - right), 0.2 * std::max (left, right)); // not centred

    const auto sum = sumOf (stereo);

    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (mono.getSample (0, i), sum[(size_t) i], 1.0e-6f) << i;
}

TEST (Rendering, ABufferWithoutChannelsIsLeftAlone)
{
    SynthRig rig;
    rig.setPlainSaw();
    rig.prepare();
    rig.settle();
    rig.noteOn (60);

    juce::AudioBuffer<float> none (0, 512);
    const zandrel::ScopedAudioThread audioThread;
    rig.voice (0).renderNextBlock (none, 0, 512);
    rig.synthesiser->renderNextBlock (none, {}, 0, 512);

    // The voice kept its state: it goes on where it was.
    EXPECT_TRUE (rig.voice (0).isVoiceActive());
}
} // namespace
