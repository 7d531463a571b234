// Per-block cost of the voice's sound sources and resampling primitives, for one
// 64-sample host block at 48 kHz. Oscillators and noise run at twice the host rate
// (128 samples); the two-pole model runs four times oversampled (64 control values,
// 256 audio samples); the decimator turns 128 samples into 64.
#include "engine/Downsampler2x.h"
#include "engine/GeneratorStage.h"
#include "engine/IFilter2PoleType1.h"
#include "engine/PolyphaseIir2Designer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int hostBlock = 64;
constexpr float hostRate = 48000.0f;

GeneratorStage& prepared (GeneratorStage& core, double hz)
{
    core.sampleRate = 2.0f * hostRate;
    const auto top = GeneratorStage::compute_top_pitch (core.sampleRate, 440.0f);
    core.vco1.set_top_pitch (top);
    core.sub.set_top_pitch (top);
    core.noiseGen.set_sample_freq (core.sampleRate);
    core.notePitch = int (std::lround (65536.0 * (std::log2 (hz / 440.0) + 5.75)));
    core.compute_and_update_vco_1_final_pitch();
    core.compute_and_update_vco_3_final_pitch();
    return core;
}

void VCO1AndSubOscillator (benchmark::State& state)
{
    GeneratorStage core;
    prepared (core, 440.0);
    std::vector<short> saw (2 * hostBlock), pulse (2 * hostBlock), subSaw (2 * hostBlock), subPulse (2 * hostBlock);

    for (auto _ : state)
    {
        core.update_pulse_width();
        core.vco1.process_block (saw.data(), pulse.data(), 2 * hostBlock);
        core.sub.process_block (subSaw.data(), subPulse.data(), 2 * hostBlock);
        benchmark::DoNotOptimize (pulse.data());
        benchmark::DoNotOptimize (subPulse.data());
    }
}

void ColouredNoise (benchmark::State& state)
{
    GeneratorStage core;
    prepared (core, 440.0);
    std::vector<float> noise (2 * hostBlock);

    for (auto _ : state)
    {
        core.render_noise (noise.data(), 2 * hostBlock);
        benchmark::DoNotOptimize (noise.data());
    }
}

void TwoPoleFilterModel (benchmark::State& state)
{
    IFilter2PoleType1::Ptr model (IFilter2PoleType1::create (IFilter2PoleType1::Model));
    model->reset();
    model->setDrive (-5.5f);
    model->setVolume (-1.85f);
    model->setMix (1.0f, 0.0f, 0.0f);

    std::vector<float> in (4 * hostBlock), out (4 * hostBlock), cutoff (hostBlock, 0.05f), resonance (hostBlock, 0.3f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = ((i / 100) % 2 == 0) ? 0.5f : -0.5f;

    for (auto _ : state)
    {
        model->process (in.data(), out.data(), cutoff.data(), resonance.data(), hostBlock);
        benchmark::DoNotOptimize (out.data());
    }
}

template <int N>
void runDecimator (benchmark::State& state, double transition)
{
    std::vector<double> coefs;
    zandrel::ohm::dsp::PolyphaseIir2Designer::compute_coefs (coefs, transition);
    zandrel::ohm::dsp::Downsampler2x<N> decimator;
    decimator.set_coefs (coefs);

    std::vector<float> in (2 * hostBlock), out (hostBlock);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.05f * float (i));

    for (auto _ : state)
    {
        decimator.process_block (out.data(), in.data(), hostBlock);
        benchmark::DoNotOptimize (out.data());
    }
}
void HalfBandDecimator8 (benchmark::State& state) { runDecimator<8> (state, 0.01); }
void HalfBandDecimator3 (benchmark::State& state) { runDecimator<3> (state, 0.2); }
} // namespace

BENCHMARK (VCO1AndSubOscillator);
BENCHMARK (ColouredNoise);
BENCHMARK (TwoPoleFilterModel);
BENCHMARK (HalfBandDecimator8);
BENCHMARK (HalfBandDecimator3);
