#include "tests/support/FailOnAssertionLogger.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
/** The loaded plug-ins keep their per-user files under HOME and the XDG base folders: point
    them all into an empty folder, so that the user's own settings neither leak into the tests
    nor get overwritten by them, and so that tests can put a user's settings where the plug-in
    reads them. */
class ScopedTestHome
{
public:
    ScopedTestHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "vellixhost-home-XXXXXX").string();

        if (mkdtemp (pattern.data()) == nullptr)
            return;

        folder = pattern;
        setenv ("HOME", folder.c_str(), 1);

        for (const auto& [variable, child] : { std::pair { "XDG_CONFIG_HOME", "config" },
                                               std::pair { "XDG_DATA_HOME", "data" },
                                               std::pair { "XDG_CACHE_HOME", "cache" } })
            setenv (variable, (folder + "/" + child).c_str(), 1);
    }

    ~ScopedTestHome()
    {
        if (! folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }
    }

private:
    std::string folder;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before anything reads HOME, JUCE included.
    ScopedTestHome home;

    juce::ScopedJuceInitialiser_GUI juce;
    vellix::test::FailOnAssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    return result != 0 || logger.failures.load() != 0 ? 1 : 0;
}
