#pragma once

#include "engine/DelayLine.h"
#include "engine/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

/** The stereo delay's signal path, free of any parameter machinery: two delay lines, a
    ping-pong cross-feed that swaps the lines' outputs between the channels (so each line
    feeds the other side), and the idle logic that stops all delay work 1.5 s after the
    wet level has gone silent.

    Once the input and everything written into the rings have stayed below
    `silenceThreshold` for a whole ring's length, the lines rest: each sub-block of silent
    input only moves their positions, ramps and time changes on, until the input returns.
    What they leave unprocessed stays below the threshold, 200 dB down: far enough
    that, read back through the lines when the input returns, it stays below half the step
    of a 24-bit output.

    `ZD_DelayStage` feeds it its parameter values; tests and benchmarks drive it directly. */
class DelayCore
{
public:
    static constexpr float maxDelayTime = 4.0f;
    static constexpr float crossFeedFadeTime = 0.02f;
    static constexpr float crossFeedRate = 44100.0f;
    static constexpr double tailSeconds = 1.5;
    static constexpr double audibleThreshold = 1.0e-9;
    static constexpr float silenceThreshold = 1.0e-10f;

    enum Line
    {
        left = 0,
        right = 1
    };

    DelayCore();

    /** Allocates the rings for the rate: call it outside the audio callback. Empties both
        lines, marks the tail as over and queues a full clear of both rings. */
    void setSampleRate (float newSampleRate);

    /** Scratch space for the two lines' delayed signals (at least 128 samples each), such as
        two buffers of the shared bank; without them the core uses its own. */
    void setDelayedBuffers (float* leftDelayed, float* rightDelayed) noexcept;

    void setAmount (float amount) noexcept;
    void setFeedback (float feedback) noexcept;
    /** Ping-pong on or off: the cross-feed moves to crossed (1) or straight (0). */
    void setCrossFeed (bool crossed) noexcept;

    /** A new delay time for one line, applied at that line's next block boundary. */
    void requestDelayTime (int line, float seconds) noexcept;
    /** Both delay times at once, dropping any requested change. */
    void setDelayTimes (float leftSeconds, float rightSeconds) noexcept;

    /** The time a line runs at once its requested change, if any, is applied. */
    float getDelayTimeInEffect (int line) const noexcept
    {
        const auto i = (size_t) line;
        return timeChanged[i] ? requestedTime[i] : lines[i].getDelayTime();
    }

    /** Empties both lines at once and marks the tail as over. */
    void clear() noexcept;

    /** Processes n samples from start in place. */
    void process (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

    /** No delay work is done: the wet level has been silent for the whole tail length. */
    bool isIdle() const noexcept { return ! isAudible() && tailCounter >= tailLength; }

    bool isAudible() const noexcept
    {
        for (auto& line : lines)
        {
            const auto& wet = line.getWetRamp();

            if (std::abs ((double) wet.target + wet.value) >= audibleThreshold)
                return true;
        }

        return false;
    }

    /** The rings have held only silence for a whole ring's length. */
    bool isResting() const noexcept { return quietSamples >= memoryLength(); }

    /** With false the lines never rest: tests compare a tail rendered through the rest with
        one rendered without it. */
    void setRestsWhenSilent (bool shouldRest) noexcept { restsWhenSilent = shouldRest; }

    DelayLine& getLine (int line) noexcept { return lines[(size_t) line]; }
    const DelayLine& getLine (int line) const noexcept { return lines[(size_t) line]; }
    double getCrossFeed() const noexcept { return crossFeed.current; }
    long getTailLength() const noexcept { return tailLength; }
    long getTailCounter() const noexcept { return tailCounter; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    void applyRequestedTimes() noexcept;
    long memoryLength() const noexcept { return std::max (lines[0].getRingLength(), lines[1].getRingLength()); }
    static float crossFeedFraction (float sampleRate) noexcept;

    std::array<DelayLine, 2> lines;
    std::array<float*, 2> delayed {};
    std::array<std::array<float, (size_t) DelayLine::blockLength>, 2> ownDelayed {};
    LinearRamp crossFeed;
    std::array<float, 2> requestedTime {};
    std::array<bool, 2> timeChanged {};
    float sampleRate = 44100.0f;
    long tailLength = 0;
    long tailCounter = 0;
    long quietSamples = 0; // samples in a row whose input and delayed signals were all below the threshold
    bool restsWhenSilent = true;
};
