#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zandrel
{
/** The lock and restore flags every host parameter of the instrument carries.

    Reached from a juce::AudioProcessorParameter by a cross-cast, so a parameter of
    any other class simply has no flags (never locked, always restorable).
*/
class ProcessorParameterBase
{
public:
    /** While set, setValue ignores new values and every follower of the parameter
        ignores its change messages. Written on the message thread, read on any thread.
    */
    std::atomic<bool> locked { false };

    /** Patch loading sets the parameter only while this is set and it is not locked. */
    std::atomic<bool> restorable { true };

    static ProcessorParameterBase* from (juce::AudioProcessorParameter* parameter) noexcept
    {
        return dynamic_cast<ProcessorParameterBase*> (parameter);
    }

    static const ProcessorParameterBase* from (const juce::AudioProcessorParameter* parameter) noexcept
    {
        return dynamic_cast<const ProcessorParameterBase*> (parameter);
    }

    /** True only for a parameter of this family whose lock is set. */
    static bool isLocked (const juce::AudioProcessorParameter* parameter) noexcept
    {
        const auto* base = from (parameter);
        return base != nullptr && base->locked.load();
    }

protected:
    ProcessorParameterBase() = default;

    // Never deleted through this base: the owning juce::RangedAudioParameter's
    // virtual destructor destroys the whole object.
    ~ProcessorParameterBase() = default;
};
} // namespace zandrel
