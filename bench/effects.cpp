// Per-sub-block cost of the effect chain's signal paths: one 32-sample stereo sub-block at
// 48 kHz each, as the processor runs them. The tail benchmarks feed one impulse, let the
// effect ring out in silence up to the given second, then time one further second of
// silent sub-blocks: a flat cost across the arguments means the decaying tail never slows
// down into subnormal arithmetic.
//
// The AtRate cases run the delay and the reverb at 48 and 96 kHz in the processor's 64-sample
// sub-blocks and report "ns/sample": their lines hold twice the samples at 96 kHz, so a cost
// per sample that grows with the rate is time spent waiting on memory.
#include "engine/BasicMixing.h"
#include "engine/DelayCore.h"
#include "engine/DistortionCore.h"
#include "engine/MatrixReverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int subBlock = 32;
constexpr double hostRate = 48000.0;
constexpr int subBlocksPerSecond = (int) hostRate / subBlock;

/** "core%": the share of one core that running the path in real time takes. */
void reportCoreShare (benchmark::State& state)
{
    const auto audioSecondsPerCent = (double) state.iterations() * subBlock / hostRate / 100.0;
    state.counters["core%"] = benchmark::Counter (audioSecondsPerCent, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

juce::AudioBuffer<float> toneBlock()
{
    juce::AudioBuffer<float> buffer (2, subBlock);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < subBlock; ++i)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 440.0 * i / hostRate));

    return buffer;
}

/** The reverb stage's work on one sub-block: predelay and network per channel, then the
    wet signal mixed into the dry one. */
struct ReverbPath
{
    explicit ReverbPath (double rate = hostRate) { reverb.setSampleRate ((float) rate); }

    void process (juce::AudioBuffer<float>& buffer, float size, float decay)
    {
        const auto n = buffer.getNumSamples();
        reverb.process (buffer.getReadPointer (0), buffer.getReadPointer (1), wet[0].data(), wet[1].data(), n,
                        0.02f, size, decay, -0.2f);

        for (int ch = 0; ch < 2; ++ch)
            zandrel::ohm::dsp::BasicMixing::mix_1_1_vlrauto (buffer.getWritePointer (ch), wet[(size_t) ch].data(), n, 0.5f, 0.5f);
    }

    MatrixReverb reverb;
    std::vector<float> wet[2] { std::vector<float> (MatrixReverb::blockLimit), std::vector<float> (MatrixReverb::blockLimit) };
};

struct DelayPath
{
    explicit DelayPath (float feedback, double rate = hostRate)
    {
        core.setSampleRate ((float) rate);
        core.setAmount (0.7f);
        core.setFeedback (feedback);
        core.setCrossFeed (true);
        core.setDelayTimes (0.25f, 0.375f);
    }

    DelayCore core;
};

//==============================================================================
void distortionAtGain (benchmark::State& state, float gain)
{
    DistortionCore core;
    core.prepare (hostRate);
    core.setGain (gain);
    core.setTone (0.5f);
    auto buffer = toneBlock();
    const auto source = buffer;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        core.process (buffer, 0, subBlock, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportCoreShare (state);
}

void Distortion (benchmark::State& state) { distortionAtGain (state, 1.0f); }

/** Switched on at gain 0 the signal is still shaped (at the lowest drive): the same work. */
void DistortionGainZero (benchmark::State& state) { distortionAtGain (state, 0.0f); }

void Delay (benchmark::State& state)
{
    DelayPath delay (0.5f);
    auto buffer = toneBlock();
    const auto source = buffer;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        delay.core.process (buffer, 0, subBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportCoreShare (state);
}

void Reverb (benchmark::State& state)
{
    ReverbPath reverb;
    auto buffer = toneBlock();
    const auto source = buffer;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        reverb.process (buffer, 0.7f, 0.59f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportCoreShare (state);
}

//==============================================================================
/** A chord-like tone at the given rate, long enough that sub-blocks taken from it in turn
    do not repeat within a line's length. */
juce::AudioBuffer<float> toneAtRate (double rate, int length)
{
    juce::AudioBuffer<float> buffer (2, length);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            buffer.setSample (ch, i, (float) (0.2 * (std::sin (2.0 * 3.14159265358979 * 220.0 * t) + std::sin (2.0 * 3.14159265358979 * 277.2 * t)
                                                     + std::sin (2.0 * 3.14159265358979 * (329.6 + ch) * t))));
        }

    return buffer;
}

/** Runs process on successive 64-sample sub-blocks of a tone at the rate; "ns/sample" is the
    time per sample frame. Arguments: the rate, then the effect's setting in hundredths. */
template <typename Process>
void atRate (benchmark::State& state, double rate, Process&& process)
{
    constexpr int effectSubBlock = 64;
    const auto source = toneAtRate (rate, (int) rate * 2);
    juce::AudioBuffer<float> buffer (2, effectSubBlock);
    int position = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, effectSubBlock);

        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        position = (position + effectSubBlock) % (source.getNumSamples() - effectSubBlock);
    }

    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * effectSubBlock * 1.0e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Arguments: rate, size in hundredths (the factory patches use 0.6 ... 1.3). */
void ReverbAtRate (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    ReverbPath reverb (rate);
    const auto size = (float) state.range (1) / 100.0f;
    atRate (state, rate, [&] (auto& buffer)
            { reverb.process (buffer, size, 0.4f); });
}

/** Arguments: rate, the lines' delay times in hundredths of a second (left, then right 1.5 x). */
void DelayAtRate (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    DelayPath delay (0.4f, rate);
    const auto seconds = (float) state.range (1) / 100.0f;
    delay.core.setDelayTimes (seconds, 1.5f * seconds);
    atRate (state, rate, [&] (auto& buffer)
            { delay.core.process (buffer, 0, buffer.getNumSamples()); });
}

//==============================================================================
template <typename Process>
void ringOut (juce::AudioBuffer<float>& buffer, int seconds, Process&& process)
{
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    process (buffer);

    for (int i = 0; i < seconds * subBlocksPerSecond; ++i)
    {
        buffer.clear();
        buffer.setNotClear();
        process (buffer);
    }
}

void ReverbTail (benchmark::State& state)
{
    // Decay 0.3: the tail falls by about 70 dB per second, through the whole float range
    // within the minute.
    ReverbPath reverb;
    juce::AudioBuffer<float> buffer (2, subBlock);
    auto process = [&] (auto& b)
    { reverb.process (b, 0.2f, 0.3f); };
    ringOut (buffer, (int) state.range (0), process);

    for (auto _ : state)
    {
        buffer.clear();
        buffer.setNotClear();
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

void DelayTail (benchmark::State& state)
{
    DelayPath delay (0.5f);
    juce::AudioBuffer<float> buffer (2, subBlock);
    auto process = [&] (auto& b)
    { delay.core.process (b, 0, subBlock); };
    ringOut (buffer, (int) state.range (0), process);

    for (auto _ : state)
    {
        buffer.clear();
        buffer.setNotClear();
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (Distortion);
BENCHMARK (DistortionGainZero);
BENCHMARK (Delay);
BENCHMARK (Reverb);
BENCHMARK (ReverbAtRate)->ArgsProduct ({ { 48000, 96000 }, { 60, 89, 129 } });
BENCHMARK (DelayAtRate)->ArgsProduct ({ { 48000, 96000 }, { 25, 50 } });
BENCHMARK (ReverbTail)->Arg (0)->Arg (5)->Arg (15)->Arg (30)->Arg (59)->Iterations (subBlocksPerSecond);
BENCHMARK (DelayTail)->Arg (0)->Arg (5)->Arg (15)->Arg (30)->Arg (59)->Iterations (subBlocksPerSecond);
