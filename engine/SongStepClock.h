#pragma once

#include <juce_core/juce_core.h>

#include <limits>

/** When the steps of a sequence that follows the host transport start. Every step's time is
    taken from the song position in beats, not from a count of whole-sample step lengths, so
    the steps stay on the song's grid at any tempo, rate, swing, block size and song offset.

    Song step n starts at beat n x beatsPerStep, an odd one swing x beatsPerStep / 3 later,
    and sounds at the first sample at or after that beat; no step before the song's beat 0
    sounds. The host gives the song position with every block (setPosition); between two
    positions the song runs on at the tempo in effect. A position within 1 ms of where the
    song ran to is the host's rounding: the clock keeps its own count, so every step sounds on
    its sample of the song, none twice and none passed over. A position further off (a loop,
    a locate; judged at the tempo of the last position and at the new one) or a start (place)
    takes the first step the song reaches from there.

    A position that stands where the host last put it while the host plays is the song
    standing still, not a loop, unless the host says it loops there (its loop flag and points,
    the song having run to the loop's end): the steps it already played do not sound again.

    Audio thread only; nothing here allocates.
*/
class SongStepClock
{
public:
    struct Grid
    {
        double beatsPerStep = 0.0;
        double swing = 0.0;
        double samplesPerBeat = 0.0;
        double sampleRate = 0.0;

        double stepSamples() const noexcept { return beatsPerStep * samplesPerBeat; }
    };

    /** The loop a host says it plays, in beats; none unless the end lies after the start. */
    struct Loop
    {
        double startBeats = 0.0, endBeats = 0.0;

        bool isSet() const noexcept { return endBeats > startBeats; }
    };

    /** The song is at this many beats at sample count `count`, in the loop the host reports
        with it (if any). Counts run on by one per rendered sample, over jumps of the song too. */
    void setPosition (double beats, juce::int64 count, Loop hostLoop) noexcept;

    /** Forgets the steps played: the next one is the first the song reaches from here, and
        the next position is where the song is (a start needs no judging). */
    void place() noexcept
    {
        hasPlayed = false;
        due = true;
        takeNextPosition = true;

        if (runToJudge)
        {
            runToJudge = false;
            anchorAt (hostBeats, hostCount);
        }
    }

    /** The grid changed (rate, swing, tempo or sample rate): the next step is found again. */
    void setGrid (const Grid& newGrid) noexcept
    {
        grid = newGrid;
        due = true;
    }

    /** Whether a song step starts at count t (counts run on by one per sample). */
    bool stepStartsAt (juce::int64 t) noexcept
    {
        if (due)
            schedule (t);

        return t == nextCount;
    }

    /** The song's number of the step that stepStartsAt reported; call stepTaken after it. */
    juce::int64 getStepNumber() const noexcept { return nextNumber; }

    /** The step reported at count t started: the one after it is scheduled. */
    void stepTaken (juce::int64 t) noexcept;

    const Grid& getGrid() const noexcept { return grid; }

    /** Beat at which song step n starts on the grid. */
    static double beatOfStep (juce::int64 n, const Grid& grid) noexcept;

private:
    void schedule (juce::int64 now) noexcept;
    bool gridIsUsable() const noexcept;

    /** Whether the song ran from the last position to this one or moved: judged once the
        grid holds the tempo of the new position. */
    void judgeRun() noexcept;

    /** Whether a position off the run is where the host last put it, outside a loop that
        went round. */
    bool standsStill (double rounding, double ranTo) const noexcept;

    void anchorAt (double beats, juce::int64 count) noexcept
    {
        anchorBeats = beats;
        anchorCount = count;
        hasAnchor = true;
    }

    /** First step starting at or after beat x (after it, when strictly). */
    static juce::int64 firstStepFrom (double x, bool strictly, const Grid& grid) noexcept;

    static constexpr juce::int64 never = std::numeric_limits<juce::int64>::min();

    // Where the song is at a count: steps are timed from here on.
    double anchorBeats = 0.0;
    juce::int64 anchorCount = 0;
    bool hasAnchor = false;

    // The host's last position, which the next one is judged against.
    double hostBeats = 0.0;
    juce::int64 hostCount = 0;

    // The run from the host's last position to its new one, waiting to be judged.
    bool runToJudge = false, takeNextPosition = false;
    double runFromBeats = 0.0, runSamples = 0.0, runSamplesPerBeat = 0.0;
    double slackBeats = 0.0; // how far behind the song a step not yet played may lie and still play
    Loop loop; // the one the host reported with its last position

    Grid grid;
    bool due = true, hasPlayed = false;
    double lastBeat = 0.0, nextBeat = 0.0;
    juce::int64 nextNumber = 0, nextCount = never;
};
