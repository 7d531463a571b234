// Plays the scenarios against the cache the VST3 wrapper is built with.

#include "FlagScenario.h"

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#ifndef VELLIX_VST3_FLAG_CACHE
 #error "the include path finds the module's cache, not the wrapper's"
#endif

namespace vellix::test
{
namespace
{
template <size_t bitsPerItem>
std::vector<FlagReport> playWith (const FlagScenario& scenario)
{
    return scenario.holdsValues ? play<juce::FlaggedFloatCache<bitsPerItem>, true> (scenario)
                                : play<juce::FlagCache<bitsPerItem>, false> (scenario);
}
} // namespace

std::vector<FlagReport> playWithOwnCache (const FlagScenario& scenario)
{
    switch (scenario.bitsPerItem)
    {
        case 1: return playWith<1> (scenario);
        case 2: return playWith<2> (scenario);
        default: return playWith<3> (scenario);
    }
}
} // namespace vellix::test
