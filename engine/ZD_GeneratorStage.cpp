/*
 * Connects the voice oscillator core to its parameters and to two outside sources: the vintage
 * value and the global tuning in the user state tree. Handlers on the audio thread write core
 * fields directly. Changes arriving from other threads only set tuningChanged or vintageChanged
 * and signal tickQueue. applyPendingChanges runs first in each processParameterChangeQueue drain
 * and recomputes the pitches derived from those changes. hasParameterWork counts both flags as
 * work, so a stage holding a pending change is not treated as idle.
 */
#include "engine/ZD_GeneratorStage.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"

#include <algorithm>
#include <cmath>

ZD_GeneratorStage::ZD_GeneratorStage (juce::AudioProcessorValueTreeState& state, std::shared_ptr<juce::ValueTree> userStateToUse,
                                      zandrel::ohm::mppi::TimeUnit& unit, VintageMod& vintage)
    : Vellix_XModdedProcessor (state, unit, 48000.0f)
    , userState (std::move (userStateToUse))
    , vintageMod (&vintage)
{
    // May be null when no Unison parameter exists; vcoTuneCallback checks for that before reading
    // it.
    unisonValue = state.getRawParameterValue (ParameterIDs::Unison);

    initialiseXModParameter (pulseWidthParameter, [this] (float value) { setPulseWidth (value); }, ParameterIDs::VCO1PulseWidth, 1);

    initialiseXModParameter (pwmDepthParameter, [this] (float depth)
                             {
                                 // Only a depth of 0 clears the live width modulation; any other
                                 // depth leaves pwMod unchanged.
                                 if (depth == 0.0f)
                                     core.pwMod = 0.0f;
                             },
                             ParameterIDs::VCO1PulseWidthModDepth, 1);

    initialiseXModParameter (pwmLfoDepthParameter, [this] (float depth) { core.pwmLfoDepth = depth * 0.25f; }, ParameterIDs::PwmLfoDepth, 1);
    initialiseXModParameter (pwmEnvDepthParameter, [this] (float depth) { core.pwmEnvDepth = depth / -2.222f; }, ParameterIDs::PwmEnvDepth, 1);
    // Any delivery, whatever its value, switches on full pitch modulation.
    initialiseXModParameter (fmEnvDepthParameter, [this] (float) { enableFullPitchModulation(); }, ParameterIDs::VCO1FmEnvDepth, 1);

    initialiseXModParameter (vcoEnvDepthParameter, [this] (float depth)
                             {
                                 enableFullPitchModulation();
                                 core.vcoEnvDepth = depth;
                             },
                             ParameterIDs::VCOEnvDepth, 1);

    initialiseParameter (noiseTypeParameter, [this] (float value)
                         {
                             core.noiseFilter = value != 0.0f ? &core.noiseGen.get_filter_b() : &core.noiseGen.get_filter_a();
                         },
                         ParameterIDs::NoiseType);

    initialiseParameter (vcoLfoModeParameter, [this] (float value)
                         {
                             core.vcoLfoMode = value != 0.0f;
                             // The mode affects VCO 1's final pitch, so that pitch is recomputed
                             // at once.
                             core.compute_and_update_vco_1_final_pitch();
                         },
                         ParameterIDs::VCOLfoMode);

    if (userState != nullptr)
        userState->addListener (this);
}

ZD_GeneratorStage::~ZD_GeneratorStage()
{
    vintageMod->vintageValue.removeListener (this);

    if (userState != nullptr)
        userState->removeListener (this);
}

void ZD_GeneratorStage::setPulseWidth (float value)
{
    // For example, a value of 0.2 gives a base width of 0.3.
    core.pwBase = 0.5f - value;

    // Written so that a NaN width takes the lower limit.
    const auto w = core.pwBase + core.pwMod;
    // Clamps the width to 0.01 .. 0.499. A NaN fails the first test and becomes 0.01.
    const auto width = w > 0.01f ? std::min (w, 0.499f) : 0.01f;

    // The width as a fraction of a 32-bit phase cycle: 0.3 × 2^32 ≈ 1288490188. Because the width
    // is at most 0.499, the value fits in int32.
    core.pendingPulsePhase = (std::uint32_t) (std::int32_t) ((double) width * 4294967296.0);
    // The top 15 bits of the phase give width × 32768, here about 9830, so the DC term is 16384 −
    // 9830 = 6554.
    core.pendingPulseDc = (std::int16_t) (16384 - (std::int32_t) (core.pendingPulsePhase >> 17));
    // Only the pending values and their mark are set; the running pulse fields are not written
    // here.
    core.pendingPulse = true;
}

void ZD_GeneratorStage::enableFullPitchModulation() noexcept
{
    // One octave per unit of LFO and of sample-and-hold, 7.5 octaves per unit of envelope.
    pitchModGains = { 65536.0f, 491520.0f, 65536.0f };
    // A count of −1 never reaches 0, so takePitchModUpdate keeps returning true from now on.
    pitchModCount = -1;
}

// A count of 0 stops updates, a positive count allows that many more, and a negative count allows
// updates without end.
bool ZD_GeneratorStage::takePitchModUpdate() noexcept
{
    if (pitchModCount == 0)
        return false;

    if (pitchModCount > 0)
        --pitchModCount;

    return true;
}

//==============================================================================
void ZD_GeneratorStage::updateTopPitchAndNoise() noexcept
{
    // The top pitch depends on both the sample rate and the tuning, and VCO 1 and the sub share
    // it.
    const auto top = GeneratorStage::compute_top_pitch (core.sampleRate, core.tuning.load());
    core.vco1.set_top_pitch (top);
    core.sub.set_top_pitch (top);
    core.noiseGen.set_sample_freq (core.sampleRate);
}

void ZD_GeneratorStage::setSampleRate (float oscillatorRate)
{
    // Rejects 0, negative and NaN rates, keeping the previous state.
    if (! (oscillatorRate > 0.0f))
        return;

    core.sampleRate = oscillatorRate;
    // Cleared because updateTopPitchAndNoise reads the current tuning straight after.
    tuningChanged = false; // the tuning is read now
    updateTopPitchAndNoise();

    // The parameters run at half the oscillator rate: 96000 Hz gives them 48000 Hz.
    Vellix_XModdedProcessor::setSampleRate (0.5f * oscillatorRate);
}

void ZD_GeneratorStage::setBuffers (VoiceBufferBank& bank)
{
    Vellix_XModdedProcessor::setBuffers (bank);

    core.outputBuffer = bank[0].data();
    core.noiseBuffer = bank[8].data();
    core.vco1SawBuffer = bank[2].data();
    core.vco1PulseBuffer = bank[3].data();
    core.subSawBuffer = bank[6].data();
    core.subPulseBuffer = bank[7].data();
}

void ZD_GeneratorStage::processParameterChangeQueue (int numSamples)
{
    // Pending tuning and vintage changes are applied before the base drain.
    applyPendingChanges();
    Vellix_XModdedProcessor::processParameterChangeQueue (numSamples);
}

bool ZD_GeneratorStage::hasParameterWork() const noexcept
{
    return tuningChanged.load() || vintageChanged.load() || Vellix_XModdedProcessor::hasParameterWork();
}

void ZD_GeneratorStage::applyPendingChanges() noexcept
{
    // Plain loads first: an idle block is spared the locked exchanges.
    if (tuningChanged.load (std::memory_order_acquire) && tuningChanged.exchange (false))
    {
        updateTopPitchAndNoise();
        core.compute_and_update_vco_1_final_pitch();
        core.compute_and_update_vco_3_final_pitch();
    }

    if (vintageChanged.load (std::memory_order_acquire) && vintageChanged.exchange (false))
        vcoTuneCallback (0, 0.0f);
}

//==============================================================================
void ZD_GeneratorStage::vcoTuneCallback (int, float detuneSemitones)
{
    const auto vintage = vintageMod->pitchDeviation * vintageMod->vintageValue.getValue();

    // The unison spread only applies while Unison is on.
    const auto unisonOn = unisonValue != nullptr && unisonValue->load() >= 0.5f;
    const auto semitones = unisonOn ? vintage + detuneSemitones : vintage;

    // 5461 units per semitone, rounded half up: 0.1 semitone gives 546.1, which becomes 546.
    const auto units = std::floor ((double) (semitones * 5461.0f) + 0.5);
    // Values outside the int range are clamped, and NaN or infinite values give 0.
    core.vco1Detune = std::isfinite (units) ? (int) juce::jlimit (-2147483648.0, 2147483647.0, units) : 0;
    core.compute_and_update_vco_1_final_pitch();
}

void ZD_GeneratorStage::valueChanged (zandrel::Value<float>* value)
{
    // Only the vintage value is handled; any other value is ignored.
    if (value == nullptr || value->getName() != vintageName)
        return;

    // The oscillator belongs to the audio thread: from anywhere else, only mark the change.
    if (zandrel::ScopedAudioThread::isActive())
        vcoTuneCallback (0, 0.0f);
    else
    {
        vintageChanged = true;
        tickQueue.signalActivity();
    }
}

void ZD_GeneratorStage::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != Constants::StateNodes::GlobalTuning)
        return;

    // A reference of 0 Hz or below has no pitch of its own: keep the present one.
    const auto hz = (int) tree[property];

    if (hz <= 0)
        return;

    // Message thread -> audio thread: the tuning is stored here, the pitches derived from it
    // are recomputed by the audio thread at its next drain.
    core.tuning.exchange ((float) hz);
    // The tuning is stored before the flag is raised, so the audio thread reads the new reference
    // whenever it sees the flag.
    tuningChanged = true;
    // Wakes a resting voice so the change is drained.
    tickQueue.signalActivity();
}
