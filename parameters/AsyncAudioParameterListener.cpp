/*
 * Lets an interface component follow one host parameter, turning its normalised changes into plain
 * values for a callback. attach stops following the previous parameter, joins the parameter's
 * message-thread bridge, then primes the rounding flag and value before listening.
 * parameterValueChanged stores the latest value in an atomic and delivers it at once on the
 * message thread; from other threads it only requests a delivery.
 */
#include "parameters/AsyncAudioParameterListener.h"

#include "parameters/ProcessorParameterBase.h"

#include <cmath>

namespace zandrel
{
AsyncAudioParameterListener::~AsyncAudioParameterListener()
{
    // Listening stops before the bridge is left, so a late change finds no parameter instead of
    // requesting a delivery from a bridge already gone.
    detach();
    disconnect();
}

void AsyncAudioParameterListener::detach()
{
    // removeListener waits for a notification in progress on another thread to finish.
    if (auto* previous = attachedParameter.exchange (nullptr))
        previous->removeListener (this);
}

float AsyncAudioParameterListener::toPlain (const juce::RangedAudioParameter& parameter, float normalisedValue) const
{
    const auto plain = parameter.getNormalisableRange().convertFrom0to1 (normalisedValue);
    // With a step of 1, a plain value of 3.6 is reported as 4.
    return roundToInteger.load() ? std::round (plain) : plain;
}

void AsyncAudioParameterListener::attach (juce::RangedAudioParameter* parameter)
{
    detach();

    jassert (parameter != nullptr);

    if (parameter == nullptr)
        return;

    // The bridge is joined before the first change can arrive from another thread.
    if (getBridge() == nullptr)
        MessageThreadBridge::forParameter (parameter).connect (*this);

    // Set before toPlain is called on the next line, since toPlain reads it.
    roundToInteger = (parameter->getNormalisableRange().interval == 1.0f);
    value = toPlain (*parameter, parameter->getValue());
    // Stored before addListener, so the first notification already finds the parameter and does
    // not return early.
    attachedParameter = parameter;
    parameter->addListener (this);
}

void AsyncAudioParameterListener::attachToValueTreeParameter (juce::RangedAudioParameter* parameter,
                                                              std::function<void (float)> newCallback,
                                                              bool callNow)
{
    attach (parameter);
    callback = std::move (newCallback);

    if (callNow)
    {
        jassert (callback != nullptr);

        if (callback)
            callback (value.load());
    }
}

void AsyncAudioParameterListener::swapAttachedParameter (juce::RangedAudioParameter* parameter)
{
    attach (parameter);

    if (MessageThreadBridge::isMessageThread())
        deliver();
    else
        requestDelivery();
}

void AsyncAudioParameterListener::parameterValueChanged (int, float newNormalisedValue)
{
    auto* parameter = attachedParameter.load();

    // A locked parameter's changes are dropped, and the stored value stays as it was.
    if (parameter == nullptr || ProcessorParameterBase::isLocked (parameter))
        return;

    value = toPlain (*parameter, newNormalisedValue);

    // Any thread -> message thread: the bridge's next tick delivers the latest value.
    if (MessageThreadBridge::isMessageThread())
        deliver();
    else
        requestDelivery();
}

void AsyncAudioParameterListener::deliver()
{
    if (callback)
        callback (value.load());
}
} // namespace zandrel
