/*
 * Plays a fixed note phrase through every factory patch and checks that the output is finite,
 * unclipped, inside a loudness band, free of a large DC offset, and quiet again once the tail has
 * run. Each test builds a fresh PreparedProcessor, loads a patch through it, then renders one
 * buffer with the MIDI placed at sample offsets. For the phrase test, measure reduces that buffer
 * to the figures compared. Further tests check that Init holds a saw at pitch with harmonics
 * falling as 1/n, that loading Init resets every parameter, and that full-velocity chords peak at
 * or below -1 dBFS at three rate and block settings.
 */
#include "plugin/VellixAudioProcessor.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace vellix::test::factory;
namespace signal = vellix::test::signal;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A phrase every factory patch must survive: a low, a full-velocity and a soft single note,
    then a four-note chord held long enough for slow attacks and the arpeggiator. */
struct PhraseNote
{
    // Seconds from phraseStart, turned into samples by toSamples; for example 1.5 s becomes 72000
    // samples.
    double start, end;
    int note, velocity;
};

// The chord's note-offs fall at 4.5 s, which equals phraseSeconds, so phraseEnd is the last
// note-off and everything after it counts as tail.
const std::vector<PhraseNote> phrase {
    { 0.0, 0.4, 36, 100 },
    { 0.5, 0.9, 48, 127 },
    { 1.0, 1.4, 60, 80 },
    { 1.5, 4.5, 48, 100 },
    { 1.5, 4.5, 55, 100 },
    { 1.5, 4.5, 60, 100 },
    { 1.5, 4.5, 64, 100 },
};

// 0.25 s is 12000 samples; the chord test also uses this as its start.
constexpr double settleSeconds = 0.25; // the loaded values reach the engine first
constexpr double phraseSeconds = 4.5;
// A render is 12000 + 216000 + 120000 = 348000 samples.
constexpr double tailSeconds = 2.5;
// 12000 samples; measure slides it in hops of a quarter window, 3000 samples.
constexpr double windowSeconds = 0.25;

// The loudest quarter second of any patch lies in this band, so that patches can be
// switched without reaching for the volume and still leave headroom.
constexpr double quietestLoudnessDb = -30.0;
constexpr double loudestLoudnessDb = -12.0;

int toSamples (double seconds)
{
    // lround rounds halves away from zero; 0.4 s gives 19200.
    return (int) std::lround (seconds * sampleRate);
}

struct Measurements
{
    bool finite = true;
    double peak = 0.0;
    // The scan starts at phraseStart, so the settling samples never count toward loudness.
    double loudestWindowRms = 0.0; // both channels, over the phrase and its tail
    double phraseRms = 0.0;
    double phraseMean = 0.0;
    double lastWindowRms = 0.0; // the end of the tail
};

double rmsOfBoth (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    const auto left = signal::rms (audio.getReadPointer (0) + start, (size_t) numSamples);
    const auto right = signal::rms (audio.getReadPointer (1) + start, (size_t) numSamples);
    return std::sqrt (0.5 * (left * left + right * right));
}

// finite and peak cover the whole buffer, settling included. The mean sums both channels over the
// phrase only, so it divides by twice the phrase length. With 348000 samples, the window scan runs
// from 12000 in steps of 3000 up to 336000, so its last window is the same as the lastWindowRms
// window.
Measurements measure (const juce::AudioBuffer<float>& audio, int phraseStart, int phraseEnd)
{
    Measurements m;
    double sum = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // Once a non-finite sample is seen the flag stays false. A NaN never raises peak,
            // because std::max keeps its first argument when the comparison is false, so only this
            // flag catches it.
            m.finite = m.finite && std::isfinite (samples[i]);
            m.peak = std::max (m.peak, (double) std::abs (samples[i]));

            if (i >= phraseStart && i < phraseEnd)
                sum += samples[i];
        }
    }

    const auto window = toSamples (windowSeconds);

    for (int start = phraseStart; start + window <= audio.getNumSamples(); start += window / 4)
        m.loudestWindowRms = std::max (m.loudestWindowRms, rmsOfBoth (audio, start, window));

    m.phraseRms = rmsOfBoth (audio, phraseStart, phraseEnd - phraseStart);
    m.phraseMean = sum / (2.0 * (phraseEnd - phraseStart));
    // The final 12000 samples, the last quarter second of the 2.5 s tail.
    m.lastWindowRms = rmsOfBoth (audio, audio.getNumSamples() - window, window);
    return m;
}

class FactoryPatchSound : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FactoryPatchSound, PlaysThePhraseAtASensibleLevelAndFallsSilentAfterwards)
{
    const auto file = patchFolder().getChildFile (GetParam());

    PreparedProcessor host { sampleRate, blockSize };
    host.load (file);

    // 12000 here, and phraseEnd is 228000.
    const auto phraseStart = toSamples (settleSeconds);
    const auto phraseEnd = phraseStart + toSamples (phraseSeconds);
    juce::MidiBuffer events;

    for (const auto& n : phrase)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), phraseStart + toSamples (n.start));
        events.addEvent (juce::MidiMessage::noteOff (1, n.note), phraseStart + toSamples (n.end));
    }

    const auto audio = host.render (phraseEnd + toSamples (tailSeconds), events);
    const auto m = measure (audio, phraseStart, phraseEnd);
    // The loudest window must lie between -30 and -12 dBFS.
    const auto loudness = signal::toDecibels (m.loudestWindowRms);

    EXPECT_TRUE (m.finite);
    // 1.0 is 0 dBFS; the message reports how far above it the peak reached.
    EXPECT_LE (m.peak, 1.0) << "clips at " << signal::toDecibels (m.peak) << " dBFS";
    EXPECT_GE (loudness, quietestLoudnessDb) << "loudest quarter second";
    EXPECT_LE (loudness, loudestLoudnessDb) << "loudest quarter second";

    // A narrow pulse wave carries a large offset that eats headroom and thumps with every note.
    EXPECT_LE (std::abs (m.phraseMean), 0.2 * m.phraseRms) << "DC offset " << m.phraseMean;

    // Runaway echoes, drones, free-running envelopes or sequences would keep sounding.
    EXPECT_LE (signal::toDecibels (m.lastWindowRms), loudness - 20.0) << "still sounding " << tailSeconds << " s after the release";
}

// One instance per patch file, named from the file name's letters and digits.
INSTANTIATE_TEST_SUITE_P (FactoryPatches, FactoryPatchSound, ::testing::ValuesIn (patchFileNames()),
                          [] (const auto& info)
                          { return testNameFor (info.param); });

// The first render only lets the loaded values settle; its output is discarded, so the note-on
// lands at sample 0 of the second render.
TEST (InitPatchSound, HoldsAPlainSawAtItsPitchWhileTheKeyIsDown)
{
    PreparedProcessor host { sampleRate, blockSize };
    host.load (patchFolder().getChildFile (initPatchName + PatchFile::fileExtension));
    host.render (toSamples (settleSeconds));

    constexpr int note = 57; // 220 Hz
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    const auto audio = host.render (toSamples (3.0), events);
    const auto* left = audio.getReadPointer (0);

    // Two quarter-second windows, from 0.25 s and from 2.5 s; if they stay within 1 dB of each
    // other, the sustain holds with the key down.
    const auto early = signal::rms (left + toSamples (0.25), (size_t) toSamples (0.25));
    const auto late = signal::rms (left + toSamples (2.5), (size_t) toSamples (0.25));
    EXPECT_NEAR (signal::toDecibels (late), signal::toDecibels (early), 1.0) << "the level holds";

    // 12 * log2 gives the distance in semitones, so a tolerance of 0.1 allows 10 cents.
    const auto hz = signal::frequencyByZeroCrossings (left + toSamples (1.0), (size_t) toSamples (1.0), sampleRate);
    EXPECT_NEAR (12.0 * std::log2 (hz / 220.0), 0.0, 0.1);

    // A saw through an open filter: the upper harmonics fall as 1/n, not faster.
    const auto spectrum = signal::magnitudeSpectrum (left + toSamples (1.0), 1 << 15, 15);
    const auto fundamental = signal::peakMagnitude (spectrum, sampleRate, 200.0, 240.0);

    for (const auto harmonic : { 2, 4, 8 })
    {
        SCOPED_TRACE ("harmonic " + std::to_string (harmonic));
        // A search band of ±20 Hz around 440, 880 and 1760 Hz.
        const auto level = signal::peakMagnitude (spectrum, sampleRate, 220.0 * harmonic - 20.0, 220.0 * harmonic + 20.0);
        // For harmonics 2, 4 and 8 the expected levels are about -6.0, -12.0 and -18.1 dB, each
        // within 3 dB.
        EXPECT_NEAR (signal::toDecibels (level / fundamental), signal::toDecibels (1.0 / harmonic), 3.0);
    }
}

// The start-up patch is loaded and rendered first so that its values reach the engine. Then every
// parameter must equal Init's stored value, so a parameter that Init does not store fails the
// check.
TEST (InitPatchSound, LoadingInitAfterAnotherPatchLeavesNothingOfIt)
{
    PreparedProcessor host { sampleRate, blockSize };
    host.load (patchFolder().getChildFile (VellixAudioProcessor::startUpPatchName + PatchFile::fileExtension));
    host.render (blockSize);

    const auto init = PatchFile::readFile (patchFolder().getChildFile (initPatchName + PatchFile::fileExtension))
                          .getChildWithName (paramDataID);
    host.load (patchFolder().getChildFile (initPatchName + PatchFile::fileExtension));
    host.render (blockSize);

    for (auto* parameter : host.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto stored = init.getChildWithProperty (PatchFile::idID, ranged->getParameterID());
        ASSERT_TRUE (stored.isValid()) << ranged->getParameterID();
        // The stored var goes through double to float before normalising; 1e-6 is measured in 0..1
        // units.
        EXPECT_NEAR (ranged->getValue(), ranged->convertTo0to1 ((float) (double) stored[PatchFile::valueID]), 1.0e-6)
            << ranged->getParameterID();
    }
}
} // namespace

//==============================================================================
/** Chords of up to six notes at full velocity, from C2 to C6, played one after another. */
struct Chord
{
    const char* name;
    std::vector<int> notes;
};

const std::vector<Chord> fullVelocityChords {
    { "C3 E3 G3 C4 E4 G4", { 48, 52, 55, 60, 64, 67 } },
    { "C2 E2 G2 C3 E3 G3", { 36, 40, 43, 48, 52, 55 } },
    { "C5 D5 E5 G5 A5 C6", { 72, 74, 76, 79, 81, 84 } },
    { "octaves C2 to C6", { 36, 48, 60, 72, 84 } },
    { "C4 to F4 cluster", { 60, 61, 62, 63, 64, 65 } },
    { "C2 G2 C3 G3", { 36, 43, 48, 55 } },
    { "C2", { 36 } },
    { "C4", { 60 } },
    { "C6", { 84 } },
};

constexpr double chordHoldSeconds = 1.5;
constexpr double chordTailSeconds = 1.5; // release, echoes and reverb, before the next chord
constexpr double headroomDb = -1.0;

struct RenderSetting
{
    double rate;
    int block;
    // True only for the 48 kHz, 512-sample setting.
    bool everyChord; // the other settings play the first chord only
};

class FactoryPatchChords : public ::testing::TestWithParam<std::tuple<std::string, RenderSetting>>
{
};

// Each chord owns a slot of 1.5 s hold plus 1.5 s tail, which is 144000 samples at 48 kHz after a
// 12000-sample start. With nine chords that renders 1308000 samples.
TEST_P (FactoryPatchChords, FullVelocityChordsPeakAtLeastOneDecibelBelowFullScale)
{
    const auto& [fileName, setting] = GetParam();
    const auto rate = setting.rate;
    // Converts at the setting's rate; toSamples is fixed at 48 kHz and would misplace events at 96
    // kHz.
    const auto seconds = [rate] (double s)
    { return (int) std::lround (s * rate); };

    PreparedProcessor host { rate, setting.block };
    host.load (patchFolder().getChildFile (fileName));

    const auto chordCount = setting.everyChord ? fullVelocityChords.size() : (size_t) 1;
    const auto chordLength = seconds (chordHoldSeconds + chordTailSeconds);
    const auto start = seconds (settleSeconds);
    juce::MidiBuffer events;

    for (size_t c = 0; c < chordCount; ++c)
    {
        // At 48 kHz, chord 2 starts at 12000 + 2 * 144000 = 300000.
        const auto at = start + (int) c * chordLength;

        for (const auto note : fullVelocityChords[c].notes)
        {
            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), at);
            events.addEvent (juce::MidiMessage::noteOff (1, note), at + seconds (chordHoldSeconds));
        }
    }

    const auto audio = host.render (start + (int) chordCount * chordLength, events);

    for (size_t c = 0; c < chordCount; ++c)
    {
        double peak = 0.0;

        for (int channel = 0; channel < 2; ++channel)
            peak = std::max (peak, signal::peak (audio.getReadPointer (channel, start + (int) c * chordLength), (size_t) chordLength));

        // -1 dBFS is a linear peak of about 0.891.
        EXPECT_LE (signal::toDecibels (peak), headroomDb) << fullVelocityChords[c].name;
    }
}

// Each patch is run at all three settings, with names such as Init_48000Hz_block512.
INSTANTIATE_TEST_SUITE_P (FactoryPatches, FactoryPatchChords,
                          ::testing::Combine (::testing::ValuesIn (patchFileNames()),
                                              ::testing::Values (RenderSetting { 48000.0, 512, true },
                                                                 RenderSetting { 96000.0, 512, false },
                                                                 RenderSetting { 48000.0, 64, false })),
                          [] (const auto& info)
                          {
                              const auto& setting = std::get<1> (info.param);
                              return testNameFor (std::get<0> (info.param)) + "_" + std::to_string ((int) setting.rate)
                                  + "Hz_block" + std::to_string (setting.block);
                          });
