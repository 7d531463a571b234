#pragma once

#include "engine/ExpRamp.h"
#include "engine/Filter.h"
#include "engine/LinearRamp.h"
#include "engine/SwitchCrossfade.h"
#include "engine/Tuning.h"

#include <limits>

/** The ready-to-use values of a voice's mixer, filter and amplifier: source levels,
    cutoff smoothing and offsets, the filter itself and the amplifier ramps. The mixer
    stage's parameter handlers write them; the voice's block processing reads them.
    Audio thread only, after construction. */
class MixerStage
{
public:
    MixerStage() = default;
    virtual ~MixerStage();

    /** The cutoff for the next numSamples host samples, from the smoothed base cutoff,
        the modulation and the velocity offset (octaves) and the upper limit; designs the
        filter for it and advances the smoothing. Returns the cutoff in Hz. */
    float updateCutoff (int numSamples) noexcept;

    /** (filterVelocity - 1) x cutoffVelocityAmount x 3 octaves. */
    void updateVelocityCutoffOffset() noexcept;

    /** The envelope-depth level the amplifier moves to for the present velocity:
        ((noteVelocity^2 - 1) x vcaVelocityAmount + 1) x vcaEnvDepth. */
    void retargetVcaLevel() noexcept;

    float sampleRate = 44100.0f;
    float vcaEnvDepthSetting = 0.0f;
    float vcaGainSetting = 0.0f;

    // Voice buffer bank slots (16-bit signals occupy the first half of their slot).
    float* vco1SawBuffer = nullptr; // 2
    float* vco1PulseBuffer = nullptr; // 3
    float* filterOutputBuffer = nullptr; // 4
    float* subSawBuffer = nullptr; // 6
    float* subPulseBuffer = nullptr; // 7
    float* noiseBuffer = nullptr; // 8
    float* sampleHoldInputBuffer = nullptr; // 9
    float* mixBuffer = nullptr; // 10
    float* envelopeBuffer = nullptr; // 11
    float* scratchBuffer1 = nullptr; // 12
    float* scratchBuffer2 = nullptr; // 13
    float* outputBuffer = nullptr; // 15

    Filter filter;
    ExpRamp cutoffRamp { 44100.0f, 0.1f, 16000.0f, 0.01f };
    float cutoffVelocityAmount = 0.0f;
    float modulationExponent = 0.0f; // octaves, from the voice's modulation sum
    float velocityCutoffOffset = 0.0f;
    float filterVelocity = 0.0f;
    float maxCutoff = 0.0f;
    bool cutoffDirty = true; // the cutoff inputs changed since the last updateCutoff
    double cutoffOctaves = std::numeric_limits<double>::quiet_NaN(); // updateCutoff's last inputs (NaN: none yet)
    float cutoffBase = 0.0f;
    float cutoffProduct = 0.0f; // and the cutoff they gave before the limit
    SwitchCrossfade switchCrossfade;
    Tuning tuning;

    // Source levels; they count samples at twice the host rate once the rate is set.
    LinearRamp noiseLevel { 0.005f, 44100.0f, 0.0f };
    LinearRamp sawLevel { 0.005f, 44100.0f, 0.0f };
    LinearRamp pulseLevel { 0.005f, 44100.0f, 0.0f };
    LinearRamp subLevel { 0.005f, 44100.0f, 0.0f };

    float vcaVelocityAmount = 0.0f;
    float vcaEnvDepth = 0.0f;
    LinearRamp vcaGainRamp { 0.005f, 44100.0f, 0.0f };
    LinearRamp vcaLevelRamp { 0.005f, 44100.0f, 0.0f };
    float noteVelocity = 1.0f;
};
