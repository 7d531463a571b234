// The VST3 wrapper's change flags are set on whatever thread a parameter changes and read on
// the audio thread. However the two interleave, an item set before a poll starts is reported
// by that poll, with the value set.

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST (WrapperFlagCacheAcrossThreads, AnItemSetBeforeAPollStartsIsReportedByIt)
{
    constexpr size_t items = 2709;
    juce::FlaggedFloatCache<1> cache (items);

    std::vector<std::atomic<float>> heard (items);
    std::atomic<int> pollsStarted { 0 }, pollsDone { 0 }, writersLeft { 2 };

    // Two writers, each on items of its own spread over every word: each sets an item, waits
    // for a poll that started after that, and checks that the poll reported it.
    const auto write = [&] (size_t first, std::vector<size_t>& missed)
    {
        for (int round = 1; round <= 3; ++round)
        {
            for (auto item = first; item < items; item += 6)
            {
                const auto value = (float) round / 4.0f;
                cache.setValueAndBits (item, value, 1);

                const auto next = pollsStarted.load();

                while (pollsDone.load() <= next)
                    std::this_thread::yield();

                if (heard[item].load() != value)
                    missed.push_back (item);
            }
        }

        writersLeft.fetch_sub (1);
    };

    std::vector<size_t> missedByFirst, missedBySecond;
    std::vector<int> wrongFlags;
    std::thread first (write, 0, std::ref (missedByFirst)), second (write, 3, std::ref (missedBySecond));

    while (writersLeft.load() > 0)
    {
        pollsStarted.fetch_add (1);
        cache.ifSet ([&] (size_t item, float value, uint32_t bits)
                     {
                         heard[item].store (value);

                         if (bits != 1)
                             wrongFlags.push_back ((int) item);
                     });
        pollsDone.fetch_add (1);
    }

    first.join();
    second.join();

    EXPECT_TRUE (missedByFirst.empty()) << missedByFirst.size() << " items, the first " << (missedByFirst.empty() ? 0 : missedByFirst.front());
    EXPECT_TRUE (missedBySecond.empty()) << missedBySecond.size() << " items, the first " << (missedBySecond.empty() ? 0 : missedBySecond.front());
    EXPECT_TRUE (wrongFlags.empty());
}
} // namespace
