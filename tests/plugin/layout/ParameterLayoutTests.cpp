/*
 * Pins down the parameter layout a host sees: index order, groups, identifiers, classes, ranges,
 * defaults, curves and text conversion. The table from expectedGroups is the one source of order.
 * expand turns each Member into its ID, followed for a family by that ID with each suffix from
 * ParameterIDs::XModParamSuffixArray, and idsOf reads the IDs back from the host's parameters, so
 * the two lists compare as plain strings. The other tests look single parameters up through the
 * fixture's parameter, textOf and valueOf, and the last one also drives the fixture's time unit
 * and setPlain.
 */
#include "LayoutTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/ProcessorParameterBool.h"
#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ProcessorParameterInt.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
using vellix::test::LayoutFixture;

// One row of the group table. A family takes 15 host indices, so DetuneAmount at index 4 runs
// through index 18.
struct Member
{
    const char* id;
    bool family; // a base parameter followed by its 14 sub-parameters
};

struct ExpectedGroup
{
    // id is compared with the group's getID and name with getName; the sixteen step groups share
    // one name and differ only in id.
    juce::String id, name;
    std::vector<Member> members;
};

// Short flags so the table below reads as columns: P for a lone parameter, M for a family.
constexpr bool P = false;
constexpr bool M = true;

// The host's parameter order: hosts automate by index, so this must never change.
std::vector<ExpectedGroup> expectedGroups()
{
    // Totals the tests rely on: 37 M entries and 29 P entries here, plus 32 step and 12 sequencer
    // entries, give 37 × 15 + 73 = 628 host parameters in 11 + 16 + 1 = 28 groups.
    std::vector<ExpectedGroup> groups {
        { "Global", "Global", { { "KeyboardMode", P }, { "Polyphony", P }, { "Unison", P }, { "Vintage", P }, { "DetuneAmount", M } } },
        { "VCO", "VCO ", { { "PPCLfoRate", P }, { "PPCSync", P }, { "NoiseType", P }, { "OctaveShift", P }, { "VCOLfoMode", P }, { "VCO1FmEnvDepth", M }, { "VCO1FmShDepth", M }, { "VCO1PulseWidth", M }, { "VCO1PwmDepth", M }, { "VCOEnvDepth", M }, { "Portamento", M } } },
        { "Modulation", "Modulation", { { "LFOSync", P }, { "LFORetrigger", P }, { "SineLfo", M }, { "SquareLfo", M }, { "LFOFreq", M }, { "PwmLfoDepth", M }, { "PwmEnvDepth", M } } },
        { "VCF", "VCF", { { "VCFLfoModSource", P }, { "VCFEnvModSource", P }, { "VCFModSrc", P }, { "VCFVelocity", P }, { "VCFModDepth", M }, { "VCFLfoModDepth", M }, { "VCFEnvModDepth", M }, { "VCFFreq", M }, { "VCFResonance", M } } },
        { "Mixer", "Mixer", { { "NoiseAmp", M }, { "SawAmp", M }, { "PulseAmp", M }, { "SubOscAmp", M }, { "VCAGain", M } } },
        { "VCA", "VCA", { { "VCAVelocity", P }, { "VCAModAmount", M } } },
        { "Envelopes", "Envelopes", { { "ADSRRepeat", P }, { "ADSRAttack", M }, { "ADSRDecay", M }, { "ADSRSustain", M }, { "ADSRRelease", M } } },
        { "Delay", "Delay", { { "DelayState", P }, { "DelayPPMode", P }, { "DelayTimeSync", P }, { "DelaySync", P }, { "DelayAmount", M }, { "DelayFeedback", M }, { "DelayTimeL", M }, { "DelayTimeR", M } } },
        { "Output", "Output", { { "PanMode", P }, { "PanSpread", P }, { "BendRange", P }, { "XModSync", P }, { "OutputAmp", M } } },
        { "Reverb", "Reverb", { { "ReverbState", P }, { "ReverbPredelay", P }, { "ReverbSize", P }, { "ReverbDamping", M }, { "ReverbDecay", M }, { "ReverbMix", M } } },
        { "Distortion", "Distortion", { { "DistState", P }, { "DistGain", M }, { "DistortionTone", M } } },
    };

    // Member keeps only a const char*, so the generated step IDs live in a function-static vector
    // whose strings outlive every table this returns; it is built once, on the first call.
    static const std::vector<std::string> stepIDs = []
    {
        std::vector<std::string> result;

        for (int n = 1; n <= 16; ++n)
        {
            result.push_back ("Step" + std::to_string (n) + "Velocity");
            result.push_back ("Step" + std::to_string (n) + "Note");
        }

        return result;
    }();

    // Group n takes entries 2n − 2 and 2n − 1, so n = 1 gives Step1Velocity and Step1Note, and n =
    // 16 gives Step16Velocity and Step16Note; the group IDs run from Step Parameters 1 to Step
    // Parameters 16.
    for (int n = 1; n <= 16; ++n)
        groups.push_back ({ "Step Parameters " + juce::String (n), "Step Parameters", { { stepIDs[(size_t) (2 * n - 2)].c_str(), P }, { stepIDs[(size_t) (2 * n - 1)].c_str(), P } } });

    // The sequencer group comes after all sixteen step groups, which puts OctaveRange at the last
    // index, 627.
    groups.push_back ({ "Sequencer", "Sequencer", { { "SequencerLength", P }, { "SequencerSwing", P }, { "SequencerRate", P }, { "Record", P }, { "SequencerRandomiseLowerLimit", P }, { "SequencerRandomiseUpperLimit", P }, { "SequencerRandomiseKey", P }, { "BaseNote", P }, { "Scale", P }, { "SeqArpMode", P }, { "SequencerNoteOrder", P }, { "OctaveRange", P } } });

    return groups;
}

// Flattens members into host order: each ID is followed, for a family, by that ID with each suffix
// appended in the suffix array's order.
juce::StringArray expand (const std::vector<Member>& members)
{
    juce::StringArray ids;

    for (const auto& member : members)
    {
        ids.add (member.id);

        if (member.family)
            for (const auto& suffix : ParameterIDs::XModParamSuffixArray)
                ids.add (member.id + suffix);
    }

    return ids;
}

// The reference cast throws std::bad_cast for a parameter that is not a RangedAudioParameter, so
// such a parameter fails the test rather than being skipped.
juce::StringArray idsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;

    for (auto* p : parameters)
        ids.add (dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID());

    return ids;
}

// Joins a gtest case with LayoutFixture, giving each test the host and the lookup and text
// helpers.
class ParameterLayoutTest : public ::testing::Test, protected LayoutFixture
{
};

//==============================================================================
TEST_F (ParameterLayoutTest, HostIndexOrderFollowsTheGroupTable)
{
    // Builds the full expected order by expanding every group in table order.
    juce::StringArray expected;

    for (const auto& group : expectedGroups())
        expected.addArray (expand (group.members));

    const auto actual = idsOf (host->getParameters());

    // Both sizes are checked against numParameters first, so the index loop below stays inside
    // both lists.
    ASSERT_EQ (expected.size(), VellixParameterLayout::numParameters);
    ASSERT_EQ (actual.size(), VellixParameterLayout::numParameters);

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "host index " << i;

    // Indices that stored host sessions and automation depend on.
    EXPECT_EQ (actual[0], "KeyboardMode");
    // Global holds four lone parameters (indices 0 to 3) and DetuneAmount's family (4 to 18), so
    // VCO starts at 19. VCF starts at 191, and its four switches plus three families put VCFFreq
    // at 195 + 45 = 240.
    EXPECT_EQ (actual[18], "DetuneAmountEnvVelo");
    EXPECT_EQ (actual[19], "PPCLfoRate");
    EXPECT_EQ (actual[240], "VCFFreq");
    EXPECT_EQ (actual[456], "DelayTimeL");
    // Counting back from 628: 12 sequencer and 32 step parameters put Step1Velocity at 584 and
    // Step16Note at 615.
    EXPECT_EQ (actual[584], "Step1Velocity");
    EXPECT_EQ (actual[615], "Step16Note");
    EXPECT_EQ (actual[627], "OctaveRange");

    // Each parameter's own index must equal its position in getParameters.
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ (host->getParameters()[i]->getParameterIndex(), i);
}

TEST_F (ParameterLayoutTest, GroupsHoldTheirParametersInOrder)
{
    const auto expected = expectedGroups();
    // Only top-level subgroups are taken (false is not recursive), and the check below requires
    // the tree root to hold no parameter outside them.
    const auto groups = host->getParameterTree().getSubgroups (false);

    ASSERT_EQ ((int) expected.size(), VellixParameterLayout::numGroups);
    ASSERT_EQ (groups.size(), VellixParameterLayout::numGroups);
    EXPECT_TRUE (host->getParameterTree().getParameters (false).isEmpty()) << "every parameter sits in a group";

    for (int g = 0; g < groups.size(); ++g)
    {
        const auto& group = *groups[g];
        SCOPED_TRACE (expected[(size_t) g].id.toStdString());

        EXPECT_EQ (group.getID(), expected[(size_t) g].id);
        EXPECT_EQ (group.getName(), expected[(size_t) g].name);
        // A single-space separator and no nested groups keep the layout one level deep.
        EXPECT_EQ (group.getSeparator(), " ");
        EXPECT_TRUE (group.getSubgroups (false).isEmpty());
        // Compares the group's direct parameters, in order, with its expanded members.
        EXPECT_EQ (idsOf (group.getParameters (false)), expand (expected[(size_t) g].members));
    }
}

TEST_F (ParameterLayoutTest, IdentifiersAreUniqueAndFamiliesAreTheOnlyModulatedOnes)
{
    std::set<juce::String> ids;
    int familyBases = 0;
    int subParameters = 0;

    // Walks every host parameter once; the set catches a repeated ID, and every parameter must
    // carry the ProcessorParameterBase flags.
    for (auto* p : host->getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        EXPECT_TRUE (ids.insert (ranged.getParameterID()).second) << "duplicate " << ranged.getParameterID();
        EXPECT_NE (zandrel::ProcessorParameterBase::from (p), nullptr) << ranged.getParameterID() << " has no lock flags";

        // getParameterBase answers only for a family's base, so this branch counts bases, and the
        // 14 parameters after each base are taken as its sub-parameters by index.
        if (auto* base = zandrel::XModProcessorParameterGenerator::getParameterBase (p))
        {
            ++familyBases;
            EXPECT_EQ (base->baseID, ranged.getParameterID());

            // The 14 that follow carry the base's name, so a host lists them together.
            for (int s = 1; s <= 14; ++s)
            {
                const auto* sub = host->getParameters()[p->getParameterIndex() + s];
                // Names are read at 100 characters; a sub-parameter's name must begin with the
                // base's name followed by a space.
                EXPECT_TRUE (sub->getName (100).startsWith (ranged.getName (100) + " ")) << sub->getName (100);
                ++subParameters;
            }
        }
    }

    // 37 bases and 37 × 14 = 518 sub-parameters leave 628 − 37 − 518 = 73 lone parameters: the
    // table's P entries plus the step and sequencer ones.
    EXPECT_EQ (familyBases, 37);
    EXPECT_EQ (VellixParameterLayout::numParameters - familyBases - subParameters, 73);
}

//==============================================================================
enum class Kind
{
    // The parameter class a row must have; real means the float class but not its timebase kind.
    integer,
    boolean,
    real,
    timebase
};

// One expected parameter. start and end are the plain values at normalised 0 and 1, defaultValue
// is plain, and label is the unit text getLabel returns.
struct RangeRow
{
    const char* id;
    Kind kind;
    const char* name;
    float start, end, defaultValue;
    const char* label;
};

TEST_F (ParameterLayoutTest, RangesDefaultsNamesAndLabels)
{
    // With the step loop below, the rows cover every host parameter except the sub-parameters: all
    // 41 non-step lone parameters and all 37 family bases.
    const RangeRow rows[] = {
        { "KeyboardMode", Kind::integer, "Keyboard Mode", 0, 3, 0, "" },
        { "Polyphony", Kind::integer, "Polyphony", 1, 6, 6, "" },
        { "Unison", Kind::boolean, "Unison", 0, 1, 0, "" },
        { "Vintage", Kind::real, "Vintage", 0, 1, 0, "" },
        { "DetuneAmount", Kind::real, "Detune Amount", 0, 1, 0, "" },
        { "PPCLfoRate", Kind::real, "PPC LFO Rate", 0.0156550016f, 256, 0.0156550016f, "" },
        { "OctaveShift", Kind::integer, "Octave Shift", -2, 2, 0, "" },
        { "VCO1PulseWidth", Kind::real, "VCO Pulse Width", 0, 0.45f, 0, "" },
        { "VCO1PwmDepth", Kind::real, "VCO Pulse Width Mod Depth", 0, 1, 0, "" },
        { "Portamento", Kind::real, "Glide", 0, 3, 0, "" },
        { "LFOFreq", Kind::real, "LFO Frequency", 0.2f, 20, 0.2f, "" },
        { "VCFVelocity", Kind::real, "VCF Velocity", 0, 1, 0, "" },
        { "VCFModDepth", Kind::real, "VCF Key Tracking", 0, 1, 0, "" },
        { "VCFFreq", Kind::real, "VCF Cutoff", 16, 16000, 16000, "Hz" },
        { "NoiseAmp", Kind::real, "Noise Amp", 0, 1, 0, "" },
        { "VCAVelocity", Kind::real, "VCA Velocity", 0, 1, 0.5f, "" },
        { "VCAModAmount", Kind::real, "VCA Env Depth", 0, 1, 1, "" },
        { "ADSRRepeat", Kind::integer, "ADSR Repeat", 0, 2, 1, "" },
        { "ADSRAttack", Kind::real, "ADSR Env Attack", 0.005f, 20, 0.005f, "S" },
        { "ADSRRelease", Kind::real, "ADSR Env Release", 0.005f, 20, 0.005f, "S" },
        { "ADSRSustain", Kind::real, "ADSR Env Sustain", 0, 1, 0, "" },
        { "DelayState", Kind::boolean, "Delay State", 0, 1, 1, "" },
        { "DelayPPMode", Kind::boolean, "Delay Cross-Feedback", 0, 1, 0, "" },
        { "DelayTimeSync", Kind::boolean, "Delay Time Link", 0, 1, 0, "" },
        { "DelayTimeL", Kind::timebase, "Delay Time L", 0.03125f, 2, 0.03125f, "" },
        { "DelayTimeR", Kind::timebase, "Delay Time R", 0.03125f, 2, 0.03125f, "" },
        { "PanSpread", Kind::real, "Pan Spread", 0, 1, 0, "" },
        { "BendRange", Kind::integer, "Bend Range", 1, 24, 2, "" },
        { "OutputAmp", Kind::real, "Master Volume", 0, 1, 0.5f, "" },
        { "ReverbState", Kind::boolean, "Reverb State", 0, 1, 1, "" },
        { "ReverbPredelay", Kind::real, "Reverb Pre-Delay", 0, 1, 0, "" },
        { "ReverbSize", Kind::real, "Reverb Size", 0, 2, 1, "" },
        { "ReverbDamping", Kind::real, "Reverb Damping", -1, 1, 0, "" },
        { "ReverbDecay", Kind::real, "Reverb Decay", 0, 1, 0.4f, "" },
        { "DistState", Kind::boolean, "Distortion State", 0, 1, 1, "" },
        { "DistGain", Kind::real, "Distortion Gain", 0, 1, 0, "" },
        { "PPCSync", Kind::boolean, "PPC LFO Sync", 0, 1, 0, "" },
        { "NoiseType", Kind::boolean, "Noise Type", 0, 1, 0, "" },
        { "VCOLfoMode", Kind::boolean, "VCO LFO Mode", 0, 1, 0, "" },
        { "VCO1FmEnvDepth", Kind::real, "VCO FM Env Depth", 0, 1, 0, "" },
        { "VCO1FmShDepth", Kind::real, "VCO FM SH Depth", 0, 1, 0, "" },
        { "VCOEnvDepth", Kind::real, "VCO Env Depth", 0, 1, 0, "" },
        { "LFOSync", Kind::boolean, "LFO Sync", 0, 1, 0, "" },
        { "LFORetrigger", Kind::boolean, "LFO Retrigger", 0, 1, 0, "" },
        { "SineLfo", Kind::real, "VCO FM LFO Sine", 0, 1, 0, "" },
        { "SquareLfo", Kind::real, "VCO FM LFO Square", 0, 1, 0, "" },
        { "PwmLfoDepth", Kind::real, "PWM LFO Depth", 0, 1, 0, "" },
        { "PwmEnvDepth", Kind::real, "PWM Env Depth", 0, 1, 0, "" },
        { "VCFLfoModSource", Kind::boolean, "VCF LFO Mod Source", 0, 1, 0, "" },
        { "VCFEnvModSource", Kind::boolean, "VCF Env Mod Source", 0, 1, 0, "" },
        { "VCFModSrc", Kind::boolean, "VCF Mod Source", 0, 1, 0, "" },
        { "VCFLfoModDepth", Kind::real, "VCF LFO Mod Depth", 0, 1, 0, "" },
        { "VCFEnvModDepth", Kind::real, "VCF ENV Mod Depth", 0, 1, 0, "" },
        { "VCFResonance", Kind::real, "VCF Resonance", 0, 1, 0, "" },
        { "SawAmp", Kind::real, "Saw Amp", 0, 1, 0, "" },
        { "PulseAmp", Kind::real, "Pulse Amp", 0, 1, 0, "" },
        { "SubOscAmp", Kind::real, "Sub Osc Amp", 0, 1, 0, "" },
        { "VCAGain", Kind::real, "VCA Gain", 0, 1, 0, "" },
        { "ADSRDecay", Kind::real, "ADSR Env Decay", 0.005f, 20, 0.005f, "S" },
        { "DelaySync", Kind::boolean, "Delay Sync", 0, 1, 0, "" },
        { "DelayAmount", Kind::real, "Delay Amount", 0, 1, 0, "" },
        { "DelayFeedback", Kind::real, "Delay Feedback", 0, 1, 0, "" },
        { "PanMode", Kind::boolean, "Pan Mode", 0, 1, 0, "" },
        { "XModSync", Kind::boolean, "XMod Sync", 0, 1, 0, "" },
        { "ReverbMix", Kind::real, "Reverb Mix", 0, 1, 0, "" },
        { "DistortionTone", Kind::real, "Distortion Tone", 0, 1, 0, "" },
        { "SequencerLength", Kind::integer, "Sequencer Length", 1, 16, 16, "" },
        { "SequencerSwing", Kind::real, "Sequencer Swing", 0, 1, 0, "" },
        { "SequencerRate", Kind::integer, "Sequencer Rate", 0, 13, 0, "" },
        { "Record", Kind::boolean, "Record", 0, 1, 0, "" },
        { "SequencerRandomiseLowerLimit", Kind::integer, "Sequencer Randomise Lower Limit", 21, 127, 48, "" },
        { "SequencerRandomiseUpperLimit", Kind::integer, "Sequencer Randomise Upper Limit", 21, 127, 72, "" },
        { "SequencerRandomiseKey", Kind::integer, "Sequencer Randomise Key", 0, 48, 0, "" },
        { "BaseNote", Kind::integer, "Base Note", 0, 11, 0, "" },
        { "Scale", Kind::integer, "Scale", 0, 3, 0, "" },
        { "SeqArpMode", Kind::integer, "Sequencer/Arpeggator Mode", 0, 2, 1, "" },
        { "SequencerNoteOrder", Kind::integer, "Sequencer Note Order", 0, 3, 0, "" },
        { "OctaveRange", Kind::integer, "Random Range", 0, 3, 0, "" },
    };

    // Checks one row: the class that matches its kind, then name, label, both range ends, the
    // default and the starting value, all compared in plain units.
    auto check = [this] (const RangeRow& row)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);

        switch (row.kind)
        {
            case Kind::integer:
                EXPECT_NE (dynamic_cast<zandrel::ProcessorParameterInt*> (&p), nullptr);
                // An integer parameter has one step per whole value, e.g. Polyphony 1..6 gives 6
                // steps and BendRange 1..24 gives 24.
                EXPECT_EQ (p.getNumSteps(), (int) (row.end - row.start) + 1);
                break;
            case Kind::boolean:
                EXPECT_NE (dynamic_cast<zandrel::ProcessorParameterBool*> (&p), nullptr);
                break;
            case Kind::real:
                EXPECT_NE (dynamic_cast<zandrel::ProcessorParameterFloat*> (&p), nullptr);
                // Rules out the timebase class, so a row marked real fails if its parameter is a
                // timebase one.
                EXPECT_EQ (dynamic_cast<zandrel::TimebaseProcessorParameterFloat*> (&p), nullptr);
                break;
            case Kind::timebase:
                EXPECT_NE (dynamic_cast<zandrel::TimebaseProcessorParameterFloat*> (&p), nullptr);
                break;
        }

        EXPECT_EQ (p.getName (100), row.name);
        EXPECT_EQ (p.getLabel(), row.label);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.0f), row.start);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (1.0f), row.end);
        // The tolerance grows with the range end: 1e-6 for ranges up to 1, and 0.016 for VCFFreq's
        // end of 16000.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue, 1.0e-6f * std::max (1.0f, row.end));
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), row.defaultValue, 1.0e-6f * std::max (1.0f, row.end)) << "starts at its default";
    };

    for (const auto& row : rows)
        check (row);

    // The step parameters are generated, so their rows are built here. The strings live to the end
    // of each pass, outlasting the check calls that read their c_str pointers.
    for (int n = 1; n <= 16; ++n)
    {
        const auto step = std::to_string (n);
        const auto velocityID = "Step" + step + "Velocity", velocityName = "Step " + step + " Velocity";
        const auto noteID = "Step" + step + "Note", noteName = "Step " + step + " Note";
        check ({ velocityID.c_str(), Kind::integer, velocityName.c_str(), 0, 127, 0, "" });
        check ({ noteID.c_str(), Kind::integer, noteName.c_str(), 21, 127, 72, "" });
    }
}

TEST_F (ParameterLayoutTest, RangeCurvesPlaceTheMiddleOfTheTravel)
{
    // normalised is the 0..1 value passed to convertFrom0to1, and plain is the value expected
    // back.
    struct Row
    {
        const char* id;
        float normalised, plain;
    };

    const Row rows[] = {
        { "NoiseAmp", 0.5f, 0.2f }, // (16^0.5 - 1) / 15
        { "VCAVelocity", 0.25f, 1.0f / 15.0f }, // (16^0.25 - 1) / 15
        { "VCFFreq", 0.5f, 505.9644f }, // 16 * 1000^0.5
        { "PPCLfoRate", 0.5f, 2.0f }, // 2^(14 * 0.5 - 6)
        { "PPCLfoRate", 0.0f, 0.0156550016f }, // 1/64 from the curve, raised to the range start
        { "LFOFreq", 0.5f, 2.0f }, // 0.2 * 100^0.5
        { "ADSRAttack", 0.5f, 0.31622777f }, // geometric middle of 0.005 .. 20
        { "DelayTimeL", 0.5f, 0.25f }, // 64^0.5 / 32
        { "DelayTimeR", 1.0f / 6.0f, 0.0625f }, // 64^(1/6) / 32
        { "Portamento", 0.5f, 0.4f }, // the skew puts 0.4 s in the middle
        { "ReverbDamping", 0.5f, 0.0f },
        { "OctaveShift", 0.5f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);
        // The tolerance is relative above 1 and absolute below: about 0.05 for VCFFreq's 505.96,
        // and 1e-4 for NoiseAmp's 0.2.
        EXPECT_NEAR (p.convertFrom0to1 (row.normalised), row.plain, 1.0e-4f * std::max (1.0f, row.plain));

        // A row whose plain value is the range start is checked one way only. At normalised 0,
        // PPCLfoRate is raised from the curve's 1/64 to its start, so mapping the start back need
        // not give exactly 0.
        if (row.plain > p.getNormalisableRange().start)
        {
            EXPECT_NEAR (p.convertTo0to1 (row.plain), row.normalised, 1.0e-4f);
        }
    }

    // Portamento values snap to multiples of 0.001 across its 0 to 3 range.
    EXPECT_FLOAT_EQ (parameter ("Portamento").getNormalisableRange().interval, 0.001f);
}

TEST_F (ParameterLayoutTest, OnlyTheThreeEffectSwitchesStartOn)
{
    // The three effect on/off switches; every other boolean must default off.
    const std::set<juce::String> startOn { "DelayState", "ReverbState", "DistState" };
    int switches = 0;

    for (auto* p : host->getParameters())
    {
        if (dynamic_cast<zandrel::ProcessorParameterBool*> (p) == nullptr)
            continue;

        ++switches;
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        // A boolean counts as on when its normalised default is 0.5 or more; this holds exactly
        // for the IDs in the set.
        EXPECT_EQ (p->getDefaultValue() >= 0.5f, startOn.count (id) == 1) << id;
    }

    // 18 matches the boolean rows of the range table, so no sub-parameter may be a
    // ProcessorParameterBool.
    EXPECT_EQ (switches, 18);
}

TEST_F (ParameterLayoutTest, DelayTimesKeepTheTenGenericLfoShapesOthersHaveSix)
{
    int shapes = 0;

    for (auto* p : host->getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        const auto id = ranged.getParameterID();

        // Only sub-parameters whose ID ends in LfoShape are checked; the count of 37 below equals
        // the family count, one shape each.
        if (! id.endsWith ("LfoShape"))
            continue;

        ++shapes;
        const auto delayTime = id.startsWith ("DelayTime");
        // Shapes are indices from 0: the delay-time families reach 9 over 10 steps, the others
        // reach 5 over 6.
        EXPECT_FLOAT_EQ (ranged.convertFrom0to1 (1.0f), delayTime ? 9.0f : 5.0f) << id;
        EXPECT_EQ (ranged.getNumSteps(), delayTime ? 10 : 6) << id;
    }

    EXPECT_EQ (shapes, 37);
    // The top index names the last shape: 9 reads Brown Noise for a delay time, and 5 reads Random
    // for VCFFreq.
    EXPECT_EQ (textOf ("DelayTimeLLfoShape", 9.0f), "Brown Noise");
    EXPECT_EQ (textOf ("VCFFreqLfoShape", 5.0f), "Random");
}

TEST_F (ParameterLayoutTest, OnlyRecordIsLeftOutOfPatchLoads)
{
    for (auto* p : host->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        const auto* flags = zandrel::ProcessorParameterBase::from (p);
        ASSERT_NE (flags, nullptr);
        // restorable is cleared only for Record, so a patch load sets every other parameter; no
        // parameter may start locked.
        EXPECT_EQ (flags->restorable.load(), id != "Record") << id;
        EXPECT_FALSE (flags->locked.load()) << id;
    }
}

TEST_F (ParameterLayoutTest, StepNotesStayInsideMidi)
{
    // A step note of 128 would reach the voices as MIDI note 0.
    for (const auto& id : ParameterIDs::StepNotes)
    {
        // Typed notes outside 21..127 are clamped to the range ends: 128 gives 127, and 20 gives
        // 21.
        EXPECT_FLOAT_EQ (valueOf (id, "128"), 127.0f) << id;
        EXPECT_FLOAT_EQ (valueOf (id, "20"), 21.0f) << id;
    }

    // The random-note limits share the same ceiling of 127.
    for (const auto* id : { "SequencerRandomiseLowerLimit", "SequencerRandomiseUpperLimit" })
        EXPECT_FLOAT_EQ (parameter (id).convertFrom0to1 (1.0f), 127.0f) << id;
}

TEST_F (ParameterLayoutTest, StepNotesReadAsTheNamesTheirDisplaysShow)
{
    // The value pop-up and the host show what the step's display shows, and take it typed.
    struct Case
    {
        float note;
        const char* name;
    };

    // Note names put C4 at 60 and use sharps, so 92 reads G#6, 21 reads A0 and 127 reads G9, and
    // each name parses back to its number.
    for (const auto* id : { "Step1Note", "Step16Note", "SequencerRandomiseLowerLimit", "SequencerRandomiseUpperLimit" })
        for (const auto& c : { Case { 92.0f, "G#6" }, Case { 60.0f, "C4" }, Case { 21.0f, "A0" }, Case { 127.0f, "G9" } })
        {
            EXPECT_EQ (textOf (id, c.note), c.name) << id;
            EXPECT_FLOAT_EQ (valueOf (id, c.name), c.note) << id;
        }

    struct Typed
    {
        const char* text;
        float note;
    };

    // Parsing takes a bare note number, either letter case, flats and surrounding spaces: Db2 is
    // 36 + 1 = 37, f#3 is 48 + 6 = 54, and Cb4 is one below C4, so 59.
    for (const auto& t : { Typed { "92", 92.0f }, Typed { "c4", 60.0f }, Typed { "Db2", 37.0f }, Typed { " f#3 ", 54.0f }, Typed { "Cb4", 59.0f } })
        EXPECT_FLOAT_EQ (valueOf ("Step1Note", t.text), t.note) << t.text;
}

TEST_F (ParameterLayoutTest, SubParameterTimesFollowTheCrossModulationSync)
{
    // The generator is gone once the layout is returned; its families keep reading the
    // cross-modulation switch and time unit, the delay times' families included.
    xmodUnit.set_tempo (90.0);
    // With the switch on at 90 BPM, plain values count beats: 1 shows as 1 Beats, and 2 s at 1.5
    // beats per second reads back as 3.
    setPlain ("XModSync", 1.0f);

    // The families sampled include those of DelayTimeL and DelayTimeR, whose own bases are
    // timebase parameters.
    for (const auto* id : { "VCFFreqLfoRate", "ADSRAttackEnvDecay", "DelayTimeLLfoRate", "DelayTimeREnvRelease" })
    {
        EXPECT_EQ (textOf (id, 1.0f), "1 Beats") << id;
        EXPECT_NEAR (valueOf (id, "2 s"), 3.0f, 1.0e-4f) << id; // at the host tempo
    }

    // The switch rules, whether the audio thread has passed it on to the time unit or not.
    xmodUnit.set_is_synced (true);
    // With the switch off, the unit's synced flag and its 90 BPM tempo are ignored: one plain unit
    // shows as 0.5 s, so 2 s reads back as 4.
    setPlain ("XModSync", 0.0f);
    EXPECT_EQ (textOf ("VCFFreqLfoRate", 1.0f), "0.5 s");
    EXPECT_NEAR (valueOf ("VCFFreqLfoRate", "2 s"), 4.0f, 1.0e-4f); // at 120 BPM
}

} // namespace
