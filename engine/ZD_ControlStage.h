#pragma once

#include "engine/AdsrRC.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/StaticParameter.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <cstdint>
#include <functional>

/** The voice's main envelope with its repeat-mode flags and gate requests. */
class ControlStage
{
public:
    virtual ~ControlStage();

    float envelopeSampleRate = 0.0f;
    zandrel::ohm::dsp::AdsrRC adsr;
    float* adsrBuffer = nullptr; // the voice renders the envelope here (bank buffer 11)

    bool repeatEnabled = false; // ADSRRepeat 0 or 2: the LFO re-triggers the envelope
    bool repeatFree = false; // ADSRRepeat 0: it does so without a held key too
    bool repeatRunning = false;
    bool repeatModeChanged = false;

    bool gateOnPending = false;
    bool gateOffPending = false;
    bool gateOffFirst = false;
    bool envelopeActive = false;
};

/** The state of the voice LFO: rate and sync, the phase accumulator the voice advances
    once per sub-block, its outputs and their VCO 1 modulation amounts. */
class LFOStage
{
public:
    virtual ~LFOStage();

    /** Recomputes the phase increment from the rate, the sync and the tempo; a rate of 0 or
        below is stored as 0.0001. Without a sample rate nothing is computed and the rate
        stays marked, so the voice never divides by 0. Returns whether it computed. */
    bool updateLfoIncrements() noexcept;

    float lfoSampleRate = 0.0f;
    float tempo = 120.0f; // beats per minute of the LFO time unit
    float lfoRate = 1.0f; // cycles per second, or per two beats when synced
    bool lfoSync = false;
    bool lfoRetrigger = false;
    double lfoPhase = 0.0; // radians, 0 .. 2 pi
    float lfoPhaseIncrement = 0.0f; // radians per sample
    float lfoSamplesPerRadian = 0.0f;
    float sineOut = 0.0f;
    float squareOut = 0.0f;
    std::int64_t lfoEventDistance = 0;
    bool lfoEdge = false;
    bool lfoRateDirty = false;
    bool lfoRestartRequest = false;
    bool lfoResetRequest = false;

    float sineAmount = 0.0f; // VCO 1 frequency modulation by sineOut
    float squareAmount = 0.0f; // VCO 1 frequency modulation by squareOut
};

/** The per-voice modulation source stage: the main ADSR with its repeat modes and the voice
    LFO, driven by ADSRAttack .. ADSRRelease, ADSRRepeat, LFOFreq, LFORetrigger, LFOSync,
    SineLfo and SquareLfo. It listens to the processor's LFO time unit.

    The voice's control step reads and writes the members of both parts directly. Handlers,
    setSampleRate, setBuffers and tempoChanged run on the audio thread (or while audio is
    stopped). */
class ZD_ControlStage : public Vellix_XModdedProcessor,
                        public ControlStage,
                        public LFOStage
{
public:
    /** The rate arrives with setSampleRate. */
    ZD_ControlStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& lfoTimeUnit);
    ~ZD_ControlStage() override;

    /** The host rate for the envelope and the LFO. The stage's parameters get their rate
        through the voice's parameter list. */
    void setSampleRate (float rate) override;

    /** adsrBuffer = bank buffer 11. */
    void setBuffers (VoiceBufferBank& bank) override;

    /** Takes the LFO time unit's tempo (the argument is not used) and recomputes the LFO
        increments, or marks them when the rate is not known yet. */
    void tempoChanged (float bpm) override;

    zandrel::ohm::mppi::TimeUnit* const lfoTimeUnit;

    Kortan_XModParameter attackParameter { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter decayParameter { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter sustainParameter { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter releaseParameter { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    zandrel::StaticParameter repeatParameter;
    Kortan_XModParameter rateParameter { timeUnit, 4, 1, zandrel::XModParameterType::Exponential };
    Kortan_XModParameter sineParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter squareParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    zandrel::StaticParameter retriggerParameter;
    zandrel::StaticParameter syncParameter;

    /** Called after every ADSRRepeat delivery; the voice installs its repeat callback. */
    std::function<void()> onRepeatModeChanged;

private:
    void setRepeatMode (float value);

    JUCE_DECLARE_NON_COPYABLE (ZD_ControlStage)
};
