// The identifier texts are a stored format: sessions, patches, settings and controller
// mappings written by earlier versions must keep loading, so every text is checked here.
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "parameters/XModParameterIDs.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Every host parameter identifier in declaration order, paired with its constant's name.
#define VELLIX_PARAMETER_IDS(X) \
    X (Portamento) \
    X (PortamentoState) \
    X (OctaveShift) \
    X (NoiseType) \
    X (PPCLfoRate) \
    X (BendRange) \
    X (KeyboardMode) \
    X (Polyphony) \
    X (Vintage) \
    X (GlobalA440) \
    X (GlobalTempo) \
    X (Unison) \
    X (DetuneAmount) \
    X (Hold) \
    X (PPCSync) \
    X (LFOSync) \
    X (XModSync) \
    X (DelaySync) \
    X (VCO1FreqCoarse) \
    X (VCO1FreqFine) \
    X (VCO1FmEnvDepth) \
    X (VCO1FmShDepth) \
    X (VCO1PulseWidth) \
    X (VCO1PulseWidthModDepth) \
    X (VCO1FmLfoShape) \
    X (VCO1FmEnvSource) \
    X (VCO1PulseWidthModSource) \
    X (VCOLfoMode) \
    X (VCOEnvDepth) \
    X (LFORetrigger) \
    X (LFOFreq) \
    X (SineLfo) \
    X (SquareLfo) \
    X (PwmLfoDepth) \
    X (PwmEnvDepth) \
    X (SHLevel1) \
    X (SHLevel2) \
    X (SHSource1) \
    X (SHSource2) \
    X (SHTriggerSource) \
    X (SHOutputLag) \
    X (SubOscAmp) \
    X (VCFFreq) \
    X (VCFResonance) \
    X (VCFType) \
    X (HPFCutoff) \
    X (VCAGain) \
    X (NoiseAmp) \
    X (VCO1Amp) \
    X (SawAmp) \
    X (PulseAmp) \
    X (KeyboardTracking) \
    X (VCFLfoModDepth) \
    X (VCFEnvModDepth) \
    X (VCFModDepth) \
    X (VCFModSrc) \
    X (VCFVelo) \
    X (VCAModAmount) \
    X (VCAVelo) \
    X (VCO1Shape) \
    X (KeyboardTrackSwitch) \
    X (VCFLfoModSource) \
    X (VCFEnvModSource) \
    X (VCAModSource) \
    X (ADSRAttack) \
    X (ADSRDecay) \
    X (ADSRSustain) \
    X (ADSRRelease) \
    X (ADSRRepeat) \
    X (ADSREnvTriggerSource) \
    X (ADSRAutoRepeat) \
    X (OutputAmp) \
    X (PanMode) \
    X (PanSpread) \
    X (DelayPPMode) \
    X (DelayAmount) \
    X (DelayFeedback) \
    X (DelayTimeL) \
    X (DelayTimeR) \
    X (DelayState) \
    X (DelayTimeLink) \
    X (LfoRate) \
    X (LfoDepth) \
    X (LfoShape) \
    X (LfoSampleHold) \
    X (LfoSmoothing) \
    X (LfoResync) \
    X (LfoFadeIn) \
    X (EnvAttack) \
    X (EnvDecay) \
    X (EnvSustainTime) \
    X (EnvSustainLevel) \
    X (EnvRelease) \
    X (EnvAmp) \
    X (EnvVelocity) \
    X (ReverbState) \
    X (ReverbPreDelay) \
    X (ReverbSize) \
    X (ReverbDamping) \
    X (ReverbModFreq) \
    X (ReverbModDepth) \
    X (ReverbDecay) \
    X (ReverbMix) \
    X (DistortionGain) \
    X (DistortionAutoGain) \
    X (DistortionState) \
    X (DistortionType) \
    X (DistortionTone) \
    X (Step1Velocity) \
    X (Step2Velocity) \
    X (Step3Velocity) \
    X (Step4Velocity) \
    X (Step5Velocity) \
    X (Step6Velocity) \
    X (Step7Velocity) \
    X (Step8Velocity) \
    X (Step9Velocity) \
    X (Step10Velocity) \
    X (Step11Velocity) \
    X (Step12Velocity) \
    X (Step13Velocity) \
    X (Step14Velocity) \
    X (Step15Velocity) \
    X (Step16Velocity) \
    X (Step1Note) \
    X (Step2Note) \
    X (Step3Note) \
    X (Step4Note) \
    X (Step5Note) \
    X (Step6Note) \
    X (Step7Note) \
    X (Step8Note) \
    X (Step9Note) \
    X (Step10Note) \
    X (Step11Note) \
    X (Step12Note) \
    X (Step13Note) \
    X (Step14Note) \
    X (Step15Note) \
    X (Step16Note) \
    X (SequencerLength) \
    X (SequencerSwing) \
    X (SequencerRate) \
    X (Record) \
    X (BaseNote) \
    X (Scale) \
    X (SeqArpMode) \
    X (SequencerNoteOrder) \
    X (OctaveRange) \
    X (SequencerRandomiseLowerLimit) \
    X (SequencerRandomiseUpperLimit) \
    X (SequencerRandomiseKey) \

// For each listed name, the macro yields a pair of the stringised constant name and the constant's
// actual text. The trailing comma lets the whole list expand inside one brace initialiser.
#define VELLIX_NAME_AND_TEXT(name) { #name, ParameterIDs::name },

// The pairs keep the order of the list above, which follows the order in which the constants are
// declared.
const std::vector<std::pair<juce::String, juce::String>> allParameterIDs { VELLIX_PARAMETER_IDS (VELLIX_NAME_AND_TEXT) };

#undef VELLIX_NAME_AND_TEXT
#undef VELLIX_PARAMETER_IDS

// Texts kept from older stored data although they differ from the constant's name.
const std::map<juce::String, juce::String> renamedParameterIDs {
    { "VCO1PulseWidthModDepth", "VCO1PwmDepth" },
    { "VCO1PulseWidthModSource", "VCO1PwmSource" },
    { "VCFType", "FilterType" },
    { "KeyboardTracking", "KbrdTrack" },
    { "VCFVelo", "VCFVelocity" },
    { "VCAVelo", "VCAVelocity" },
    { "DelayTimeLink", "DelayTimeSync" },
    { "LfoSampleHold", "LfoSnH" },
    { "LfoSmoothing", "LfoSmooth" },
    { "EnvSustainTime", "EnvSusTime" },
    { "EnvSustainLevel", "EnvSusLvl" },
    { "EnvVelocity", "EnvVelo" },
    { "ReverbPreDelay", "ReverbPredelay" },
    { "DistortionGain", "DistGain" },
    { "DistortionAutoGain", "DistAutoGain" },
    { "DistortionState", "DistState" },
};
} // namespace

TEST (ParameterIDs, EveryTextIsItsNameExceptTheSixteenStoredUnderOlderTexts)
{
    // A name dropped from or doubled in the macro list changes this count.
    ASSERT_EQ (allParameterIDs.size(), 152u);

    auto renamedSeen = 0;

    for (const auto& [name, text] : allParameterIDs)
    {
        // The renamed map is keyed by constant name, and it decides which text each constant must
        // carry.
        const auto renamed = renamedParameterIDs.find (name);

        if (renamed != renamedParameterIDs.end())
        {
            // A renamed constant must keep its older stored text; for example, VCFType must still
            // read "FilterType".
            EXPECT_EQ (text, renamed->second) << name;
            ++renamedSeen;
        }
        else
        {
            // Every other constant's text is exactly its own name, as with "Portamento".
            EXPECT_EQ (text, name);
        }
    }

    // Sixteen matches show that every entry in the renamed map met a listed name; a misspelt key
    // in the map would go unmatched and lower the count.
    EXPECT_EQ (renamedSeen, 16);
}

TEST (ParameterIDs, NoTwoParametersShareATextEvenIgnoringCase)
{
    // Two parameters with one identifier would overwrite each other in the parameter tree;
    // texts differing only by case would collide in hosts that compare loosely.
    std::set<juce::String> lowerCaseTexts;

    // insert reports false when the lower-cased text is already present, and the message then
    // names the parameter that repeats it.
    for (const auto& [name, text] : allParameterIDs)
        EXPECT_TRUE (lowerCaseTexts.insert (text.toLowerCase()).second) << name << " repeats " << text;
}

TEST (ParameterIDs, StepArraysHoldTheStepIdentifiersInStepOrder)
{
    // Index i holds step i + 1, so steps run from 1 to 16.
    for (size_t i = 0; i < 16; ++i)
    {
        const auto step = juce::String ((int) i + 1);
        // The expected texts are rebuilt from the step number, which ties each array slot to its
        // step.
        EXPECT_EQ (ParameterIDs::StepVelocities[i], "Step" + step + "Velocity");
        EXPECT_EQ (ParameterIDs::StepNotes[i], "Step" + step + "Note");
    }

    // Index 9 must be step 10, which confirms the arrays count from step 1 with zero-based
    // indices.
    EXPECT_EQ (ParameterIDs::StepNotes[9], ParameterIDs::Step10Note);
}

TEST (ParameterIDs, LockGroupsHoldTheirMembersInOrder)
{
    struct Group
    {
        juce::StringArray members;
        juce::StringArray expected;
    };

    // Each group keeps only some of its section's parameters and follows its own order. Distortion
    // leaves out AutoGain and lists Tone before Type, although Type is declared first.
    const Group groups[] = {
        { ParameterIDs::getReverbParamIDs(),
          { "ReverbState", "ReverbSize", "ReverbDamping", "ReverbModFreq", "ReverbModDepth", "ReverbDecay", "ReverbMix" } },
        { ParameterIDs::getDelayParamIDs(),
          { "DelayAmount", "DelayFeedback", "DelayTimeL", "DelayTimeR", "DelayState" } },
        { ParameterIDs::getDistortionParamIDs(),
          { "DistGain", "DistState", "DistortionTone", "DistortionType" } },
    };

    // StringArray equality compares element by element, so both membership and order are checked.
    for (const auto& group : groups)
        EXPECT_EQ (group.members, group.expected);
}

TEST (ParameterIDs, LockGroupsLeaveTheNeighbouringSwitchesFree)
{
    const auto reverb = ParameterIDs::getReverbParamIDs();
    const auto delay = ParameterIDs::getDelayParamIDs();

    // ReverbPreDelay is declared between ReverbState and ReverbSize, yet it stays out of the
    // reverb group.
    EXPECT_FALSE (reverb.contains (ParameterIDs::ReverbPreDelay));

    // The constants are used here rather than literal texts, so DelayTimeLink is matched by its
    // stored text, "DelayTimeSync".
    for (const auto& id : { ParameterIDs::DelayPPMode, ParameterIDs::DelayTimeLink, ParameterIDs::DelaySync })
        EXPECT_FALSE (delay.contains (id)) << id;
}

TEST (XModParameterIDs, SuffixesInCreationOrderMatchTheEditorsConstantsAndTheSuffixArray)
{
    using namespace zandrel;

    // In each pair, the first text is the XMod sub-parameter suffix and the second is the matching
    // ParameterIDs constant used elsewhere.
    const std::pair<juce::String, juce::String> suffixes[] = {
        { XModParameterIDs::LfoRate, ParameterIDs::LfoRate },
        { XModParameterIDs::LfoDepth, ParameterIDs::LfoDepth },
        { XModParameterIDs::LfoShape, ParameterIDs::LfoShape },
        { XModParameterIDs::LfoSampleHold, ParameterIDs::LfoSampleHold },
        { XModParameterIDs::LfoSmoothing, ParameterIDs::LfoSmoothing },
        { XModParameterIDs::LfoResync, ParameterIDs::LfoResync },
        { XModParameterIDs::LfoFadeIn, ParameterIDs::LfoFadeIn },
        { XModParameterIDs::EnvAttack, ParameterIDs::EnvAttack },
        { XModParameterIDs::EnvDecay, ParameterIDs::EnvDecay },
        { XModParameterIDs::EnvSustainTime, ParameterIDs::EnvSustainTime },
        { XModParameterIDs::EnvSustainLevel, ParameterIDs::EnvSustainLevel },
        { XModParameterIDs::EnvRelease, ParameterIDs::EnvRelease },
        { XModParameterIDs::EnvAmp, ParameterIDs::EnvAmp },
        { XModParameterIDs::EnvVelocity, ParameterIDs::EnvVelocity },
    };

    // Five suffixes carry the older shortened texts: sample-hold, smoothing, sustain time, sustain
    // level and velocity.
    const juce::StringArray expected { "LfoRate", "LfoDepth", "LfoShape", "LfoSnH", "LfoSmooth", "LfoResync", "LfoFadeIn",
                                       "EnvAttack", "EnvDecay", "EnvSusTime", "EnvSusLvl", "EnvRelease", "EnvAmp", "EnvVelo" };

    // Both sizes are asserted before the loop so that indexing by expected's positions cannot run
    // past either array.
    ASSERT_EQ ((int) std::size (suffixes), expected.size());

    ASSERT_EQ ((int) ParameterIDs::XModParamSuffixArray.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (suffixes[i].first, expected[i]);
        EXPECT_EQ (suffixes[i].second, expected[i]);
        // The suffix array must list the same texts in the same creation order.
        EXPECT_EQ (ParameterIDs::XModParamSuffixArray[(size_t) i], expected[i]);
    }
}

TEST (XModParameterIDs, SubParameterIdentifiersUseTheStoredSuffixes)
{
    using namespace zandrel;

    // A sub-parameter's identifier is the parent's text followed by the suffix.
    EXPECT_EQ (ParameterIDs::VCFFreq + XModParameterIDs::LfoRate, "VCFFreqLfoRate");
    EXPECT_EQ (ParameterIDs::VCFFreq + XModParameterIDs::LfoSampleHold, "VCFFreqLfoSnH");
    EXPECT_EQ (ParameterIDs::VCFFreq + XModParameterIDs::EnvSustainTime, "VCFFreqEnvSusTime");
    // DistortionGain's stored text is "DistGain", so this identifier joins two older texts.
    EXPECT_EQ (ParameterIDs::DistortionGain + XModParameterIDs::EnvVelocity, "DistGainEnvVelo");
}

TEST (StateNodes, KeysWhoseTextDiffersFromTheirName)
{
    namespace SN = Constants::StateNodes;

    // Each state key is paired with the text stored for it, which differs from the constant's
    // name.
    const std::pair<juce::Identifier, const char*> keys[] = {
        { SN::EntireStateNode, "STATE" },
        { SN::ParameterStateNode, "parameter_data" },
        { SN::ProcessorStateNode, "processor_data" },
        { SN::UserStateNode, "userStateNode" },
        { SN::ExtendMode, "isExtended" },
        { SN::SequencerVisible, "isSequencerVisible" },
        { SN::ParameterID, "id" },
        { SN::ParameterValue, "value" },
        { SN::LastAllocatedVoice, "lastAllocatedVoice" },
        { SN::UPBFontSize, "upbFontSize" },
        { SN::MidiLearn, "learn" },
        { SN::MidiCCNumber, "cc" },
        { SN::ModWheelSensitivity, "modWheelSensitivity" },
        { SN::FocussedCCParam, "param" },
        { SN::SubBlockProcessingSize, "subBlockProcessingSize" },
        { SN::DistortionOversamplingFactor, "distortionOversamplingFactor" },
        { SN::BendRangeLock, "bendRangeLock" },
        { SN::CurrentReverbPreset, "ReverbPreset" },
    };

    for (const auto& [key, text] : keys)
        EXPECT_EQ (key.toString(), juce::String (text));

    // These two keys keep texts equal to their names.
    EXPECT_EQ (SN::ReverbLock.toString(), "ReverbLock");
    EXPECT_EQ (SN::GlobalTuning.toString(), "GlobalTuning");
}

TEST (StateNodes, KeysSurviveAStoredStateAndMatchTheirConstantsAfterwards)
{
    namespace SN = Constants::StateNodes;

    // The root node's type becomes the outer XML element name, which is "STATE".
    juce::ValueTree state (SN::EntireStateNode);
    juce::ValueTree processor (SN::ProcessorStateNode);
    // A true flag, an integer and a false flag are stored so that each kind of value can be
    // checked after the round trip.
    processor.setProperty (SN::ReverbLock, true, nullptr);
    processor.setProperty (SN::CurrentReverbPreset, 3, nullptr);
    processor.setProperty (SN::BendRangeLock, false, nullptr);
    state.appendChild (processor, nullptr);

    // Serialising writes node types as element names and properties as attributes.
    const auto xml = state.toXmlString();
    EXPECT_TRUE (xml.contains ("<STATE>")) << xml;
    // The attribute is stored as "ReverbPreset", the key's text, not the constant's name.
    EXPECT_TRUE (xml.contains ("ReverbPreset=\"3\"")) << xml;

    // Parsing the XML back must give a valid tree whose types and properties match the same
    // constants again.
    const auto restored = juce::ValueTree::fromXml (xml);
    ASSERT_TRUE (restored.isValid());
    EXPECT_EQ (restored.getType(), SN::EntireStateNode);

    const auto restoredProcessor = restored.getChildWithName (SN::ProcessorStateNode);
    ASSERT_TRUE (restoredProcessor.isValid());
    // The stored true value converts back to a bool.
    EXPECT_TRUE ((bool) restoredProcessor[SN::ReverbLock]);
    EXPECT_EQ ((int) restoredProcessor[SN::CurrentReverbPreset], 3);
    // The false flag must still be present after the round trip; hasProperty separates a stored
    // false from a missing key.
    EXPECT_TRUE (restoredProcessor.hasProperty (SN::BendRangeLock));
}
