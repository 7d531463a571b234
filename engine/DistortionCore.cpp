#include "engine/DistortionCore.h"

#include <cmath>

DistortionCore::DistortionCore()
{
    for (auto& copy : inputCopies)
        copy.assign ((size_t) inputCopySize, 0.0f);

    for (auto& oversampled : oversampledBuffers)
        oversampled.assign ((size_t) oversampledSize, 0.0f);
}

void DistortionCore::prepare (double newSampleRate)
{
    driveRamp.setRate ((float) newSampleRate);
    sampleRate = newSampleRate;

    for (auto& oversampler : oversamplers)
        oversampler.prepare (oversamplingFactor, newSampleRate);

    for (auto& copy : inputCopies)
        std::fill (copy.begin(), copy.end(), 0.0f);

    for (auto& oversampled : oversampledBuffers)
        std::fill (oversampled.begin(), oversampled.end(), 0.0f);

    lowShelfEmphasis.prepareToPlay (newSampleRate, 0);
    lowShelfEmphasis.setPreFrequency (100.0f);
    lowShelfEmphasis.setPostFrequency (300.0f);
    lowShelfEmphasis.setPreGain (6.0f);
    lowShelfEmphasis.setPostGain (7.5f);

    highShelfEmphasis.prepareToPlay (newSampleRate, 0);

    for (auto& filter : toneFilters)
        filter.s = 0.0f;
}

void DistortionCore::setTone (float t) noexcept
{
    const auto a = 0.056f * t;

    highShelfEmphasis.setPreFrequency (4000.0f * a + 1000.0f);
    highShelfEmphasis.setPostFrequency (4000.0f * a + 1200.0f);
    highShelfEmphasis.setPreGain (12.0f * a + 18.0f);
    highShelfEmphasis.setPostGain (12.0f * a + 19.5f);

    toneCutoff = 150.0f + 39700.0f * a;

    // Bilinear first-order low-pass, designed for the host rate although it runs on the
    // oversampled signal: its corner therefore sits at four times the nominal value.
    const auto n = std::tan (juce::MathConstants<double>::pi * (double) toneCutoff / sampleRate);
    const auto a0 = n + 1.0;
    const std::array<float, 3> normalised { (float) (n / a0), (float) (n / a0), (float) ((n - 1.0) / a0) };

    for (auto& filter : toneFilters)
        filter.c = normalised;
}

void DistortionCore::setGain (float v) noexcept
{
    driveRamp.setTarget (0.2f * v);
}

void DistortionCore::process (juce::AudioBuffer<float>& buffer, int start, int n, bool isOn) noexcept
{
    // The drive array bounds one pass at 64 host samples; longer sub-blocks are cut up
    // rather than overrunning it.
    do
    {
        const auto chunk = std::min (n, maxChunkLength);
        processChunk (buffer, start, chunk, isOn);
        start += chunk;
        n -= chunk;
    } while (n > 0);
}

void DistortionCore::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, bool isOn) noexcept
{
    const auto oldDrive = driveRamp.current;
    driveRamp.advance (n);

    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    auto isAudible = [&]
    {
        if (numChannels == 0 || n <= 0 || buffer.hasBeenCleared())
            return false;

        double summedRms = 0.0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch, start);
            double sum = 0.0;

            for (int i = 0; i < n; ++i)
                sum += (double) data[i] * (double) data[i];

            summedRms += std::sqrt (sum / n);
        }

        return summedRms > (double) silenceThreshold;
    };

    if (! isOn || ! isAudible())
    {
        previousOn = isOn;
        return;
    }

    const auto factor = oversamplers[0].getFactor();
    oversampledLength = factor * n;
    const auto length = oversampledLength;

    // A stage just switched on starts its drive from 0 instead of from where the ramp was.
    const auto startDrive = previousOn == isOn ? oldDrive : 0.0;
    const auto endDrive = driveRamp.current;

    if (startDrive == endDrive)
        std::fill (driveArray.begin(), driveArray.begin() + length, (float) endDrive);
    else
        for (int i = 0; i < length; ++i)
            driveArray[(size_t) i] = (float) (startDrive + i * (endDrive - startDrive) / length);

    std::array<float*, 2> io {}, os {};
    std::array<const float*, 2> input {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto c = (size_t) ch;
        io[c] = buffer.getWritePointer (ch, start);
        os[c] = oversampledBuffers[c].data();
        std::copy (io[c], io[c] + n, inputCopies[c].data());
        input[c] = inputCopies[c].data();
    }

    // Stereo runs both channels' oversampling filters in one loop; each channel's own
    // arithmetic is unchanged.
    if (numChannels == 2)
        DistortionOversampler::upsamplePair (oversamplers, input, n, os);
    else
        oversamplers[0].upsample (input[0], n, os[0]);

    if (numChannels == 2)
        shapeRun<2> (os, length);
    else
        shapeRun<1> (os, length);

    if (numChannels == 2)
        DistortionOversampler::downsamplePair (oversamplers, os, length, io);
    else
        oversamplers[0].downsample (os[0], length, io[0]);

    buffer.setNotClear();

    if (isOn != previousOn)
    {
        const auto fadeLength = std::min (maxFadeInLength, n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* io = buffer.getWritePointer (ch, start);

            for (int k = 0; k < fadeLength; ++k)
                io[k] *= (float) k / (float) fadeLength;
        }
    }

    previousOn = isOn;
}

namespace
{
// Offsets and filter states of settled emphasis filters are snapped once per run, as the
// block form of a filter does.
inline float snapTone (float x) noexcept
{
    return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f;
}

// The two channels' settled filters as two lanes of one vector (a mono run mirrors its
// channel into the second lane). Each state update is rewritten so that a state waits on
// one multiply and one subtraction of the previous states instead of the output's chain
// of four operations: the same filter, its results differing from the direct form's by
// rounding only.
using Lanes = float __attribute__ ((vector_size (16)));

struct BiquadLanes
{
    BiquadLanes (const ZD_PreEmphasis::Biquad& left, const ZD_PreEmphasis::Biquad& right) noexcept
    {
        // y = c0 x + s1; s1' = c1 x - c3 y + s2 = (c1 - c3 c0) x + s2 - c3 s1; s2' likewise.
        const auto lanes = [&] (auto coefficient)
        { return Lanes { coefficient (left.c), coefficient (right.c), 0.0f, 0.0f }; };

        c0 = lanes ([] (const auto& c)
                    { return c[0]; });
        c3 = lanes ([] (const auto& c)
                    { return c[3]; });
        c4 = lanes ([] (const auto& c)
                    { return c[4]; });
        d1 = lanes ([] (const auto& c)
                    { return (float) ((double) c[1] - (double) c[3] * (double) c[0]); });
        d2 = lanes ([] (const auto& c)
                    { return (float) ((double) c[2] - (double) c[4] * (double) c[0]); });
        s1 = Lanes { left.s1, right.s1, 0.0f, 0.0f };
        s2 = Lanes { left.s2, right.s2, 0.0f, 0.0f };
    }

    Lanes processSample (Lanes x) noexcept
    {
        const auto y = x * c0 + s1;
        const auto next1 = (x * d1 + s2) - c3 * s1;
        s2 = x * d2 - c4 * s1;
        s1 = next1;
        return y;
    }

    /** For a mono run the first lane is stored last, over the mirror's. */
    void storeStates (ZD_PreEmphasis::Biquad& left, ZD_PreEmphasis::Biquad& right) const noexcept
    {
        right.s1 = s1[1];
        right.s2 = s2[1];
        left.s1 = s1[0];
        left.s2 = s2[0];
    }

    Lanes c0, c3, c4, d1, d2, s1, s2;
};

struct ToneLanes
{
    ToneLanes (const DistortionCore::ToneFilter& left, const DistortionCore::ToneFilter& right) noexcept
    {
        // y = c0 x + s; s' = c1 x - c2 y = (c1 - c2 c0) x - c2 s.
        const auto d = [] (const DistortionCore::ToneFilter& f)
        { return (float) ((double) f.c[1] - (double) f.c[2] * (double) f.c[0]); };

        c0 = Lanes { left.c[0], right.c[0], 0.0f, 0.0f };
        c2 = Lanes { left.c[2], right.c[2], 0.0f, 0.0f };
        d1 = Lanes { d (left), d (right), 0.0f, 0.0f };
        s = Lanes { left.s, right.s, 0.0f, 0.0f };
    }

    Lanes processSample (Lanes x) noexcept
    {
        const auto y = x * c0 + s;
        s = x * d1 - c2 * s;
        return y;
    }

    Lanes c0, c2, d1, s;
};
} // namespace

void DistortionCore::filterPairPre (const std::array<float*, 2>& os, int length, int numChannels) noexcept
{
    const auto r = numChannels == 2 ? 1 : 0;
    auto* right = os[(size_t) r];
    BiquadLanes low (lowShelfEmphasis.getFilter (0, 0), lowShelfEmphasis.getFilter (0, r));
    BiquadLanes high (highShelfEmphasis.getFilter (0, 0), highShelfEmphasis.getFilter (0, r));
    const auto lowOffset = lowShelfEmphasis.getSettledOffset (0);
    const auto highOffset = highShelfEmphasis.getSettledOffset (0);

    // The recursions alone in this loop; the drive follows in one the compiler can vectorise.
    for (int i = 0; i < length; ++i)
    {
        const auto x = high.processSample (low.processSample (Lanes { os[0][i], right[i], 0.0f, 0.0f }) + lowOffset) + highOffset;
        right[i] = x[1];
        os[0][i] = x[0];
    }

    low.storeStates (lowShelfEmphasis.getFilter (0, 0), lowShelfEmphasis.getFilter (0, r));
    high.storeStates (highShelfEmphasis.getFilter (0, 0), highShelfEmphasis.getFilter (0, r));

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const auto* x = os[c];
        auto* driven = drivenSamples[c].data();

        for (int i = 0; i < length; ++i)
        {
            const auto drive = 0.4 * (1.0 + 59.0 * (double) driveArray[(size_t) i]);
            driven[i] = (double) (float) (drive * (double) x[i]);
        }
    }
}

void DistortionCore::filterPairPost (const std::array<float*, 2>& os, int length, int numChannels) noexcept
{
    const auto r = numChannels == 2 ? 1 : 0;
    auto* right = os[(size_t) r];
    BiquadLanes low (lowShelfEmphasis.getFilter (1, 0), lowShelfEmphasis.getFilter (1, r));
    BiquadLanes high (highShelfEmphasis.getFilter (1, 0), highShelfEmphasis.getFilter (1, r));
    ToneLanes tone (toneFilters[0], toneFilters[(size_t) r]);
    const auto lowOffset = lowShelfEmphasis.getSettledOffset (1);
    const auto highOffset = highShelfEmphasis.getSettledOffset (1);

    // The shaped samples to float in a loop the compiler can vectorise, the recursions alone
    // in the next.
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const auto* shaped = shapedSamples[c].data();
        auto* y = os[c];

        for (int i = 0; i < length; ++i)
            y[i] = (float) (1.8 * shaped[i]);
    }

    for (int i = 0; i < length; ++i)
    {
        const auto out = tone.processSample (high.processSample (low.processSample (Lanes { os[0][i], right[i], 0.0f, 0.0f }) + lowOffset) + highOffset);
        right[i] = out[1];
        os[0][i] = out[0];
    }

    low.storeStates (lowShelfEmphasis.getFilter (1, 0), lowShelfEmphasis.getFilter (1, r));
    high.storeStates (highShelfEmphasis.getFilter (1, 0), highShelfEmphasis.getFilter (1, r));
    toneFilters[(size_t) r].s = tone.s[1];
    toneFilters[0].s = tone.s[0];
}

template <int numChannels>
void DistortionCore::shapeRun (const std::array<float*, 2>& os, int length) noexcept
{
    // Settled emphasis (the usual case) runs every filter of both channels in one loop, so
    // that their recursions overlap; moving emphasis takes the per-sample path.
    const auto preSettled = lowShelfEmphasis.isSettled (0) && highShelfEmphasis.isSettled (0);
    const auto postSettled = lowShelfEmphasis.isSettled (1) && highShelfEmphasis.isSettled (1);
    const auto driveAt = [this] (int i)
    { return 0.4 * (1.0 + 59.0 * (double) driveArray[(size_t) i]); };

    if (preSettled)
    {
        filterPairPre (os, length, numChannels);

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            lowShelfEmphasis.getFilter (0, (int) c).snapStates();
            highShelfEmphasis.getFilter (0, (int) c).snapStates();
        }
    }
    else
    {
        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            auto* data = os[c];
            lowShelfEmphasis.processPreReplacing (data, (int) c, length);
            highShelfEmphasis.processPreReplacing (data, (int) c, length);

            for (int i = 0; i < length; ++i)
                drivenSamples[c][(size_t) i] = (double) (float) (driveAt (i) * (double) data[i]);
        }
    }

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        shapers[c].processBlock (drivenSamples[c].data(), shapedSamples[c].data(), length);

    if (postSettled)
    {
        filterPairPost (os, length, numChannels);

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            lowShelfEmphasis.getFilter (1, (int) c).snapStates();
            highShelfEmphasis.getFilter (1, (int) c).snapStates();
            toneFilters[c].s = snapTone (toneFilters[c].s);
        }

        return;
    }

    std::array<ToneFilter, numChannels> tone;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        tone[c] = toneFilters[c];

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        auto* data = os[c];

        for (int i = 0; i < length; ++i)
            data[i] = (float) (1.8 * shapedSamples[c][(size_t) i]);

        lowShelfEmphasis.processPostReplacing (data, (int) c, length);
        highShelfEmphasis.processPostReplacing (data, (int) c, length);

        for (int i = 0; i < length; ++i)
            data[i] = tone[c].processSample (data[i]);
    }

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        tone[c].s = snapTone (tone[c].s);
        toneFilters[c] = tone[c];
    }
}
