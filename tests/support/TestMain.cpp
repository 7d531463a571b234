#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
// JUCE only logs a failed jassert; route that log into a test failure so that a
// broken invariant inside the framework or our code cannot pass unnoticed.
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
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    FailOnAssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    return result != 0 || logger.failures.load() != 0 ? 1 : 0;
}
