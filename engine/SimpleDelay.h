#pragma once

#include <vector>

/** A delay line read at a fractional delay with four-point cubic Hermite interpolation,
    one frame at a time; the reverb's building block. */
class SimpleDelay
{
public:
    SimpleDelay() = default;
    // The ring points into the line's own block: a copy, or what a move leaves behind,
    // would write into another line's.
    SimpleDelay (const SimpleDelay&) = delete;
    SimpleDelay& operator= (const SimpleDelay&) = delete;

    /** Both allocate: call them outside the audio callback. */
    void setMaximumTime (float seconds);
    void setSampleRate (float newSampleRate);

    /** A one-pole DC blocker (40 Hz) on the output; off unless switched on. */
    void setDCBlocker (bool shouldBlock) noexcept { dcBlockerOn = shouldBlock; }

    /** Empties the line. */
    void reset() noexcept;

    /** Writes x and returns the sample delaySeconds behind it (held to 0 ... capacity). */
    float processFrame (float x, float delaySeconds) noexcept;

    /** The outputs processFrame gives for the next n frames, read before their inputs are
        written: equal to it only while every delay is more than n + 1 samples, which
        the caller ensures. writeBlock then writes those frames' inputs. */
    void readBlock (const float* delaySeconds, float* out, int n) noexcept;
    void writeBlock (const float* in, int n) noexcept;
    /** Moves the write position on by n frames without writing: reads stay where a run of
        frames would have left them, over the samples already held. */
    void skipFrames (int n) noexcept;

    int getCapacity() const noexcept { return capacity; }
    int getBufferSize() const noexcept { return bufferSize; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getLastOutput() const noexcept { return lastOutput; }

private:
    void allocate();

    std::vector<float> buffer; // the ring and the slack that lets it start on a cache line
    float* ring = nullptr;
    int bufferSize = 0;
    int writeIndex = 0;
    float sampleRate = 44100.0f;
    int capacity = 0;
    float maximumTime = 1.0f;
    float lastOutput = 0.0f;
    bool dcBlockerOn = false;
    float dcCoefficient = 0.0f;
    float dcState = 0.0f;
};
