#pragma once

#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace vellix::bench
{
using Clock = std::chrono::steady_clock;

inline double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The calling thread's processor time: what it spent, whatever else the machine runs. */
inline double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** The wall time and the processor time of the parts of a case the message thread adds up. */
struct TimedParts
{
    /** @returns the part's wall time */
    template <typename Work>
    double add (Work&& work)
    {
        const auto wallStart = Clock::now();
        const auto cpuStart = threadSeconds();
        work();
        const auto taken = secondsSince (wallStart);
        wall += taken;
        cpu += threadSeconds() - cpuStart;
        return taken;
    }

    double wall = 0.0, cpu = 0.0;
};

/** A library over the benchmark's own patch folders, as the library's benchmarks make one:
    every size is indexed whole in one walk, so that the growth is what is measured. */
/** What one turn of the message loop cost, when it did work. */
struct Turn
{
    bool busy = false;
    double wall = 0.0, cpu = 0.0;
};

/** One turn of the message loop: a mark posted behind whatever waits delivers all of it in one
    dispatch. A turn that delivered its mark alone, within a few microseconds, is the probe's
    own cost (the polling loop's, which a host's loop, asleep until a message comes, does not
    have) and no work of the message thread's: only a turn with something before or after its
    mark is busy. */
inline Turn turnMessageLoop()
{
    const auto marked = std::make_shared<Clock::time_point>();
    const auto wallStart = Clock::now();
    const auto cpuStart = threadSeconds();
    juce::MessageManager::callAsync ([marked]
                                     { *marked = Clock::now(); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    const auto end = Clock::now();
    constexpr auto probe = std::chrono::microseconds (50);

    if (*marked - wallStart <= probe && end - *marked <= probe)
        return {};

    return { true, std::chrono::duration<double> (end - wallStart).count(), threadSeconds() - cpuStart };
}

inline std::unique_ptr<VOReze_UPB_MDL_Manager> makeLibraryManager (juce::UndoManager& undo,
                                                                   const juce::File& libraryFile,
                                                                   juce::Array<juce::File>& directories)
{
    auto manager = std::make_unique<VOReze_UPB_MDL_Manager> (&undo, libraryFile.getFullPathName());
    manager->wildcard = "*.xml";
    manager->directories = &directories;
    manager->mostEntriesOfOneWalk = 10'000'000;
    return manager;
}

/** Indexes the directories whole and stores the index: at every size in one walk, where a
    walk's moment would cut the scan short. */
inline void indexWhole (VOReze_UPB_MDL_Manager& manager, juce::Array<juce::File>& directories)
{
    manager.momentSeconds = 0.0;
    manager.populateVTFromFileAtStart();
    juce::Array<juce::File> working;
    std::function<bool (juce::File)> noLegacy;
    manager.applyScan (manager.scanPatchFiles (nullptr, directories, working, noLegacy, manager.getWalksToGoOn()));
}

/** The library sizes to run at: those VELLIX_BENCH_LIBRARY_SIZES lists ("5000,20000"), else
    the given ones. */
inline std::vector<int> librarySizesAsked (std::vector<int> unlessSet)
{
    const auto* only = std::getenv ("VELLIX_BENCH_LIBRARY_SIZES");

    if (only == nullptr)
        return unlessSet;

    std::vector<int> sizes;

    for (const auto& size : juce::StringArray::fromTokens (only, ",", {}))
        sizes.push_back (size.getIntValue());

    return sizes;
}
} // namespace vellix::bench
