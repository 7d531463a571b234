#pragma once

/** A value that moves toward its target at a fixed full-scale slope: at most 1.0 per
    `time` seconds. Used for levels and amounts that must not jump (source levels,
    amplifier gain, distortion drive, delay cross-feed).

    The slope does not depend on the distance to travel, so a half-scale change takes
    half the ramp time. */
class LinearRamp
{
public:
    LinearRamp() = default;
    LinearRamp (float rampTimeSeconds, float sampleRate, float initialTarget = 0.0f) noexcept;

    /** A new target: jumps there when the ramp time is 0, else starts moving at the full-scale slope. */
    void setTarget (float newTarget) noexcept;

    /** Moves the current value toward the target by step x numSamples without passing it. */
    void advance (int numSamples) noexcept;

    /** Keeps the slope in seconds when the rate at which `advance` counts changes. */
    void setRate (float newRate) noexcept;

    /** Ends any movement at the target. */
    void snapToTarget() noexcept;

    bool isMoving() const noexcept { return step != 0.0; }

    float time = 0.0f;
    float rate = 44100.0f;
    float target = 0.0f;
    double current = 0.0;
    double step = 0.0;
};
