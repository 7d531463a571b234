#include "engine/PelmontVoice.h"

#include "engine/BasicMixing.h"
#include "engine/CpuFeatures.h"
#include "parameters/ParameterIDs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

constexpr float unitsPerNote = 5461.3335f; // 65536 / 12: notes
constexpr float unitsPerSemitone = 5461.0f; // pitch bend and detune
constexpr float keyTrackCentre = 322218.66f; // 59 semitones in pitch units

constexpr float sourceSkipLevel = 2.0e-5f;
constexpr float renderThreshold = 0.004f;
constexpr float silentGain = 1.0e-5f;
constexpr float oscillatorScale = 1.0f / 16384.0f; // full scale of the 16-bit oscillators
constexpr float filterRestLevel = 1.0e-9f; // 180 dB under the oscillators' full scale

/** A pitch sum in pitch units as the oscillators take it: truncated, limited to int. */
int toPitchUnits (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    constexpr auto limit = 2147483520.0f; // the largest float below 2^31
    return (int) std::clamp (value, -limit, limit);
}

std::int64_t toSampleDistance (double samples) noexcept
{
    // NaN and negative distances count as an event now; the loop never gets a 0-length run.
    if (! (samples > 0.0))
        return 0;

    constexpr auto limit = (double) (std::numeric_limits<std::int64_t>::max() / 2);
    return (std::int64_t) std::min (samples, limit);
}

/** Whether the mixer will take a source whose level moves across a run of n samples:
    the question mixSources asks, on a copy of the level. */
bool levelSounds (LinearRamp level, int n) noexcept
{
    const auto start = (float) level.current;
    level.advance (n);
    return start + (float) level.current > sourceSkipLevel;
}

short* oscillatorSlot (VoiceBufferBank& bank, int index) noexcept
{
    // A 16-bit signal occupies the first half of its float slot.
    return reinterpret_cast<short*> (bank[(size_t) index].data());
}
} // namespace

//==============================================================================
void PelmontVoice::Glide::updateCoefficient() noexcept
{
    coefficient = time > 0.0f && rate > 0.0f ? std::exp (std::log (endDistance) / (time * rate)) : 0.0f;
}

void PelmontVoice::Glide::restartFromPresentPosition() noexcept
{
    segment.target = 1.0f;
    segment.eps = endDistance;
    segment.coef = coefficient;
    segment.start (segment.get_value());
}

void PelmontVoice::Glide::startTowards (float pitch) noexcept
{
    from = value();
    to = pitch;
    segment.target = 1.0f;
    segment.eps = endDistance;
    segment.coef = coefficient;
    segment.start (0.0f);
}

//==============================================================================
void PelmontVoice::Bend::moveTo (float semitones) noexcept
{
    target = semitones;

    if (! (time > 0.0f && rate > 0.0f) || (double) target == current)
    {
        current = target;
        reached = target;
        step = 0.0;
        return;
    }

    step = ((double) target - current) / ((double) time * (double) rate);
}

void PelmontVoice::Bend::advance (int numSamples) noexcept
{
    if (step == 0.0)
        return;

    current += numSamples * step;

    if ((current - (double) target) * step >= 0.0)
    {
        current = target;
        reached = target;
        step = 0.0;
    }
}

void PelmontVoice::Bend::setRate (float newRate) noexcept
{
    if (! (newRate > 0.0f))
        return;

    step *= (double) rate / (double) newRate;
    rate = newRate;
}

//==============================================================================
const std::vector<zandrel::Parameter*>& PelmontVoice::parameterListOf (const zandrel::AudioProcessorBase& stage) noexcept
{
    return stage.*(&PelmontVoice::parameters);
}

const std::vector<zandrel::XModParameter*>& PelmontVoice::xModParameterListOf (const Vellix_XModdedProcessor& stage) noexcept
{
    return stage.*(&PelmontVoice::xModParameters);
}

//==============================================================================
PelmontVoice::PelmontVoice (int index,
                            VoiceBufferBank& bankToUse,
                            juce::AudioProcessorValueTreeState& tree,
                            std::shared_ptr<juce::ValueTree> userState,
                            zandrel::ohm::mppi::TimeUnit& xModUnit,
                            zandrel::ohm::mppi::TimeUnit& lfoUnit,
                            zandrel::Value<juce::SynthesiserVoice*>& lastAllocatedVoice,
                            SequencerVoiceInterface& sequencerToUse,
                            std::atomic<std::uint32_t>* sharedWorkMarks)
    : Vellix_XModdedProcessor (tree, xModUnit, 48000.0f)
    , voiceIndex (index)
    , bufferBank (&bankToUse)
    , xModTimeUnit (&xModUnit)
    , sequencer (&sequencerToUse)
    , lastVoiceSlot (lastAllocatedVoice)
    , vintageMod (index)
    , generatorStage (tree, std::move (userState), xModUnit, vintageMod)
    , mixerStage (tree, xModUnit)
    , controlStage (tree, lfoUnit)
    , sampleHoldStage (tree, xModUnit)
    , portamento (xModUnit, 1, 1, zandrel::XModParameterType::Additive)
    , fmShDepth (xModUnit, 1, 1, zandrel::XModParameterType::Additive)
    , restClockBit (sharedWorkMarks != nullptr && juce::isPositiveAndBelow (index, 32) ? std::uint32_t { 1 } << index : 0)
    , workMark (restClockBit != 0 ? zandrel::WorkMark { sharedWorkMarks, restClockBit } : zandrel::WorkMark { &ownWorkMark, 1 })
    , lfoTempoWatch (lfoUnit, workMark)
{
    split.lane = { &mixerStage.mixerStage.filter, split.filterInput.data(), split.filtered, split.runs.data(), 0 };

    for (auto* stage : { static_cast<zandrel::AudioProcessorBase*> (this),
                         static_cast<zandrel::AudioProcessorBase*> (&generatorStage),
                         static_cast<zandrel::AudioProcessorBase*> (&mixerStage),
                         static_cast<zandrel::AudioProcessorBase*> (&controlStage),
                         static_cast<zandrel::AudioProcessorBase*> (&sampleHoldStage) })
        stage->signalWorkTo (workMark);

    unisonValue = tree.getRawParameterValue (ParameterIDs::Unison);
    polyphonyValue = tree.getRawParameterValue (ParameterIDs::Polyphony);

    setBuffers (*bufferBank);

    // Settling the ramps at a note start reaches every parameter the voice depends on.
    for (const auto* stage : { static_cast<const zandrel::AudioProcessorBase*> (&generatorStage),
                               static_cast<const zandrel::AudioProcessorBase*> (&mixerStage),
                               static_cast<const zandrel::AudioProcessorBase*> (&controlStage),
                               static_cast<const zandrel::AudioProcessorBase*> (&sampleHoldStage) })
    {
        const auto& list = parameterListOf (*stage);
        parameters.insert (parameters.end(), list.begin(), list.end());
    }

    const auto& sequencerList = sequencer->getParameterList();
    parameters.insert (parameters.end(), sequencerList.begin(), sequencerList.end());

    bindOwnParameters();

    // Each voice's random LFO shapes draw their own numbers, the same in every instance.
    for (const auto* stage : { static_cast<const Vellix_XModdedProcessor*> (&generatorStage),
                               static_cast<const Vellix_XModdedProcessor*> (&mixerStage),
                               static_cast<const Vellix_XModdedProcessor*> (&controlStage),
                               static_cast<const Vellix_XModdedProcessor*> (&sampleHoldStage),
                               static_cast<const Vellix_XModdedProcessor*> (this) })
        for (auto* parameter : xModParameterListOf (*stage))
            parameter->xLfo.setSeedIndex (voiceIndex);

    glide.time = 0.0f;
    glide.updateCoefficient();
    glide.restartFromPresentPosition();
    bend = Bend {};

    vintageMod.vintageValue.addListener (&generatorStage);
    controlStage.onRepeatModeChanged = [this]
    { onRepeatModeChanged(); };
}

PelmontVoice::~PelmontVoice() = default;

void PelmontVoice::bindOwnParameters()
{
    initialiseXModParameter (
        portamento, [this] (float seconds)
        { setGlideTime (seconds); },
        ParameterIDs::Portamento, 1);
    initialiseParameter (bendRange, {}, ParameterIDs::BendRange);
    initialiseParameter (
        octaveShift, [this] (float octaves)
        { setOctaveShift (octaves); },
        ParameterIDs::OctaveShift);
    initialiseXModParameter (
        fmShDepth, [this] (float depth)
        { setSampleHoldFmDepth (depth); },
        ParameterIDs::VCO1FmShDepth, 1);
    initialiseParameter (panSpread, {}, ParameterIDs::PanSpread);
    initialiseParameter (panMode, {}, ParameterIDs::PanMode);
}

void PelmontVoice::setGlideTime (float seconds)
{
    // A glide in progress continues at the new speed.
    glide.time = seconds;
    glide.updateCoefficient();
    glide.restartFromPresentPosition();
}

void PelmontVoice::setOctaveShift (float octaves)
{
    const auto whole = std::isfinite (octaves) ? std::floor (octaves + 0.5f) : 0.0f;
    octaveOffset = (float) ((std::int64_t) whole * 65536);
    octaveChanged = true;
}

void PelmontVoice::setSampleHoldFmDepth (float depth)
{
    fmShDepthValue = depth;
    sampleHoldStage.refreshInputScaling();
}

void PelmontVoice::onRepeatModeChanged()
{
    if (! controlStage.repeatFree)
    {
        loopingEnvelope = false;
        return;
    }

    // The voice started last runs its repeating envelope without a key.
    loopingEnvelope = true;

    if (lastVoiceSlot.getValue() == ownerVoice)
        isActive = true;
}

//==============================================================================
void PelmontVoice::setSampleRate (float rate)
{
    if (! (rate > 0.0f && std::isfinite (rate)))
        return;

    oversampledRate = 2.0f * rate;
    controlStage.setSampleRate (rate);
    generatorStage.setSampleRate (oversampledRate);
    mixerStage.setSampleRate (rate);
    sampleHoldStage.setSampleRate (rate);

    glide.rate = rate;
    glide.updateCoefficient();
    glide.restartFromPresentPosition();

    panRamp.setRate (rate);
    bend.setRate (rate);

    // Every parameter in the list, the stages' included, is ticked once per host-rate
    // sub-block, so all of them count time at the host rate.
    Vellix_XModdedProcessor::setSampleRate (rate);
    wake();
}

void PelmontVoice::settleParameters()
{
    // The handlers run here, outside the blocks that would notice what they change.
    Vellix_XModdedProcessor::settleParameters();
    wake();
}

void PelmontVoice::setBuffers (VoiceBufferBank& bank)
{
    wake();
    Vellix_XModdedProcessor::setBuffers (bank);
    bufferBank = &bank;

    generatorStage.setBuffers (bank);
    mixerStage.setBuffers (bank);
    controlStage.setBuffers (bank);
    sampleHoldStage.setBuffers (bank);

    leftBuffer = bank[0].data();
    rightBuffer = bank[1].data();
    monoBuffer = bank[15].data();

    controlStage.adsr.section = zandrel::ohm::dsp::AdsrRC::idle;
    controlStage.adsr.value = 0.0f;

    for (const auto index : { 2, 3, 6, 7, 8, 9, 10, 11, 12, 15 })
        std::memset (bank[(size_t) index].data(), 0, sizeof (bank[(size_t) index]));

    auto& m = mixerStage.mixerStage;
    m.filter.clear();
    m.filter.resetPole (m.tuning);
    generatorStage.core.noiseGen.clear_filters();
    sampleHoldStage.heldValue = 0.0f;
    sampleHoldStage.laggedValue = 0.0f;

    m.cutoffRamp.jumpToDestination();

    for (auto* level : { &m.noiseLevel, &m.sawLevel, &m.pulseLevel, &m.subLevel })
        level->snapToTarget();

    m.retargetVcaLevel();
    m.vcaGainRamp.snapToTarget();
    m.vcaLevelRamp.snapToTarget();
}

void PelmontVoice::tempoChanged (float bpm)
{
    controlStage.tempoChanged (bpm);

    for (const auto* stage : { static_cast<const Vellix_XModdedProcessor*> (&generatorStage),
                               static_cast<const Vellix_XModdedProcessor*> (&sampleHoldStage),
                               static_cast<const Vellix_XModdedProcessor*> (&mixerStage) })
        for (auto* parameter : xModParameterListOf (*stage))
            parameter->xAdsr.updateTempo();

    // The voice's own two follow the tempo as well; nothing else tells them.
    Vellix_XModdedProcessor::tempoChanged (bpm);
}

//==============================================================================
void PelmontVoice::requestGateOn() noexcept
{
    wake();
    controlStage.gateOnPending = true;
    controlStage.gateOffFirst = true;
    controlStage.lfoRestartRequest = true;
}

void PelmontVoice::requestGateOff() noexcept
{
    wake();
    controlStage.gateOffPending = true;
    controlStage.gateOffFirst = false;
}

void PelmontVoice::retargetGlide() noexcept
{
    wake();
    glide.startTowards ((float) keyboard.lowest * unitsPerNote);

    // Before its first note the voice has no pitch to glide from.
    if (! glideHasPlayed)
        glide.from = glide.to;

    octaveChanged = true;
}

void PelmontVoice::releaseModulationEnvelopes (bool includeOwn) noexcept
{
    if (includeOwn)
    {
        portamento.xAdsr.envelope.note_off();
        fmShDepth.xAdsr.envelope.note_off();
    }

    generatorStage.noteOff();
    controlStage.noteOff();
    mixerStage.noteOff();
    sampleHoldStage.noteOff();
}

void PelmontVoice::noteOn (int note, float velocity)
{
    wake();
    currentNote = note;

    const auto retrigger = ! noRetrigger && (! voiceStolen || ! isActive);
    retriggerNote = retrigger;
    const auto wasActive = isActive;
    isActive = true;

    fmShDepth.noteOn (note, velocity);
    portamento.noteOn (note, velocity);
    generatorStage.noteOn (note, velocity);
    controlStage.noteOn (note, velocity);

    // The mixer's velocity part (cutoff offset, amplifier velocity) comes with its note-on.
    mixerStage.noteOn (note, velocity);
    sampleHoldStage.noteOn (note, velocity);

    if (retrigger || polyMode)
    {
        keyboard.clear();

        if (retrigger || ! wasActive)
        {
            panRamp.snapToTarget();
            noteResetPending = true;
        }
    }
    else if (! wasActive)
    {
        panRamp.snapToTarget();
        noteResetPending = true;
    }

    // A silent voice has no levels to glide from (they stand still while it is silent): its
    // note sounds at its own levels from its first sample, not rising from stale ones.
    if (! wasActive)
        levelSnapPending = true;

    const auto heldBefore = keyboard.nbr_pressed;

    if (keyboard.note_on (note))
    {
        if (keyboard.trigger_state == zandrel::ohm::mppi::Keyboard::lastKeyReleased)
            requestGateOff();
        else if (keyboard.trigger_state == zandrel::ohm::mppi::Keyboard::startNote && (! legatoMode || heldBefore < 1))
            requestGateOn();

        retargetGlide();
        glideHasPlayed = true;
    }

    float position = 0.0f;

    if ((int) panMode.getValue() != 1)
    {
        position = (float) (note - 60) / 12.0f;
    }
    else if (unisonValue != nullptr && unisonValue->load() >= 0.5f)
    {
        // Unison spreads the voices in use evenly; a single voice stays in the centre.
        const auto voicesInUse = polyphonyValue != nullptr ? polyphonyValue->load() : 6.0f;

        if (voicesInUse > 1.0f)
        {
            const auto w = ((float) voiceIndex * (2.0f / (voicesInUse - 1.0f)) - 1.0f) * 0.5f;
            position = std::isfinite (w) ? 6.0f * w : 0.0f;
        }
    }
    else
    {
        panSeed = (panSeed * 1103515245u + 12345u) & 0x7fffffffu;
        position = (float) ((double) panSeed - 1073741824.0) * (1.0f / 536870912.0f);
    }

    panPosition = position;
    const auto target = position * panSpread.getValue();
    panRamp.setTarget (std::isfinite (target) ? juce::jlimit (-1.0f, 1.0f, target) : 0.0f);
}

void PelmontVoice::setAllNotesOff (float)
{
    wake();
    keyboard.clear();
    requestGateOff();
    retargetGlide();
    releaseModulationEnvelopes (false);
    currentNote = -1;
}

void PelmontVoice::stopAtOnce() noexcept
{
    wake();
    keyboard.clear();
    currentNote = -1;

    auto& cs = controlStage;
    cs.gateOnPending = cs.gateOffPending = cs.gateOffFirst = false;
    cs.adsr.section = zandrel::ohm::dsp::AdsrRC::idle;
    cs.adsr.value = 0.0f;

    lastVcaGain = 0.0f;
    isActive = false;
    xModShouldTick (false);
}

void PelmontVoice::xModShouldTick (bool)
{
    terminateXMod();
    controlStage.terminateXMod();
    generatorStage.terminateXMod();
    sampleHoldStage.terminateXMod();
    mixerStage.terminateXMod();
}

//==============================================================================
void PelmontVoice::updateParameters (int numSamples)
{
    // A new note starts from settled values: a cross-modulated parameter delivers its final
    // value at once, which also hands the new velocity to the amplifier. (The LFO reset that
    // belongs to it was requested by this run's control step.)
    if (noteResetPending)
        for (auto* parameter : parameters)
            parameter->killRamp();

    Vellix_XModdedProcessor::processParameterChangeQueue (numSamples);

    if (! glide.hasArrived() || bend.step != 0.0 || octaveChanged)
    {
        glide.segment.advance (numSamples);
        bend.advance (numSamples);
        updateNotePitch();
        octaveChanged = false;
    }

    retriggerNote = false;
    voiceStolen = false;
}

void PelmontVoice::finishNoteReset() noexcept
{
    noteResetPending = false;
    auto& m = mixerStage.mixerStage;
    m.cutoffRamp.jumpToDestination();
    m.cutoffDirty = true;
    panRamp.snapToTarget();
}

void PelmontVoice::updateNotePitch() noexcept
{
    const auto bendUnits = (float) std::floor (bend.current * (double) unitsPerSemitone + 0.5);
    auto& core = generatorStage.core;
    core.notePitch = toPitchUnits (glide.value() + bendUnits + octaveOffset);
    core.compute_and_update_vco_1_final_pitch();
    core.compute_and_update_vco_3_final_pitch();
}

void PelmontVoice::startVoiceModulation()
{
    startTickingXMod();
    controlStage.startTickingXMod();
    generatorStage.startTickingXMod();
    sampleHoldStage.startTickingXMod();
    mixerStage.startTickingXMod();
}

//==============================================================================
namespace
{
std::int64_t distanceToNextEvent (const LFOStage& lfo) noexcept
{
    const auto boundary = lfo.lfoPhase <= pi ? pi : twoPi;
    return toSampleDistance (std::floor ((double) lfo.lfoSamplesPerRadian * (boundary - lfo.lfoPhase)));
}

bool isCycleStart (double phase) noexcept
{
    return phase > 1.5 * pi || phase < 0.5 * pi;
}
} // namespace

void PelmontVoice::beginControlStep() noexcept
{
    auto& cs = controlStage;
    auto& adsr = cs.adsr;
    cs.lfoEdge = false;

    if (cs.repeatModeChanged)
    {
        const auto noKey = keyboard.nbr_pressed < 1 && ! cs.repeatFree;
        cs.repeatRunning = cs.repeatEnabled && ! noKey;

        if (noKey)
            adsr.note_off(); // leaves an idle or releasing envelope alone

        cs.repeatModeChanged = false;
    }

    // Without a sample rate nothing is computed and the rate stays marked.
    if (cs.lfoRateDirty)
        cs.updateLfoIncrements();

    // A note reset restarts the LFO in the run the note starts in, together with its gate:
    // requested one run later, the LFO and a repeating envelope would start a second time,
    // as late as the first run happens to be long.
    if (noteResetPending)
        cs.lfoResetRequest = true;

    auto restarted = false;

    if (cs.lfoResetRequest)
    {
        if (cs.lfoRetrigger)
        {
            cs.lfoPhase = 0.0;
            cs.lfoEdge = true;
            restarted = true;
        }

        cs.lfoResetRequest = false;
    }

    if (cs.lfoRestartRequest)
    {
        cs.lfoRestartRequest = false;

        if (cs.lfoRetrigger)
        {
            cs.lfoPhase = 0.0;
            cs.lfoEdge = true;
            restarted = true;
        }
    }

    auto distance = distanceToNextEvent (cs);

    if (restarted || distance == 0)
        cs.lfoEdge = isCycleStart (cs.lfoPhase) || restarted;

    // The outputs of this sub-block come from the phase before any gate restarts it; the
    // cosine waits until a sounding voice asks for it.
    lfoOutputPhase = cs.lfoPhase;
    cs.squareOut = cs.lfoPhase < pi ? 1.0f : 0.0f;

    const auto gateOff = [&cs, &adsr]
    {
        if (! cs.gateOffPending)
            return;

        cs.gateOffPending = false;

        if (! cs.repeatFree)
        {
            adsr.note_off();
            cs.repeatRunning = false;
        }
    };

    const auto gateOn = [&cs, &adsr]
    {
        if (! cs.gateOnPending)
            return;

        cs.gateOnPending = false;

        if (cs.lfoRetrigger)
        {
            cs.lfoPhase = 0.0;
            cs.lfoEdge = true;
        }

        if (cs.repeatEnabled && cs.repeatFree)
        {
            cs.repeatRunning = true; // the LFO starts the envelope
        }
        else
        {
            cs.repeatRunning = cs.repeatEnabled;
            adsr.note_on();
        }
    };

    // The request made last is applied last.
    if (cs.gateOffFirst)
    {
        gateOff();
        gateOn();
    }
    else
    {
        gateOn();
        gateOff();
    }

    distance = distanceToNextEvent (cs);

    if (cs.lfoEdge || distance == 0)
    {
        cs.lfoEdge = cs.lfoEdge || isCycleStart (cs.lfoPhase);

        if (cs.repeatRunning)
        {
            if (cs.lfoEdge)
                adsr.note_on();
            else
                adsr.note_off();
        }
    }

    if (distance == 0)
        distance = toSampleDistance (std::floor ((double) cs.lfoSampleRate / (double) cs.lfoRate + 0.5));

    cs.lfoEventDistance = distance;
}

void PelmontVoice::advanceControlStep (int numSamples) noexcept
{
    auto& cs = controlStage;

    if (cs.lfoEdge)
        sampleHoldTrigger = true;

    cs.envelopeActive = cs.adsr.section != zandrel::ohm::dsp::AdsrRC::idle;

    // An idle envelope of a silent voice would only write zeros nobody reads.
    if (cs.envelopeActive || isActive)
        cs.adsr.process_block (cs.adsrBuffer, numSamples);
    else
        cs.adsr.value = 0.0f;

    cs.envelopeActive = cs.envelopeActive || cs.adsr.section != zandrel::ohm::dsp::AdsrRC::idle;

    advanceLfoPhase (numSamples);
}

void PelmontVoice::advanceLfoPhase (int numSamples) noexcept
{
    auto& cs = controlStage;
    cs.lfoPhase += (double) cs.lfoPhaseIncrement * numSamples;

    // fmod, not repeated subtraction: a huge increment must not stall the audio thread.
    if (cs.lfoPhase >= twoPi)
        cs.lfoPhase = std::fmod (cs.lfoPhase, twoPi);

    if (! std::isfinite (cs.lfoPhase))
        cs.lfoPhase = 0.0;
}

bool PelmontVoice::holdsStill() const noexcept
{
    const auto& cs = controlStage;

    if (isActive || noteResetPending || levelSnapPending || keyboard.nbr_pressed > 0)
        return false;

    if (cs.adsr.section != zandrel::ohm::dsp::AdsrRC::idle || cs.repeatRunning || cs.repeatModeChanged
        || cs.gateOnPending || cs.gateOffPending || cs.lfoRateDirty || cs.lfoResetRequest || cs.lfoRestartRequest)
        return false;

    return glide.hasArrived() && bend.step == 0.0 && ! octaveChanged;
}

bool PelmontVoice::restsThroughout() const noexcept
{
    return holdsStill()
        && ! (hasParameterWork() || controlStage.hasParameterWork() || generatorStage.hasParameterWork()
              || sampleHoldStage.hasParameterWork() || mixerStage.hasParameterWork());
}

void PelmontVoice::restSlowly (int numSamples, int cap) noexcept
{
    catchUpRestingLfo();

    auto& cs = controlStage;
    const auto increment = cs.lfoPhaseIncrement;

    // A count can be caught up exactly when the increment's multiples lie on the phase's
    // grid of 2^-50 (every sum below 8 is then exact) and no run can carry a phase below
    // 2 pi past 8.
    constexpr auto headroom = 8.0 - twoPi;
    const auto scaledPhase = cs.lfoPhase * 0x1p50;

    if (increment >= 0x1p-27f && (double) increment * cap < headroom && scaledPhase == std::floor (scaledPhase))
    {
        auto limit = (int) std::min ((double) maxSubBlockSize, headroom / (double) increment);

        while ((double) increment * limit >= headroom)
            --limit;

        restingLfoIncrement = increment;
        restingLfoRequestLimit = limit < maxSubBlockSize ? limit : std::numeric_limits<int>::max();
        restingLfoSamples = numSamples;
        return;
    }

    // Each turn starts from the full cap, as each of the wrapper's processBlock calls does.
    for (int done = 0; done < numSamples;)
    {
        const auto length = std::min (numSamples - done, maxBlockSize);
        advanceRestingLfo (length, cap);
        done += length;
    }
}

void PelmontVoice::joinRestClock (int numSamples) noexcept
{
    // The count may grow until it reaches its maximum: the clock stops counting for the voice
    // before then.
    restClockStart = restClock->now + numSamples;
    restClock->foldAt = std::min (restClock->foldAt, restClockStart + (maxRestingLfoSamples - restingLfoSamples));
    onRestClock = true;
    restClock->counted |= restClockBit;
}

void PelmontVoice::catchUpRestingLfo() noexcept
{
    leaveRestClock();

    if (restingLfoSamples == 0)
        return;

    auto& phase = controlStage.lfoPhase;
    const auto turn = std::fmod ((double) restingLfoIncrement * (double) restingLfoSamples, twoPi);
    const auto room = twoPi - phase;
    phase = turn >= room ? turn - room : phase + turn;
    restingLfoSamples = 0;
}

void PelmontVoice::restThroughBlock (int numSamples, int cap) noexcept
{
    // What the control step of a resting voice leaves behind.
    advanceRestingLfo (numSamples, cap);

    auto& cs = controlStage;
    cs.envelopeActive = false;
    cs.adsr.value = 0.0f;
    retriggerNote = false;
    voiceStolen = false;
    sampleHoldTrigger = false;
    renderedLastSubBlock = amplifierOpen();
    lastVcaGain = 0.0f;
}

void PelmontVoice::advanceRestingLfo (int numSamples, int cap) noexcept
{
    // Only the LFO runs on, in the same runs as the full step would cut, so a free-running
    // LFO keeps its exact phase.
    const auto& cs = controlStage;

    for (int offset = 0; offset < numSamples;)
    {
        auto distance = distanceToNextEvent (cs);

        if (distance == 0)
            distance = toSampleDistance (std::floor ((double) cs.lfoSampleRate / (double) cs.lfoRate + 0.5));

        cap = (int) std::min<std::int64_t> (cap, std::max<std::int64_t> (distance, 1));
        const auto length = std::min (cap, numSamples - offset);
        advanceLfoPhase (length);
        offset += length;
    }
}

void PelmontVoice::applyModulation (int numSamples) noexcept
{
    auto& cs = controlStage;
    auto& core = generatorStage.core;
    const auto envLast = cs.adsrBuffer[numSamples - 1];
    cs.sineOut = (float) std::cos (lfoOutputPhase);

    core.pwMod = cs.sineOut * core.pwmLfoDepth + envLast * core.pwmEnvDepth;

    if (generatorStage.takePitchModUpdate())
    {
        lfoFm = cs.sineAmount * cs.sineOut + cs.squareAmount * cs.squareOut;
        envFm = envLast * core.vcoEnvDepth;
        shFm = sampleHoldValue * fmShDepthValue;

        const auto& gains = generatorStage.pitchModGains;
        core.modPitch = toPitchUnits (lfoFm * gains.gainLfo + envFm * gains.gainEnv + shFm * gains.gainSampleHold);
        core.compute_and_update_vco_1_final_pitch();
        core.compute_and_update_vco_3_final_pitch();
    }

    if (mixerStage.takeFilterModUpdate())
    {
        const auto keySource = (int) mixerStage.vcfModSrc.getValue() == 1 ? sampleHoldValue
                                                                          : (float) core.notePitch - keyTrackCentre;
        auto& m = mixerStage.mixerStage;
        m.modulationExponent = envLast * mixerStage.envCutoffAmount
            + cs.sineOut * mixerStage.lfoCutoffAmount
            + keySource * mixerStage.keyTrackAmount;
        m.cutoffDirty = true;
    }
}

//==============================================================================
void PelmontVoice::mixSources (int numOversampled, float* mix) noexcept
{
    auto& bank = *bufferBank;
    auto& m = mixerStage.mixerStage;
    const auto n = numOversampled;
    auto written = false;

    // Each level first moves across the run; a source that stays silent is skipped.
    const auto moveLevel = [n] (LinearRamp& level, float& start, float& end)
    {
        start = (float) level.current;
        level.advance (n);
        end = (float) level.current;
        return start + end > sourceSkipLevel;
    };

    float start = 0.0f, end = 0.0f;

    if (moveLevel (m.noiseLevel, start, end))
    {
        zandrel::ohm::dsp::BasicMixing::copy_1_1_vlrauto (mix, bank[8].data(), n, start, end);
        written = true;
    }

    for (const auto& [slot, level] : { std::pair<int, LinearRamp*> { 2, &m.sawLevel },
                                       std::pair<int, LinearRamp*> { 3, &m.pulseLevel },
                                       std::pair<int, LinearRamp*> { 7, &m.subLevel } })
    {
        if (! moveLevel (*level, start, end))
            continue;

        const auto* source = oscillatorSlot (bank, slot);
        const auto gain = start * oscillatorScale;
        const auto gainStep = (end - start) / (float) n * oscillatorScale;

        // The gain of each sample from its index rather than a running sum: no sample waits
        // on the one before, so the compiler can vectorise the loops.
        vellix::runWithWidestKernels ([&]() __attribute__ ((always_inline)) {
            if (written)
            {
                for (int i = 0; i < n; ++i)
                    mix[i] += (float) source[i] * (gain + gainStep * (float) i);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    mix[i] = (float) source[i] * (gain + gainStep * (float) i);
            }
        });

        written = true;
    }

    if (! written)
        std::fill (mix, mix + n, 0.0f);

    // Keeps the filter states out of the subnormal range while the mix is silent.
    mix[0] += 5.0e-20f;
    mix[n / 2] -= 1.0e-20f;
}

void PelmontVoice::applyAmplifier (float* signal, int numSamples, bool gainsOnly) noexcept
{
    auto& m = mixerStage.mixerStage;
    const auto* envelope = controlStage.adsrBuffer;

    if (m.vcaGainSetting == 0.0f)
        m.vcaGainRamp.setTarget (0.0f);

    if (m.vcaEnvDepthSetting == 0.0f)
        m.vcaLevelRamp.setTarget (0.0f);

    const auto g0 = (float) m.vcaGainRamp.current;
    m.vcaGainRamp.advance (numSamples);
    const auto g1 = (float) m.vcaGainRamp.current;

    const auto l0 = (float) m.vcaLevelRamp.current;
    m.vcaLevelRamp.advance (numSamples);
    const auto l1 = (float) m.vcaLevelRamp.current;

    if (l0 > silentGain && l1 > silentGain)
    {
        const auto gStep = (g1 - g0) / (float) numSamples;
        const auto lStep = (l1 - l0) / (float) numSamples;
        auto g = g0, l = l0;

        if (gainsOnly)
        {
            for (int i = 0; i < numSamples; ++i, g += gStep, l += lStep)
                signal[i] = g + envelope[i] * l;
        }
        else
        {
            for (int i = 0; i < numSamples; ++i, g += gStep, l += lStep)
                signal[i] *= g + envelope[i] * l;
        }

        lastVcaGain = envelope[numSamples - 1] * l1 + g1;
    }
    else
    {
        if (gainsOnly)
            zandrel::ohm::dsp::BasicMixing::fill_vlrauto (signal, numSamples, g0, g1);
        else
            zandrel::ohm::dsp::BasicMixing::copy_1_1_vlrauto (signal, signal, numSamples, g0, g1);

        lastVcaGain = g1;
    }
}

bool PelmontVoice::amplifierOpen() const noexcept
{
    const auto& m = mixerStage.mixerStage;
    return m.vcaGainRamp.current + m.vcaGainRamp.target > renderThreshold
        || (m.vcaLevelRamp.current + m.vcaLevelRamp.target > renderThreshold && controlStage.envelopeActive);
}

void PelmontVoice::renderSubBlock (int offset, int numSamples) noexcept
{
    auto& m = mixerStage.mixerStage;
    auto* out = (splitting ? split.filtered : monoBuffer) + offset;

    const auto renders = amplifierOpen();

    if (renders && isActive)
    {
        if (! renderedLastSubBlock)
            startVoiceModulation();

        auto& bank = *bufferBank;
        auto& core = generatorStage.core;
        const auto n = 2 * numSamples;

        // A source the mixer will skip is not computed; its phase or sequence moves on as if
        // it were. The sample-and-hold takes its values from the noise.
        const auto sawSounds = levelSounds (m.sawLevel, n);
        const auto pulseSounds = levelSounds (m.pulseLevel, n);
        const auto sampleHoldHeard = fmShDepthValue != 0.0f || (int) mixerStage.vcfModSrc.getValue() == 1;

        core.update_pulse_width();

        if (pulseSounds)
            core.vco1.process_block (oscillatorSlot (bank, 2), oscillatorSlot (bank, 3), n);
        else if (sawSounds)
            core.vco1.process_wave (oscillatorSlot (bank, 2), n);
        else
            core.vco1.skip (n);

        const auto subSounds = levelSounds (m.subLevel, n);
        const auto noiseSounds = levelSounds (m.noiseLevel, n);

        if (subSounds)
            core.sub.process_block (oscillatorSlot (bank, 6), oscillatorSlot (bank, 7), n);
        else
            core.sub.skip (n);

        if (noiseSounds || sampleHoldHeard)
            core.render_noise (bank[8].data(), n);
        else
            core.noiseGen.skip (n);

        sampleHoldStage.sample (numSamples, sampleHoldTrigger);

        const auto sourcesSound = sawSounds || pulseSounds || subSounds || noiseSounds;

        // Whether the filter may rest depends on its states: runs still waiting go first.
        if (splitting && ! sourcesSound)
            runQueuedFilterRuns();

        if (sourcesSound || ! m.filter.staysSilentWithoutInput (filterRestLevel))
        {
            if (splitting)
            {
                mixSources (n, split.filterInput.data() + 2 * offset);
                m.updateCutoff (numSamples);
                queueFilterRun (offset, numSamples);
            }
            else
            {
                mixSources (n, bank[10].data());
                m.updateCutoff (numSamples);
                m.filter.processAndDecimate (bank[10].data(), bank[4].data(), out, numSamples);
            }
        }
        else
        {
            // Nothing feeds a filter at rest: it would turn zeros into zeros. The levels move
            // on as the mixer moves them, and the filter's states stay where they are, far
            // below anything audible.
            for (auto* level : { &m.noiseLevel, &m.sawLevel, &m.pulseLevel, &m.subLevel })
                level->advance (n);

            m.updateCutoff (numSamples);
            std::fill (out, out + numSamples, 0.0f);
        }

        if (splitting)
        {
            // The gains alone now; the filter's output meets them in finishBlock.
            applyAmplifier (split.amplifier + offset, numSamples, true);
        }
        else
        {
            applyAmplifier (out, numSamples, false);
        }

        sampleHoldValue = sampleHoldStage.laggedValue;
    }
    else
    {
        std::fill (out, out + numSamples, 0.0f);
        out[0] = 5.0e-20f;
        out[numSamples / 2] = -1.0e-20f;

        if (splitting)
            std::fill (split.amplifier + offset, split.amplifier + offset + numSamples, 1.0f);

        // Nothing sounds in this run: the voice must be free to end after it.
        lastVcaGain = 0.0f;
    }

    renderedLastSubBlock = renders;
}

namespace
{
/** What a pan run does with each sample's gains: writes them, or the products, to its
    outputs, or adds the products to them (see PelmontVoice::Destination). */
enum class PanWrite
{
    gains,
    products,
    addStereo,
    replaceLeftStereo,
    overwriteStereo,
    addMono,
    replaceMono
};

/** The pan's gains from p0 to p1 over a run, applied to in as the write asks. */
template <PanWrite write>
void panRun (const float* __restrict in, float* __restrict left, float* __restrict right, int numSamples, float p0, float p1) noexcept
{
    const auto put = [&] (int i, float leftGain, float rightGain) __attribute__ ((always_inline))
    {
        if constexpr (write == PanWrite::gains)
        {
            left[i] = leftGain;
            right[i] = rightGain;
        }
        else if constexpr (write == PanWrite::products)
        {
            left[i] = in[i] * leftGain;
            right[i] = in[i] * rightGain;
        }
        else if constexpr (write == PanWrite::addStereo)
        {
            left[i] = left[i] + in[i] * leftGain;
            right[i] = right[i] + in[i] * rightGain;
        }
        else if constexpr (write == PanWrite::replaceLeftStereo)
        {
            left[i] = in[i] * leftGain;
            right[i] = right[i] + in[i] * rightGain;
        }
        else if constexpr (write == PanWrite::overwriteStereo)
        {
            // What adding to a cleared sample gives, -0 turned into +0 included.
            left[i] = 0.0f + in[i] * leftGain;
            right[i] = 0.0f + in[i] * rightGain;
        }
        else if constexpr (write == PanWrite::addMono)
        {
            left[i] = (left[i] + in[i] * leftGain) + in[i] * rightGain;
        }
        else
        {
            left[i] = in[i] * leftGain + in[i] * rightGain;
        }
    };

    if (p0 == p1)
    {
        const auto leftGain = (1.0f - p0) * 0.2f;
        const auto rightGain = (1.0f + p0) * 0.2f;

        for (int i = 0; i < numSamples; ++i)
            put (i, leftGain, rightGain);

        return;
    }

    const auto step = (p1 - p0) / (float) numSamples;
    auto p = p0;

    for (int i = 0; i < numSamples; ++i, p += step)
        put (i, (1.0f - p) * 0.2f, (1.0f + p) * 0.2f);
}
} // namespace

void PelmontVoice::applyPan (int offset, int numSamples) noexcept
{
    const auto target = panPosition * panSpread.getValue();
    panRamp.setTarget (std::isfinite (target) ? juce::jlimit (-1.0f, 1.0f, target) : 0.0f);

    const auto p0 = (float) panRamp.current;
    panRamp.advance (numSamples);
    const auto p1 = (float) panRamp.current;

    // Split, only the gains are written: the signal meets them in finishBlock.
    if (splitting)
    {
        panRun<PanWrite::gains> (nullptr, split.leftGain + offset, split.rightGain + offset, numSamples, p0, p1);
        return;
    }

    const auto* in = monoBuffer + offset;
    auto* left = destinationLeft + offset;
    auto* right = destinationRight + offset;

    switch (destination)
    {
        case Destination::scratch:
            panRun<PanWrite::products> (in, leftBuffer + offset, rightBuffer + offset, numSamples, p0, p1);
            break;
        case Destination::addStereo:
            panRun<PanWrite::addStereo> (in, left, right, numSamples, p0, p1);
            break;
        case Destination::replaceLeftStereo:
            panRun<PanWrite::replaceLeftStereo> (in, left, right, numSamples, p0, p1);
            break;
        case Destination::overwriteStereo:
            panRun<PanWrite::overwriteStereo> (in, left, right, numSamples, p0, p1);
            break;
        case Destination::addMono:
            panRun<PanWrite::addMono> (in, left, nullptr, numSamples, p0, p1);
            break;
        case Destination::replaceMono:
            panRun<PanWrite::replaceMono> (in, left, nullptr, numSamples, p0, p1);
            break;
    }
}

void PelmontVoice::writeZeros (float* left, float* right, int numSamples) noexcept
{
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);
}

void PelmontVoice::writeSilence (int offset, int numSamples) noexcept
{
    auto* left = destinationLeft + offset;
    auto* right = destinationRight + offset;

    // Adding a zero is not nothing: it turns -0 into +0, as adding the scratch buffers did.
    switch (destination)
    {
        case Destination::scratch:
            writeZeros (leftBuffer + offset, rightBuffer + offset, numSamples);
            break;
        case Destination::addStereo:
            for (int i = 0; i < numSamples; ++i)
            {
                left[i] += 0.0f;
                right[i] += 0.0f;
            }
            break;
        case Destination::replaceLeftStereo:
            std::fill (left, left + numSamples, 0.0f);
            for (int i = 0; i < numSamples; ++i)
                right[i] += 0.0f;
            break;
        case Destination::overwriteStereo:
            writeZeros (left, right, numSamples);
            break;
        case Destination::addMono:
            for (int i = 0; i < numSamples; ++i)
                left[i] += 0.0f;
            break;
        case Destination::replaceMono:
            std::fill (left, left + numSamples, 0.0f);
            break;
    }
}

//==============================================================================
forcedinline void PelmontVoice::renderChunk (int numSamples, int& cap) noexcept
{
    for (int offset = 0; offset < numSamples;)
    {
        beginControlStep();

        // A sub-block never crosses an LFO event, and once one has shortened a run the
        // rest of the call keeps to that length.
        cap = (int) std::min<std::int64_t> (cap, std::max<std::int64_t> (controlStage.lfoEventDistance, 1));
        const auto length = std::min (cap, numSamples - offset);

        updateParameters (length);

        controlStage.processParameterChangeQueue (length);
        generatorStage.processParameterChangeQueue (length);
        sampleHoldStage.processParameterChangeQueue (length);
        mixerStage.processParameterChangeQueue (length);

        // Only now that every stage has taken its newest values: the note's filter starts at
        // the cutoff they give. Jumped before, it glided there from the one the mixer had
        // before (on a freshly restored instance, from the previous patch's).
        if (noteResetPending)
            finishNoteReset();

        if (levelSnapPending)
        {
            auto& m = mixerStage.mixerStage;

            // Only a level still at silence: any other glides on as it always has.
            for (auto* level : { &m.noiseLevel, &m.sawLevel, &m.pulseLevel, &m.subLevel, &m.vcaLevelRamp })
                if (level->current <= silentGain)
                    level->snapToTarget();

            levelSnapPending = false;
        }

        advanceControlStep (length);

        if (isActive)
        {
            // The sub-blocks before a voice woke mid-chunk sounded nothing (split, they
            // were cleared as they passed).
            if (! wroteOutput && offset > 0 && ! splitting)
                writeSilence (0, offset);

            applyModulation (length);
            renderSubBlock (offset, length);
            applyPan (offset, length);
            wroteOutput = true;
        }
        else
        {
            // A voice without a note sounds nothing: its control state moves on above, while
            // modulation, oscillators, filter, amplifier and pan wait for its next note, which
            // sets them afresh.
            renderedLastSubBlock = amplifierOpen();
            lastVcaGain = 0.0f;

            if (splitting)
            {
                clearSplitBlock (offset, length);
            }
            else if (wroteOutput)
            {
                writeSilence (offset, length);
            }
        }

        sampleHoldTrigger = false;
        offset += length;
    }
}

void PelmontVoice::endVoiceIfSilent() noexcept
{
    // A held key or a sounding amplifier answers at once: most blocks end here.
    if (keyboard.nbr_pressed >= 1 || ! (lastVcaGain < silentGain))
        return;

    const auto& m = mixerStage.mixerStage;
    const auto droneOpen = m.vcaGainRamp.current + m.vcaGainRamp.target > renderThreshold;
    const auto keptByRepeat = loopingEnvelope && ! (polyMode && lastVoiceSlot.getValue() != ownerVoice);

    if (glide.hasArrived() && ! droneOpen && ! keptByRepeat)
    {
        keyboard.clear();
        isActive = false;
        currentNote = -1;
        xModShouldTick (false);
    }
}

inline bool PelmontVoice::beginBlock (int numSamples, float* left, float* right, int& cap) noexcept
{
    cap = juce::jlimit (1, maxSubBlockSize, subBlockSize.load (std::memory_order_relaxed));
    silentBlock = true;

    // A voice without a note, with nothing changing, only needs its LFO moved on. The flag
    // matters only to a voice that rests: it is cleared before the stages are asked, and
    // work arriving from then on raises it again.
    resting = false;

    // A sounding voice is answered without the call.
    if (! isActive && holdsStill())
    {
        workMark.take();

        resting = restsThroughout();
    }

    // Blocks the synthesiser only counted reach the LFO before anything reads it.
    // (A voice counting on the clock always has a count of its own as well.)
    if (restingLfoSamples != 0)
        catchUpRestingLfo();

    if (resting)
    {
        restThroughBlock (numSamples, cap);

        // Null outputs: the caller reads the scratch buffers, and only when something sounded.
        if (left != nullptr)
        {
            std::fill (left, left + numSamples, 0.0f);
            std::fill (right, right + numSamples, 0.0f);
        }

        return true;
    }

    return false;
}

void PelmontVoice::processBlock (int numSamples, float* left, float* right)
{
    int cap = 0;

    if (beginBlock (numSamples, left, right, cap))
        return;

    const auto copyOut = left != nullptr;

    // The scratch buffers hold maxBlockSize samples: a longer host block is rendered in turns.
    for (int done = 0; done < numSamples;)
    {
        const auto length = std::min (numSamples - done, maxBlockSize);
        wroteOutput = false;
        renderChunk (length, cap);
        silentBlock = silentBlock && ! wroteOutput;

        if (copyOut && wroteOutput)
        {
            // Sub-blocks of the chunk that sounded nothing left zeros in the scratch buffers.
            std::copy (leftBuffer, leftBuffer + length, left + done);
            std::copy (rightBuffer, rightBuffer + length, right + done);
        }
        else if (copyOut)
        {
            std::fill (left + done, left + done + length, 0.0f);
            std::fill (right + done, right + done + length, 0.0f);
        }

        done += length;
    }

    endVoiceIfSilent();
}

void PelmontVoice::addBlock (int numSamples, float* left, float* right, bool replaceLeft, bool overwrite) noexcept
{
    int cap = 0;
    overwrite = overwrite && right != nullptr;

    if (beginBlock (numSamples, nullptr, nullptr, cap))
    {
        if (overwrite)
            writeZeros (left, right, numSamples);

        return;
    }

    if (overwrite)
        destination = Destination::overwriteStereo;
    else if (right != nullptr)
        destination = replaceLeft ? Destination::replaceLeftStereo : Destination::addStereo;
    else
        destination = replaceLeft ? Destination::replaceMono : Destination::addMono;

    destinationLeft = left;
    destinationRight = right;
    wroteOutput = false;
    renderChunk (numSamples, cap);
    destination = Destination::scratch;
    silentBlock = ! wroteOutput;

    // Sub-blocks before the first that sounded are written with it; none sounded.
    if (overwrite && ! wroteOutput)
        writeZeros (left, right, numSamples);

    endVoiceIfSilent();
}

//==============================================================================
void PelmontVoice::renderUpToFilter (int numSamples)
{
    split.lane.numRuns = 0;
    split.numSamples = numSamples;

    int cap = 0;

    if (beginBlock (numSamples, nullptr, nullptr, cap))
        return;

    splitting = true;
    wroteOutput = false;
    renderChunk (numSamples, cap);
    splitting = false;
    silentBlock = ! wroteOutput;

    endVoiceIfSilent();
}

void PelmontVoice::finishBlock() noexcept
{
    // The caller has run what pendingFilterLane handed out.
    split.lane.numRuns = 0;

    if (silentBlock)
        return;

    const auto* filtered = split.filtered;
    const auto* amplifier = split.amplifier;
    const auto* leftGain = split.leftGain;
    const auto* rightGain = split.rightGain;

    for (int i = 0; i < split.numSamples; ++i)
    {
        const auto mono = filtered[i] * amplifier[i];
        leftBuffer[i] = mono * leftGain[i];
        rightBuffer[i] = mono * rightGain[i];
    }
}

// The helpers below are always inlined: no eight-float vector crosses a call, whichever
// instruction set a caller is built for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
/** Eight floats, loaded from and stored to any float address. */
typedef float Floats8 __attribute__ ((vector_size (32), aligned (4)));

inline __attribute__ ((always_inline)) Floats8 load8 (const float* p) noexcept
{
    Floats8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline __attribute__ ((always_inline)) void store8 (float* p, Floats8 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** Up to eight voices' last passes over n samples, as finishing each into its scratch buffers
    and adding those one voice after another would make them. Each voice's filtered signal,
    amplifier gains, left and right gains lie stride floats apart from its address. With
    replaceLeft, the first voice's left product replaces left. */
template <int numVoices, bool replaceLeft>
inline __attribute__ ((always_inline)) void finishRuns (const float* const* voices, int stride, float* left, float* right, int n) noexcept
{
    const float* v[numVoices];

    for (int k = 0; k < numVoices; ++k)
        v[k] = voices[k];

    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        auto l = load8 (left + i);
        auto r = load8 (right + i);

#pragma GCC unroll 8
        for (int k = 0; k < numVoices; ++k)
        {
            const auto* s = v[k] + i;
            const auto mono = load8 (s) * load8 (s + stride);
            const auto lk = mono * load8 (s + 2 * stride);
            l = (replaceLeft && k == 0) ? lk : l + lk;
            r = r + mono * load8 (s + 3 * stride);
        }

        store8 (left + i, l);
        store8 (right + i, r);
    }

    for (; i < n; ++i)
    {
        auto l = left[i];
        auto r = right[i];

        for (int k = 0; k < numVoices; ++k)
        {
            const auto* s = v[k] + i;
            const auto mono = s[0] * s[stride];
            const auto lk = mono * s[2 * stride];
            l = (replaceLeft && k == 0) ? lk : l + lk;
            r = r + mono * s[3 * stride];
        }

        left[i] = l;
        right[i] = r;
    }
}

template <bool replaceLeft>
inline __attribute__ ((always_inline)) void finishRuns (const float* const* voices, int numVoices, int stride, float* left, float* right, int n) noexcept
{
    switch (numVoices)
    {
        case 1: finishRuns<1, replaceLeft> (voices, stride, left, right, n); break;
        case 2: finishRuns<2, replaceLeft> (voices, stride, left, right, n); break;
        case 3: finishRuns<3, replaceLeft> (voices, stride, left, right, n); break;
        case 4: finishRuns<4, replaceLeft> (voices, stride, left, right, n); break;
        case 5: finishRuns<5, replaceLeft> (voices, stride, left, right, n); break;
        case 6: finishRuns<6, replaceLeft> (voices, stride, left, right, n); break;
        case 7: finishRuns<7, replaceLeft> (voices, stride, left, right, n); break;
        default: finishRuns<8, replaceLeft> (voices, stride, left, right, n); break;
    }
}
} // namespace

#pragma GCC diagnostic pop

bool PelmontVoice::finishBlocks (PelmontVoice* const* voices, int numVoices, float* left, float* right, bool replaceLeft) noexcept
{
    constexpr int maxAtOnce = 8;
    const float* sources[maxAtOnce];
    auto sounded = false;

    for (int first = 0; first < numVoices; first += maxAtOnce)
    {
        const auto end = std::min (numVoices, first + maxAtOnce);
        int numSources = 0;
        int n = 0;

        for (int k = first; k < end; ++k)
        {
            auto& split = voices[k]->split;
            split.lane.numRuns = 0;

            if (! voices[k]->silentBlock)
            {
                n = split.numSamples;
                sources[numSources++] = split.filtered;
            }
        }

        if (numSources == 0)
            continue;

        vellix::runWithWidestKernels ([&]() __attribute__ ((always_inline)) {
            if (replaceLeft)
                finishRuns<true> (sources, numSources, SplitBlock::finishStride, left, right, n);
            else
                finishRuns<false> (sources, numSources, SplitBlock::finishStride, left, right, n);
        });

        replaceLeft = false;
        sounded = true;
    }

    return sounded;
}

void PelmontVoice::queueFilterRun (int offset, int numSamples) noexcept
{
    if (split.lane.numRuns == SplitBlock::maxRuns)
        runQueuedFilterRuns();

    auto& run = split.runs[(size_t) split.lane.numRuns++];
    run.start = offset;
    run.length = numSamples;
    captureFilterCoefficients (mixerStage.mixerStage.filter, run);
}

void PelmontVoice::runQueuedFilterRuns() noexcept
{
    if (const auto* lane = pendingFilterLane())
        processFilterLanes (lane, 1);

    split.lane.numRuns = 0;
}

void PelmontVoice::clearSplitBlock (int offset, int numSamples) noexcept
{
    for (auto* buffer : { split.filtered, split.amplifier, split.leftGain, split.rightGain })
        std::fill (buffer + offset, buffer + offset + numSamples, 0.0f);
}
