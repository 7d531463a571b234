/*
 * Plays a Score into a HostedPlugin block by block and collects the output. Score keeps its MIDI
 * events and parameter changes sorted by sample position. Renderer prepares the plug-in once in
 * its constructor; each renderUntil call then moves two cursors (nextEvent, nextChange) through
 * those sorted lists, advances position and copies each block into result.audio, and takeResult
 * hands the audio over last. render runs those three steps in one go, TransportTimeline::at gives
 * each block its host position, and Levels::measure sums up a rendered buffer.
 */
#include "tools/vellixhost/Render.h"

#include <algorithm>
#include <cmath>
#include <chrono>

namespace vellix::host
{
namespace
{
// Each process call is timed on the monotonic clock, which is read without a system call.
// This thread's CPU clock is a system call: on a virtual machine it can cost more than a small
// block of a light patch, and entering the kernel every block slows the block that follows.
// Pinned to an otherwise idle core, the elapsed time is the CPU time.
double elapsedSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// upper_bound finds the first event strictly later than the new one, so an event added at an
// existing position goes after every event already there.
template <typename Event>
void insertInTimeOrder (std::vector<Event>& events, Event event)
{
    const auto later = std::upper_bound (events.begin(), events.end(), event.samplePosition, [] (juce::int64 position, const Event& e)
                                         { return position < e.samplePosition; });
    events.insert (later, std::move (event));
}
} // namespace

TransportState TransportTimeline::at (juce::int64 renderPosition, double sampleRate) const
{
    const auto playing = renderPosition >= playFrom && (! stopAt.has_value() || renderPosition < *stopAt);

    // Stopped before play: at the song position; after the stop: where it stopped.
    auto elapsed = std::max<juce::int64> (0, renderPosition - playFrom);

    if (stopAt.has_value())
        elapsed = std::min (elapsed, std::max<juce::int64> (0, *stopAt - playFrom));

    const auto samplesPerQuarterNote = 60.0 / tempo * sampleRate;

    TransportState state;
    state.tempo = tempo;
    state.playing = playing;
    // At 120 bpm and 48000 Hz a quarter note is 24000 samples: with a song position of 4.0,
    // playFrom 1000 and no stop, render position 25000 gives elapsed 24000, so 96000 + 24000 =
    // 120000 samples and 5.0 quarter notes.
    state.positionInSamples = (juce::int64) std::llround (songPositionInQuarterNotes * samplesPerQuarterNote) + elapsed;
    state.positionInQuarterNotes = songPositionInQuarterNotes + (double) elapsed / samplesPerQuarterNote;
    state.timeSignatureNumerator = timeSignatureNumerator;
    state.timeSignatureDenominator = timeSignatureDenominator;
    return state;
}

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

// idleInterval is 20 ms of samples, 882 at 44100 Hz, so idle calls are paced by rendered samples
// rather than wall time.
Renderer::Renderer (HostedPlugin& pluginToUse, const Score& scoreToUse, double rate, int maximumBlockSize, juce::int64 length)
    : plugin (pluginToUse)
    , score (scoreToUse)
    , sampleRate (rate)
    , blockSize (maximumBlockSize)
    , numSamples (length)
    , idleInterval ((juce::int64) (rate * 0.02))
{
    // If any check or the preparation fails, failed stays true and renderUntil renders nothing.
    // The length must fit the int sizes juce::AudioBuffer uses.
    if (blockSize <= 0 || numSamples < 0 || numSamples > std::numeric_limits<int>::max() || ! plugin.prepare (sampleRate, blockSize))
        return;

    const auto channels = plugin.getNumOutputChannels();
    result.audio.setSize (channels, (int) numSamples);
    result.audio.clear();
    block.setSize (channels, blockSize);
    midi.ensureSize (4096 * 16);
    failed = false;
}

bool Renderer::renderUntil (juce::int64 until)
{
    const auto& events = score.getMidi();
    const auto& changes = score.getParameterChanges();
    const auto& transport = score.getTransport();
    const auto channels = result.audio.getNumChannels();
    until = std::min (until, numSamples);

    while (! failed && position < until)
    {
        // Changes due at or before the block start are applied before the block is processed. The
        // loop leaves the next change strictly after position, so the block below can never be
        // empty.
        while (nextChange < changes.size() && changes[nextChange].samplePosition <= position)
        {
            plugin.setParameter (changes[nextChange].parameterIndex, changes[nextChange].value);
            ++nextChange;
        }

        // A block also ends at the next pending change. With changes at 300 and 301 and blocks of
        // 256, the blocks are 0–256, 256–300, 300–301 and 301–557, so each change takes effect at
        // its own sample.
        auto end = std::min (position + blockSize, until);

        if (nextChange < changes.size())
            end = std::min (end, changes[nextChange].samplePosition);

        // Only edges after position cut the block, which keeps the transport constant inside it;
        // an edge equal to position would otherwise give an empty block.
        if (transport.has_value())
            for (const auto edge : { std::optional<juce::int64> (transport->playFrom), transport->stopAt })
                if (edge.has_value() && *edge > position)
                    end = std::min (end, *edge);

        if (! plugin.setTransport (transport.has_value() ? std::optional<TransportState> (transport->at (position, sampleRate)) : std::nullopt))
        {
            failed = true;
            break;
        }

        const auto length = (int) (end - position);

        midi.clear();

        // Events are taken up to the block end. One placed before the block start, at a negative
        // position, is clamped to offset 0.
        for (; nextEvent < events.size() && events[nextEvent].samplePosition < end; ++nextEvent)
            midi.addEvent (events[nextEvent].message, (int) std::max<juce::int64> (0, events[nextEvent].samplePosition - position));

        // The block is resized without reallocating when it shrinks, then cleared, so the plug-in
        // always starts from silence and a short last block fits.
        block.setSize (channels, length, false, false, true);
        block.clear();

        const auto before = elapsedSeconds();
        const auto processed = plugin.process (block, midi);
        result.processingSeconds += elapsedSeconds() - before;

        if (! processed)
        {
            failed = true;
            break;
        }

        for (int channel = 0; channel < channels; ++channel)
            result.audio.copyFrom (channel, (int) position, block, channel, 0, length);

        position = end;

        // Idle runs between blocks only once idleInterval samples have passed since the last idle
        // call, not after every block.
        if (position - lastIdle >= idleInterval)
        {
            plugin.idle();
            lastIdle = position;
        }
    }

    return ! failed;
}

RenderResult Renderer::takeResult()
{
    // Only a full-length render with no failure counts as succeeded. The result is moved out, so
    // the renderer's own copy is left moved-from.
    result.succeeded = ! failed && position == numSamples;
    return std::move (result);
}

RenderResult render (HostedPlugin& plugin, const Score& score, double sampleRate, int blockSize, juce::int64 numSamples)
{
    Renderer renderer (plugin, score, sampleRate, blockSize, numSamples);
    renderer.renderUntil (numSamples);
    return renderer.takeResult();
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

            // Non-finite samples are left out of the peak and the sum but are still counted in
            // count below.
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
