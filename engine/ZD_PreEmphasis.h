#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** A shelving emphasis pair for two channels: the pre filter boosts by the pre gain
    before a nonlinearity, the post filter cuts by the post gain after it.

    Gains, corner frequencies and output offsets are smoothed over 1e-4 s; the
    coefficients are recomputed only while a smoothed gain or frequency moves. Targets
    are atomic so that a writer on another thread cannot tear them. */
class ZD_PreEmphasis
{
public:
    enum FilterType
    {
        lowShelf = 0,
        highShelf = 1
    };

    /** A target with a linear ramp toward it, stepped once per processed sample. */
    struct SmoothedValue
    {
        explicit SmoothedValue (float initial) noexcept;

        /** Writes the target (and raises the dirty flag) only when it differs. */
        void setTarget (float newTarget) noexcept;
        void prepare (float newSampleRate) noexcept;
        float step() noexcept;
        bool isActive() const noexcept { return remaining > 0 || dirty.load (std::memory_order_acquire); }

        std::atomic<float> target;
        std::atomic<bool> dirty { false };
        float current;
        float lastTarget;
        float sampleRate = 48000.0f;
        int remaining = 0;
        int rampLength = 0;
        float increment = 0.0f;
        float rampTime = 1.0e-4f;
    };

    explicit ZD_PreEmphasis (FilterType type) noexcept;

    /** Stores the rate (the block size is not used), resets the pre filters and settles
        every smoothed value on its target, then computes both sides' coefficients. */
    void prepareToPlay (double sampleRate, int blockSize);

    void processPreReplacing (float* samples, int channel, int count) noexcept;
    void processPostReplacing (float* samples, int channel, int count) noexcept;

    /** Steps the side's gain and frequency (0 = pre, 1 = post) and recomputes that side's
        coefficients while either moves. */
    void updateCoeffs (int side) noexcept;

    void setPreGain (float dB) noexcept { preGain.setTarget (dB); }
    void setPostGain (float dB) noexcept { postGain.setTarget (dB); }
    void setPreFrequency (float hz) noexcept { preFrequency.setTarget (hz); }
    void setPostFrequency (float hz) noexcept { postFrequency.setTarget (hz); }
    void setBypassed (bool shouldBypass) noexcept { bypass = shouldBypass; }

    FilterType getFilterType() const noexcept { return filterType; }

    /** Normalised biquad coefficients {b0, b1, b2, a1, a2} of a shelf, designed in double
        precision: the low shelf for type 0, the high shelf for type 1. */
    static std::array<double, 5> designShelf (int type, double sampleRate, double frequency, double q, double gainFactor) noexcept;

private:
    void processReplacing (int side, juce::dsp::IIR::Filter<float>& filter, SmoothedValue& offset,
                           float* samples, int count) noexcept;

    float sampleRate = 48000.0f;
    float q = 0.70710677f;
    SmoothedValue preGain { 6.0f }, postGain { 6.0f };
    SmoothedValue preOffset { 0.0f }, postOffset { 0.0f };
    SmoothedValue preFrequency { 150.0f }, postFrequency { 150.0f };
    juce::dsp::IIR::Filter<float> preLeft, preRight, postLeft, postRight;
    FilterType filterType;
    bool bypass = false;
};
