/*
 * Binds each sub-parameter of a modulator to the owning stage's queues, its handler and the value
 * tree, and runs the enable and start logic that decides when the owner is asked for a tick. The
 * owner is queued only when both `enabled` and `ticking` hold, whichever is set last.
 * `stageChangeQueue` and `stageTickQueue` must be set before `initialiseParameter` is called.
 */
#include "parameters/Modulator.h"

#include "parameters/AudioProcessorBase.h"
#include "parameters/TimeUnit.h"
#include "parameters/XModParameter.h"

#include <cmath>

namespace zandrel
{
Modulator::Modulator (XModParameter& ownerToUse, ohm::mppi::TimeUnit& timeUnitToUse)
    : owner (&ownerToUse)
    , timeUnit (timeUnitToUse)
{
    // One slot per sub-parameter, so the list does not reallocate while `attachParameters` fills
    // it.
    subParameters.reserve (7);
}

Modulator::~Modulator() = default;

void Modulator::initialiseParameter (juce::AudioProcessorValueTreeState& state,
                                     Parameter& parameter,
                                     const juce::String& id,
                                     std::function<void (float)> handler)
{
    // The push functions come first, so that a queueable sub-parameter asks for its first delivery while attaching.
    jassert (stageChangeQueue != nullptr && stageTickQueue != nullptr);

    if (stageChangeQueue != nullptr && stageTickQueue != nullptr)
        AudioProcessorBase::bindToQueues (parameter, *stageChangeQueue, *stageTickQueue);

    parameter.setSampleRate (sampleRate);
    parameter.valueCallback = std::move (handler);
    parameter.parameterID = id;
    parameter.attachToValueTreeParameter (state, id);
    subParameters.push_back (&parameter);
}

void Modulator::startTicking()
{
    ticking = true;

    if (enabled)
        owner->requestTick();
}

void Modulator::setAmount (float newAmount, float threshold)
{
    amount = newAmount;
    // The magnitude is compared: with a threshold of 0.001, -0.0005 stays off and -0.002 switches
    // on.
    const auto nowEnabled = std::abs (newAmount) > threshold;

    // An unchanged state stores only the amount, so repeated calls never request the owner's tick
    // twice.
    if (nowEnabled == enabled)
        return;

    enabled = nowEnabled;

    if (! enabled)
        owner->killRamp();
    else if (ticking)
        owner->requestTick();
}

float Modulator::beatsToSeconds (float beats) const
{
    // Worked in double: 2 beats at a tempo of 120 gives 2 * 60 / 120 = 1 second.
    return (float) ((double) beats * 60.0 / timeUnit.get_tempo());
}

void Modulator::redeliver (Parameter& parameter)
{
    // A sub-parameter with no handler is skipped.
    if (parameter.valueCallback)
        parameter.valueCallback (parameter.getValue());
}
} // namespace zandrel
