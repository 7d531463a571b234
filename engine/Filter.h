#pragma once

#include "engine/Biquad.h"
#include "engine/Downsampler2x.h"
#include "engine/Filter2PoleType1.h"
#include "engine/Tuning.h"

/** The voice's resonant low-pass: a four-pole ladder with feedback k realised as two
    two-pole sections designed from analogue prototypes, whose denominators multiply to
    (1 + q)^4 + k, with a cubic soft clip and a peak limiter between them. It runs at twice
    the host rate; a half-band decimator then brings the result back to the host rate.

    Everything but construction runs on the audio thread (or while audio is stopped) and
    neither allocates nor locks.
*/
class Filter
{
public:
    /** (p0 + p1 s + p2 s^2) / (q0 + q1 s + q2 s^2), s normalised to the prewarp frequency. */
    struct Prototype
    {
        float numerator[3];
        float denominator[3];
    };

    /** Follows |0.25 y| of section A's output; above 1 it divides the signal down. */
    struct PeakFollower
    {
        void setSampleRate (float rate) noexcept;

        float sampleRate = 88200.0f;
        float attackTime = 0.001f;
        float holdTime = 0.0f;
        float releaseTime = 0.01f;
        float attackCoefficient = 1.0f;
        float releaseCoefficient = 1.0f;
        int holdLength = 0;
        int holdCounter = 0;
        float level = 0.0f;
    };

    struct SectionA
    {
        float b[3] { 1.0f, 0.0f, 0.0f };
        float a[3] { 1.0f, 0.0f, 0.0f };
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        Prototype prototype { { 1.0f, 0.0f, 0.0f }, { 0.7360011f, 0.312976f, 1.0f } };
        float rate = 88200.0f;
        float prewarpFrequency = 1000.0f;
    };

    struct SectionB
    {
        zandrel::ohm::dsp::Biquad biquad;
        Prototype prototype { { 1.0f, 0.0f, 0.0f }, { 4.110049f, 3.687024f, 1.0f } };
        float rate = 88200.0f;
        float prewarpFrequency = 1000.0f;
    };

    /** 1 / 393216: the curvature c of section A's soft clip y (1 - c y^2). */
    static constexpr float softClipCurvature = 2.5431316e-6f;

    Filter();
    virtual ~Filter();

    /** Both sections and the limiter run at twice hostRate. */
    void setSampleRate (float hostRate);

    /** resonance 0 .. 1 sets the ladder feedback k = 4.05 x resonance; the prototypes
        change now, the digital coefficients at the next setCutoff. */
    void setResonance (float resonance) noexcept;

    /** Designs both sections for a cutoff in Hz, using a polynomial tangent. */
    void setCutoff (float frequency) noexcept;

    /** Filters numSamples samples at twice the host rate from in to out, which must not overlap. */
    void process (const float* in, float* out, int numSamples) noexcept;

    /** numOutputSamples host-rate samples from 2 x numOutputSamples filtered samples. */
    void decimate (const float* in, float* out, int numOutputSamples) noexcept;

    /** process, then decimate: 2 x numOutputSamples samples from in through the filter into
        filtered (which must not overlap in), and their decimation into out. The same results,
        the two interleaved where the processor allows. */
    void processAndDecimate (const float* in, float* filtered, float* out, int numOutputSamples) noexcept;

    /** Clears both sections, the limiter and the decimator. */
    void clear() noexcept;

    /** Whether the filter, fed nothing, would put out nothing: it is stable (below the
        resonance where the ladder oscillates by itself) and every state, the limiter's and
        the decimator's included, is within +-limit of 0. */
    bool staysSilentWithoutInput (float limit) const noexcept;

    /** The two-pole model back at rest with the drive, volume and mix of the settings. */
    void resetPole (const Tuning& settings) noexcept;

    /** Applies the drive, volume and mix of the settings to the two-pole model. */
    void configurePole (const Tuning& settings) noexcept;

    /** Digital coefficients of a prototype at cutoff fc and rate (a[0] = 1), with tan (pi fc / rate)
        approximated by w + w^3 / 3 + 2 w^5 / 15. */
    static void design (const Prototype& prototype, float fc, float rate, float b[3], float a[3]) noexcept;

    float sampleRate = 44100.0f;
    zandrel::ohm::dsp::Downsampler2x<8> decimator;
    float oversampledRate = 88200.0f;
    SectionA sectionA;
    PeakFollower peakFollower;
    SectionB sectionB;
    bool coefficientsDirty = true;

    // Held by value: building it cannot fail, so the stage that owns the filter cannot
    // fail to construct. The voice's audio path does not run it.
    Filter2PoleType1 pole;

private:
    void mapSectionsAtPrewarpFrequencies() noexcept;
};
