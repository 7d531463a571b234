#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zandrel::ohm::mppi
{
/** The musical time base that tempo-relative times are converted with.

    Holds the tempo in effect (the host tempo while synced, 120 BPM while free), whether its
    users show and type times in beats or in milliseconds, and the stages that want to hear
    when the tempo in effect may have changed. It also prints beat counts as short fractions
    and reads typed times.

    set_is_synced and set_tempo run on the audio thread and notify the listeners there. The
    parameter texts read the mode and the tempo on the message thread and on host threads,
    hence the atomics.
*/
class TimeUnit
{
public:
    enum TimeMode
    {
        beatsMode = 1,
        millisecondsMode = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tempoChanged (float bpm) = 0;
    };

    static constexpr double defaultTempo = 120.0;
    static constexpr double minimumTempo = 1.0;
    static constexpr double maximumTempo = 999.0;

    /** A host or stored tempo as every tempo user takes it: limited to 1 ... 999 BPM, or 0
        when it is not a positive number and so counts as no tempo at all. */
    static double usableTempo (double bpm) noexcept;

    TimeUnit() = default;
    virtual ~TimeUnit();

    /** Synced: the tempo in effect becomes the last host tempo and times are in beats.
        Free: 120 BPM and milliseconds. Notifies every listener either way. */
    void set_is_synced (bool synced);

    /** Stores the host tempo (limited to 1 ... 999 BPM) and notifies every listener with the
        tempo in effect. A tempo that is not a positive number counts as no tempo at all and
        is ignored. */
    void set_tempo (double bpm);

    bool is_synced() const noexcept { return synced.load(); }
    int get_time_mode() const noexcept { return timeMode.load(); }

    /** 0 until the sync is first set, then the same as the time mode. */
    int get_time_mode_copy() const noexcept { return timeModeCopy.load(); }

    double get_tempo() const noexcept { return tempo.load(); }
    double get_host_tempo() const noexcept { return hostTempo.load(); }

    /** The tempo in effect once the sync is set as given: the last host tempo while synced,
        120 BPM while free. A text may follow a sync switch before the audio thread has passed
        it on to this unit. */
    double get_tempo_when_synced (bool shouldBeSynced) const noexcept
    {
        return shouldBeSynced ? hostTempo.load() : defaultTempo;
    }

    /** Adds a listener once; adding it again does nothing. */
    void add_listener (Listener* listener);
    void remove_listener (Listener* listener);

    /** Writes beats as a short musical text ("1/4", "1 1/2", "3/16", "2") of at most maxChars
        characters, zero-terminated; out must hold maxChars + 1 bytes. Writes nothing when
        maxChars is negative. */
    virtual void print_beat_fraction (char* out, double beats, int maxChars) const;

    /** Reads a typed time ("250ms", "2 s", or in beats mode "1/4", "1 1/2", "2") and returns
        it in seconds. ok tells whether the text was understood; the result is only meant to
        be used when it is. */
    double scan_time (const char* text, bool& ok) const;

    /** As scan_time, for the unit synced or free as given rather than as it is now. */
    double scan_time (const char* text, bool& ok, bool shouldBeSynced) const;

    /** Reads a time typed with its unit ("250ms", "0.25 s", "3S") into seconds, whatever the
        time mode. False when the text names no unit or holds no number that is not negative. */
    static bool scan_time_with_unit (const char* text, double& seconds);

private:
    void notifyListeners();

    std::atomic<bool> synced { false };
    std::atomic<int> timeMode { millisecondsMode };
    std::atomic<int> timeModeCopy { 0 };
    std::atomic<double> tempo { defaultTempo };
    std::atomic<double> hostTempo { defaultTempo };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (TimeUnit)
};
} // namespace zandrel::ohm::mppi
