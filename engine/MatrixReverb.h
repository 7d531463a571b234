#pragma once

#include "engine/MatrixReverb8x8.h"

#include <array>
#include <vector>

/** The stereo reverb: per channel a predelay of up to one second feeding one eight-line
    core, both cores' line times swept by a shared 1 Hz sine of 0.3 ms.

    Once the input, the predelays and every line have stayed below `silenceThreshold` for
    longer than any of them remembers, the network rests: `process` only moves the sine
    on and writes silence until the input returns. What it leaves unprocessed stays below
    the threshold, 200 dB down: far enough that, fed back through the network when the
    input returns, it stays below half the step of a 24-bit output. */
class MatrixReverb
{
public:
    static constexpr int tableSize = 2048;
    static constexpr float tableScale = 325.79016f; // (tableSize - 1) / 2 pi
    static constexpr int blockLimit = 16384;
    static constexpr float modulationDepth = 0.0003f;
    static constexpr float leftOffset = -0.0005f;
    static constexpr float rightOffset = 0.0005f;
    static constexpr float silenceThreshold = MatrixReverb8x8::silenceThreshold;

    MatrixReverb();

    /** Allocates and clears the cores, predelay rings and work arrays: call it outside the
        audio callback. */
    void setSampleRate (float newSampleRate);

    /** Empties both cores and both predelay rings. */
    void reset() noexcept;

    /** Writes n wet samples per channel (n <= blockLimit) for the given settings: predelay
        in seconds (0 ... 1), size 0 ... 2, decay 0 ... 1, damping -1 ... 1. With inRight or
        wetRight null only the left side runs. Inputs and outputs may not overlap. Returns
        false while the network rests: the wet signal is then silence and need not be mixed. */
    bool process (const float* inLeft, const float* inRight, float* wetLeft, float* wetRight, int n,
                  float predelaySeconds, float size, float decay, float damping) noexcept;

    /** The feedback gain a decay setting gives every line: 0.35 (1 - (1 - decay)^3). */
    static float feedbackGain (float decay) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }

    /** The network's state has stayed below the threshold for longer than it remembers. */
    bool isResting() const noexcept;

    /** With false the network never rests: tests compare a tail rendered through the rest
        with one rendered without it. */
    void setRestsWhenSilent (bool shouldRest) noexcept { restsWhenSilent = shouldRest; }

    MatrixReverb8x8 left, right;

private:
    struct PredelayRing
    {
        void setSampleRate (float newSampleRate);
        void clear() noexcept;
        void process (const float* in, float* out, int n, int delaySamples) noexcept;
        void skip (int n) noexcept;

        std::vector<float> buffer;
        int size = 0;
        int writeIndex = 0;
        float sampleRate = 44100.0f;
        int capacity = 0;
    };

    float phase = 0.0f;
    float phaseIncrement = 1.0f / 44100.0f;
    int resyncIndex = -1;
    std::array<float, tableSize> sineTable {};
    PredelayRing predelayLeft, predelayRight;
    std::vector<float> feedbackGains;
    std::vector<float> modulation;
    float sampleRate = 44100.0f;
    int quietSamples = 0; // samples in a row whose input, line writes and output were all below the threshold
    int memoryLength = 0; // the longest any predelay or line holds a sample
    bool restsWhenSilent = true;
};
