#pragma once

#include "parameters/MessageThreadBridge.h"
#include "parameters/TypedNumbers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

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
        ignores its change messages, except for a write the editor makes through the lock
        (ScopedWriteThroughLock). Written on the message thread, read on any thread.
    */
    std::atomic<bool> locked { false };

    /** True while the lock refuses a change arriving on this thread now. */
    bool refusesChanges() const noexcept { return locked.load() && writingThroughLock() != this; }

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
        return base != nullptr && base->refusesChanges();
    }

    /** While it lives, this thread's writes of the one parameter pass its lock, and the
        parameter's followers, told on this thread, take them. For the editor's own step
        actions, which act whatever the note and velocity locks hold; host, patch and
        attachment writes, and writes from any other thread, are still refused. */
    class ScopedWriteThroughLock
    {
    public:
        explicit ScopedWriteThroughLock (const juce::AudioProcessorParameter* parameter) noexcept
            : previous (writingThroughLock())
        {
            writingThroughLock() = from (parameter);
        }

        ~ScopedWriteThroughLock() noexcept { writingThroughLock() = previous; }

    private:
        const ProcessorParameterBase* const previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedWriteThroughLock)
    };

    //==============================================================================
    /** Audio thread: the value a parameter takes from the engine (a learnt controller, a mode
        that switches another off). It is stored and the engine's followers hear it at once;
        the host and every other listener hear it later on the message thread, from
        notifyListenersOfAudioThreadWrites, so the audio thread neither locks the parameter's
        listener list nor runs listeners it does not know. The tree's raw value, which the
        engine reads too, follows at once. A locked parameter keeps its value. A parameter of
        any other class is only stored. */
    static void setValueFromAudioThread (juce::AudioProcessorValueTreeState& tree,
                                         juce::RangedAudioParameter& parameter,
                                         float newNormalisedValue)
    {
        auto* base = from (&parameter);

        if (base != nullptr && base->refusesChanges())
            return;

        parameter.setValue (newNormalisedValue);
        const auto stored = parameter.getValue();

        if (auto* raw = tree.getRawParameterValue (parameter.getParameterID()))
            raw->store (parameter.convertFrom0to1 (stored));

        if (base == nullptr)
            return;

        const auto index = parameter.getParameterIndex();

        for (auto* follower : base->followers)
            follower->parameterValueChanged (index, stored);

        // Audio thread -> message thread: collected by notifyListenersOfAudioThreadWrites at
        // the instance bridge's next tick.
        base->listenersNotificationPending.store (true, std::memory_order_release);

        if (auto* b = base->bridge)
            b->parameterWrittenOnAudioThread();
    }

    /** Message thread: every parameter the audio thread wrote tells its listeners and the host
        its present value; the engine's followers, told already, are not told again. */
    static void notifyListenersOfAudioThreadWrites (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        for (auto* parameter : parameters)
        {
            auto* base = from (parameter);

            if (base == nullptr || ! base->listenersNotificationPending.exchange (false, std::memory_order_acq_rel))
                continue;

            const ScopedEcho echo;
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
    }

    /** The normalised value a typed infinity or not-a-number stands for: "-inf" (and the
        decibel readout "-INF dB") the range's start, "inf" or "infinity" its end, "nan" the
        value as it is (currentNormalised). Only these words name one, in any letter case,
        with a sign and followed by a unit; "info" does not. Nothing for any other text,
        which the parameter reads its own way; names a parameter shows are matched before
        this. */
    static std::optional<float> readNonFiniteText (const juce::String& text, float currentNormalised) noexcept
    {
        const auto word = TypedNumbers::readNonFiniteWord (text);

        if (! word)
            return std::nullopt;

        if (std::isnan (*word))
            return currentNormalised;

        return *word < 0.0 ? 0.0f : 1.0f;
    }

    /** The normalised value a typed text names, read by read (a text to the normalised value
        it names, or nothing) with its commas as TypedNumbers::readCommas takes them: "1,000 Hz"
        is a thousand and "2,5 kHz" two and a half.

        A number that could be read either way ("2,500") is thousands, unless those lie beyond
        an end of the range and the decimal reading lands elsewhere: "2,500" on a time of at
        most 3 s may mean 2.5 s as well as the 2500 s that would land on the end, so it names
        no value. Thousands within the range ("1,000 ms" on the same time) hold, and so does an
        end that both readings land on ("1,500" on a time of at most 1 s).
    */
    template <typename Read>
    static std::optional<float> readWithCommas (const juce::String& typed, Read&& read)
    {
        const auto commas = TypedNumbers::readCommas (typed);
        const auto value = read (commas.text);

        if (! value || ! commas.eitherWay || (*value > 0.0f && *value < 1.0f))
            return value;

        if (read (commas.withNumber (commas.eitherWay->asDecimal)) == value)
            return value;

        // Beyond the end, not merely on it: a number a hundredth smaller and one a hundredth
        // larger land on the same end (a range's step is finer than that wherever thousands
        // fit in it).
        for (const auto nudge : { 0.99, 1.01 })
            if (read (commas.withNumber (commas.eitherWay->asThousands * nudge)) != value)
                return value;

        return std::nullopt;
    }

    /** The normalised value a typed text names for a parameter of this family, read as the
        parameter itself reads it; nothing for a text that names no value, and for a parameter
        of any other class. */
    static std::optional<float> readTypedValue (const juce::AudioProcessorParameter* parameter, const juce::String& text);

    /** The bridge of the instance the parameter belongs to; set while the instance is built. */
    MessageThreadBridge* bridge = nullptr;

    /** True while the message thread passes on a value the engine's followers already hold. */
    static bool isEchoingAudioThreadWrite() noexcept { return echoing(); }

    /** An engine-side follower, told at once of values the audio thread writes. Registered and
        removed while the processor is built and destroyed, never while blocks are processed. */
    void addFollower (juce::AudioProcessorParameter::Listener* follower)
    {
        if (std::find (followers.begin(), followers.end(), follower) == followers.end())
            followers.push_back (follower);
    }

    void removeFollower (juce::AudioProcessorParameter::Listener* follower)
    {
        followers.erase (std::remove (followers.begin(), followers.end(), follower), followers.end());
    }

protected:
    ProcessorParameterBase() = default;

private:
    struct ScopedEcho
    {
        ScopedEcho() noexcept { echoing() = true; }
        ~ScopedEcho() noexcept { echoing() = false; }
    };

    static bool& echoing() noexcept
    {
        thread_local bool flag = false;
        return flag;
    }

    static const ProcessorParameterBase*& writingThroughLock() noexcept
    {
        thread_local const ProcessorParameterBase* parameter = nullptr;
        return parameter;
    }

    std::vector<juce::AudioProcessorParameter::Listener*> followers;
    std::atomic<bool> listenersNotificationPending { false };

protected:
    // Never deleted through this base: the owning juce::RangedAudioParameter's
    // virtual destructor destroys the whole object.
    ~ProcessorParameterBase() = default;
};
} // namespace zandrel
