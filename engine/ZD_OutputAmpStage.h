#pragma once

#include "parameters/Kortan_XModParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

/** The master output level (`OutputAmp`), applied by the processor once per block after
    the effects as one linear ramp from the previous block's gain, so changes never click. */
class ZD_OutputAmpStage : public Vellix_XModdedProcessor
{
public:
    /** The rate arrives with `setSampleRate`. */
    ZD_OutputAmpStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& timeUnit);
    ~ZD_OutputAmpStage() override;

    /** Audio thread: drains the parameter queues, then ramps every channel's first n
        samples from the previous gain to the current one. */
    void applyGain (juce::AudioBuffer<float>& buffer, int n, bool askForWork = true)
    {
        // Unasked, the caller knows the stage restsQuietly with nothing signalled since.
        if (askForWork)
            processSignalledParameterWork (n);

        if (! askForWork || previousGain == currentGain)
        {
            // A steady gain of 1 leaves every sample as it is.
            if (currentGain == 1.0f)
                return;

            // A steady gain: the product the buffer's own gain would give, without its calls
            // per channel. (A gain of 0 is left to the buffer, which clears.)
            if (! (currentGain == 0.0f) && n > 0 && n <= buffer.getNumSamples() && ! buffer.hasBeenCleared())
            {
                scale (buffer, currentGain, n);
                return;
            }
        }

        applyChangedGain (buffer, n);
    }

    float getCurrentGain() const noexcept { return currentGain; }

    /** Nothing for the drain, and the gain steady. Audio thread. */
    bool restsQuietly() const noexcept { return Vellix_XModdedProcessor::restsQuietly() && previousGain == currentGain; }

    /** The gain too starts the next block where it stands, without a ramp. */
    void settleParameters() override;

private:
    void applyChangedGain (juce::AudioBuffer<float>& buffer, int n);

    /** Both channels in one pass where there are two: the loop's fixed costs are spent once.
        The buffer must not be marked clear: taking its channel array leaves the mark as it was. */
    static void scale (juce::AudioBuffer<float>& buffer, float gain, int n) noexcept
    {
        const auto numChannels = buffer.getNumChannels();
        auto* const* channels = buffer.getArrayOfWritePointers();

        if (numChannels == 2 && channels[0] != channels[1])
        {
            auto* __restrict left = channels[0];
            auto* __restrict right = channels[1];
            int i = 0;

            // Whole groups of eight first: the usual block has no rest. Written out, the loop
            // starts without the overlap and length checks the compiler's own version makes.
#if defined(__SSE__) || defined(__x86_64__)
            const auto g = _mm_set1_ps (gain);

            for (; i + 8 <= n; i += 8)
            {
                _mm_storeu_ps (left + i, _mm_mul_ps (_mm_loadu_ps (left + i), g));
                _mm_storeu_ps (left + i + 4, _mm_mul_ps (_mm_loadu_ps (left + i + 4), g));
                _mm_storeu_ps (right + i, _mm_mul_ps (_mm_loadu_ps (right + i), g));
                _mm_storeu_ps (right + i + 4, _mm_mul_ps (_mm_loadu_ps (right + i + 4), g));
            }
#else
            for (; i + 8 <= n; i += 8)
                for (int k = i; k < i + 8; ++k)
                {
                    left[k] *= gain;
                    right[k] *= gain;
                }
#endif

            for (; i < n; ++i)
            {
                left[i] *= gain;
                right[i] *= gain;
            }

            return;
        }

        for (int channel = 0; channel < numChannels; ++channel)
            for (auto* sample = channels[channel], * end = sample + n; sample != end; ++sample)
                *sample *= gain;
    }

    Kortan_XModParameter outputAmp { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    float currentGain = 0.0f;
    float previousGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ZD_OutputAmpStage)
};
