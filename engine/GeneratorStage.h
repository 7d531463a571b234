#pragma once

#include "engine/Biquad.h"
#include "engine/NoiseGen.h"
#include "engine/OscWavetableSub.h"

#include <atomic>
#include <cstdint>

/** The oscillator core of one voice: VCO 1 (saw and pulse), the sub-oscillator one
    octave below it (square) and the noise source, all running at twice the host rate.

    The owning stage and the voice write the pitch terms and pulse-width values
    directly, then ask for the final pitches to be recomputed. Pitches are in units of
    65536 per octave; pitch 0 is tuning / 2^5.75 Hz.
*/
class GeneratorStage
{
public:
    using Oscillator = zandrel::ohm::dsp::OscWavetableSub<zandrel::ohm::dsp::Interpolator::CubicHermite, 12, 12, short, 1, 2>;

    GeneratorStage();
    virtual ~GeneratorStage() = default;

    GeneratorStage (const GeneratorStage&) = delete;
    GeneratorStage& operator= (const GeneratorStage&) = delete;

    /** The band-limited saw set shared by every oscillator of the process, laid out as
        Oscillator::Data describes. Built on first use (thread-safe), never changed. */
    static const short* init_and_use_saw_wavetable();

    /** Pitch of the Nyquist frequency of an oscillator running at sampleRate. */
    static int compute_top_pitch (float sampleRate, float tuning) noexcept;

    /** Recomputes VCO 1's final pitch; a result of 0 or below leaves the oscillator as it was. */
    void compute_and_update_vco_1_final_pitch() noexcept;

    /** Recomputes the sub-oscillator's final pitch (no detune, no LFO mode) and reprograms it. */
    void compute_and_update_vco_3_final_pitch() noexcept;

    /** Takes pwBase + pwMod as VCO 1's next pulse width. A widening that would put the
        present cycle position inside the added part of the pulse (an extra edge) waits
        for a later call. */
    void update_pulse_width() noexcept;

    /** n samples of noise coloured by the selected filter; n <= 0 does nothing. */
    void render_noise (float* out, long n) noexcept;

    float sampleRate = 88200.0f;
    std::atomic<float> tuning { 440.0f };

    float pwmLfoDepth = 0.0f;
    float pwmEnvDepth = 0.0f;
    float vcoEnvDepth = 0.0f;

    int notePitch = 0;
    int vco1Detune = 0;
    int modPitch = 0;
    int vco1FinalPitch = 0;
    int subOffset = -65532; // one octave down plus 4 units
    int subFinalPitch = 0;
    int commonPitch = 0;

    float pwBase = 0.5f;
    float pwMod = 0.0f;
    std::uint32_t pendingPulsePhase = Oscillator::halfCycle;
    std::int16_t pendingPulseDc = 0;
    bool pendingPulse = false;
    bool vcoLfoMode = false;

    Oscillator vco1;
    Oscillator sub;
    NoiseGen noiseGen;
    zandrel::ohm::dsp::Biquad* noiseFilter = &noiseGen.get_filter_a();

    // Voice buffer bank slots, in order: output, noise, VCO 1 saw and pulse, sub saw and pulse.
    float* outputBuffer = nullptr;
    float* noiseBuffer = nullptr;
    float* vco1SawBuffer = nullptr;
    float* vco1PulseBuffer = nullptr;
    float* subSawBuffer = nullptr;
    float* subPulseBuffer = nullptr;
};
