#pragma once

#include <array>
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

    /** A normalised biquad {b0, b1, b2, a1, a2} in transposed direct form II. */
    struct Biquad
    {
        float processSample (float x) noexcept
        {
            const auto y = (x * c[0]) + s1;
            s1 = (x * c[1]) - (y * c[3]) + s2;
            s2 = (x * c[2]) - (y * c[4]);
            return y;
        }

        /** After a run: states too small to be heard are cleared, which keeps a decaying
            filter out of the slow subnormal range. */
        void snapStates() noexcept
        {
            s1 = snap (s1);
            s2 = snap (s2);
        }

        void processBlock (float* samples, int count) noexcept;
        void reset() noexcept { s1 = s2 = 0.0f; }

        static float snap (float x) noexcept { return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f; }

        std::array<float, 5> c { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        float s1 = 0.0f, s2 = 0.0f;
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

    /** True while nothing of the side (0 = pre, 1 = post) moves and it is not bypassed: its
        filters may then run as plain biquads, followed by the constant offset. */
    bool isSettled (int side) const noexcept
    {
        return ! bypass && (side == 0 ? ! (preGain.isActive() || preFrequency.isActive() || preOffset.isActive()) : ! (postGain.isActive() || postFrequency.isActive() || postOffset.isActive()));
    }

    Biquad& getFilter (int side, int channel) noexcept
    {
        return side == 0 ? (channel == 0 ? preLeft : preRight) : (channel == 0 ? postLeft : postRight);
    }

    float getSettledOffset (int side) const noexcept { return side == 0 ? preOffset.lastTarget : postOffset.lastTarget; }

    /** The highest corner a shelf is designed at, relative to the rate. */
    static constexpr double maxRelativeCorner = 0.45;

    /** Normalised biquad coefficients {b0, b1, b2, a1, a2} of a shelf, designed in double
        precision: the low shelf for type 0, the high shelf for type 1. The corner is held
        between 2 Hz and maxRelativeCorner x the rate. */
    static std::array<double, 5> designShelf (int type, double sampleRate, double frequency, double q, double gainFactor) noexcept;

private:
    void processReplacing (int side, Biquad& filter, SmoothedValue& offset,
                           float* samples, int count) noexcept;

    float sampleRate = 48000.0f;
    float q = 0.70710677f;
    SmoothedValue preGain { 6.0f }, postGain { 6.0f };
    SmoothedValue preOffset { 0.0f }, postOffset { 0.0f };
    SmoothedValue preFrequency { 150.0f }, postFrequency { 150.0f };
    Biquad preLeft, preRight, postLeft, postRight;
    FilterType filterType;
    bool bypass = false;
};
