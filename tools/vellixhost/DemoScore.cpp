/*
 * Builds the demo render as a timed score of parameter changes and notes. Parameters are addressed
 * by name through findParameter. The result also carries the render's length in samples and a
 * warning for each name the plug-in lacks.
 */
#include "tools/vellixhost/DemoScore.h"

#include <array>

namespace vellix::host
{
float integerToNormalised (int value, int minimum, int maximum)
{
    // Linear mapping: 9 in 0..13 gives 9/13 ≈ 0.69, and 8 in 1..16 gives 7/15 ≈ 0.47; equal bounds
    // give 0 rather than a division by zero.
    return maximum > minimum ? (float) (value - minimum) / (float) (maximum - minimum) : 0.0f;
}

Demo makeDemo (const HostedPlugin& plugin, double sampleRate)
{
    Demo demo;
    auto& score = demo.score;

    // Seconds to the nearest sample, e.g. 8.5 s at 48000 Hz is sample 408000.
    const auto at = [sampleRate] (double seconds)
    { return (juce::int64) std::llround (seconds * sampleRate); };

    const auto set = [&] (double seconds, const juce::String& name, float value)
    {
        const auto index = plugin.findParameter (name);

        // Each missing name is reported once, even when the sweep asks for it 161 times.
        if (index < 0)
            demo.warnings.addIfNotAlreadyThere ("no parameter \"" + name + "\"");
        else
            score.addParameterChange (at (seconds), index, value);
    };

    // A sound of the demo's own, whatever patch the instance starts on: every parameter back
    // to its default first (the oscillators and the amplifier off), then the demo's settings.
    for (int i = 0; i < plugin.getNumParameters(); ++i)
        score.addParameterChange (0, i, plugin.getParameterInfo (i).defaultValue);

    const std::pair<const char*, float> patch[] = {
        { "Saw Amp", 0.9f },
        { "Pulse Amp", 0.75f },
        { "Sub Osc Amp", 0.7f },
        { "VCO Pulse Width", 0.3f },
        { "VCA Gain", 1.0f },
        { "Master Volume", 0.95f },
        { "ADSR Env Attack", 0.15f },
        { "ADSR Env Decay", 0.4f },
        { "ADSR Env Sustain", 0.7f },
        { "ADSR Env Release", 0.35f },
        { "VCF Resonance", 0.35f },
        { "VCF ENV Mod Depth", 0.3f },
        { "Delay Amount", 0.2f },
        { "Delay Feedback", 0.35f },
        { "Delay Time L", 0.3f },
        { "Delay Time R", 0.4f },
        { "Reverb Mix", 0.25f },
    };

    for (const auto& [name, value] : patch)
        set (0.0, name, value);

    // Chords, two seconds each, while the filter opens.
    constexpr double chordLength = 2.0;
    const std::array<std::array<int, 4>, 4> chords { {
        { 57, 60, 64, 67 }, // A minor 7
        { 53, 57, 60, 64 }, // F major 7
        { 48, 55, 59, 64 }, // C major 7
        { 55, 59, 62, 67 }, // G major
    } };

    for (size_t c = 0; c < chords.size(); ++c)
        for (const auto note : chords[c])
            score.addNote (at ((double) c * chordLength), at (chordLength * 0.9), note, 96);

    constexpr int sweepSteps = 160;

    // 161 changes from 0 to 8 s, one every 0.05 s, moving the cutoff from 0.3 to 0.9.
    for (int step = 0; step <= sweepSteps; ++step)
        set (8.0 * step / sweepSteps, "VCF Cutoff", 0.3f + 0.6f * (float) step / sweepSteps);

    // A sequencer phrase on its own clock: eight sixteenths, played three times at 120 BPM.
    constexpr double phraseStart = 8.5;
    constexpr int lowestStepNote = 21, highestStepNote = 127;
    const std::array<int, 8> notes { 57, 60, 64, 67, 69, 67, 64, 62 };
    const std::array<int, 8> velocities { 110, 70, 90, 70, 120, 70, 90, 80 };

    for (size_t step = 0; step < notes.size(); ++step)
    {
        const auto number = juce::String ((int) step + 1);
        // Step notes map 21..127 onto 0..1, so 57 becomes 36/106 ≈ 0.34; steps, length and rate
        // are set 0.1 s before the mode switches to sequencing.
        set (phraseStart - 0.1, "Step " + number + " Note", integerToNormalised (notes[step], lowestStepNote, highestStepNote));
        set (phraseStart - 0.1, "Step " + number + " Velocity", integerToNormalised (velocities[step], 0, 127));
    }

    set (phraseStart - 0.1, "Sequencer Length", integerToNormalised (8, 1, 16));
    set (phraseStart - 0.1, "Sequencer Rate", integerToNormalised (9, 0, 13)); // 1/16
    set (phraseStart, "Sequencer/Arpeggator Mode", integerToNormalised (0, 0, 2)); // Seq
    // Sequencing stops at 14.5 s, and the render ends at 16.5 s, leaving two seconds for the
    // release and effects tail.
    set (phraseStart + 6.0, "Sequencer/Arpeggator Mode", integerToNormalised (1, 0, 2)); // Off

    demo.numSamples = at (phraseStart + 8.0);
    return demo;
}
} // namespace vellix::host
