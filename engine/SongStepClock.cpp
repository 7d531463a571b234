#include "engine/SongStepClock.h"

#include <cmath>

namespace
{
// A beat time that lands within this much of a sample boundary sounds at that sample: the
// song position's own rounding must not move a step by a whole sample.
constexpr double sampleTolerance = 1.0e-6;
} // namespace

void SongStepClock::setPosition (double beats, juce::int64 count) noexcept
{
    if (! std::isfinite (beats))
        return;

    anchorBeats = beats;
    anchorCount = count;
    hasAnchor = true;
    due = true;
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

    if (! hasAnchor || ! (grid.beatsPerStep > 0.0) || ! (grid.samplesPerBeat > 0.0) || ! std::isfinite (grid.samplesPerBeat))
        return;

    const auto beatNow = anchorBeats + (double) (now - anchorCount) / grid.samplesPerBeat;
    const auto halfStep = 0.5 * grid.beatsPerStep;

    // Running on: the step after the last one played, late by at most half a step (the song
    // may reach a step a little before the block that was to hold it). Further off, the song
    // position jumped, and the first step it reaches from here is next.
    auto continues = hasPlayed && lastBeat <= beatNow + halfStep;

    if (continues)
    {
        nextNumber = firstStepFrom (lastBeat + 1.0e-9 * grid.beatsPerStep, true, grid);
        continues = beatOfStep (nextNumber, grid) >= beatNow - halfStep;
    }

    if (! continues)
        nextNumber = firstStepFrom (beatNow - (1.0 - sampleTolerance) / grid.samplesPerBeat, false, grid);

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
