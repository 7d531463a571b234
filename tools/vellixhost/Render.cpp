#include "tools/vellixhost/Render.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace vellix::host
{
namespace
{
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

template <typename Event>
void insertInTimeOrder (std::vector<Event>& events, Event event)
{
    const auto later = std::upper_bound (events.begin(), events.end(), event.samplePosition, [] (juce::int64 position, const Event& e)
                                         { return position < e.samplePosition; });
    events.insert (later, std::move (event));
}
} // namespace

void Score::addMidi (juce::int64 samplePosition, const juce::MidiMessage& message)
{
    insertInTimeOrder (midi, MidiEvent { samplePosition, message });
}

void Score::addNote (juce::int64 start, juce::int64 length, int note, int velocity, int channel)
{
    addMidi (start, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity));
    addMidi (start + length, juce::MidiMessage::noteOff (channel, note));
}

void Score::addParameterChange (juce::int64 samplePosition, int parameterIndex, float value)
{
    insertInTimeOrder (parameterChanges, ParameterChange { samplePosition, parameterIndex, value });
}

RenderResult render (HostedPlugin& plugin, const Score& score, double sampleRate, int blockSize, juce::int64 numSamples)
{
    RenderResult result;

    if (blockSize <= 0 || numSamples < 0 || numSamples > std::numeric_limits<int>::max() || ! plugin.prepare (sampleRate, blockSize))
        return result;

    const auto channels = plugin.getNumOutputChannels();
    result.audio.setSize (channels, (int) numSamples);
    result.audio.clear();

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096 * 16);

    const auto& events = score.getMidi();
    const auto& changes = score.getParameterChanges();
    size_t nextEvent = 0, nextChange = 0;
    const auto idleInterval = (juce::int64) (sampleRate * 0.02);
    juce::int64 lastIdle = 0;

    for (juce::int64 position = 0; position < numSamples;)
    {
        while (nextChange < changes.size() && changes[nextChange].samplePosition <= position)
        {
            plugin.setParameter (changes[nextChange].parameterIndex, changes[nextChange].value);
            ++nextChange;
        }

        auto end = std::min (position + blockSize, numSamples);

        if (nextChange < changes.size())
            end = std::min (end, changes[nextChange].samplePosition);

        const auto length = (int) (end - position);

        midi.clear();

        for (; nextEvent < events.size() && events[nextEvent].samplePosition < end; ++nextEvent)
            midi.addEvent (events[nextEvent].message, (int) std::max<juce::int64> (0, events[nextEvent].samplePosition - position));

        block.setSize (channels, length, false, false, true);
        block.clear();

        const auto before = threadCpuSeconds();
        const auto processed = plugin.process (block, midi);
        result.processingSeconds += threadCpuSeconds() - before;

        if (! processed)
            return result;

        for (int channel = 0; channel < channels; ++channel)
            result.audio.copyFrom (channel, (int) position, block, channel, 0, length);

        position = end;

        if (position - lastIdle >= idleInterval)
        {
            plugin.idle();
            lastIdle = position;
        }
    }

    result.succeeded = true;
    return result;
}

Levels Levels::measure (const juce::AudioBuffer<float>& audio, int startSample, int numSamples)
{
    if (numSamples < 0)
        numSamples = audio.getNumSamples() - startSample;

    Levels levels;
    double sumOfSquares = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = samples[i];

            if (! std::isfinite (sample))
            {
                levels.finite = false;
                continue;
            }

            levels.peak = std::max (levels.peak, std::abs (sample));
            sumOfSquares += (double) sample * sample;
        }
    }

    const auto count = (double) numSamples * audio.getNumChannels();
    levels.rms = count > 0.0 ? (float) std::sqrt (sumOfSquares / count) : 0.0f;
    return levels;
}
} // namespace vellix::host
