#pragma once

#include "parameters/ParameterIDs.h"
#include "plugin/VellixAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vellix::test
{
/** A chord's notes and how it is named in reports. */
struct Voicing
{
    std::string name;
    std::vector<int> notes;
};

/** Plays one chord at a time at full velocity on a processor, each from a different start:
    oscillator and LFO phases run freely and advance only while a voice sounds, so before
    every chord a few quiet notes of random length move each voice's phases on by its own
    amount, and a random stretch of silence and block offset move the free-running clocks.
    Every start is drawn from the start number and the chord's notes, so a fresh processor
    with the same patch playing the same chords in the same order meets the same starts
    again. (How long the tails take to fall silent moves the clocks too, so another output
    level gives other starts.) */
class ChordStarts
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr double tailSeconds = 1.0; // release, echoes and reverb after the keys go up

    explicit ChordStarts (VellixAudioProcessor& processorToPlay)
        : processor (processorToPlay)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Long enough for the slowest attack to arrive: the keys stay down past the envelope's
        attack, read from the loaded patch. */
    double holdSeconds() const
    {
        auto* attack = processor.getParameterTree().getParameter (ParameterIDs::ADSRAttack);
        const auto attackSeconds = attack != nullptr ? (double) attack->convertFrom0to1 (attack->getValue()) : 0.0;
        return std::clamp (1.5 + 1.5 * attackSeconds, 1.5, 8.0);
    }

    /** The peak of both channels from the chord's first key to the end of its tail. */
    double peakOf (const std::vector<int>& notes, int start)
    {
        auto seed = (std::uint32_t) start * 104729u + 17u;

        for (const auto note : notes)
            seed = seed * 131u + (std::uint32_t) note;

        std::mt19937 random (seed);
        scramblePhases (random);
        waitForSilence();
        renderSilence ((int) (std::uniform_real_distribution<double> (0.0, 1.0) (random) * sampleRate));

        const auto offset = std::uniform_int_distribution<int> (0, blockSize - 1) (random);
        const auto release = offset + seconds (holdSeconds());
        const auto end = release + seconds (tailSeconds);
        juce::MidiBuffer events;

        for (const auto note : notes)
        {
            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), offset);
            events.addEvent (juce::MidiMessage::noteOff (1, note), release);
        }

        double peak = 0.0;
        render (end, events, [&peak, offset] (const juce::AudioBuffer<float>& audio, int at)
                {
                    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                        for (int i = std::max (0, offset - at); i < audio.getNumSamples(); ++i)
                            peak = std::max (peak, (double) std::abs (audio.getSample (channel, i))); });
        return peak;
    }

    /** The worst peak of the chord over a number of starts. */
    double worstPeakOf (const std::vector<int>& notes, int numStarts)
    {
        double worst = 0.0;

        for (int start = 0; start < numStarts; ++start)
            worst = std::max (worst, peakOf (notes, start));

        return worst;
    }

private:
    int seconds (double s) const { return (int) std::lround (s * sampleRate); }

    template <typename Observer>
    void render (int numSamples, const juce::MidiBuffer& events, Observer&& observe)
    {
        for (int at = 0; at < numSamples; at += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - at);
            block.setSize (2, n, false, false, true);
            block.clear();
            midi.clear();
            midi.addEvents (events, at, n, -at);
            processor.processBlock (block, midi);
            observe (block, at);
        }
    }

    void renderSilence (int numSamples)
    {
        render (numSamples, {}, [] (const juce::AudioBuffer<float>&, int) {});
    }

    /** Six quiet notes spread over the keyboard, each let go after its own random time. */
    void scramblePhases (std::mt19937& random)
    {
        juce::MidiBuffer events;
        std::uniform_int_distribution<int> note (36, 84);
        std::uniform_int_distribution<int> length (seconds (0.01), seconds (0.4));
        auto longest = 0;

        for (int i = 0; i < 6; ++i)
        {
            const auto n = note (random);
            const auto end = length (random);
            events.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 40), 0);
            events.addEvent (juce::MidiMessage::noteOff (1, n), end);
            longest = std::max (longest, end);
        }

        render (longest + 1, events, [] (const juce::AudioBuffer<float>&, int) {});
    }

    /** Until every voice has ended and echoes and reverb have died away far enough not to
        add to the next chord's peak; a patch that never falls silent is given up on. */
    void waitForSilence()
    {
        constexpr float quiet = 0.003f; // -50 dBFS
        auto& synthesiser = processor.getSynthesiser();

        for (int i = 0; i < seconds (12.0) / blockSize; ++i)
        {
            auto loud = false;
            render (blockSize, {}, [&loud, quiet] (const juce::AudioBuffer<float>& b, int)
                    { loud = b.getMagnitude (0, b.getNumSamples()) > quiet; });

            auto sounding = false;

            for (int v = 0; v < synthesiser.getNumVoices(); ++v)
                sounding = sounding || synthesiser.getVoice (v)->isVoiceActive();

            if (! loud && ! sounding)
                return;
        }
    }

    VellixAudioProcessor& processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace vellix::test
