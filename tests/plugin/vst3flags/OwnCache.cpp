// Plays the scenarios against the cache the VST3 wrapper is built with.

#include "FlagScenario.h"

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#ifndef VELLIX_VST3_FLAG_CACHE
 #error "the include path finds the module's cache, not the wrapper's"
#endif

std::vector<vellix::test::FlagReport> vellix::test::playWithOwnCache (const FlagScenario& scenario)
{
    return playWith<juce::FlaggedFloatCache, juce::FlagCache> (scenario);
}
