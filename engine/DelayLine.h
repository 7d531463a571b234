#pragma once

#include "engine/DelayLineData.h"

/** One channel of the tempo-synchronised delay: a power-of-two ring read and written in
    segments inside 128-sample blocks.

    A new delay time takes effect at the next block boundary and spans exactly one block:
    a small change glides the read pointer (bending the echo's pitch), a large one
    crossfades from the old tap to the new one. The ring receives dry + feedback x
    delayed; the channel leaves with dry + wet x delayed. */
class DelayLine
{
public:
    static constexpr long blockLength = 128;
    /** The fastest read-pointer speed a glide may use; larger changes crossfade. */
    static constexpr float maxGlideRate = 2.01f;
    static constexpr float minimumAmount = 0.001f;
    static constexpr float maximumFeedback = 0.999f;
    /** Added to every read sample so that a decaying tail never turns subnormal. */
    static constexpr float antiDenormal = 1.0e-20f;

    enum Mode
    {
        steady = 0,
        glide = 1,
        crossfade = 2
    };

    /** A gain that reaches any new target in `rampLength` samples. */
    struct GainRamp
    {
        void setTarget (float t) noexcept;
        void advance (long numSamples) noexcept;
        void snap() noexcept;

        float rampLength = 128.0f;
        float rate = 1.0f;
        float start = 0.0f;
        float target = 0.0f;
        double value = 0.0;
        double step = 0.0;
    };

    DelayLine() noexcept;
    virtual ~DelayLine() = default;

    /** Both allocate the ring: call them outside the audio callback. */
    void setMaxDelayTime (float seconds);
    void setSampleRate (float newSampleRate);

    /** Delay time in seconds, taken up at the next block boundary. */
    void setDelayTime (float seconds) noexcept { delayTime = seconds; }
    float getDelayTime() const noexcept { return delayTime; }

    /** Wet level: amounts below minimumAmount count as off and ramp the wet level to 0. */
    void setAmount (float amount) noexcept;
    /** Feedback gain, held below 1 so that echoes always die away. */
    void setFeedback (float feedback) noexcept;

    /** Empties the ring at once and ends every ramp and glide. */
    void clear() noexcept;
    /** Asks for `count` ring samples to be zeroed, from the write position on, before the
        next samples are written; the input then fades in over the first segment. */
    void setPendingClear (long count) noexcept { pendingClear = count; }

    /** Prepares the next segment and returns how many samples it may hold. */
    long begin_block() noexcept;
    /** Writes n delayed samples (n no larger than the last begin_block result). */
    void read_block (float* out, long n) noexcept;
    /** Writes the segment's input into the ring with feedback x delayed added, then adds
        wet x delayed to the input in place. */
    void finish_block (float* io, const float* delayed) noexcept;
    /** Advances an idle line by n samples without touching audio, clearing a pending
        ring 4 n samples at a time. */
    void skip_block (long n) noexcept;
    /** Moves a line whose ring and input are silent on by one segment (n no larger than the
        last begin_block result) as read_block and finish_block would, reading and writing
        no audio: positions, ramps and time changes keep their course. */
    void pass_block (long n) noexcept;

    long getBlockPosition() const noexcept { return blockPosition; }
    long getRingLength() const noexcept { return ring.get_ring_length(); }
    long getMaxDelaySamples() const noexcept { return maxDelaySamples; }
    long getPendingClear() const noexcept { return pendingClear; }
    float getDelaySamples() const noexcept { return delay; }
    int getMode() const noexcept { return mode; }
    bool isActive() const noexcept { return active; }
    const GainRamp& getWetRamp() const noexcept { return wetRamp; }
    const GainRamp& getFeedbackRamp() const noexcept { return feedbackRamp; }

private:
    void zeroRing (long count) noexcept;
    float limitDelay (float samples) const noexcept;

    zandrel::ohm::dsp::DelayLineData<float> ring;
    float sampleRate = 44100.0f;
    float delayTime = 0.5f;
    float lastAmount = 0.0f;
    GainRamp wetRamp;
    GainRamp feedbackRamp;
    long writePosition = 0;
    long pendingClear = 0;
    long blockPosition = 0;
    long maxDelaySamples = 0;
    long segmentLength = 0;
    float delay = 128.0f;
    float previousDelay = 128.0f;
    float readRate = 1.0f;
    float previousReadRate = 1.0f;
    int mode = steady;
    bool active = false;
    bool fadeArmed = false;
};
