// Plays the scenarios against the cache of the installed JUCE module, the reference: its own
// classes, in namespace juce itself, beside the other translation unit's.

#include "FlagScenario.h"

#include <juce_core/juce_core.h>

#include VELLIX_MODULE_FLAG_CACHE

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

std::vector<FlagReport> playWithModuleCache (const FlagScenario& scenario)
{
    switch (scenario.bitsPerItem)
    {
        case 1: return playWith<1> (scenario);
        case 2: return playWith<2> (scenario);
        default: return playWith<3> (scenario);
    }
}
} // namespace vellix::test
