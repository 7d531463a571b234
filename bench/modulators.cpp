// Cost of the envelopes and of each LFO shape per 32-sample block at 48 kHz.
// "core_percent" is the time spent per block as a percentage of the block's real-time duration.
#include "parameters/AdsrLin.h"
#include "engine/AdsrRC.h"
#include "parameters/LfoModule.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

using namespace zandrel::ohm::dsp;

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 32;

/** Times the benchmark loop around `body` and reports the share of one core it needs. */
template <typename Body>
void run_blocks (benchmark::State& state, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
        body();

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto realTime = (double)state.iterations() * blockSize / sampleRate;
    state.counters["core_percent"] = 100.0 * elapsed / realTime;
}

/** A note every 0.5 s, held for 0.25 s: attack, decay, hold and release all get their share. */
template <typename NoteOn, typename NoteOff>
void gate (std::int64_t block, NoteOn&& on, NoteOff&& off)
{
    constexpr std::int64_t cycle = (std::int64_t) (0.5f * sampleRate) / blockSize;
    const auto position = block % cycle;

    if (position == 0)
        on();
    else if (position == cycle / 2)
        off();
}
} // namespace

static void BM_AdsrRC (benchmark::State& state)
{
    AdsrRC env;
    env.set_sample_freq (sampleRate);
    env.set_attack_time (0.01f);
    env.set_decay_time (0.1f);
    env.set_release_time (0.2f);
    std::array<float, blockSize> out {};
    std::int64_t block = 0;

    run_blocks (state, [&]
                {
        gate (block++, [&] { env.note_on(); }, [&] { env.note_off(); });
        env.process_block (out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory(); });
}
BENCHMARK (BM_AdsrRC);

static void BM_AdsrLin (benchmark::State& state)
{
    AdsrLin env;
    env.sampleRate = sampleRate;
    env.attackTime = 0.01f;
    env.decayTime = 0.1f;
    env.sustainLevel = 0.7f;
    env.slopeTime = 4.0f;
    env.releaseTime = 0.2f;
    std::int64_t block = 0;

    run_blocks (state, [&]
                {
        gate (block++, [&] { env.note_on(); }, [&] { env.note_off(); });

        for (int i = 0; i < blockSize; ++i)
            env.tick();

        benchmark::DoNotOptimize (env.value); });
}
BENCHMARK (BM_AdsrLin);

// Argument 0: shape number; argument 1: 1 with sample-and-hold and smoothing switched on.
static void BM_LfoModule (benchmark::State& state)
{
    LfoModule lfo;
    lfo.set_sample_freq (sampleRate);
    lfo.set_type ((int)state.range (0));
    lfo.set_period (0.25f);
    lfo.set_variation (0, 0.25f);
    lfo.set_variation (1, 0.5f);

    if (state.range (1) != 0)
    {
        lfo.set_snh (0.1f);
        lfo.set_smooth (0.05f);
    }

    run_blocks (state, [&]
                {
        lfo.tick (blockSize);
        benchmark::DoNotOptimize (lfo.get_val()); });
}
BENCHMARK (BM_LfoModule)->ArgNames ({ "shape", "snh_smooth" })->ArgsProduct ({ benchmark::CreateDenseRange (0, LfoModule::numShapes - 1, 1), { 0, 1 } });
