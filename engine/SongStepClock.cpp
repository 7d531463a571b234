#include "engine/SongStepClock.h"

#include <cmath>

namespace
{
// A beat time that lands within this much of a sample boundary sounds at that sample: the
// song position's own rounding must not move a step by a whole sample.
constexpr double sampleTolerance = 1.0e-6;

// How far a host's song position may stray from where the song ran without being a move: its
// rounding. Hosts round a position to whole samples and more; a loop, a locate or a position
// that stands still while the host plays is off by far more.
constexpr double roundingSeconds = 0.001;
} // namespace

bool SongStepClock::gridIsUsable() const noexcept
{
    return grid.beatsPerStep > 0.0 && grid.samplesPerBeat > 0.0 && std::isfinite (grid.samplesPerBeat);
}

void SongStepClock::setPosition (double beats, juce::int64 count, Loop hostLoop) noexcept
{
    if (! std::isfinite (beats))
        return;

    if (! std::isfinite (hostLoop.startBeats) || ! std::isfinite (hostLoop.endBeats))
        hostLoop = {};

    // The clock did not run since the last position: that run is judged as it stands.
    if (runToJudge)
        judgeRun();

    if (hasAnchor && gridIsUsable() && ! takeNextPosition)
    {
        runFromBeats = hostBeats;
        runSamples = (double) (count - hostCount);
        runSamplesPerBeat = grid.samplesPerBeat;
        runToJudge = true;
    }
    else
    {
        anchorAt (beats, count);
    }

    takeNextPosition = false;
    hostBeats = beats;
    hostCount = count;
    loop = hostLoop;
    due = true;
}

void SongStepClock::judgeRun() noexcept
{
    runToJudge = false;
    slackBeats = 0.0;

    if (! gridIsUsable())
    {
        anchorAt (hostBeats, hostCount);
        return;
    }

    const auto rounding = roundingSeconds * grid.sampleRate / grid.samplesPerBeat;

    // Only the host's rounding of where the song ran to: the steps keep the song's own count.
    // Taken as it stands, a position a few samples behind would put the next step late by as
    // much, one a few samples ahead would pass over a step due at the block's start.
    const auto ranTo = anchorBeats + (double) (hostCount - anchorCount) / runSamplesPerBeat;
    const auto offTheRun = std::abs (hostBeats - ranTo);

    if (runSamplesPerBeat == grid.samplesPerBeat && offTheRun <= rounding)
    {
        slackBeats = 2.0 * rounding;
        return;
    }

    // A host gives one tempo a block. Where the tempo changed within the last block (a ramp,
    // a change between two of its samples), the song ran at tempi between the last position's
    // and this one's: it reached a beat between the two runs, and the steps follow it from
    // there (as they follow a position that drifted off the song's own count). Further off in
    // either direction than rounding, the song position moved (a loop, a locate), and the
    // sequence is placed again from where it landed: back, the steps it brings back play
    // again; forwards, the steps it jumped over are not played late. A position standing
    // still is the song held, not moved: it plays on after the steps already played.
    const auto atLastTempo = runSamples / runSamplesPerBeat;
    const auto atThisTempo = runSamples / grid.samplesPerBeat;
    const auto lowest = runFromBeats + juce::jmin (atLastTempo, atThisTempo) - rounding;
    const auto highest = runFromBeats + juce::jmax (atLastTempo, atThisTempo) + rounding;

    if (hostBeats >= lowest && hostBeats <= highest)
        slackBeats = highest - lowest + offTheRun;
    else if (! standsStill (rounding, highest))
        hasPlayed = false;

    anchorAt (hostBeats, hostCount);
}

bool SongStepClock::standsStill (double rounding, double ranTo) const noexcept
{
    if (std::abs (hostBeats - runFromBeats) > rounding)
        return false;

    // Only a host that says it loops here went round: the song ran to the loop's end and
    // came back into the loop. Anything else is the song held where it was, whose steps
    // have already sounded.
    const auto wentRound = loop.isSet() && ranTo >= loop.endBeats
        && hostBeats >= loop.startBeats - rounding && hostBeats < loop.endBeats;
    return ! wentRound;
}

double SongStepClock::beatOfStep (juce::int64 n, const Grid& grid) noexcept
{
    const auto straight = (double) n * grid.beatsPerStep;
    return (n & 1) != 0 ? straight + grid.swing * grid.beatsPerStep / 3.0 : straight;
}

juce::int64 SongStepClock::firstStepFrom (double x, bool strictly, const Grid& grid) noexcept
{
    // Swing moves an odd step by less than a step, so the answer is within two of the floor.
    auto n = (juce::int64) std::floor (x / grid.beatsPerStep) - 1;

    for (int i = 0; i < 4; ++i, ++n)
    {
        const auto beat = beatOfStep (n, grid);

        if (strictly ? beat > x : beat >= x)
            break;
    }

    return n;
}

void SongStepClock::schedule (juce::int64 now) noexcept
{
    due = false;
    nextCount = never;

    if (runToJudge)
        judgeRun();

    if (! hasAnchor || ! gridIsUsable())
        return;

    const auto oneSample = 1.0 / grid.samplesPerBeat;
    const auto beatNow = anchorBeats + (double) (now - anchorCount) * oneSample;

    // Playing on: the step after the last one played, late by no more than the song position
    // may stray (the song may reach a step a little before the block that was to hold it). A
    // step further behind means the clock did not run for a while (recording): the sequence is
    // placed again.
    auto continues = hasPlayed;

    if (continues)
    {
        nextNumber = firstStepFrom (lastBeat + 1.0e-9 * grid.beatsPerStep, true, grid);
        continues = beatOfStep (nextNumber, grid) >= beatNow - slackBeats - oneSample;
    }

    // Placed: the first step the song reaches from here, none before the song's beat 0 (a
    // count-in or pre-roll plays nothing; its block may reach beat 0 and schedule it).
    if (! continues)
        nextNumber = firstStepFrom (juce::jmax (0.0, beatNow - (1.0 - sampleTolerance) * oneSample), false, grid);

    nextBeat = beatOfStep (nextNumber, grid);
    const auto offset = std::ceil ((nextBeat - anchorBeats) * grid.samplesPerBeat - sampleTolerance);

    if (! (std::abs (offset) < 1.0e15))
        return;

    nextCount = juce::jmax (now, anchorCount + (juce::int64) offset);
}

void SongStepClock::stepTaken (juce::int64 t) noexcept
{
    hasPlayed = true;
    lastBeat = nextBeat;
    schedule (t + 1);
}
