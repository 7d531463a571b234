#pragma once

#include "tools/vellixhost/HostedPlugin.h"

#include <vector>

namespace vellix::host
{
/** What a host plays into a plug-in over time: MIDI and parameter changes at sample
    positions from the start of the render. */
class Score
{
public:
    void addMidi (juce::int64 samplePosition, const juce::MidiMessage& message);

    /** A note on and its note off; velocity 1 to 127, channel 1 to 16. */
    void addNote (juce::int64 start, juce::int64 length, int note, int velocity, int channel = 1);

    void addParameterChange (juce::int64 samplePosition, int parameterIndex, float value);

    struct MidiEvent
    {
        juce::int64 samplePosition;
        juce::MidiMessage message;
    };

    struct ParameterChange
    {
        juce::int64 samplePosition;
        int parameterIndex;
        float value;
    };

    /** Both in time order; events at the same time keep the order they were added in. */
    const std::vector<MidiEvent>& getMidi() const noexcept { return midi; }
    const std::vector<ParameterChange>& getParameterChanges() const noexcept { return parameterChanges; }

private:
    std::vector<MidiEvent> midi;
    std::vector<ParameterChange> parameterChanges;
};

struct RenderResult
{
    juce::AudioBuffer<float> audio;
    double processingSeconds = 0.0; // CPU time this thread spent inside the plug-in's processing
    bool succeeded = false;
};

/** Prepares the plug-in and renders numSamples of the score in blocks of at most blockSize.
    A block ends early where a parameter changes, so that every change reaches the plug-in
    at its own sample; MIDI events keep their sample offsets inside the blocks. */
RenderResult render (HostedPlugin& plugin, const Score& score, double sampleRate, int blockSize, juce::int64 numSamples);

struct Levels
{
    float peak = 0.0f; // largest magnitude over all channels
    float rms = 0.0f; // over all samples of all channels
    bool finite = true; // no NaN or infinity anywhere

    static Levels measure (const juce::AudioBuffer<float>& audio, int startSample = 0, int numSamples = -1);
};
} // namespace vellix::host
