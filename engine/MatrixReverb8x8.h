#pragma once

#include "engine/SimpleDelay.h"

#include <array>

/** One reverb core: an eight-line feedback delay network whose line outputs are mixed back
    into the line inputs by the (unnormalised) 8 x 8 Hadamard matrix. Line 0 is damped by a
    one-pole high-pass followed by a one-pole low-pass, and is also the core's output. */
class MatrixReverb8x8
{
public:
    static constexpr int numLines = 8;
    static constexpr float lineMaximumTime = 1.0f;
    static constexpr float outputGain = 0.35f;
    /** Below this in magnitude a sample counts as silence: 200 dB down. */
    static constexpr float silenceThreshold = 1.0e-10f;
    static constexpr std::array<float, numLines> baseTimes { 0.007f, 0.011f, 0.013f, 0.017f, 0.019f, 0.023f, 0.029f, 0.031f };

    MatrixReverb8x8();

    /** Allocates and clears the lines: call it outside the audio callback. */
    void setSampleRate (float newSampleRate);

    /** Empties the lines and the damping filters. */
    void reset() noexcept;

    /** Runs count samples. Line i is delayed by u x T_i +- (offset + modulation[k]) seconds
        (+ for even lines) with u = 1 + 9 x size; its input is feedback[k] x (Hadamard mix of
        the previous outputs) + input[k]. damping in -1 ... 1 darkens line 0 below 0 and
        thins it above 0. input and output may be the same array. */
    void processBlock (const float* input, float size, const float* feedback, const float* modulation,
                       float damping, float offset, float* output, int count) noexcept;

    /** The high-pass and low-pass corners (Hz) a damping value gives line 0. */
    static float highPassCorner (float damping) noexcept;
    static float lowPassCorner (float damping) noexcept;

    float getSizeFactor() const noexcept { return sizeFactor; }

    /** Everything the last processBlock wrote into the lines and to the output was silence. */
    bool wasQuiet() const noexcept { return lastQuiet; }

    /** Samples a line holds: a value written stays readable this long. */
    int getLineMemory() const noexcept { return lines[0].getBufferSize(); }

    /** Moves every line on by count frames without reading or writing. */
    void skipFrames (int count) noexcept;

    /** The damping filters and the outputs the matrix mixes next are all silence. */
    bool hasQuietFilters() const noexcept;

private:
    static constexpr int runLength = 64;

    void processRun (const float* input, const std::array<float, numLines>& scaledTimes, const float* feedback,
                     const float* modulation, float offset, float* output, int n) noexcept;
    void processFrames (const float* input, const std::array<float, numLines>& scaledTimes, const float* feedback,
                        const float* modulation, float offset, float* output, int count) noexcept;

    std::array<SimpleDelay, numLines> lines;
    std::array<std::array<float, runLength>, numLines> runOutputs {}, runInputs {};
    float lowPassState = 0.0f, lowPassCoefficient = 1.0f, lowPassCornerUsed = -1.0f, lowPassOmegaScale = 0.0f;
    float highPassState = 0.0f, highPassCoefficient = 0.0f, highPassCornerUsed = -1.0f, highPassOmegaScale = 0.0f;
    std::array<float, numLines> lineInputs {};
    std::array<float, numLines> lineOutputs {};
    std::array<float, numLines> previousOutputs {};
    float sampleRate = 44100.0f;
    float sizeFactor = 1.0f;
    bool lastQuiet = true;
};
