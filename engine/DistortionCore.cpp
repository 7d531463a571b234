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

// The two channels' filters as two lanes of one vector: the same operations in the same
// order as each channel's own filter, so each lane's result is bit-identical to it.
using Lanes = float __attribute__ ((vector_size (16)));

struct BiquadLanes
{
    BiquadLanes (const ZD_PreEmphasis::Biquad& left, const ZD_PreEmphasis::Biquad& right) noexcept
    {
        for (size_t k = 0; k < 5; ++k)
            c[k] = Lanes { left.c[k], right.c[k], 0.0f, 0.0f };

        s1 = Lanes { left.s1, right.s1, 0.0f, 0.0f };
        s2 = Lanes { left.s2, right.s2, 0.0f, 0.0f };
    }

    Lanes processSample (Lanes x) noexcept
    {
        const auto y = (x * c[0]) + s1;
        s1 = (x * c[1]) - (y * c[3]) + s2;
        s2 = (x * c[2]) - (y * c[4]);
        return y;
    }

    void storeStates (ZD_PreEmphasis::Biquad& left, ZD_PreEmphasis::Biquad& right) const noexcept
    {
        left.s1 = s1[0];
        left.s2 = s2[0];
        right.s1 = s1[1];
        right.s2 = s2[1];
    }

    std::array<Lanes, 5> c;
    Lanes s1, s2;
};

struct ToneLanes
{
    ToneLanes (const DistortionCore::ToneFilter& left, const DistortionCore::ToneFilter& right) noexcept
    {
        for (size_t k = 0; k < 3; ++k)
            c[k] = Lanes { left.c[k], right.c[k], 0.0f, 0.0f };

        s = Lanes { left.s, right.s, 0.0f, 0.0f };
    }

    Lanes processSample (Lanes x) noexcept
    {
        const auto y = x * c[0] + s;
        s = (x * c[1]) - (y * c[2]);
        return y;
    }

    std::array<Lanes, 3> c;
    Lanes s;
};
} // namespace

void DistortionCore::filterPairPre (const std::array<float*, 2>& os, int length) noexcept
{
    BiquadLanes low (lowShelfEmphasis.getFilter (0, 0), lowShelfEmphasis.getFilter (0, 1));
    BiquadLanes high (highShelfEmphasis.getFilter (0, 0), highShelfEmphasis.getFilter (0, 1));
    const auto lowOffset = lowShelfEmphasis.getSettledOffset (0);
    const auto highOffset = highShelfEmphasis.getSettledOffset (0);

    for (int i = 0; i < length; ++i)
    {
        const auto drive = 0.4 * (1.0 + 59.0 * (double) driveArray[(size_t) i]);
        const auto x = high.processSample (low.processSample (Lanes { os[0][i], os[1][i], 0.0f, 0.0f }) + lowOffset) + highOffset;
        drivenSamples[0][(size_t) i] = (double) (float) (drive * (double) x[0]);
        drivenSamples[1][(size_t) i] = (double) (float) (drive * (double) x[1]);
    }

    low.storeStates (lowShelfEmphasis.getFilter (0, 0), lowShelfEmphasis.getFilter (0, 1));
    high.storeStates (highShelfEmphasis.getFilter (0, 0), highShelfEmphasis.getFilter (0, 1));
}

void DistortionCore::filterPairPost (const std::array<float*, 2>& os, int length) noexcept
{
    BiquadLanes low (lowShelfEmphasis.getFilter (1, 0), lowShelfEmphasis.getFilter (1, 1));
    BiquadLanes high (highShelfEmphasis.getFilter (1, 0), highShelfEmphasis.getFilter (1, 1));
    ToneLanes tone (toneFilters[0], toneFilters[1]);
    const auto lowOffset = lowShelfEmphasis.getSettledOffset (1);
    const auto highOffset = highShelfEmphasis.getSettledOffset (1);

    for (int i = 0; i < length; ++i)
    {
        const Lanes y { (float) (1.8 * shapedSamples[0][(size_t) i]), (float) (1.8 * shapedSamples[1][(size_t) i]), 0.0f, 0.0f };
        const auto out = tone.processSample (high.processSample (low.processSample (y) + lowOffset) + highOffset);
        os[0][i] = out[0];
        os[1][i] = out[1];
    }

    low.storeStates (lowShelfEmphasis.getFilter (1, 0), lowShelfEmphasis.getFilter (1, 1));
    high.storeStates (highShelfEmphasis.getFilter (1, 0), highShelfEmphasis.getFilter (1, 1));
    toneFilters[0].s = tone.s[0];
    toneFilters[1].s = tone.s[1];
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

    if (preSettled && numChannels == 2)
    {
        filterPairPre (os, length);

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            lowShelfEmphasis.getFilter (0, (int) c).snapStates();
            highShelfEmphasis.getFilter (0, (int) c).snapStates();
        }
    }
    else if (preSettled)
    {
        std::array<ZD_PreEmphasis::Biquad, numChannels> low, high;

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            low[c] = lowShelfEmphasis.getFilter (0, (int) c);
            high[c] = highShelfEmphasis.getFilter (0, (int) c);
        }

        const auto lowOffset = lowShelfEmphasis.getSettledOffset (0);
        const auto highOffset = highShelfEmphasis.getSettledOffset (0);

        for (int i = 0; i < length; ++i)
        {
            const auto drive = driveAt (i);

            for (size_t c = 0; c < (size_t) numChannels; ++c)
            {
                const auto x = high[c].processSample (low[c].processSample (os[c][i]) + lowOffset) + highOffset;
                drivenSamples[c][(size_t) i] = (double) (float) (drive * (double) x);
            }
        }

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            low[c].snapStates();
            high[c].snapStates();
            lowShelfEmphasis.getFilter (0, (int) c) = low[c];
            highShelfEmphasis.getFilter (0, (int) c) = high[c];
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

    if (postSettled && numChannels == 2)
    {
        filterPairPost (os, length);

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

    if (postSettled)
    {
        std::array<ZD_PreEmphasis::Biquad, numChannels> low, high;

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            low[c] = lowShelfEmphasis.getFilter (1, (int) c);
            high[c] = highShelfEmphasis.getFilter (1, (int) c);
        }

        const auto lowOffset = lowShelfEmphasis.getSettledOffset (1);
        const auto highOffset = highShelfEmphasis.getSettledOffset (1);

        for (int i = 0; i < length; ++i)
        {
            for (size_t c = 0; c < (size_t) numChannels; ++c)
            {
                const auto y = (float) (1.8 * shapedSamples[c][(size_t) i]);
                os[c][i] = tone[c].processSample (high[c].processSample (low[c].processSample (y) + lowOffset) + highOffset);
            }
        }

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            low[c].snapStates();
            high[c].snapStates();
            lowShelfEmphasis.getFilter (1, (int) c) = low[c];
            highShelfEmphasis.getFilter (1, (int) c) = high[c];
        }
    }
    else
    {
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
    }

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        tone[c].s = snapTone (tone[c].s);
        toneFilters[c] = tone[c];
    }
}
