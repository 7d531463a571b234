// Per-block cost of the voice's sound sources and resampling primitives, for one
// 64-sample host block at 48 kHz. Oscillators and noise run at twice the host rate
// (128 samples); the two-pole model runs four times oversampled (64 control values,
// 256 audio samples); the decimator turns 128 samples into 64.
#include "engine/Downsampler2x.h"
#include "engine/FilterLanes.h"
#include "engine/GeneratorStage.h"
#include "engine/IFilter2PoleType1.h"
#include "engine/PolyphaseIir2Designer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int hostBlock = 64;
constexpr float hostRate = 48000.0f;

// Sets the stage up for a note at `hz` at twice the host rate; the rate is set first because the
// top pitch and the noise generator's frequency are derived from it, and the final pitches last
// because they are computed from `notePitch`.
GeneratorStage& prepared (GeneratorStage& core, double hz)
{
    core.sampleRate = 2.0f * hostRate;
    const auto top = GeneratorStage::compute_top_pitch (core.sampleRate, 440.0f);
    core.vco1.set_top_pitch (top);
    core.sub.set_top_pitch (top);
    core.noiseGen.set_sample_freq (core.sampleRate);
    // The pitch is the octave distance from 440 Hz plus 5.75, scaled by 65536: for 440 Hz, log2
    // (1) is 0, so notePitch is lround (65536 * 5.75) = 376832.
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
        // Refreshing the pulse width inside the loop counts its cost with each 128-sample block.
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

    // Audio buffers hold 256 samples because the model is four times oversampled, while the cutoff
    // and resonance hold one control value for each of the 64 host samples.
    std::vector<float> in (4 * hostBlock), out (4 * hostBlock), cutoff (hostBlock, 0.05f), resonance (hostBlock, 0.3f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = ((i / 100) % 2 == 0) ? 0.5f : -0.5f;

    for (auto _ : state)
    {
        // The count passed is the 64 host samples; the model reads and writes 256 audio samples.
        model->process (in.data(), out.data(), cutoff.data(), resonance.data(), hostBlock);
        benchmark::DoNotOptimize (out.data());
    }
}

template <int N>
void runDecimator (benchmark::State& state, double transition)
{
    std::vector<double> coefs;
    // The coefficients are computed from `transition`; the eight-coefficient case gets a narrower
    // band than the three-coefficient one.
    zandrel::ohm::dsp::PolyphaseIir2Designer::compute_coefs (coefs, transition);
    zandrel::ohm::dsp::Downsampler2x<N> decimator;
    decimator.set_coefs (coefs);

    std::vector<float> in (2 * hostBlock), out (hostBlock);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (0.05f * float (i));

    for (auto _ : state)
    {
        // Each call turns the 128 input samples into 64 outputs.
        decimator.process_block (out.data(), in.data(), hostBlock);
        benchmark::DoNotOptimize (out.data());
    }
}
void HalfBandDecimator8 (benchmark::State& state) { runDecimator<8> (state, 0.01); }
void HalfBandDecimator3 (benchmark::State& state) { runDecimator<3> (state, 0.2); }

/** Voices' filters over 256 host samples, each in four runs with a cutoff of its own. The first
    argument: 0, the run boundaries aligned across the voices, one call; 1, each voice's moved by
    a few samples; 2, aligned, one call a run (host blocks of 64). The second: the voices. */
struct VoiceFilters
{
    // The arrays are sized for `maxVoices`, so the voice count must not exceed 8; the registered
    // counts are 1, 2 and 6.
    static constexpr int maxVoices = 8, block = 256, runsPerVoice = 4;

    VoiceFilters (int layout, int numVoices)
        : voices (numVoices)
        , callPerRun (layout == 2)
    {
        const auto aligned = layout != 1;
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

        for (int v = 0; v < voices; ++v)
        {
            auto& filter = filters[v];
            filter.setSampleRate (hostRate);
            filter.setResonance (0.7f);
            // Input is twice `block` because processAndDecimate halves the rate: 512 inputs give
            // 256 outputs.
            input[v].resize (2 * block);

            for (auto& x : input[v])
                x = noise (rng);

            // Shifted runs move each voice's boundaries by 5v + 3 samples: voice 0 by 3, voice 1
            // by 8.
            const auto shift = aligned ? 0 : 5 * v + 3;

            for (int r = 0; r < runsPerVoice; ++r)
            {
                auto& run = runs[v][r];
                // With a shift of 8, the runs start at 0, 72, 136 and 200, with lengths 72, 64, 64
                // and 56; the last always ends at 256, so the lengths sum to `block`.
                run.start = r == 0 ? 0 : 64 * r + shift;
                run.length = (r == runsPerVoice - 1 ? block : 64 * (r + 1) + shift) - run.start;
                // Each run gets its own cutoff: voice 1, run 2 gets 400 + 300 + 300 = 1000 Hz.
                filter.setCutoff (400.0f + 300.0f * float (v) + 150.0f * float (r));
                // The coefficients are captured once here, so both ways of running replay them
                // without computing them again.
                captureFilterCoefficients (filter, run);
            }

            lanes[v] = { &filter, input[v].data(), output[v], runs[v], runsPerVoice };
        }
    }

    /** One voice after another, each run through processAndDecimate with its coefficients. */
    void runSequentially() noexcept
    {
        for (int v = 0; v < voices; ++v)
        {
            auto& filter = filters[v];

            for (const auto& run : runs[v])
            {
                // The first three values of `run.a` are sectionA's `b` terms and the last two its
                // feedback terms; sectionB is given its five values with a leading 1.
                std::copy (run.a, run.a + 3, filter.sectionA.b);
                filter.sectionA.a[1] = run.a[3];
                filter.sectionA.a[2] = run.a[4];
                const float b[3] { run.b[0], run.b[1], run.b[2] }, a[3] { 1.0f, run.b[3], run.b[4] };
                filter.sectionB.biquad.set_coefs (b, a);
                // The input offset is twice the run's start because the input runs at twice the
                // output rate; `scratch` is shared by every voice.
                filter.processAndDecimate (input[v].data() + 2 * run.start, scratch, output[v] + run.start, run.length);
            }
        }
    }

    void runInLanes() noexcept
    {
        // Layouts 0 and 1 hand every run of every voice to one call.
        if (! callPerRun)
        {
            processFilterLanes (lanes, voices);
            return;
        }

        for (int r = 0; r < runsPerVoice; ++r)
        {
            // Each lane here points at a single run; the lanes reuse the same filters, so filter
            // state carries from one call to the next.
            FilterLane blockLanes[maxVoices];

            for (int v = 0; v < voices; ++v)
                blockLanes[v] = { lanes[v].filter, lanes[v].input, lanes[v].output, &runs[v][r], 1 };

            processFilterLanes (blockLanes, voices);
        }
    }

    int voices;
    bool callPerRun;
    Filter filters[maxVoices];
    std::vector<float> input[maxVoices];
    float output[maxVoices][block];
    float scratch[2 * block];
    FilterRun runs[maxVoices][runsPerVoice];
    FilterLane lanes[maxVoices];
};

void VoiceFiltersOneAfterAnother (benchmark::State& state)
{
    VoiceFilters filters ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        filters.runSequentially();
        benchmark::DoNotOptimize (filters.output);
    }
}

void VoiceFiltersInLanes (benchmark::State& state)
{
    VoiceFilters filters ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
    {
        filters.runInLanes();
        benchmark::DoNotOptimize (filters.output);
    }
}
} // namespace

// runSequentially never reads `callPerRun`, so layout 2 would only repeat layout 0 and is
// registered for the lanes alone.
BENCHMARK (VoiceFiltersOneAfterAnother)->ArgsProduct ({ { 0, 1 }, { 1, 2, 6 } });
BENCHMARK (VoiceFiltersInLanes)->ArgsProduct ({ { 0, 1, 2 }, { 1, 2, 6 } });
BENCHMARK (VCO1AndSubOscillator);
BENCHMARK (ColouredNoise);
BENCHMARK (TwoPoleFilterModel);
BENCHMARK (HalfBandDecimator8);
BENCHMARK (HalfBandDecimator3);
