/*
 * Checks TimeUnit's free and synced tempo, its handling of host tempos, its listener notification,
 * the reading of typed times with scan_time and the writing of beat fractions with
 * print_beat_fraction. set_tempo stores the host tempo, and set_is_synced decides whether
 * get_tempo reports that tempo or stays at 120; listeners are told the tempo get_tempo gives.
 * Listener tests record each tempoChanged call, some into a log shared across listeners to show
 * the order of calls. Scan and print tests run tables of texts and values, then check scanning
 * while another thread changes tempo and sync, and printing into rooms of every small size.
 */
#include "parameters/TimeUnit.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using zandrel::ohm::mppi::TimeUnit;

namespace
{
// Keeps every tempo it is told in heard; given a shared log it also appends its id there, so the
// order across several listeners can be compared.
struct RecordingListener final : TimeUnit::Listener
{
    explicit RecordingListener (std::vector<std::pair<int, float>>* sharedLog = nullptr, int listenerId = 0)
        : log (sharedLog)
        , id (listenerId)
    {
    }

    void tempoChanged (float bpm) override
    {
        heard.push_back (bpm);

        if (log != nullptr)
            log->emplace_back (id, bpm);
    }

    std::vector<float> heard;
    std::vector<std::pair<int, float>>* log;
    int id;
};

std::string printed (double beats, int maxChars)
{
    // The buffer holds maxChars characters plus a terminator, prefilled with '#' so that anything
    // the function leaves unwritten shows up in the returned text; a negative maxChars gives one
    // byte.
    std::vector<char> out ((size_t) std::max (maxChars, 0) + 1, '#');
    TimeUnit().print_beat_fraction (out.data(), beats, maxChars);
    return out.data();
}
} // namespace

TEST (TimeUnit, StartsFreeAt120InMillisecondsWithTheModeCopyUnset)
{
    const TimeUnit unit;

    EXPECT_FALSE (unit.is_synced());
    EXPECT_EQ (unit.get_time_mode(), TimeUnit::millisecondsMode);
    // The mode copy reads 0 until sync is set either way, while get_time_mode already reports
    // milliseconds.
    EXPECT_EQ (unit.get_time_mode_copy(), 0);
    EXPECT_EQ (unit.get_tempo(), 120.0);
    EXPECT_EQ (unit.get_host_tempo(), 120.0);
}

TEST (TimeUnit, AFreeUnitKeeps120ButStoresTheHostTempoAndStillNotifies)
{
    TimeUnit unit;
    RecordingListener listener;
    unit.add_listener (&listener);

    unit.set_tempo (90.0);

    // A free unit reports 120, and its listeners hear 120 rather than the host's 90, yet they are
    // still notified.
    EXPECT_EQ (unit.get_tempo(), 120.0);
    EXPECT_EQ (unit.get_host_tempo(), 90.0);
    EXPECT_EQ (listener.heard, std::vector<float> { 120.0f });

    unit.remove_listener (&listener);
}

TEST (TimeUnit, SyncingTakesTheLastHostTempoAtOnceAndFreeingReturnsTo120)
{
    TimeUnit unit;
    RecordingListener listener;
    unit.add_listener (&listener);

    unit.set_tempo (90.0);
    // Switching sync on takes the 90 stored earlier at once, with no new host call, and sets both
    // modes to beats.
    unit.set_is_synced (true);

    EXPECT_TRUE (unit.is_synced());
    EXPECT_EQ (unit.get_tempo(), 90.0);
    EXPECT_EQ (unit.get_time_mode(), TimeUnit::beatsMode);
    EXPECT_EQ (unit.get_time_mode_copy(), TimeUnit::beatsMode);

    unit.set_tempo (140.0);
    EXPECT_EQ (unit.get_tempo(), 140.0);

    unit.set_is_synced (false);
    EXPECT_EQ (unit.get_tempo(), 120.0);
    EXPECT_EQ (unit.get_host_tempo(), 140.0);
    EXPECT_EQ (unit.get_time_mode(), TimeUnit::millisecondsMode);
    EXPECT_EQ (unit.get_time_mode_copy(), TimeUnit::millisecondsMode);

    // One notification per call: 120 for the free set_tempo, then 90 on syncing, 140, and 120 on
    // going free.
    EXPECT_EQ (listener.heard, (std::vector<float> { 120.0f, 90.0f, 140.0f, 120.0f }));
    unit.remove_listener (&listener);
}

TEST (TimeUnit, HostTempoWithoutAValueIsIgnoredAndTempoIsLimitedTo1To999)
{
    // A host reporting 0, a negative or a non-finite tempo has none: dividing by it would make
    // every tempo-relative time infinite. The last valid tempo stays, 120 at first.
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    for (const auto synced : { false, true })
    {
        TimeUnit unit;
        unit.set_is_synced (synced);
        RecordingListener listener;
        unit.add_listener (&listener);

        // Negative zero and both infinities are included; none of them moves the host tempo or
        // notifies anyone.
        for (const auto bad : { 0.0, -0.0, -60.0, nan, inf, -inf })
        {
            unit.set_tempo (bad);
            EXPECT_EQ (unit.get_host_tempo(), 120.0) << bad;
        }

        EXPECT_TRUE (listener.heard.empty());

        unit.set_tempo (75.0);

        // After a valid 75, later bad values leave 75 in place instead of going back to 120.
        for (const auto bad : { 0.0, nan })
            unit.set_tempo (bad);

        EXPECT_EQ (unit.get_host_tempo(), 75.0);

        // Each pair is a host tempo and the value it is limited to: 0.25 is raised to 1, while
        // 5000 and 999.5 are lowered to 999. A free unit keeps reporting 120 whatever the host
        // tempo.
        const std::pair<double, double> limited[] = { { 0.25, 1.0 }, { 5000.0, 999.0 }, { 999.5, 999.0 }, { 1.0, 1.0 } };

        for (const auto& [bpm, expected] : limited)
        {
            unit.set_tempo (bpm);
            EXPECT_EQ (unit.get_host_tempo(), expected) << bpm;
            EXPECT_EQ (unit.get_tempo(), synced ? expected : 120.0) << bpm;
        }

        unit.remove_listener (&listener);
    }
}

TEST (TimeUnit, ListenersHearFromTheLastRegisteredToTheFirstAndOnlyOnceEach)
{
    std::vector<std::pair<int, float>> log;
    RecordingListener first (&log, 1), second (&log, 2), third (&log, 3);

    TimeUnit unit;
    unit.add_listener (&first);
    unit.add_listener (&second);
    unit.add_listener (&third);
    // Adding a listener that is already registered changes nothing: the log below shows each id
    // once.
    unit.add_listener (&second); // already there

    unit.set_tempo (100.0);
    // Newest first: the third listener hears before the second, and the second before the first.
    EXPECT_EQ (log, (std::vector<std::pair<int, float>> { { 3, 120.0f }, { 2, 120.0f }, { 1, 120.0f } }));

    log.clear();
    unit.remove_listener (&second);
    unit.set_is_synced (true);
    // Removing the second leaves the others in the same order, and syncing sends them the stored
    // 100.
    EXPECT_EQ (log, (std::vector<std::pair<int, float>> { { 3, 100.0f }, { 1, 100.0f } }));

    unit.remove_listener (&first);
    unit.remove_listener (&third);
}

TEST (TimeUnit, AListenerMayRemoveItselfWhileBeingNotified)
{
    TimeUnit unit;

    struct SelfRemovingListener final : TimeUnit::Listener
    {
        explicit SelfRemovingListener (TimeUnit& u)
            : owner (u)
        {
        }

        void tempoChanged (float) override
        {
            ++calls;
            owner.remove_listener (this);
        }
        TimeUnit& owner;
        int calls = 0;
    };

    RecordingListener before;
    // Notification runs newest first, so leaving removes itself before before is reached; before
    // must still hear both changes, and leaving only the first.
    SelfRemovingListener leaving (unit);
    RecordingListener after;
    unit.add_listener (&before);
    unit.add_listener (&leaving);
    unit.add_listener (&after);

    unit.set_tempo (110.0);
    unit.set_tempo (111.0);

    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (before.heard.size(), 2u);
    EXPECT_EQ (after.heard.size(), 2u);

    unit.remove_listener (&before);
    unit.remove_listener (&after);
}

TEST (TimeUnit, TempoAndSyncChangesAllocateNothing)
{
    TimeUnit unit;
    RecordingListener a, b;
    // Reserving the listeners' vectors keeps their own push_back out of the count, so any
    // allocation seen comes from the unit.
    a.heard.reserve (16);
    b.heard.reserve (16);
    unit.add_listener (&a);
    unit.add_listener (&b);

    vellix::test::ScopedAllocationCheck check;
    unit.set_tempo (128.0);
    unit.set_is_synced (true);
    // An ignored tempo is part of the sequence too.
    unit.set_tempo (0.0);
    unit.set_tempo (64.0);
    unit.set_is_synced (false);
    EXPECT_EQ (check.allocations(), 0u);

    unit.remove_listener (&a);
    unit.remove_listener (&b);
}

TEST (TimeUnitScan, ReadsTypedTimesInTheirUnitsAndModes)
{
    struct Case
    {
        bool synced;
        double hostTempo;
        const char* text;
        double seconds;
    };

    // Free, a plain number is milliseconds, so "500" is 0.5 s. Synced, numbers and fractions count
    // beats: at 120 BPM a beat is 0.5 s and "1/4" is 0.125 s, and at 90 BPM "3" is 2 s. Explicit
    // ms or s units, in either case and with spaces, hold in both modes.
    const Case cases[] = {
        { false, 120.0, "250ms", 0.25 },
        { false, 120.0, "250 MS", 0.25 },
        { true, 120.0, "250ms", 0.25 },
        { false, 120.0, "2s", 2.0 },
        { true, 120.0, "1.5 S", 1.5 },
        { false, 120.0, "500", 0.5 },
        { true, 120.0, "1/4", 0.125 },
        { true, 120.0, "1 1/2", 0.75 },
        { true, 120.0, "2", 1.0 },
        { true, 120.0, "3/4 ", 0.375 },
        { true, 120.0, "1 / 4", 0.125 },
        { true, 60.0, "1", 1.0 },
        { true, 90.0, "3", 2.0 },
        // The texts the parameters show in beats read back as the value they show.
        { true, 120.0, "1/4 Beats", 0.125 },
        { true, 120.0, "1 1/2 beats", 0.75 },
        { true, 60.0, "3/16 Beat", 0.1875 },
    };

    for (const auto& c : cases)
    {
        TimeUnit unit;
        // The host tempo is set before syncing, so a synced unit takes it at once.
        unit.set_tempo (c.hostTempo);
        unit.set_is_synced (c.synced);

        auto ok = false;
        const auto seconds = unit.scan_time (c.text, ok);

        EXPECT_TRUE (ok) << c.text;
        EXPECT_NEAR (seconds, c.seconds, 1.0e-12) << c.text;
    }
}

TEST (TimeUnitScan, ReportsTextsThatAreNoTime)
{
    struct Case
    {
        bool synced;
        const char* text;
    };

    // Zero denominators, negative times, text that is no number, an empty string, a unit alone,
    // and non-finite or overflowing values must all be refused.
    const Case cases[] = {
        { true, "1/0" },
        { true, "1 1/0" },
        { true, "-1/4" },
        { true, "1/-4" },
        { true, "-2" },
        { false, "-5ms" },
        { false, "-1 s" },
        { false, "-500" },
        { true, "abc" },
        { false, "abc" },
        { true, "" },
        { false, "ms" },
        { true, "nan" },
        { true, "inf" },
        { false, "inf ms" },
        { false, "1e999 s" },
        { true, "--1" },
    };

    for (const auto& c : cases)
    {
        TimeUnit unit;
        unit.set_is_synced (c.synced);

        // ok starts true, so the test sees scan_time clear it; the returned value must still be
        // finite.
        auto ok = true;
        const auto seconds = unit.scan_time (c.text, ok);

        EXPECT_FALSE (ok) << c.text;
        EXPECT_TRUE (std::isfinite (seconds)) << c.text;
    }

    auto ok = true;
    // A null text reads as 0 and is refused.
    EXPECT_EQ (TimeUnit().scan_time (nullptr, ok), 0.0);
    EXPECT_FALSE (ok);
}

TEST (TimeUnitScan, MessageThreadReadingWhileTheAudioThreadSwitchesSyncAndTempo)
{
    // scan_time runs on the message thread while the audio thread moves the sync and the
    // tempo. Every reading must be one the unit could give in some state it passed through:
    // "1/4" is 1 ms when free, a quarter beat at 60 or 120 BPM when synced.
    TimeUnit unit;
    std::atomic<bool> stop { false };

    // Switches the tempo between 60 and 120 and keeps sync on for two iterations out of every
    // three, as fast as it can, until stopped.
    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            unit.set_tempo (i % 2 == 0 ? 60.0 : 120.0);
            unit.set_is_synced (i % 3 != 0);
        }
    });

    auto unexpected = 0;

    for (int i = 0; i < 20000; ++i)
    {
        auto ok = false;
        const auto seconds = unit.scan_time ("1/4", ok);

        // 0.001 s is the free reading; 0.125 and 0.25 s are the synced readings at 120 and 60 BPM.
        if (! ok || ! (seconds == 0.001 || seconds == 0.125 || seconds == 0.25))
            ++unexpected;
    }

    stop.store (true);
    audio.join();

    EXPECT_EQ (unexpected, 0);
}

TEST (TimeUnitPrint, WritesBeatsAsShortFractions)
{
    struct Case
    {
        double beats;
        int maxChars;
        const char* text;
    };

    // Values round to the nearest short fraction that fits in maxChars, so 0.999 prints as "1". A
    // value whose text would not fit, such as 1234567 in 7 characters or "1/2" in 2, prints as an
    // empty string.
    const Case cases[] = {
        { 0.25, 7, "1/4" },
        { 0.5, 7, "1/2" },
        { 1.5, 7, "1 1/2" },
        { 1.25, 7, "1 1/4" },
        { 0.1875, 7, "3/16" },
        { 0.999, 7, "1" },
        { 2.0, 7, "2" },
        { 1.0 / 3.0, 7, "1/3" },
        { 2.0 / 3.0, 7, "2/3" },
        { 0.0, 7, "0" },
        { 1.0 / 64.0, 7, "1/64" },
        { 1234567.0, 7, "" },
        { 0.5, 2, "" },
        { 0.9, 2, "" },
        { 0.75, 3, "3/4" },
        { 256.0, 6, "256" },
        { 256.0, 10, "256 1/256" },
        // With room for three-digit numerators, 9/16 gives way to the nearest coarser fraction.
        { 0.5625, 7, "5/9" },
        { 0.2499999, 7, "1/4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (printed (c.beats, c.maxChars), c.text) << c.beats << " in " << c.maxChars;
}

TEST (TimeUnitPrint, NegativeAndNonFiniteBeatsAreNotMisprinted)
{
    // Printed without care, -0.25 beats would show as "3/4".
    EXPECT_EQ (printed (-0.25, 7), "-1/4");
    EXPECT_EQ (printed (-1.5, 7), "-1 1/2");
    // A tiny negative that rounds to zero prints "0" with no sign; "-1/2" needs four characters
    // and does not fit in one.
    EXPECT_EQ (printed (-1.0e-9, 7), "0");
    EXPECT_EQ (printed (-0.5, 1), "");
    EXPECT_EQ (printed (std::numeric_limits<double>::quiet_NaN(), 7), "");
    EXPECT_EQ (printed (std::numeric_limits<double>::infinity(), 7), "");
    // Values too large to print as a fraction in the room given print nothing.
    EXPECT_EQ (printed (1.0e300, 30), "");
}

TEST (TimeUnitPrint, NeverWritesPastTheRoomItIsGiven)
{
    const TimeUnit unit;
    const double values[] = { 0.0, 0.015625, 0.1875, 0.3333333, 0.5625, 0.999, 1.0, 1.5, 7.0 / 3.0, 12.34, 99.99, 256.0,
                              1023.875, 123456.789, 1.0e9, -3.3 };

    for (const auto beats : values)
    {
        // Tries every room from 0 to 14 characters, including rooms too small for any fraction.
        for (int maxChars = 0; maxChars <= 14; ++maxChars)
        {
            char out[32];
            std::memset (out, '#', sizeof (out));
            unit.print_beat_fraction (out, beats, maxChars);

            const auto length = (int) strnlen (out, sizeof (out));
            // The text must fit in maxChars; the check below lets one byte more, the terminator,
            // be written and no further.
            EXPECT_LE (length, maxChars) << beats << " in " << maxChars;

            for (auto i = maxChars + 1; i < (int) sizeof (out); ++i)
                ASSERT_EQ (out[i], '#') << beats << " in " << maxChars << " wrote at " << i;
        }
    }

    char untouched[4] = { '#', '#', '#', '#' };
    // A negative room must leave the buffer untouched.
    unit.print_beat_fraction (untouched, 0.5, -1);
    EXPECT_EQ (untouched[0], '#');
}
