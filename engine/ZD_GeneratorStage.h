#pragma once

#include "engine/GeneratorStage.h"
#include "engine/VintageMod.h"
#include "parameters/Kortan_XModParameter.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StaticParameter.h"
#include "parameters/Value.h"
#include "parameters/Vellix_XModdedProcessor.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** The oscillator stage of one voice: it wraps the oscillator core (VCO 1, the
    sub-oscillator and the noise), binds the eight oscillator parameters, follows the global
    tuning of the per-user settings, applies the voice's vintage deviation and unison detune
    to VCO 1, and holds the depths and gains with which the voice's control step modulates
    pitch and pulse width.

    Handlers, setSampleRate, setBuffers and vcoTuneCallback run on the audio thread (or while
    audio is stopped). The tuning and "Vintage" listeners may run on the message thread: they
    only store what changed, and the audio thread applies it at its next parameter drain. */
class ZD_GeneratorStage : public Vellix_XModdedProcessor,
                          public zandrel::Value<float>::Listener,
                          public juce::ValueTree::Listener
{
public:
    /** The stage listens to userState from here on; the voice adds it to its "Vintage"
        value's listeners. */
    ZD_GeneratorStage (juce::AudioProcessorValueTreeState& state, std::shared_ptr<juce::ValueTree> userState,
                       zandrel::ohm::mppi::TimeUnit& timeUnit, VintageMod& vintageMod);
    ~ZD_GeneratorStage() override;

    /** oscillatorRate is the rate the core runs at, twice the host rate. The stage's
        parameters are ticked once per host-rate sub-block, so they get the host rate: their
        LFOs and envelopes then keep their speed. */
    void setSampleRate (float oscillatorRate) override;

    /** The core writes bank buffers 0, 8, 2, 3, 6 and 7. */
    void setBuffers (VoiceBufferBank& bank) override;

    /** Applies a tuning or "Vintage" change stored since the last drain, then drains. */
    void processParameterChangeQueue (int numSamples) override;

    /** A tuning or "Vintage" change waiting counts as well. */
    bool hasParameterWork() const noexcept override;

    /** Sets VCO 1's detune from the vintage deviation and, while Unison is on, the unison
        detune in semitones; the int argument is not used. Audio thread. */
    void vcoTuneCallback (int, float detuneSemitones);

    /** The voice's "Vintage" value changed: VCO 1 keeps the vintage deviation alone. */
    void valueChanged (zandrel::Value<float>* value) override;

    /** A GlobalTuning change of the per-user settings (message thread). */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Whether pitch modulation applies in this control update; counts down a limited
        number of updates. -1 means no end and is never counted down. */
    bool takePitchModUpdate() noexcept;

    /** The tuning and vintage changes stored by the listeners. Audio thread. */
    void applyPendingChanges() noexcept;

    std::shared_ptr<juce::ValueTree> userState;
    GeneratorStage core;

    Kortan_XModParameter pwmLfoDepthParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter pwmEnvDepthParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter vcoEnvDepthParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter fmEnvDepthParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };
    Kortan_XModParameter pulseWidthParameter { timeUnit, 1, 2, zandrel::XModParameterType::Additive };
    Kortan_XModParameter pwmDepthParameter { timeUnit, 1, 1, zandrel::XModParameterType::Additive };

    /** Pitch units per unit of the LFO, envelope and sample-and-hold modulation terms. */
    struct PitchModGains
    {
        float gainLfo = 16384.0f;
        float gainEnv = 51882.668f;
        float gainSampleHold = 0.0f;
    };

    PitchModGains pitchModGains;
    std::int32_t pitchModCount = 0;

    zandrel::StaticParameter vcoLfoModeParameter;
    zandrel::StaticParameter noiseTypeParameter;

    VintageMod* const vintageMod;

private:
    void setPulseWidth (float value);
    void enableFullPitchModulation() noexcept;
    void updateTopPitchAndNoise() noexcept;

    std::atomic<float>* unisonValue = nullptr;
    const juce::Identifier vintageName { ParameterIDs::Vintage };

    // Raised by the listeners on the message thread, collected by the audio thread.
    std::atomic<bool> tuningChanged { false };
    std::atomic<bool> vintageChanged { false };

    JUCE_DECLARE_NON_COPYABLE (ZD_GeneratorStage)
};
