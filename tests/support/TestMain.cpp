#include "support/FailOnAssertionLogger.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // ctest runs test processes side by side: each gets a temporary folder of its own, so
    // files with fixed names in the temporary folder never collide between processes.
    const char* parentTmp = std::getenv ("TMPDIR");
    std::string ownTmp = std::string (parentTmp != nullptr ? parentTmp : "/tmp") + "/vellix-test-XXXXXX";

    if (mkdtemp (ownTmp.data()) != nullptr)
        setenv ("TMPDIR", ownTmp.c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    vellix::test::FailOnAssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);

    if (const char* tmp = std::getenv ("TMPDIR"); tmp != nullptr && std::string (tmp) == ownTmp)
        juce::File (ownTmp).deleteRecursively();

    return result != 0 || logger.failures.load() != 0 ? 1 : 0;
}
