/*
 * Drives ZD_MIDIMaker through a SequencerRig whose sixteen steps hold notes 50 upwards and
 * velocities 10 upwards. Each test sends it an action message and reads back, as a single-track
 * file at 96 ticks per quarter note, the file it hands to a recording drag target. The tests check
 * step order and timing for each rate, random order, the file name built from key and scale, the
 * step's channel, silent steps and ignored messages. They also cover replacing an older file, a
 * path that cannot be written, the top note, and table lookups that fall back.
 */
#include "SequencerTestSupport.h"

#include "engine/Kortan_Step.h"
#include "engine/ZD_MIDIMaker.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

// Records each file instead of starting a real drag, so a test can read it back and the rig can
// delete it afterwards.
class RecordingDrag final : public ExternalFileDrag
{
public:
    void dragFileOut (const juce::File& file) override { dragged.add (file); }

    juce::Array<juce::File> dragged;
};

struct MakerRig
{
    MakerRig()
    {
        // Steps 1..16: notes 50, 51, ..., velocities 10, 11, ...
        for (int i = 0; i < 16; ++i)
        {
            rig.set (ids::StepNotes[(size_t) i], (float) (50 + i));
            rig.set (ids::StepVelocities[(size_t) i], (float) (10 + i));
        }
    }

    // Removes every dragged file from the temp folder when the rig goes out of scope.
    ~MakerRig()
    {
        for (const auto& f : drag.dragged)
            f.deleteFile();
    }

    /** Drags, then reads the dragged file back as the framework does. */
    juce::MidiMessageSequence dragAndReadBack (int* fileType = nullptr)
    {
        // A successful drag adds exactly one file; any other count throws, which fails the test.
        const auto before = drag.dragged.size();
        maker.actionListenerCallback ("midi drag");

        if (drag.dragged.size() != before + 1)
            throw std::runtime_error ("no drag");

        juce::FileInputStream in (drag.dragged.getLast());
        juce::MidiFile file;

        if (! file.readFrom (in, false, fileType) || file.getNumTracks() != 1 || file.getTimeFormat() != 96)
            throw std::runtime_error ("not a 96-tick single-track MIDI file");

        juce::MidiMessageSequence notes;

        // Only note-on and note-off messages are kept, so event indices pair up as on, off, on,
        // off for each step.
        for (const auto* holder : *file.getTrack (0))
            if (holder->message.isNoteOnOrOff())
                notes.addEvent (holder->message);

        return notes;
    }

    SequencerRig rig;
    RecordingDrag drag;
    // Declared after rig and drag, so both already exist when the maker is built from them.
    ZD_MIDIMaker maker { rig.host->state, *rig.sequencer, drag };
};

struct WriteCase
{
    int rate, length, order;
    std::vector<int> steps; // 1-based
    std::vector<int> ticks; // each note-on and note-off
};

TEST (MIDIMaker, WritesTheStepsInOrderWithTheirTiming)
{
    std::vector<int> sixteenths;

    // At rate 9 each step lasts 24 ticks, a sixteenth at 96 per quarter, and its note-off comes 12
    // ticks in, half a step.
    for (int s = 0; s < 16; ++s)
    {
        sixteenths.push_back (s * 24);
        sixteenths.push_back (s * 24 + 12);
    }

    // Rate 6 gives 48-tick steps and rate 3 gives 96, each with its note-off half a step in. Order
    // 1 plays the steps backwards, and order 2 goes up then down, playing each end step twice.
    const WriteCase cases[] = {
        { 9, 16, 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, sixteenths },
        { 6, 3, 1, { 3, 2, 1 }, { 0, 24, 48, 72, 96, 120 } },
        { 3, 4, 2, { 1, 2, 3, 4, 4, 3, 2, 1 }, { 0, 48, 96, 144, 192, 240, 288, 336, 384, 432, 480, 528, 576, 624, 672, 720 } },
        // 1/48: steps of 7.999968 ticks, written rounded to whole ticks.
        { 12, 4, 0, { 1, 2, 3, 4 }, { 0, 4, 8, 12, 16, 20, 24, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + juce::String (c.rate) + ", length " + juce::String (c.length) + ", order " + juce::String (c.order));
        MakerRig m;
        m.rig.set (ids::SequencerRate, (float) c.rate);
        m.rig.set (ids::SequencerLength, (float) c.length);
        m.rig.set (ids::SequencerNoteOrder, (float) c.order);

        int fileType = -1;
        const auto notes = m.dragAndReadBack (&fileType);
        EXPECT_EQ (fileType, 0);
        ASSERT_EQ (notes.getNumEvents(), (int) c.steps.size() * 2);

        for (int i = 0; i < notes.getNumEvents(); ++i)
        {
            const auto& message = notes.getEventPointer (i)->message;
            // Each step writes two events, so halving the event index finds its step.
            const auto step = c.steps[(size_t) i / 2] - 1;

            // Timestamps are compared exactly: at rate 12 the fractional step length must round to
            // whole ticks, giving 0, 4, 8 and so on.
            EXPECT_EQ (message.getTimeStamp(), (double) c.ticks[(size_t) i]) << i;
            EXPECT_EQ (message.getNoteNumber(), 50 + step) << i;
            EXPECT_EQ (message.getChannel(), 1);

            if (i % 2 == 0)
                EXPECT_TRUE (message.isNoteOn() && message.getVelocity() == 10 + step) << i;
            else
                EXPECT_TRUE (message.isNoteOff()) << i;
        }
    }
}

TEST (MIDIMaker, RandomOrderWritesLengthNotesFromTheActiveSteps)
{
    MakerRig m;
    m.rig.set (ids::SequencerLength, 5.0f);
    // Order 3 draws its steps at random, so only the count and the range of the first five notes,
    // 50 to 54, are checked.
    m.rig.set (ids::SequencerNoteOrder, 3.0f);
    const auto notes = m.dragAndReadBack();

    ASSERT_EQ (notes.getNumEvents(), 10);

    for (int i = 0; i < 10; i += 2)
    {
        const auto note = notes.getEventPointer (i)->message.getNoteNumber();
        EXPECT_TRUE (note >= 50 && note <= 54) << note;
    }
}

TEST (MIDIMaker, FileIsNamedAfterTheKeyAndUsesTheRecordedChannel)
{
    MakerRig m;
    m.rig.set (ids::BaseNote, 3.0f);
    m.rig.set (ids::Scale, 3.0f);
    m.rig.set (ids::SequencerLength, 2.0f);
    // The channel set on step 0 is expected on every note of the file.
    m.rig.sequencer->getSequence().steps[0].channel = 3;

    const auto notes = m.dragAndReadBack();
    EXPECT_EQ (m.drag.dragged.getLast().getFileName(), "Vellix Sequence D# Melodic Minor.mid");
    EXPECT_EQ (m.drag.dragged.getLast().getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));

    for (int i = 0; i < notes.getNumEvents(); ++i)
        EXPECT_EQ (notes.getEventPointer (i)->message.getChannel(), 3);
}

TEST (MIDIMaker, SilentStepsKeepTheirTimeButWriteNoNote)
{
    MakerRig m;
    m.rig.set (ids::SequencerLength, 3.0f);
    m.rig.set (ids::SequencerRate, 9.0f);
    // Step 2 has velocity 0, so only four events are written, and step 3's note 52 still starts at
    // 48 ticks, two 24-tick steps in.
    m.rig.set (ids::StepVelocities[1], 0.0f);

    const auto notes = m.dragAndReadBack();
    ASSERT_EQ (notes.getNumEvents(), 4);
    EXPECT_EQ (notes.getEventPointer (2)->message.getNoteNumber(), 52);
    EXPECT_EQ (notes.getEventPointer (2)->message.getTimeStamp(), 48.0);
}

TEST (MIDIMaker, OtherMessagesAreIgnored)
{
    MakerRig m;

    // Only the exact string "midi drag" starts a drag; other case, empty text and a trailing space
    // do nothing.
    for (auto message : { "midi drop", "MIDI DRAG", "", "midi drag " })
        m.maker.actionListenerCallback (message);

    EXPECT_TRUE (m.drag.dragged.isEmpty());
}

TEST (MIDIMaker, AnOlderLongerFileIsReplacedNotAppendedTo)
{
    MakerRig m;
    m.rig.set (ids::BaseNote, 11.0f);
    m.rig.set (ids::Scale, 1.0f);
    m.rig.set (ids::SequencerLength, 1.0f);

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Vellix Sequence B Natural Minor.mid");
    // 100000 bytes already sit at the file's path; a size under 100 afterwards shows the file was
    // rewritten, not appended to.
    juce::MemoryBlock junk (100000);
    junk.fillWith (0x55);
    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));

    const auto notes = m.dragAndReadBack();
    EXPECT_EQ (notes.getNumEvents(), 2);
    EXPECT_LT (file.getSize(), 100);
}

TEST (MIDIMaker, AFileThatCannotBeWrittenIsNotDragged)
{
    MakerRig m;
    m.rig.set (ids::BaseNote, 10.0f);
    m.rig.set (ids::Scale, 2.0f);

    // A folder with content where the file should go: nothing can be written there.
    const auto blocked = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Vellix Sequence A# Harmonic Minor.mid");
    // Creating a child file makes a folder where the MIDI file should go.
    ASSERT_TRUE (blocked.getChildFile ("keep").create().wasOk());

    m.maker.actionListenerCallback ("midi drag");
    EXPECT_TRUE (m.drag.dragged.isEmpty());
    EXPECT_TRUE (blocked.getChildFile ("keep").existsAsFile());

    // Removes the folder so it cannot block later runs.
    blocked.deleteRecursively();
}

TEST (MIDIMaker, TheTopStepNoteIsWrittenAsPlaybackPlaysIt)
{
    MakerRig m;
    m.rig.set (ids::SequencerLength, 2.0f);
    // Note value 128 must come out as 127, as Kortan_Step::toMidiNote gives it, while 21 passes
    // through unchanged.
    m.rig.set (ids::StepNotes[0], 128.0f);
    m.rig.set (ids::StepNotes[1], 21.0f);

    const auto notes = m.dragAndReadBack();
    ASSERT_EQ (notes.getNumEvents(), 4);
    EXPECT_EQ (notes.getEventPointer (0)->message.getNoteNumber(), Kortan_Step::toMidiNote (128.0f));
    EXPECT_EQ (notes.getEventPointer (0)->message.getNoteNumber(), 127);
    EXPECT_EQ (notes.getEventPointer (2)->message.getNoteNumber(), 21);
}

TEST (MIDIMaker, ValuesOutsideTheTablesFallBack)
{
    // Rates 14 and -1 fall outside the table and give 96 ticks per step.
    EXPECT_EQ (ZD_MIDIMaker::ticksPerStepForRate (14), 96.0f);
    EXPECT_EQ (ZD_MIDIMaker::ticksPerStepForRate (-1), 96.0f);

    EXPECT_EQ (ZD_MIDIMaker::keyNameFor (0, 0), "C Major");
    // An unknown base note leaves the name part empty before the space, and an unknown scale
    // leaves it empty after the space.
    EXPECT_EQ (ZD_MIDIMaker::keyNameFor (12, 1), " Natural Minor");
    EXPECT_EQ (ZD_MIDIMaker::keyNameFor (2, 4), "D ");
}
} // namespace
