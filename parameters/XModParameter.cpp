#include "parameters/XModParameter.h"

#include "parameters/TimeUnit.h"

#include <cmath>

namespace zandrel
{
XModParameter::XModParameter (ohm::mppi::TimeUnit& timeUnitToUse, int a, int b, XModParameterType type)
    : timeUnit (timeUnitToUse)
    , xLfo (*this, timeUnitToUse)
    , xAdsr (*this, timeUnitToUse)
    , modScale ((float) a / (float) b)
{
    switch (type)
    {
        case XModParameterType::Additive:
            combine = [this] (float base, float modulation)
            {
                const auto value = modulation * modScale + base;
                return clampToRange ? clampToHostRange (value) : value;
            };
            break;

        case XModParameterType::Exponential:
            combine = [this] (float base, float modulation)
            {
                const auto value = base * std::exp2 (modulation * modScale);
                return clampToRange ? clampToHostRange (value) : value;
            };
            break;

        case XModParameterType::Proportional:
            combine = [this] (float base, float modulation)
            { return clampToHostRange (base * (modulation * modScale + 1.0f)); };
            break;

        default:
            jassertfalse; // no such rule: the base value is delivered unmodulated
            break;
    }

    subParameters.reserve (14);
}

XModParameter::~XModParameter()
{
    // Stop hearing the host before the modulators are destroyed, so that no change reported
    // meanwhile reaches a half-destroyed parameter.
    if (hostParameter != nullptr)
        hostParameter->removeListener (this);

    hostParameter = nullptr;
}

float XModParameter::clampToHostRange (float value) const noexcept
{
    // A NaN passes; updateFinalValue never delivers it.
    return value < rangeStart ? rangeStart : (value > rangeEnd ? rangeEnd : value);
}

float XModParameter::combineValues (float base, float modulation) const
{
    return combine ? combine (base, modulation) : base;
}

//==============================================================================
void XModParameter::attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    if (! attachToHostParameter (state, id))
        return;

    ramp.rampTime = defaultRampTime;
    ramp.rampSampleRate = modulationSampleRate;
    ramp.rampLength = rampLengthFor (modulationSampleRate, ramp.rampTime);

    const auto plain = ramp.newValue.load();
    ramp.currentValue = plain;
    ramp.targetValue = plain;
    ramp.rampRemaining = 0;
    ramp.changed = true;
    finalValue = plain;

    xLfo.attachParameters (state, id);
    xAdsr.attachParameters (state, id);

    baseDirty = true;

    if (queueForChange)
        requestChangeTick();
}

void XModParameter::hostValueChanged (float newNormalisedValue)
{
    if (hostParameter == nullptr || isHostParameterLocked())
        return;

    ramp.newValue = toPlainValue (newNormalisedValue);
    ramp.changed = true;
    baseDirty = true;

    // Never ticks on the calling thread: the tick touches the modulators, which belong to the audio thread.
    announceChange (false);
}

void XModParameter::setSampleRate (float rate)
{
    modulationSampleRate = rate;
    xAdsr.setSampleRate (rate);
    xLfo.setSampleRate (rate);
    ramp.rampSampleRate = rate;
    ramp.rampLength = rampLengthFor (rate, ramp.rampTime);
}

float XModParameter::getValue()
{
    return finalValue;
}

//==============================================================================
void XModParameter::tick (float numSamples)
{
    // `queued` was cleared by the drain that took this parameter out of its FIFO.
    const auto samples = (float) tickMultiplier * numSamples;

    // Found in both FIFOs in one block: the modulators advance once.
    // Only the audio thread touches this flag: a plain load and store, no locked exchange.
    if (! tickedThisBlock.load (std::memory_order_relaxed))
    {
        tickedThisBlock.store (true, std::memory_order_relaxed);

        if (ownerTicked != nullptr)
            *ownerTicked = true;

        xAdsr.tick (samples);
        xLfo.tick (samples);
    }

    updateFinalValue();

    if (pending.load (std::memory_order_acquire) && pending.exchange (false) && valueCallback)
        valueCallback (finalValue);
}

void XModParameter::updateFinalValue()
{
    const auto lfoRunning = xLfo.ticking && xLfo.enabled;
    const auto envelopeRunning = xAdsr.ticking && xAdsr.enabled;

    // A change counts even when it has not yet raised baseDirty.
    if (! (baseDirty.load() || ramp.changed.load() || lfoRunning || envelopeRunning))
        return; // settled: not queued again

    const auto modulation = xLfo.getValue() + xAdsr.getValue();

    // baseDirty is cleared before the ramp step reads `changed`: a change that lands after the
    // read raises baseDirty again and keeps the parameter running, so it is never lost. A
    // running modulator finds it clear nearly every time: a plain load spares the exchange.
    if (baseDirty.load())
        baseDirty.exchange (false);
    const auto base = Parameter::getValue();

    if (ramp.rampRemaining > 0)
        baseDirty = true;

    auto value = modulation != 0.0f || std::isnan (modulation) ? combineValues (base, modulation) : base;

    // A non-finite value must never reach the DSP: fall back to the base, or to the last good value.
    if (! std::isfinite (value))
        value = std::isfinite (base) ? clampToHostRange (base) : (std::isfinite (finalValue) ? finalValue : rangeStart);

    finalValue = value;
    pending = true;
    requestTick();
}

//==============================================================================
void XModParameter::noteOn (int, float velocity)
{
    if (! xLfo.freeRun)
        xLfo.lfo.set_phase (xLfo.resyncPhase);

    xLfo.fadeGain = xLfo.fadeIsShorterThanOneSample() ? 1.0 : 0.001;
    xLfo.ticking = true;

    // From the present level, so a retrigger does not drop to 0.
    xAdsr.envelope.note_on();
    xAdsr.velocity = velocity;
    xAdsr.ticking = true;

    baseDirty = true;
    requestTick();
}

void XModParameter::startTicking()
{
    xLfo.startTicking();
    xAdsr.startTicking();
}

void XModParameter::killRamp()
{
    auto& envelope = xAdsr.envelope;

    // An attack restarts from 0 over the samples it has left.
    if (envelope.section == ohm::dsp::AdsrLin::idle || envelope.section == ohm::dsp::AdsrLin::attack)
    {
        envelope.value = 0.0;
        envelope.step = 1.0 / (double) envelope.remaining;
    }

    Parameter::killRamp();
    baseDirty = true;
    updateFinalValue();
}
} // namespace zandrel
