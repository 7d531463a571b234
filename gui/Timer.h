#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zandrel
{
/** A timer whose callback says when to stop: it keeps running while the callback returns
    false, and stops when it returns true or when there is no callback. */
class Timer : public juce::Timer
{
public:
    void timerCallback() override
    {
        if (callback == nullptr || callback())
            stopTimer();
    }

    std::function<bool()> callback;
};
} // namespace zandrel
