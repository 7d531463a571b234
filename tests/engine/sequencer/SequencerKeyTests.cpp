/*
 * Covers how held keys drive the sequencer. It tests the arpeggiator's note orders, walks over
 * more than sixteen keys and arpeggios thinned by released keys. It tests recording keys into
 * steps, with the record position, the playback channel and the sixteen-step cap in arp mode. It
 * also tests the transposing play modes 2 and 3. makeArpeggio gives a rig in arp mode at 1/64 with
 * a chosen note order; each test presses keys, runs a whole number of step lengths and compares
 * the logged note-on events.
 */
#include "SequencerTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

constexpr int rate1_64 = 13;

std::unique_ptr<SequencerRig> makeArpeggio (int order)
{
    auto rig = std::make_unique<SequencerRig>();
    rig->set (ids::SeqArpMode, SequencerRig::arp);
    rig->set (ids::SequencerRate, (float) rate1_64);
    // setAndDeliver on the last setting brings all three settings to the engine before the rig is
    // returned.
    rig->setAndDeliver (ids::SequencerNoteOrder, (float) order);
    return rig;
}

juce::int64 stepLengthOf (SequencerRig& rig) { return rig.sequencer->getSequence().stepLength; }

//==============================================================================
struct ArpCase
{
    int order;
    std::vector<int> notes;
};

TEST (Arpeggiator, PlaysTheHeldKeysInTheNoteOrder)
{
    // Keys are pressed as 67, 60, 64; order 0 plays them ascending, and order 2 goes up and down
    // without repeating the top or bottom key.
    const ArpCase cases[] = {
        { 0, { 60, 64, 67, 60, 64, 67 } },
        { 2, { 60, 64, 67, 64, 60, 64, 67 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("order " + juce::String (c.order));
        auto rig = makeArpeggio (c.order);
        // Running 100 samples first shows that the first key restarts the clock at 100, not on a
        // step boundary.
        rig->run (100);

        for (auto note : { 67, 60, 64 })
            rig->keyOn (note, 90);

        // Exactly as many steps as expected notes, so no extra note is logged.
        rig->run (stepLengthOf (*rig) * (juce::int64) c.notes.size());

        EXPECT_EQ (rig->log.notesOn(), c.notes);
        EXPECT_EQ (rig->log.onTimes().front(), 100); // the first key restarts the clock

        for (const auto& e : rig->log.of (NoteEvent::on))
            EXPECT_EQ (e.velocity, 90);
    }
}

TEST (Arpeggiator, BackwardsWalksDownOnceTheKeysAreCounted)
{
    auto rig = makeArpeggio (1);

    for (auto note : { 60, 64, 67 })
        rig->keyOn (note);

    rig->run (stepLengthOf (*rig) * 8);

    const auto notes = rig->log.notesOn();
    ASSERT_GE (notes.size(), 6u);

    const std::vector<int> keys { 60, 64, 67 };

    // The first note is skipped as a starting point; each later note must be the key below the one
    // before it.
    for (size_t i = 1; i < notes.size(); ++i)
    {
        const auto at = (size_t) (std::find (keys.begin(), keys.end(), notes[i - 1]) - keys.begin());
        // For example, previous 60 is at index 0, and (0 + 3 - 1) % 3 = 2 picks 67, wrapping from
        // the bottom to the top.
        EXPECT_EQ (notes[i], keys[(at + keys.size() - 1) % keys.size()]);
    }
}

TEST (Arpeggiator, RandomOrderPicksOnlyHeldKeys)
{
    auto rig = makeArpeggio (3);

    for (auto note : { 60, 64, 67 })
        rig->keyOn (note);

    // 200 steps over three keys, so every key should appear.
    rig->run (stepLengthOf (*rig) * 200);

    const auto notes = rig->log.notesOn();
    EXPECT_EQ (std::set<int> (notes.begin(), notes.end()), (std::set<int> { 60, 64, 67 }));
}

TEST (Arpeggiator, WalksMoreThanSixteenKeys)
{
    auto rig = makeArpeggio (0);
    std::vector<int> expected;

    for (int note = 40; note < 60; ++note)
    {
        rig->keyOn (note);
        expected.push_back (note);
    }

    // Twenty keys, 40 to 59, then the 21st step wraps back to 40.
    expected.push_back (40);
    rig->run (stepLengthOf (*rig) * 21);

    EXPECT_EQ (rig->log.notesOn(), expected);
}

TEST (Arpeggiator, ReleasingKeysReleasesVoicesAndThinsTheArpeggio)
{
    auto rig = makeArpeggio (0);

    for (auto note : { 60, 64, 67 })
        rig->keyOn (note);

    rig->run (stepLengthOf (*rig) * 3);
    rig->keyOff (64);
    // Releasing one key sends exactly one releaseAll.
    EXPECT_EQ (rig->log.of (NoteEvent::releaseAll).size(), 1u);

    rig->log.clear();
    rig->run (stepLengthOf (*rig) * 4);
    const auto remaining = rig->log.notesOn();
    // Compared as a set, as the walk may resume at any remaining key.
    EXPECT_EQ (std::set<int> (remaining.begin(), remaining.end()), (std::set<int> { 60, 67 }));

    rig->keyOff (60);
    rig->keyOff (67);
    rig->log.clear();
    rig->run (stepLengthOf (*rig) * 4);
    // With no key held the arpeggio plays nothing.
    EXPECT_TRUE (rig->log.of (NoteEvent::on).empty());
}

//==============================================================================
TEST (Recording, KeysFillTheStepsAndTheLastReleaseEndsRecording)
{
    SequencerRig rig; // mode Off
    rig.setAndDeliver (ids::SequencerLength, 4.0f);
    rig.setAndDeliver (ids::Record, 1.0f);

    // Recording needs the sequence: Off turns into Seq, where the host can see it.
    EXPECT_EQ (rig.hostValue (ids::SeqArpMode), 0.0f);
    EXPECT_EQ (rig.sequencer->getSeqArpMode(), 0);
    // Discards the LED events queued so far, so only recording's LEDs are checked below.
    rig.drainLeds();

    const int keys[] = { 62, 65, 67, 70 };

    for (int i = 0; i < 4; ++i)
    {
        // Velocity 80 + i ties each step to its key; the fourth key stays held.
        rig.keyOn (keys[i], 80 + i);

        if (i < 3)
            rig.keyOff (keys[i]);
    }

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rig.hostValue (ids::StepNotes[(size_t) i]), (float) keys[i]);
        EXPECT_EQ (rig.hostValue (ids::StepVelocities[(size_t) i]), (float) (80 + i));
    }

    const auto leds = rig.drainLeds();
    ASSERT_FALSE (leds.empty());
    // The last LED event lights step index 3, the fourth step.
    EXPECT_TRUE (leds.back().step == 3 && leds.back().lit);

    // Position at the length: a further key is ignored, and recording goes on.
    rig.keyOn (72);
    // At position 4 the key 72 writes nothing, and the position stays at 4.
    EXPECT_EQ (rig.hostValue (ids::StepNotes[0]), 62.0f);
    EXPECT_EQ (rig.sequencer->getRecordPosition(), 4);
    rig.keyOff (72);
    EXPECT_TRUE (rig.sequencer->isRecording());

    // Releasing 70, held since it was pressed, ends recording: Record returns to 0 and the
    // position to 0.
    rig.keyOff (70);
    EXPECT_FALSE (rig.sequencer->isRecording());
    EXPECT_EQ (rig.hostValue (ids::Record), 0.0f);
    EXPECT_EQ (rig.sequencer->getRecordPosition(), 0);

    rig.run (stepLengthOf (rig) * 4);
    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 62, 65, 67, 70 }));
}

TEST (Recording, StepNotesPlayAndEndOnOneChannelWhateverTheKeyChannel)
{
    SequencerRig rig;
    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::SequencerRate, (float) rate1_64);
    rig.setAndDeliver (ids::SequencerLength, 2.0f);
    rig.setAndDeliver (ids::Record, 1.0f);

    rig.keyOn (64, 100, 5);
    rig.keyOff (64);
    // Note 12 is stored as 21, the lowest value the step notes take.
    rig.keyOn (12, 100, 5); // below the step notes' range
    rig.keyOff (12);
    ASSERT_FALSE (rig.sequencer->isRecording());

    // The step records key channel 5, but the checks below expect every played and released note
    // on channel 1.
    EXPECT_EQ (rig.sequencer->getSequence().steps[0].channel.load(), 5);
    EXPECT_EQ (rig.hostValue (ids::StepNotes[1]), 21.0f);

    rig.run (stepLengthOf (rig) * 2);
    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 64, 21 }));

    // A mode change stops every step note where it was started.
    rig.setAndDeliver (ids::SeqArpMode, SequencerRig::off);
    // Switching the mode off releases note 64 at the moment of the change.
    ASSERT_FALSE (rig.log.releaseTimes (64, rig.now).empty());

    for (const auto& e : rig.log.events)
    {
        if (e.kind != NoteEvent::releaseAll)
        {
            EXPECT_EQ (e.channel, 1) << e.note;
        }
    }
}

TEST (Recording, InArpModeTheArpeggioLengthNeverReachesPastTheSteps)
{
    auto rig = makeArpeggio (0);

    for (int note = 40; note < 60; ++note)
        rig->keyOn (note);

    // After 21 steps the arpeggio walks all 20 keys; recording must still stop at 16 steps.
    rig->run (stepLengthOf (*rig) * 21); // the arpeggio now walks 20 keys

    for (int note = 40; note < 60; ++note)
        rig->keyOff (note);

    rig->setAndDeliver (ids::Record, 1.0f);
    ASSERT_TRUE (rig->sequencer->isRecording());

    for (int note = 70; note < 90; ++note)
        rig->keyOn (note);

    // Twenty keys pressed, but only steps 1 to 16 take 70 to 85.
    EXPECT_EQ (rig->sequencer->getRecordPosition(), 16);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (rig->hostValue (ids::StepNotes[(size_t) i]), (float) (70 + i));
}

//==============================================================================
TEST (Transpose, PlayMode2RestartsAndTransposesWhileAKeyIsHeld)
{
    SequencerRig rig;
    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::SequencerRate, (float) rate1_64);
    rig.fillSteps (4);
    rig.setPlayMode (2);
    rig.run (100);
    // In play mode 2 no step plays until a key is held.
    EXPECT_TRUE (rig.log.of (NoteEvent::on).empty());

    rig.keyOn (67);
    rig.run (stepLengthOf (rig) * 3);
    // Steps 60, 61, 62 are shifted by 67 - 60 = 7, giving 67, 68, 69.
    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 67, 68, 69 }));
    EXPECT_EQ (rig.log.onTimes().front(), 100);

    rig.keyOff (67);
    // Releasing the only key sends one releaseAll, and the steps stop.
    EXPECT_EQ (rig.log.of (NoteEvent::releaseAll).size(), 1u);
    rig.log.clear();
    rig.run (stepLengthOf (rig) * 3);
    EXPECT_TRUE (rig.log.of (NoteEvent::on).empty());

    // Back to free running: the transposition is dropped.
    rig.setPlayMode (0);
    rig.run (stepLengthOf (rig) * 2);
    ASSERT_FALSE (rig.log.notesOn().empty());
    // In play mode 0 the first step plays 60 again, untransposed.
    EXPECT_EQ (rig.log.notesOn().front(), 60);
}

TEST (Transpose, NotesAboveTheKeyboardPlayTheTopKey)
{
    SequencerRig rig;
    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::SequencerRate, (float) rate1_64);
    rig.fillSteps (2);
    rig.setAndDeliver (ids::StepNotes[1], 127.0f);
    rig.setPlayMode (2);
    rig.run (1);

    const auto start = rig.now;
    rig.keyOn (72); // +12
    rig.run (stepLengthOf (rig) * 2);

    // Key 72 adds 12; 127 + 12 is held at 127, and no note wraps to 0.
    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 72, 127 }));
    EXPECT_FALSE (rig.log.releaseTimes (127, start).empty());
    EXPECT_TRUE (rig.log.releaseTimes (0, start).empty());
}

TEST (Transpose, PlayMode3LatchesKeysUntilANewFirstKey)
{
    SequencerRig rig;
    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::SequencerRate, (float) rate1_64);
    rig.fillSteps (1);
    rig.setPlayMode (3);
    rig.run (stepLengthOf (rig) * 2);
    EXPECT_TRUE (rig.log.of (NoteEvent::on).empty());

    rig.keyOn (62);
    rig.keyOff (62);
    rig.run (stepLengthOf (rig) * 2);
    // The key is released, yet play mode 3 keeps it latched, so 62 plays on each step.
    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 62, 62 }));

    rig.log.clear();
    rig.keyOn (64);
    // A new first key releases the latched 62 once.
    EXPECT_EQ (rig.log.releaseTimes (62).size(), 1u); // the latched key

    rig.run (stepLengthOf (rig) * 2);
    EXPECT_EQ (rig.log.notesOn(), (std::vector<int> { 64, 64 }));
}
} // namespace
