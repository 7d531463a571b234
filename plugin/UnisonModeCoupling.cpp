#include "plugin/UnisonModeCoupling.h"

#include "parameters/MessageThreadBridge.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ScopedAudioThread.h"

UnisonModeCoupling::UnisonModeCoupling (juce::AudioProcessorValueTreeState& tree)
    : mode (tree.getParameter (ParameterIDs::KeyboardMode))
    , unison (tree.getParameter (ParameterIDs::Unison))
{
    jassert (mode != nullptr && unison != nullptr);

    if (mode == nullptr || unison == nullptr)
        return;

    mode->addListener (this);
    unison->addListener (this);
}

UnisonModeCoupling::~UnisonModeCoupling()
{
    if (mode == nullptr || unison == nullptr)
        return;

    mode->removeListener (this);
    unison->removeListener (this);
}

UnisonModeRule::Pair UnisonModeCoupling::read() const noexcept
{
    return UnisonModeRule::fromPlain (mode->convertFrom0to1 (mode->getValue()), unison->convertFrom0to1 (unison->getValue()));
}

void UnisonModeCoupling::parameterValueChanged (int parameterIndex, float)
{
    // The audio thread and host threads leave the pair to the engine, which resolves it at its
    // next block; a value the engine wrote and the message thread now passes on is resolved.
    if (writing || zandrel::ScopedAudioThread::isActive() || ! zandrel::MessageThreadBridge::isMessageThread()
        || zandrel::ProcessorParameterBase::isEchoingAudioThreadWrite())
        return;

    unisonWrittenLast = parameterIndex == unison->getParameterIndex();
    written = read();
    triggerAsyncUpdate();
}

void UnisonModeCoupling::handleAsyncUpdate()
{
    const auto values = read();

    // Changed since on another thread (host automation, the engine): the engine resolves that.
    if (! (values == written))
        return;

    const auto resolved = UnisonModeRule::resolve (values, unisonWrittenLast);

    const juce::ScopedValueSetter<bool> own (writing, true);

    if (resolved.unison != values.unison)
        unison->setValueNotifyingHost (unison->convertTo0to1 (resolved.unison ? 1.0f : 0.0f));

    if (resolved.mode != values.mode)
        mode->setValueNotifyingHost (mode->convertTo0to1 ((float) resolved.mode));
}
