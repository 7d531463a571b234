#include "engine/DistortionCore.h"

#include <cmath>

DistortionCore::DistortionCore()
{
    for (auto& copy : inputCopies)
        copy.assign ((size_t) inputCopySize, 0.0f);

    for (auto& oversampled : oversampledBuffers)
        oversampled.assign ((size_t) oversampledSize, 0.0f);

    // First order from the start, so that tone changes only rewrite coefficients in place.
    for (auto& filter : toneFilters)
    {
        filter.coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 1.0f, 0.0f);
        filter.reset();
    }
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
        filter.reset();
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
    {
        auto* raw = filter.coefficients->getRawCoefficients();
        std::copy (normalised.begin(), normalised.end(), raw);
    }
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

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = os[(size_t) ch];

        lowShelfEmphasis.processPreReplacing (data, ch, length);
        highShelfEmphasis.processPreReplacing (data, ch, length);

        auto& shaper = shapers[(size_t) ch];

        for (int i = 0; i < length; ++i)
        {
            const auto driven = 0.4 * (1.0 + 59.0 * (double) driveArray[(size_t) i]) * (double) data[i];
            data[i] = (float) (1.8 * shaper.processSample ((double) (float) driven));
        }

        lowShelfEmphasis.processPostReplacing (data, ch, length);
        highShelfEmphasis.processPostReplacing (data, ch, length);

        // The block form runs the filter's own unrolled loop instead of a call per sample.
        juce::dsp::AudioBlock<float> toneBlock (&data, 1, (size_t) length);
        toneFilters[(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (toneBlock));
    }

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
