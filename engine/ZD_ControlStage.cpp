/*
 * Builds the per-voice envelope and LFO control stage. The constructor gives the ADSR fixed
 * starting settings and binds each parameter to a handler that writes into the envelope, the
 * repeat flags or the LFO fields. Rate, sync and tempo changes either mark lfoRateDirty or call
 * updateLfoIncrements, which turns the rate into radians per sample once a sample rate exists.
 * setSampleRate gives one rate to both the envelope and the LFO.
 */
#include "engine/ZD_ControlStage.h"

#include "parameters/ParameterIDs.h"

#include <cmath>

ControlStage::~ControlStage() = default;

LFOStage::~LFOStage() = default;

bool LFOStage::updateLfoIncrements() noexcept
{
    // Keeps the free-running angular rate above zero, so the reciprocal below has a positive
    // divisor.
    if (lfoRate <= 0.0f)
        lfoRate = 0.0001f;

    // The negated test also rejects a NaN rate; the dirty mark keeps the work for a later call.
    if (! (lfoSampleRate > 0.0f))
    {
        lfoRateDirty = true;
        return false;
    }

    // Synced, rate r makes r cycles per two beats: at 120 BPM the same as r Hz.
    constexpr double pi = 3.14159265358979323846;
    // With sync the factor is tempo × pi / 60, which at 120 BPM is 2 pi, so a rate of 1 gives 2 pi
    // rad/s exactly as when free.
    const auto w = (double) lfoRate * (lfoSync ? (double) tempo * pi / 60.0 : 2.0 * pi);

    // At 48000 Hz and 1 Hz free, this is 2 pi / 48000 ≈ 0.000131 rad per sample.
    lfoPhaseIncrement = (float) (w / (double) lfoSampleRate);
    // The reciprocal of the increment: for the same case, 48000 / 2 pi ≈ 7639 samples per radian.
    lfoSamplesPerRadian = (float) ((double) lfoSampleRate / w);
    lfoRateDirty = false;
    return true;
}

//==============================================================================
ZD_ControlStage::ZD_ControlStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit, 48000.0f)
    , lfoTimeUnit (&unit)
{
    // Holds until the parameters deliver their values.
    adsr.set_sample_freq (44100.0f);
    adsr.set_attack_time (10.0f);
    adsr.set_decay_time (10.0f);
    adsr.set_sustain_level (0.5f);
    adsr.set_release_time (10.0f);
    adsr.releaseEps = 0.01f;

    // The envelope handlers forward the delivered seconds or level straight to the ADSR.
    initialiseXModParameter (attackParameter, [this] (float seconds) { adsr.set_attack_time (seconds); }, ParameterIDs::ADSRAttack, 1);
    initialiseXModParameter (decayParameter, [this] (float seconds) { adsr.set_decay_time (seconds); }, ParameterIDs::ADSRDecay, 1);
    initialiseXModParameter (sustainParameter, [this] (float level) { adsr.set_sustain_level (level); }, ParameterIDs::ADSRSustain, 1);
    initialiseXModParameter (releaseParameter, [this] (float seconds) { adsr.set_release_time (seconds); }, ParameterIDs::ADSRRelease, 1);
    initialiseParameter (repeatParameter, [this] (float value) { setRepeatMode (value); }, ParameterIDs::ADSRRepeat);

    initialiseXModParameter (rateParameter, [this] (float rate)
                             {
                                 // Only stores and marks the rate; the increments are not
                                 // recomputed here.
                                 lfoRate = rate;
                                 lfoRateDirty = true;
                             },
                             ParameterIDs::LFOFreq, 1);

    initialiseParameter (retriggerParameter, [this] (float value) { lfoRetrigger = value != 0.0f; }, ParameterIDs::LFORetrigger);

    initialiseParameter (syncParameter, [this] (float value)
                         {
                             lfoSync = value != 0.0f;
                             lfoRateDirty = true;
                         },
                         ParameterIDs::LFOSync);

    initialiseXModParameter (sineParameter, [this] (float amount) { sineAmount = amount; }, ParameterIDs::SineLfo, 1);
    initialiseXModParameter (squareParameter, [this] (float amount) { squareAmount = amount; }, ParameterIDs::SquareLfo, 1);
}

ZD_ControlStage::~ZD_ControlStage() = default;

// Value 0 repeats without a held key, 1 turns repeat off, and 2 repeats with a held key.
void ZD_ControlStage::setRepeatMode (float value)
{
    // Any other value leaves the mode as it is.
    switch ((int) value)
    {
        case 0:
            repeatEnabled = true;
            repeatFree = true;
            repeatModeChanged = true;
            break;
        case 1:
            repeatEnabled = false;
            repeatFree = false;
            repeatModeChanged = true;
            break;
        case 2:
            repeatEnabled = true;
            repeatFree = false;
            repeatModeChanged = true;
            break;
        default:
            break;
    }

    // Runs after every delivery, including values that matched no case and left repeatModeChanged
    // as it was.
    if (onRepeatModeChanged)
        onRepeatModeChanged();
}

void ZD_ControlStage::setSampleRate (float rate)
{
    sampleRate = rate;
    envelopeSampleRate = rate;
    adsr.set_sample_freq (rate);
    lfoSampleRate = rate;
    // The result is ignored: with a rate of 0 or below, the increments stay marked dirty.
    updateLfoIncrements();
}

void ZD_ControlStage::setBuffers (VoiceBufferBank& bank)
{
    Vellix_XModdedProcessor::setBuffers (bank);
    adsrBuffer = bank[11].data();
}

void ZD_ControlStage::tempoChanged (float)
{
    // Reads the tempo from the LFO's own time unit, not from the argument.
    tempo = (float) lfoTimeUnit->get_tempo();

    if (lfoSampleRate <= 0.0f)
    {
        lfoRateDirty = true;
        // With no rate yet, nothing can be computed, so the change is only marked and a resting
        // voice is woken.
        tickQueue.signalActivity(); // a voice at rest looks again
    }
    else
        updateLfoIncrements();
}
