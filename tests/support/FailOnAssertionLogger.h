#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>

namespace vellix::test
{
/** JUCE only logs a failed jassert; this logger turns that log into a test failure, so a
    broken invariant inside the framework or our code cannot pass unnoticed. */
class FailOnAssertionLogger final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
        {
            ++failures;
            ADD_FAILURE() << message;
        }
    }

    std::atomic<int> failures { 0 };
};
} // namespace vellix::test
