#pragma once

#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ProcessorParameterInt.h"
#include "parameters/Vellix_AudioProcessorBase.h"
#include "support/BridgeDelivery.h"
#include "support/HostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vellix::test
{
inline std::unique_ptr<zandrel::ProcessorParameterFloat> makeFloat (const juce::String& id, float start, float end,
                                                                    float defaultValue, float interval = 0.0f)
{
    return std::make_unique<zandrel::ProcessorParameterFloat> (id, id, juce::NormalisableRange<float> (start, end, interval),
                                                               defaultValue, "", juce::AudioProcessorParameter::genericParameter,
                                                               nullptr, nullptr);
}

inline std::unique_ptr<zandrel::ProcessorParameterInt> makeInt (const juce::String& id, int minimum, int maximum, int defaultValue)
{
    return std::make_unique<zandrel::ProcessorParameterInt> (id, id, minimum, maximum, defaultValue, "", nullptr, nullptr);
}

inline std::unique_ptr<zandrel::ProcessorParameterBool> makeBool (const juce::String& id, bool defaultValue)
{
    return std::make_unique<zandrel::ProcessorParameterBool> (id, id, defaultValue, "", nullptr, nullptr);
}

/** A stage whose queues and parameter list the tests may look at. */
class TestStage : public Vellix_AudioProcessorBase
{
public:
    using Vellix_AudioProcessorBase::Vellix_AudioProcessorBase;

    using zandrel::AudioProcessorBase::changeQueue;
    using zandrel::AudioProcessorBase::parameters;
    using zandrel::AudioProcessorBase::sampleRate;
    using zandrel::AudioProcessorBase::tickQueue;
    using Vellix_AudioProcessorBase::buffers;
};

/** Catches JUCE assertion messages for its lifetime, so a test can expect one instead of
    failing the run; other messages go to the debug output.
*/
class ScopedAssertionCatcher final : public juce::Logger
{
public:
    ScopedAssertionCatcher()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }

    ~ScopedAssertionCatcher() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ++caught;
        else
            juce::Logger::outputDebugString (message);
    }

    std::atomic<int> caught { 0 };

private:
    juce::Logger* previous;
};

/** Delivers what is pending for the message thread: posted updates and a turn of the shared
    bridge, which carries the shared values and the listeners of parameters of no instance. */
inline void runMessageLoop()
{
    settle();
    zandrel::MessageThreadBridge::getShared().deliverPending();
    settle();
}
} // namespace vellix::test
