#pragma once

#include "engine/MixerStage.h"
#include "parameters/TimeUnit.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/VellixParameterLayout.h"
#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vellix::test::stages
{
using vellix::test::LayoutHost;

constexpr double hostRate = 48000.0;
constexpr int subBlock = 64;

/** The processor's time units, its parameter tree built from the real layout and the
    shared scratch buffers. Declare stages after it, so they go first. */
struct StageHost : LayoutHost
{
    std::unique_ptr<VoiceBufferBank> bank = std::make_unique<VoiceBufferBank>();

    /** A change made on the message thread, as the editor makes it. */
    void set (const juce::String& id, float plainValue) { setPlain (id, plainValue); }
};

/** Drains a stage's queues often enough for every ramp to land. */
template <typename Stage>
void settle (Stage& stage, int drains = 12, int numSamples = subBlock)
{
    for (int i = 0; i < drains; ++i)
        stage.processParameterChangeQueue (numSamples);
}

inline std::vector<float> sine (double hz, double rate, int numSamples, float amplitude)
{
    std::vector<float> s ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);

    return s;
}

/** Runs the mixer stage's filter over an input at twice the host rate the way the voice
    does (cutoff once per sub-block, filter, decimation) and returns the host-rate output. */
inline std::vector<float> renderFilter (MixerStage& m, const std::vector<float>& input2x, int blockSize = subBlock)
{
    const auto numOut = (int) input2x.size() / 2;
    std::vector<float> filtered ((size_t) (2 * blockSize)), out ((size_t) numOut);

    for (int start = 0; start < numOut; start += blockSize)
    {
        const auto n = std::min (blockSize, numOut - start);
        m.updateCutoff (n);
        m.filter.process (input2x.data() + 2 * start, filtered.data(), 2 * n);
        m.filter.decimate (filtered.data(), out.data() + start, n);
    }

    return out;
}

inline double rmsOf (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) v[i] * v[i];

    return std::sqrt (sum / (double) (to - from));
}

/** Steady-state gain in dB of the filter path for a sine at hz (host-rate Hz). */
inline double gainAt (MixerStage& m, double hz, float amplitude = 0.05f)
{
    m.filter.clear();
    const auto n = (int) (2 * hostRate * 0.25);
    const auto in = sine (hz, 2 * hostRate, n, amplitude);
    const auto out = renderFilter (m, in);
    const auto settled = out.size() / 2;
    return 20.0 * std::log10 (rmsOf (out, settled, out.size()) / (amplitude / std::sqrt (2.0)));
}
} // namespace vellix::test::stages
