// Plays the scenarios against the cache of the installed JUCE module, the reference: its own
// classes, in namespace juce itself, beside the other translation unit's.

#include "FlagScenario.h"

#include <juce_core/juce_core.h>

#include VELLIX_MODULE_FLAG_CACHE

std::vector<vellix::test::FlagReport> vellix::test::playWithModuleCache (const FlagScenario& scenario)
{
    return playWith<juce::FlaggedFloatCache, juce::FlagCache> (scenario);
}
