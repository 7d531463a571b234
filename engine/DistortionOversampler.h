#pragma once

#include <array>

/** The distortion's anti-imaging and anti-aliasing filters for one channel.

    Each filter is a cascade of four two-pole state-variable low-passes (damping 1), each
    run twice per sample, so it works at twice the oversampled rate with its corner at
    17500 Hz (lower below 44.1 kHz: see cornerFor). Zero-stuffing with the factor as gain and this filter make the upsampler;
    the same filter followed by keeping every `factor`-th sample makes the downsampler. */
class DistortionOversampler
{
public:
    static constexpr float cornerHz = 17500.0f;
    static constexpr int numStages = 4;

    /** The corner for a host rate: cornerHz from 44.1 kHz up; below, the place it has at
        44.1 kHz relative to the host's Nyquist frequency. Fixed in hertz, it would let through
        what folds back at lower rates, turn the sections into a boost as it nears a fifth of
        the rate they run at, and past that (below about 10.5 kHz) make them unstable. */
    static double cornerFor (double sampleRate) noexcept;

    struct Filter
    {
        float w = 0.0f; // prewarped angle per Hz: (pi/2) / (factor x sample rate)
        float f = 0.0f; // 2 sin (cornerFor (sample rate) x w)

        /** One sample of a stage, its two passes folded into one linear step:
            lowPass' = fromLow[0] lowPass + fromBand[0] bandPass + fromInput[0] x, bandPass'
            likewise with index 1, highPass' with index 2. Each new state then waits on one
            multiply and two adds instead of the passes' chain of twelve operations. */
        std::array<float, 3> fromLow {}, fromBand {}, fromInput {};
        std::array<float, 8> lowPass {};
        std::array<float, 8> highPass {};
        std::array<float, 8> bandPass {};

        void setCoefficients (int factor, double sampleRate) noexcept;
        void clear() noexcept;
        float processSample (float input) noexcept;

        /** processSample over a run in place, with the states held in registers: the stages
            of successive samples then overlap instead of waiting on memory. */
        void processBlock (float* data, int numSamples) noexcept;

        /** processBlock of two filters (the two channels) in one loop: each filter's
            recursion waits on itself, so two independent ones fill each other's gaps. */
        static void processBlockPair (Filter& first, float* firstData, Filter& second, float* secondData, int numSamples) noexcept;
    };

    DistortionOversampler() noexcept;

    /** Sets the factor (4 for the distortion), designs both filters for the oversampled
        rate and clears their states. */
    void prepare (int newFactor, double sampleRate) noexcept;

    int getFactor() const noexcept { return factor; }

    /** Writes numInput x factor oversampled samples of `input` into `output`. */
    void upsample (const float* input, int numInput, float* output) noexcept;

    /** Filters numOversampled samples of `oversampled` and writes every factor-th
        output, starting with the first, into `output`. The oversampled samples are scratch:
        they may be overwritten. */
    void downsample (float* oversampled, int numOversampled, float* output) noexcept;

    /** upsample and downsample of two channels' oversamplers at once, with the same
        results as one channel after the other. */
    static void upsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<const float*, 2>& input, int numInput, const std::array<float*, 2>& output) noexcept;
    static void downsamplePair (std::array<DistortionOversampler, 2>& pair, const std::array<float*, 2>& oversampled, int numOversampled, const std::array<float*, 2>& output) noexcept;

    /** At a factor of four a filter steps one host sample (four oversampled ones) at a
        time: its steps composed into matrices over the eight states, designed in double
        precision. The recursion then waits on one step per host sample instead of four, and
        a step fills whole vectors. States are ordered lowPass[0], bandPass[0], lowPass[1], ...;
        each matrix is held as one column per state. */
    struct HostRateSteps
    {
        static constexpr int numStates = 2 * numStages;
        using Column = std::array<float, numStates>;

        /** The states after one, three and four steps without input. */
        std::array<Column, numStates> one {}, three {}, four {};
        /** The states after a unit input followed by 3 - j steps without input. */
        std::array<Column, 4> inputs {};
        /** The last low-pass after j = 0 ... 3 steps without input. */
        std::array<std::array<float, 4>, numStates> outputs {};

        void design (const Filter& filter) noexcept;
    };

    Filter up, down;
    HostRateSteps upSteps, downSteps;

    /** Whether the filters step one host sample at a time (the factor is four). */
    bool usesHostRateSteps() const noexcept { return factor == 4; }

private:
    int factor = 2;
};
