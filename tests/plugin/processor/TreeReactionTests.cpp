/*
 * Tests the processor's reactions to its trees. A per-user sub-block index sets the effect and
 * voice sub-block sizes. Each lock property in the processor tree locks exactly its group of
 * parameters. A reverb preset index sets the reverb parameters, skipping locked ones. Undo and
 * redo of the preset index, indices outside the five presets, and a processor tree replaced by
 * assignment are also covered. The fixture reads locks through ProcessorParameterBase::isLocked
 * and writes tree properties without an undo manager.
 */
#include "ProcessorTestSupport.h"

#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"

#include <limits>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

/** Counts the change messages one parameter sends. */
struct ChangeCounter final : juce::AudioProcessorParameter::Listener
{
    // Every value change counts, whatever its source.
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override { }
    int count = 0;
};

class TreeReactions : public ProcessorFixture
{
protected:
    bool isLocked (const juce::String& id)
    {
        return zandrel::ProcessorParameterBase::isLocked (&parameter (id));
    }

    /** Identifiers of every locked host parameter. */
    juce::StringArray lockedParameters()
    {
        // Collects locked parameter IDs in host order; callers sort the list before comparing.
        juce::StringArray locked;

        for (auto* param : p().getParameters())
            if (zandrel::ProcessorParameterBase::isLocked (param))
                locked.add (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID());

        return locked;
    }

    void setState (const juce::Identifier& property, const juce::var& value)
    {
        p().getProcessorState().setProperty (property, value, nullptr);
    }
};
} // namespace

TEST_F (TreeReactions, SubBlockSizeFollowsTheUserSettingWithinSafeBounds)
{
    struct Case
    {
        juce::var index;
        int effects, voices;
    };

    // Indices 0 to 5 give voice sub-blocks of 8 << index (0 gives 8, 3 gives 64, 5 gives 256),
    // with the effect size capped at 64. Negative, too large, fractional, string and NaN indices
    // fall back to 32, the size for index 2.
    const Case cases[] {
        { 0, 8, 8 },
        { 2, 32, 32 },
        { 3, 64, 64 },
        { 5, 64, 256 }, // the distortion takes no more than 64 samples at once
        { -1, 32, 32 },
        { -4, 32, 32 },
        { 6, 32, 32 },
        { 28, 32, 32 },
        { 2.5, 32, 32 },
        { "3", 32, 32 },
        { std::numeric_limits<double>::quiet_NaN(), 32, 32 },
    };

    for (const auto& c : cases)
    {
        // Set to 1 first so that every case is a change: a ValueTree does not notify listeners
        // when a property is set to the value it already holds.
        p().getUserState().setProperty (SN::SubBlockProcessingSize, 1, nullptr);
        p().getUserState().setProperty (SN::SubBlockProcessingSize, c.index, nullptr);

        EXPECT_EQ (p().getEffectSubBlockSize(), c.effects) << c.index.toString();

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (p().getSynthesiser().getVoiceFromList (i)->voice.subBlockSize.load(), c.voices) << c.index.toString();
    }

    // A block that is not a multiple of the sub-block still renders cleanly to its end.
    p().getUserState().setProperty (SN::SubBlockProcessingSize, 0, nullptr);
    setPlain (ids::SawAmp, 1.0f);
    setPlain (ids::ADSRSustain, 1.0f);
    setPlain (ids::DistortionGain, 0.6f);
    setPlain (ids::ReverbMix, 0.4f);
    const auto out = render (4800, 100, chord ({ 60 }));
    EXPECT_TRUE (check (out).finite);
    EXPECT_GT (rms (out, 4700, 100), 0.01f);
}

TEST_F (TreeReactions, EachLockFreezesExactlyItsGroup)
{
    juce::StringArray notes, velocities;

    // The 16 step-note and 16 step-velocity IDs, which form the note and velocity groups.
    for (int i = 0; i < 16; ++i)
    {
        notes.add (ids::StepNotes[(size_t) i]);
        velocities.add (ids::StepVelocities[(size_t) i]);
    }

    // The sequencer group is both step groups plus nine more: 16 + 16 + 9 = 41 IDs.
    juce::StringArray sequencer (notes);
    sequencer.addArray (velocities);
    sequencer.addArray ({ ids::SequencerLength, ids::SequencerSwing, ids::SequencerRate, ids::Record, ids::BaseNote,
                          ids::Scale, ids::SeqArpMode, ids::SequencerNoteOrder, ids::OctaveRange });

    struct Case
    {
        juce::Identifier lock;
        juce::StringArray expected;
    };

    const Case cases[] {
        { SN::ReverbLock, { "ReverbState", "ReverbSize", "ReverbDamping", "ReverbDecay", "ReverbMix" } },
        { SN::DelayLock, { "DelayAmount", "DelayFeedback", "DelayTimeL", "DelayTimeR", "DelayState" } },
        { SN::DistortionLock, { "DistGain", "DistState", "DistortionTone" } },
        { SN::BendRangeLock, { "BendRange" } },
        { SN::NoteLock, notes },
        { SN::VelocityLock, velocities },
        { SN::SequencerLock, sequencer },
    };

    for (const auto& c : cases)
    {
        setState (c.lock, true);

        auto locked = lockedParameters();
        auto expected = c.expected;
        // Both sides are sorted case-sensitively, so host order does not matter.
        locked.sort (false);
        expected.sort (false);
        EXPECT_EQ (locked, expected) << c.lock.toString();

        setState (c.lock, false);
        // Unlocking must release the whole group, leaving nothing locked.
        EXPECT_TRUE (lockedParameters().isEmpty()) << c.lock.toString();
    }

    // Overlapping groups: the lock changed last decides.
    setState (SN::SequencerLock, true);
    setState (SN::NoteLock, true);
    setState (SN::NoteLock, false);
    // Unlocking notes after locking the sequencer leaves 41 - 16 = 25 locked. The note IDs are
    // released even though the sequencer lock, which also covers them, stays on.
    EXPECT_EQ (lockedParameters().size(), 25);
    EXPECT_FALSE (isLocked (ids::Step7Note));
    EXPECT_TRUE (isLocked (ids::Step7Velocity));
    EXPECT_TRUE (isLocked (ids::SequencerSwing));
}

TEST_F (TreeReactions, LockedParametersIgnoreTheHost)
{
    setPlain (ids::DelayAmount, 0.25f);
    setState (SN::DelayLock, true);
    // Set while the group is locked, the value must not change.
    setPlain (ids::DelayAmount, 0.75f);
    EXPECT_FLOAT_EQ (plain (ids::DelayAmount), 0.25f);

    // Once the group is unlocked, the same set goes through.
    setState (SN::DelayLock, false);
    setPlain (ids::DelayAmount, 0.75f);
    EXPECT_FLOAT_EQ (plain (ids::DelayAmount), 0.75f);
}

TEST_F (TreeReactions, ReverbPresetsSetTheirParametersAndSkipLockedOnes)
{
    setState (SN::CurrentReverbPreset, 1);
    EXPECT_NEAR (plain (ids::ReverbDamping), -0.28f, 1.0e-6f);
    EXPECT_FLOAT_EQ (plain (ids::ReverbPreDelay), 0.0f);
    EXPECT_NEAR (plain (ids::ReverbSize), 0.2f, 1.0e-6f);
    EXPECT_NEAR (plain (ids::ReverbMix), 0.5f, 1.0e-6f);

    ChangeCounter sizeChanges;
    parameter (ids::ReverbSize).addListener (&sizeChanges);

    // Preset 4 is applied with the reverb group locked.
    setState (SN::ReverbLock, true);
    setState (SN::CurrentReverbPreset, 4);

    // The predelay is not part of the lock; the locked ones keep their values, and nobody
    // is told about a value the parameter does not take.
    EXPECT_NEAR (plain (ids::ReverbPreDelay), 0.02f, 1.0e-6f);
    EXPECT_NEAR (plain (ids::ReverbSize), 0.2f, 1.0e-6f);
    EXPECT_NEAR (plain (ids::ReverbDecay), 0.36f, 1.0e-6f);
    EXPECT_NEAR (plain (ids::ReverbDamping), -0.28f, 1.0e-6f);
    EXPECT_NEAR (plain (ids::ReverbMix), 0.5f, 1.0e-6f);
    // The locked size parameter received no value change message.
    EXPECT_EQ (sizeChanges.count, 0);

    parameter (ids::ReverbSize).removeListener (&sizeChanges);
}

TEST_F (TreeReactions, UndoAndRedoOfTheStoredPresetApplyNoPreset)
{
    // The parameters a choice set come back through their own undo records; applying the
    // preset the undo or redo lands on would overwrite them.
    auto& undo = p().getUndoManager();
    // The preset change is the only step recorded in this transaction, so one undo reverts the
    // index to 0.
    undo.beginNewTransaction();
    p().getProcessorState().setProperty (SN::CurrentReverbPreset, 2, &undo);
    EXPECT_NEAR (plain (ids::ReverbSize), 0.61f, 1.0e-6f);

    // Edits made after the preset; undo and redo of the index must leave them in place.
    setPlain (ids::ReverbSize, 1.5f);
    setPlain (ids::ReverbPreDelay, 0.5f);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ ((int) p().getProcessorState()[SN::CurrentReverbPreset], 0);
    EXPECT_FLOAT_EQ (plain (ids::ReverbSize), 1.5f);
    EXPECT_FLOAT_EQ (plain (ids::ReverbPreDelay), 0.5f);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ ((int) p().getProcessorState()[SN::CurrentReverbPreset], 2);
    EXPECT_FLOAT_EQ (plain (ids::ReverbSize), 1.5f);
    EXPECT_FLOAT_EQ (plain (ids::ReverbPreDelay), 0.5f);
}

TEST_F (TreeReactions, PresetIndicesOutsideTheFivePresetsChangeNothing)
{
    setState (SN::CurrentReverbPreset, 2);
    // A snapshot of every parameter after a valid preset.
    const auto before = p().getParameterTree().copyState();

    // Each index outside 0 to 4, including 1 << 30, changes the property but must leave all
    // parameters as they were.
    for (const auto index : { -1, 5, 99, -7, 1 << 30 })
    {
        setState (SN::CurrentReverbPreset, index);
        EXPECT_TRUE (p().getParameterTree().copyState().isEquivalentTo (before)) << index;
    }
}

TEST_F (TreeReactions, ARedirectedTreeBringsItsTempoAndLocks)
{
    setState (SN::NoteLock, true);
    setState (SN::ReverbLock, true);

    // A new processor tree that holds a tempo and ReverbLock but no NoteLock.
    juce::ValueTree replacement (SN::ProcessorStateNode);
    replacement.setProperty (SN::GlobalTempo, 100, nullptr);
    replacement.setProperty (SN::ReverbLock, true, nullptr);

    // Assigning to the processor's tree reference redirects it and its listeners to the
    // replacement, so the processor reacts to the new tree's properties as a whole.
    p().getProcessorState() = replacement;

    // NoteLock is absent from the new tree: its group is unlocked.
    EXPECT_FALSE (isLocked (ids::Step1Note));
    EXPECT_TRUE (isLocked (ids::ReverbMix));

    // Without a host position, the tempo must come from the new tree.
    playHead.hasPosition = false;
    render (64, 64);
    EXPECT_DOUBLE_EQ (p().getTimeUnit (VellixAudioProcessor::TimeUnitIndex::lfo).get_host_tempo(), 100.0);
}
} // namespace vellix::test
