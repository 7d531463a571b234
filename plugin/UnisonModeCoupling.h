#pragma once

#include "parameters/UnisonModeRule.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Keeps the keyboard mode and unison apart for a change made on the message thread (a click,
    a mapped controller, a host's edit of one of them), whether or not audio runs: the pair
    takes the setting UnisonModeRule gives it as soon as the change's listeners have returned,
    before the message thread does anything else, so the panel and a save that follows hold it.
    Not from within the listener: that would take the other parameter's listener lock while
    holding this one's, in either order. The engine resolves what reaches it on
    the audio thread and on host threads; a patch or a session arrives resolved.

    Listens on any thread, acts on the message thread only. */
class UnisonModeCoupling final : private juce::AudioProcessorParameter::Listener,
                                 private juce::AsyncUpdater
{
public:
    explicit UnisonModeCoupling (juce::AudioProcessorValueTreeState& tree);
    ~UnisonModeCoupling() override;

private:
    UnisonModeRule::Pair read() const noexcept;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override { }
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* const mode;
    juce::RangedAudioParameter* const unison;
    bool writing = false; // message thread
    bool unisonWrittenLast = false; // message thread
    UnisonModeRule::Pair written; // message thread: the pair as that change left it

    JUCE_DECLARE_NON_COPYABLE (UnisonModeCoupling)
};
