#include "parameters/Parameter.h"

#include "parameters/MessageThreadBridge.h"

#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"

#include <cmath>

namespace zandrel
{
Parameter::~Parameter()
{
    detachFromHostParameter();
}

void Parameter::detachFromHostParameter()
{
    // removeListener waits for a notification running on another thread to finish.
    if (hostParameter != nullptr)
    {
        hostParameter->removeListener (this);

        if (auto* base = ProcessorParameterBase::from (hostParameter))
            base->removeFollower (this);
    }

    hostParameter = nullptr;
}

bool Parameter::attachToHostParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* found = state.getParameter (id);

    // Binding to an id that is not in the layout is a programming error; stay inert.
    jassert (found != nullptr);

    if (found == nullptr)
        return false;

    detachFromHostParameter();
    hostParameter = found;

    const auto plain = found->convertFrom0to1 (found->getValue());
    ramp.currentValue = plain;
    ramp.targetValue = plain;
    ramp.newValue = plain;
    ramp.rampRemaining = 0;
    ramp.changed = true;

    const auto& range = found->getNormalisableRange();
    rangeStart = range.start;
    rangeEnd = range.end;

    pending = true;
    found->addListener (this);

    if (auto* base = ProcessorParameterBase::from (found))
        base->addFollower (this);

    return true;
}

void Parameter::parameterValueChanged (int, float newNormalisedValue)
{
    if (ProcessorParameterBase::isEchoingAudioThreadWrite())
        return;

    hostValueChanged (newNormalisedValue);
}

void Parameter::attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    attachToHostParameter (state, id);
}

int Parameter::rampLengthFor (float rate, float rampTime) noexcept
{
    return (int) std::floor (rate * rampTime);
}

void Parameter::setSampleRate (float rate)
{
    sampleRate = rate;
    ramp.rampSampleRate = rate;
    ramp.rampLength = rampLengthFor (rate, ramp.rampTime);
}

void Parameter::killRamp()
{
    const auto newest = ramp.newValue.load();
    ramp.currentValue = newest;
    ramp.targetValue = newest;
    ramp.rampRemaining = 0;
}

float Parameter::getValue()
{
    // Read before the exchange: most blocks bring no change, and a plain load costs no lock.
    if (ramp.changed.load() && ramp.changed.exchange (false))
    {
        const auto newest = ramp.newValue.load();

        // Written so that a NaN counts as a new target.
        if (! (newest == ramp.targetValue))
        {
            ramp.targetValue = newest;
            ramp.rampRemaining = ramp.rampLength;

            if (ramp.rampLength > 0)
                ramp.rampIncrement = (ramp.targetValue - ramp.currentValue) / (float) ramp.rampLength;
            else
                ramp.currentValue = ramp.targetValue;
        }
    }

    if (ramp.rampRemaining <= 0)
        return ramp.targetValue;

    if (ramp.rampRemaining-- == 1)
        ramp.currentValue = ramp.targetValue; // land exactly on the target
    else
        ramp.currentValue += ramp.rampIncrement;

    return ramp.currentValue;
}

float Parameter::toPlainValue (float normalisedValue) const
{
    jassert (hostParameter != nullptr);
    const auto proportion = std::isfinite (normalisedValue) ? juce::jlimit (0.0f, 1.0f, normalisedValue) : 0.0f;
    return hostParameter->getNormalisableRange().convertFrom0to1 (proportion);
}

bool Parameter::isHostParameterLocked() const noexcept
{
    return ProcessorParameterBase::isLocked (hostParameter);
}

//==============================================================================
bool Parameter::pushOnce (const std::function<bool()>& push)
{
    if (! push)
        return false;

    // Already waiting in a FIFO: the tick that takes it out will see this change too.
    auto expected = false;

    if (! queued.compare_exchange_strong (expected, true))
        return true;

    if (push())
        return true;

    // The FIFO was full: give the flag back so the next change can try again, and leave a
    // mark that the next drain collects, so neither this change nor a ramp's next step is lost.
    queued = false;

    if (queueForCollection)
        requestCollection();

    return false;
}

bool Parameter::requestChangeTick() { return pushOnce (queueForChange); }

bool Parameter::requestTick() { return pushOnce (queueForTick); }

void Parameter::requestCollection()
{
    // Other thread -> audio thread: the flags are collected by the next drain.
    collectionPending = true;

    if (queueForCollection)
        queueForCollection();
}

void Parameter::announceChange (bool tickInBlock)
{
    switch (getCallingThread())
    {
        case CallingThread::message:
            requestChangeTick();
            break;
        case CallingThread::audioBlock:
            if (tickInBlock)
                tick (0.0f);
            else
                requestTick();
            break;
        case CallingThread::other:
            requestCollection();
            break;
    }
}

Parameter::CallingThread Parameter::getCallingThread() noexcept
{
    if (ScopedAudioThread::isActive())
        return CallingThread::audioBlock;

    // Host automation reaches here on the audio thread before a block: no lock on the way.
    if (MessageThreadBridge::isMessageThread())
        return CallingThread::message;

    return CallingThread::other;
}
} // namespace zandrel
