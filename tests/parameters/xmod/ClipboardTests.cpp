/*
 * Tests the clipboard that copies the fourteen sub-parameter settings of a modulatable parameter
 * and pastes them onto another family. A fixture builds a host processor from a small layout and
 * an undo manager, points a clipboard at its state, and reads each family's sub-parameter values
 * in suffix order for comparison. Tests copy with copyFrom, aim by setting target, and call paste.
 * flush must run before undo checks so that pending parameter changes become undo steps.
 */
#include "XModTestSupport.h"

#include "parameters/ScalingFunctions.h"
#include "parameters/XModClipboard.h"

#include <gtest/gtest.h>

namespace
{
using vellix::test::XModHostProcessor;

// These are the sub-parameter suffixes in the order the clipboard's content holds them, e.g. index
// 2 is LfoShape and index 10 is EnvSusLvl.
const juce::StringArray suffixes { "LfoRate", "LfoDepth", "LfoShape", "LfoSnH", "LfoSmooth", "LfoResync", "LfoFadeIn",
                                   "EnvAttack", "EnvDecay", "EnvSusTime", "EnvSusLvl", "EnvRelease", "EnvAmp", "EnvVelo" };

/** VCFFreq and SawAmp with the instrument's shapes (0 .. 5), DelayTimeL with the generic ones
    (0 .. 9), and Plain without any sub-parameters. */
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (bool withCutoff = true)
{
    zandrel::ohm::mppi::TimeUnit timeUnit;
    Vellix_XModProcessorParameterGenerator product ({}, &timeUnit);
    zandrel::XModProcessorParameterGenerator generic ({}, &timeUnit);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Leaving the cutoff out gives a layout in which the clipboard finds no default target.
    if (withCutoff)
        vellix::test::addFamily (layout, product.createFloat ("VCFFreq", "Cutoff", { 16.0f, 16000.0f, ScalingFunctions::denormaliseFilterCutoff, ScalingFunctions::normaliseFilterCutoff }, 16000.0f, "Hz", {}, {}));

    vellix::test::addFamily (layout, product.createFloat ("SawAmp", "Saw", { 0.0f, 1.0f }, 0.0f, "", {}, {}));
    vellix::test::addFamily (layout, generic.createTimebaseFloat ("DelayTimeL", "Delay Time L", { 1.0f / 32.0f, 2.0f, ScalingFunctions::denormaliseDelayTime, ScalingFunctions::normaliseDelayTime }, 1.0f / 32.0f, "", {}, {}));
    layout.add (std::make_unique<zandrel::ProcessorParameterFloat> ("Plain", "Plain", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "",
                                                                    juce::AudioProcessorParameter::genericParameter, nullptr, nullptr));
    return layout;
}

struct XModClipboardTest : public testing::Test
{
    // Declared before processor, so it is built first and destroyed last, since the processor is
    // given its address.
    juce::UndoManager undoManager;
    XModHostProcessor processor { makeLayout(), &undoManager };
    XModClipboard clipboard { processor.state };

    // Collects normalised values from getValue, one per suffix, so that two families compare
    // element by element.
    std::vector<float> subValues (const juce::String& baseID)
    {
        std::vector<float> values;
        for (const auto& suffix : suffixes)
            values.push_back (processor.parameter (baseID + suffix).getValue());
        return values;
    }

    /** Writes parameter changes into the undo history, as the tree's timer would. */
    void flush() { processor.state.copyState(); }

    void startCleanHistory()
    {
        // Flushing first turns pending edits into undo steps before the history is cleared, so the
        // test starts with nothing to undo.
        flush();
        undoManager.clearUndoHistory();
    }
};

TEST_F (XModClipboardTest, StartsEmptyAimedAtTheCutoffAndPastesNothingBeforeACopy)
{
    // A fresh clipboard aims at VCFFreq and holds empty entry names.
    EXPECT_EQ (clipboard.target, processor.state.getParameter ("VCFFreq"));
    EXPECT_FALSE (clipboard.hasContent);
    EXPECT_EQ (clipboard.content[0].first, juce::String());

    startCleanHistory();
    const auto before = subValues ("VCFFreq");
    clipboard.paste();
    flush();

    EXPECT_EQ (subValues ("VCFFreq"), before);
    EXPECT_FALSE (undoManager.canUndo());

    juce::UndoManager otherUndo;
    XModHostProcessor withoutCutoff (makeLayout (false), &otherUndo);
    XModClipboard other (withoutCutoff.state);
    EXPECT_EQ (other.target, nullptr);
    other.hasContent = true;
    other.paste(); // no target: nothing to do

    // Flagged as filled without entries: the base parameter must not be written.
    clipboard.hasContent = true;
    // The 0.1 Hz tolerance allows for the round trip of 1000 Hz through the cutoff curve's
    // normalised value.
    processor.setPlain ("VCFFreq", 1000.0f);
    clipboard.paste();
    EXPECT_NEAR (processor.getPlain ("VCFFreq"), 1000.0f, 0.1f);
}

TEST_F (XModClipboardTest, PasteWritesAllFourteenSettingsAsOneUndoStep)
{
    // Distinct values on the source, defaults on the target.
    for (int i = 0; i < suffixes.size(); ++i)
        if (suffixes[i] != "LfoShape")
            processor.parameter ("SawAmp" + suffixes[i]).setValueNotifyingHost (0.05f + 0.06f * (float) i);

    processor.setPlain ("SawAmpLfoShape", 3.0f);
    startCleanHistory();

    const auto source = subValues ("SawAmp");
    const auto targetBefore = subValues ("VCFFreq");
    // Guards the test: if source and target already matched, the checks after the paste would pass
    // even without a paste.
    ASSERT_NE (source, targetBefore);

    // An earlier edit not yet written to the history when the paste comes (the state's timer
    // has not run), and a later one: each must stay a step of its own.
    processor.setPlain ("Plain", 0.9f);

    clipboard.copyFrom (processor.parameter ("SawAmp"));
    EXPECT_TRUE (clipboard.hasContent);
    EXPECT_EQ (clipboard.content[10].first, "EnvSusLvl");

    clipboard.target = &processor.parameter ("VCFFreq");
    clipboard.paste();

    processor.setPlain ("Plain", 0.7f);
    flush();
    // The undo order from here is the 0.7 edit, then the paste, then the 0.9 edit, which shows
    // that the pending 0.9 was flushed before the paste and that the paste is a single step.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FLOAT_EQ (processor.getPlain ("Plain"), 0.9f);

    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_NEAR (subValues ("VCFFreq")[i], source[i], 1.0e-6f) << suffixes[(int) i];

    EXPECT_EQ (subValues ("SawAmp"), source); // the source is untouched

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (subValues ("VCFFreq"), targetBefore);
    EXPECT_FLOAT_EQ (processor.getPlain ("Plain"), 0.9f); // a step of its own

    ASSERT_TRUE (undoManager.undo());
    EXPECT_FLOAT_EQ (processor.getPlain ("Plain"), 0.5f);
    // Two redos restore the 0.9 edit and then the whole paste.
    ASSERT_TRUE (undoManager.redo());

    ASSERT_TRUE (undoManager.redo());
    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_NEAR (subValues ("VCFFreq")[i], source[i], 1.0e-6f) << suffixes[(int) i];
}

// One shape case: the plain shape on the source, and the plain shape the target should show after
// the paste.
struct ShapePasteCase
{
    const char* from;
    float shape;
    const char* to;
    float pastedShape;
};

TEST_F (XModClipboardTest, ShapeIsPastedAsItsPlainValueWithinTheTargetsRange)
{
    const ShapePasteCase cases[] = {
        { "DelayTimeL", 4.0f, "VCFFreq", 4.0f }, // 0 .. 9 onto 0 .. 5: the same shape, not 4/9 of the range
        { "DelayTimeL", 9.0f, "VCFFreq", 5.0f }, // beyond the target's shapes: its last one
        { "VCFFreq", 3.0f, "DelayTimeL", 3.0f },
        { "VCFFreq", 5.0f, "SawAmp", 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " " << c.shape << " -> " << c.to);
        processor.setPlain (juce::String (c.from) + "LfoShape", c.shape);
        // Resetting the target first makes each case see its own paste and not a value left by the
        // previous case.
        processor.setPlain (juce::String (c.to) + "LfoShape", 0.0f);

        clipboard.copyFrom (processor.parameter (c.from));
        clipboard.target = &processor.parameter (c.to);
        clipboard.paste();

        EXPECT_FLOAT_EQ (processor.getPlain (juce::String (c.to) + "LfoShape"), c.pastedShape);
    }

    // Entries written directly (without copyFrom) are pasted as they are.
    clipboard.copyFrom (processor.parameter ("DelayTimeL"));
    // Entry 2 is LfoShape; 0.4 written there and pasted onto SawAmp's 0 … 5 shape lands on plain
    // 0.4 × 5 = 2.
    clipboard.content[2].second = 0.4f;
    clipboard.target = &processor.parameter ("SawAmp");
    clipboard.paste();
    EXPECT_FLOAT_EQ (processor.getPlain ("SawAmpLfoShape"), 2.0f);
}

TEST_F (XModClipboardTest, TargetWithoutSubParametersIsSkipped)
{
    clipboard.copyFrom (processor.parameter ("SawAmp"));
    clipboard.target = &processor.parameter ("Plain");
    const auto plainBefore = processor.parameter ("Plain").getValue();

    // Counts the assertions raised during the paste instead of failing on them; the count must
    // equal the 14 suffixes, while Plain stays unchanged.
    vellix::test::ExpectedAssertions expected;
    clipboard.paste();

    EXPECT_EQ (expected.count, 14);
    EXPECT_FLOAT_EQ (processor.parameter ("Plain").getValue(), plainBefore);
}
} // namespace
