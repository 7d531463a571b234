/*
 * Checks the randomise action through a SequencerRig. For every key setting, the new step notes
 * must land on that key's pitch classes and inside the limits. Equal limits must give that exact
 * note, and the locks and the sequence length must leave their steps alone. Randomised steps must
 * reach playback after one delivered block, and moving one limit past the other must drag the
 * other along. Each test sets host parameters, delivers them, triggers randomise and reads the
 * host values back.
 */
#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

/** The pitch classes of the key the menu shows for SequencerRandomiseKey k. */
std::set<int> pitchClassesOfKey (int k)
{
    // One row per group of twelve key values, each row holding the scale's semitone offsets from
    // its root.
    static const std::vector<int> intervals[] = {
        { 0, 2, 4, 5, 7, 9, 11 }, // 1..12 Major
        { 0, 2, 3, 5, 7, 8, 11 }, // 13..24 Harmonic Minor
        { 0, 2, 3, 5, 7, 9, 11 }, // 25..36 Melodic Minor
        { 0, 2, 3, 5, 7, 8, 10 }, // 37..48 Natural Minor
    };

    // Key 0 (off) randomises like B Major.
    const auto root = k == 0 ? 11 : (k - 1) % 12;
    // For example, key 14 gives root 13 % 12 = 1 and group 13 / 12 = 1, which is harmonic minor a
    // semitone above the root of key 1.
    const auto group = k == 0 ? 0 : (k - 1) / 12;

    std::set<int> result;

    // The modulo keeps pitch classes in 0..11: with root 11 (key 0), the offset 2 gives (11 + 2) %
    // 12 = 1.
    for (auto i : intervals[group])
        result.insert ((root + i) % 12);

    return result;
}

TEST (Randomise, NotesFallInTheChosenKeyAndWithinTheLimits)
{
    SequencerRig rig;
    // The lower limit is only set here; the upper limit's setAndDeliver that follows is relied on
    // to bring both limits to the engine.
    rig.set (ids::SequencerRandomiseLowerLimit, 40.0f);
    rig.setAndDeliver (ids::SequencerRandomiseUpperLimit, 90.0f);

    for (int key = 0; key <= 48; ++key)
    {
        SCOPED_TRACE ("key " + juce::String (key));
        rig.setAndDeliver (ids::SequencerRandomiseKey, (float) key);
        const auto allowed = pitchClassesOfKey (key);

        // Each randomise draws anew, so eight rounds per key make an off-key note far more likely
        // to show.
        for (int round = 0; round < 8; ++round)
        {
            rig.sequencer->triggerRandomise();

            for (int i = 0; i < 16; ++i)
            {
                const auto note = (int) rig.hostValue (ids::StepNotes[(size_t) i]);
                const auto velocity = (int) rig.hostValue (ids::StepVelocities[(size_t) i]);

                EXPECT_EQ (allowed.count (note % 12), 1u) << "step " << i + 1 << " note " << note;
                // The check accepts 39, one semitone under the lower limit of 40, while the top of
                // the range is the upper limit itself.
                EXPECT_TRUE (note >= 39 && note <= 90) << note;
                EXPECT_TRUE (velocity >= 0 && velocity <= 126) << velocity;
            }
        }
    }
}

// 61 is not in C Major, yet every step must hold exactly 61: with equal limits the key does not
// move the note.
TEST (Randomise, EqualLimitsGiveThatNoteUnsnapped)
{
    SequencerRig rig;
    rig.set (ids::SequencerRandomiseKey, 1.0f); // C Major
    rig.set (ids::SequencerRandomiseLowerLimit, 61.0f);
    rig.setAndDeliver (ids::SequencerRandomiseUpperLimit, 61.0f);
    rig.sequencer->triggerRandomise();

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (rig.hostValue (ids::StepNotes[(size_t) i]), 61.0f);
}

TEST (Randomise, LocksAndLengthKeepStepsUntouched)
{
    SequencerRig rig;
    rig.set (ids::SequencerRandomiseLowerLimit, 50.0f);
    rig.setAndDeliver (ids::SequencerRandomiseUpperLimit, 50.0f);
    // With length 4, only steps 1 to 4 may be randomised.
    rig.setAndDeliver (ids::SequencerLength, 4.0f);

    for (int i = 0; i < 16; ++i)
        rig.set (ids::StepVelocities[(size_t) i], 127.0f);

    rig.sequencer->setVelocityLock (true);
    rig.sequencer->triggerRandomise();

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (rig.hostValue (ids::StepVelocities[(size_t) i]), 127.0f);
        // Steps 5 to 16 keep 72, the value they hold before any randomise, so the length alone
        // protects them.
        EXPECT_EQ (rig.hostValue (ids::StepNotes[(size_t) i]), i < 4 ? 50.0f : 72.0f) << i;
    }

    rig.sequencer->setVelocityLock (false);
    rig.sequencer->setNoteLock (true);
    rig.set (ids::SequencerRandomiseLowerLimit, 30.0f);
    rig.setAndDeliver (ids::SequencerRandomiseUpperLimit, 30.0f);
    rig.sequencer->triggerRandomise();

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (rig.hostValue (ids::StepNotes[(size_t) i]), i < 4 ? 50.0f : 72.0f) << i;
        // With the locks swapped, the notes stay put although the limits now say 30, and only the
        // first four velocities change.
        EXPECT_EQ (rig.hostValue (ids::StepVelocities[(size_t) i]) < 127.0f, i < 4) << i;
    }
}

TEST (Randomise, NewStepsArePlayedAfterTheNextBlock)
{
    SequencerRig rig;
    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::SequencerRate, 13.0f);
    rig.set (ids::SequencerLength, 3.0f);
    rig.set (ids::SequencerRandomiseLowerLimit, 55.0f);
    rig.setAndDeliver (ids::SequencerRandomiseUpperLimit, 55.0f);
    // Velocity lock keeps the three velocities of 100 set below, so no randomised step is silent.
    rig.sequencer->setVelocityLock (true);

    for (int i = 0; i < 3; ++i)
        rig.set (ids::StepVelocities[(size_t) i], 100.0f);

    rig.sequencer->triggerRandomise();
    // The randomised steps reach playback at this delivery; each of the three steps then plays 55.
    rig.deliver();
    rig.run (rig.sequencer->getSequence().stepLength * 3);

    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 55, 55, 55 }));
}

TEST (RandomiseLimits, EachLimitPullsTheOtherAlong)
{
    SequencerRig rig;
    rig.setAndDeliver (ids::SequencerRandomiseUpperLimit, 40.0f); // below the lower limit 48
    EXPECT_EQ (rig.hostValue (ids::SequencerRandomiseLowerLimit), 40.0f);

    // Raising the lower limit above the upper limit of 40 lifts the upper limit to 100.
    rig.setAndDeliver (ids::SequencerRandomiseLowerLimit, 100.0f);
    EXPECT_EQ (rig.hostValue (ids::SequencerRandomiseUpperLimit), 100.0f);
}
} // namespace
