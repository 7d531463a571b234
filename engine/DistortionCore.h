#pragma once

#include "engine/DistortionOversampler.h"
#include "engine/LinearRamp.h"
#include "engine/ZD_Arctan.h"
#include "engine/ZD_PreEmphasis.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The distortion's signal path, free of any parameter machinery: a four-times
    oversampled arc-tangent soft clipper with anti-aliasing, wrapped in low- and
    high-shelf emphasis pairs and followed by a first-order tone low-pass.

    `ZD_DistortionStage` feeds it its parameter values; tests and benchmarks drive it
    directly. Everything it processes with is allocated at construction. */
class DistortionCore
{
public:
    static constexpr int oversamplingFactor = 4;
    /** The drive array holds one value per oversampled sample, which bounds one pass. */
    static constexpr int maxChunkLength = 64;
    static constexpr int driveArraySize = oversamplingFactor * maxChunkLength;
    static constexpr int inputCopySize = 16384;
    static constexpr int oversampledSize = 65536;
    static constexpr float silenceThreshold = 1.0e-5f;
    static constexpr int maxFadeInLength = 32;

    DistortionCore();

    /** Runs outside the audio callback: sets four-times oversampling for the rate, clears
        the oversamplers and emphasis pre filters, places the low-shelf pair and resets the
        tone filters. The shaper states are kept. */
    void prepare (double sampleRate);

    /** Tone t in 0..1: the high-shelf emphasis corners and gains and the tone low-pass. */
    void setTone (float t) noexcept;

    /** Gain v in 0..1: the drive target 0.2 v, approached at the drive ramp's slope. */
    void setGain (float v) noexcept;

    /** Processes n samples from start in place; `isOn` is the stage's on/off switch.
        Longer runs are cut into passes of at most maxChunkLength samples. */
    void process (juce::AudioBuffer<float>& buffer, int start, int n, bool isOn) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getDrive() const noexcept { return driveRamp.current; }
    float getDriveTarget() const noexcept { return driveRamp.target; }
    float getToneCutoff() const noexcept { return toneCutoff; }

    /** The first-order tone low-pass {b0, b1, a1} in transposed direct form II. */
    struct ToneFilter
    {
        float processSample (float x) noexcept
        {
            const auto y = x * c[0] + s;
            s = (x * c[1]) - (y * c[2]);
            return y;
        }

        std::array<float, 3> c { 1.0f, 0.0f, 0.0f };
        float s = 0.0f;
    };

    /** A settled emphasis side (low shelf, its offset, high shelf, its offset) of both
        channels run four samples at a time: its steps composed into matrices over the four
        filter states, designed in double precision whenever the settled filters change. The
        recursion then waits on one step per four samples, and a step fills whole vectors.
        Columns per state (or input) hold the four outputs or the change of the four states. */
    struct EmphasisSteps
    {
        using Column = std::array<float, 4>;
        std::array<Column, 4> stateToState {}, inputToState {}, stateToOutput {}, inputToOutput {};
        Column offsetToState {}, offsetToOutput {};

        /** The filters and offsets these steps were designed for. */
        std::array<float, 12> designedFor {};
        bool designed = false;

        /** Designs the steps unless they already fit these filters and offsets. */
        void update (const ZD_PreEmphasis::Biquad& low, float lowOffset, const ZD_PreEmphasis::Biquad& high, float highOffset) noexcept;
    };

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n, bool isOn) noexcept;

    /** The n input samples of numChannels channels (1 or 2) to the oversampled rate and
        through the pre-emphasis, into os. */
    void upsample (const std::array<const float*, 2>& input, int n, const std::array<float*, 2>& os, int numChannels) noexcept;

    /** The drive and the shaper over the oversampled run, into shapedSamples. */
    void shape (const std::array<float*, 2>& os, int length, int numChannels) noexcept;

    /** The shaped samples through the post-emphasis and the tone filter, and back to the host
        rate into io; os is scratch. */
    void downsample (const std::array<float*, 2>& os, int length, const std::array<float*, 2>& io, int numChannels) noexcept;

    /** Runs kernel on a settled emphasis side's steps (designed anew if its filters moved)
        and the states of its filters, and of the tone filters too where withTone says so;
        the states are read before and written back after. */
    template <typename Kernel>
    void withEmphasisSteps (int side, int numChannels, bool withTone, Kernel&& kernel) noexcept;

    /** One settled emphasis side of numChannels channels over length samples (a multiple of
        four) in place, through its steps, then (withTone) through the settled tone filters. */
    void runEmphasisSteps (int side, const std::array<float*, 2>& os, int length, int numChannels, bool withTone) noexcept;

    std::array<DistortionOversampler, 2> oversamplers;
    std::array<std::vector<float>, 2> inputCopies;
    std::array<std::vector<float>, 2> oversampledBuffers;
    int oversampledLength = 0;
    std::array<ZD_Arctan, 2> shapers;
    LinearRamp driveRamp { 0.005f, 44100.0f, 0.0f };
    ZD_PreEmphasis lowShelfEmphasis { ZD_PreEmphasis::lowShelf };
    ZD_PreEmphasis highShelfEmphasis { ZD_PreEmphasis::highShelf };
    std::array<float, driveArraySize> driveArray {};
    std::array<ToneFilter, 2> toneFilters;
    std::array<std::array<EmphasisSteps, 2>, 2> emphasisSteps; // [side][channel]
    std::array<std::array<double, driveArraySize>, 2> drivenSamples {};
    std::array<std::array<double, driveArraySize>, 2> shapedSamples {};
    bool previousOn = false;

    double sampleRate = 44100.0;
    float toneCutoff = 150.0f;
};
