#pragma once

#include "tools/vellixhost/HostedPlugin.h"

#include <optional>
#include <vector>

namespace vellix::host
{
/** The host's transport over a render, at one tempo: stopped at the song position until
    `playFrom`, then playing until `stopAt` (if it comes), where it stops and stays. Positions
    are samples from the start of the render. */
struct TransportTimeline
{
    double tempo = 120.0;
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;
    double songPositionInQuarterNotes = 0.0; // where the song is when play starts
    juce::int64 playFrom = 0;
    std::optional<juce::int64> stopAt;

    /** What the host reports for a block that starts at this render position. */
    TransportState at (juce::int64 renderPosition, double sampleRate) const;
};

/** What a host plays into a plug-in over time: MIDI and parameter changes at sample
    positions from the start of the render, and optionally a transport. */
class Score
{
public:
    void addMidi (juce::int64 samplePosition, const juce::MidiMessage& message);

    /** A note on and its note off; velocity 1 to 127, channel 1 to 16. */
    void addNote (juce::int64 start, juce::int64 length, int note, int velocity, int channel = 1);

    void addParameterChange (juce::int64 samplePosition, int parameterIndex, float value);

    /** Without one the plug-in is given no host position at all. */
    void setTransport (const TransportTimeline& timeline) { transport = timeline; }
    const std::optional<TransportTimeline>& getTransport() const noexcept { return transport; }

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
    std::optional<TransportTimeline> transport;
};

struct RenderResult
{
    juce::AudioBuffer<float> audio;
    double processingSeconds = 0.0; // time spent inside the plug-in's processing calls
    bool succeeded = false;
};

/** Renders a score in stretches, for a host that does more between them (gives the
    plug-in's message thread time, reads its state), as a host playing in real time would.
    The plug-in is prepared once, on construction; the score must outlive the renderer. */
class Renderer
{
public:
    Renderer (HostedPlugin& plugin, const Score& score, double sampleRate, int blockSize, juce::int64 numSamples);

    /** Renders on to this position (at most numSamples), as render() does. False once the
        plug-in has failed or could not be prepared. */
    bool renderUntil (juce::int64 end);

    juce::int64 getPosition() const noexcept { return position; }

    /** Everything rendered so far lies before getPosition(). */
    const juce::AudioBuffer<float>& getAudio() const noexcept { return result.audio; }

    /** The audio so far; it succeeded only when all numSamples were rendered. */
    RenderResult takeResult();

private:
    HostedPlugin& plugin;
    const Score& score;
    const double sampleRate;
    const int blockSize;
    const juce::int64 numSamples;
    const juce::int64 idleInterval;

    RenderResult result;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    bool failed = true; // until prepared
    juce::int64 position = 0, lastIdle = 0;
    size_t nextEvent = 0, nextChange = 0;
};

/** Prepares the plug-in and renders numSamples of the score in blocks of at most blockSize.
    A block ends early where a parameter changes or the transport starts or stops, so that
    every change reaches the plug-in at its own sample; MIDI events keep their sample offsets
    inside the blocks. Every block is given the transport where it starts. */
RenderResult render (HostedPlugin& plugin, const Score& score, double sampleRate, int blockSize, juce::int64 numSamples);

struct Levels
{
    float peak = 0.0f; // largest magnitude over all channels
    float rms = 0.0f; // over all samples of all channels
    bool finite = true; // no NaN or infinity anywhere

    static Levels measure (const juce::AudioBuffer<float>& audio, int startSample = 0, int numSamples = -1);
};
} // namespace vellix::host
