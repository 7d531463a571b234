/*
 * Declares the text identifier of every host parameter as an inline juce::String constant in one
 * namespace. It also declares two sixteen-entry arrays for the sequencer steps, a fourteen-entry
 * array of cross-modulation suffixes and three functions that list the ids each effect groups. A
 * Parameter follows a host parameter by passing such a text to state.getParameter, so the text
 * must match exactly. The cross-modulation names are references into zandrel::XModParameterIDs
 * rather than texts of their own. The arrays are built from constants declared above them, so
 * those constants must stay declared first.
 */
#pragma once

#include "parameters/XModParameterIDs.h"

#include <juce_core/juce_core.h>

#include <array>

// Host parameter identifiers. The texts are written into host sessions, patch files and
// controller mappings, so they must never change, even where a text differs from its
// constant's name (older stored data used those texts).
// Inline variables: any file that includes this header sees them initialised before its
// own static objects, whatever the link order.
namespace ParameterIDs
{
// Each text is a lookup key for state.getParameter. A new id needs a text that no other constant
// here uses, or two followers would find the same host parameter.
inline const juce::String Portamento { "Portamento" };
inline const juce::String PortamentoState { "PortamentoState" };
inline const juce::String OctaveShift { "OctaveShift" };
inline const juce::String NoiseType { "NoiseType" };
inline const juce::String PPCLfoRate { "PPCLfoRate" };
inline const juce::String BendRange { "BendRange" };
inline const juce::String KeyboardMode { "KeyboardMode" };
inline const juce::String Polyphony { "Polyphony" };
inline const juce::String Vintage { "Vintage" };
inline const juce::String GlobalA440 { "GlobalA440" };
inline const juce::String GlobalTempo { "GlobalTempo" };
inline const juce::String Unison { "Unison" };
inline const juce::String DetuneAmount { "DetuneAmount" };
inline const juce::String Hold { "Hold" };
inline const juce::String PPCSync { "PPCSync" };
inline const juce::String LFOSync { "LFOSync" };
inline const juce::String XModSync { "XModSync" };
inline const juce::String DelaySync { "DelaySync" };
inline const juce::String VCO1FreqCoarse { "VCO1FreqCoarse" };
inline const juce::String VCO1FreqFine { "VCO1FreqFine" };
inline const juce::String VCO1FmEnvDepth { "VCO1FmEnvDepth" };
inline const juce::String VCO1FmShDepth { "VCO1FmShDepth" };
inline const juce::String VCO1PulseWidth { "VCO1PulseWidth" };
// The stored text is "VCO1PwmDepth", not the constant's name, and VCO1PulseWidthModSource below is
// stored as "VCO1PwmSource". Search sessions and mappings by the text.
inline const juce::String VCO1PulseWidthModDepth { "VCO1PwmDepth" };
inline const juce::String VCO1FmLfoShape { "VCO1FmLfoShape" };
inline const juce::String VCO1FmEnvSource { "VCO1FmEnvSource" };
inline const juce::String VCO1PulseWidthModSource { "VCO1PwmSource" };
inline const juce::String VCOLfoMode { "VCOLfoMode" };
inline const juce::String VCOEnvDepth { "VCOEnvDepth" };
inline const juce::String LFORetrigger { "LFORetrigger" };
inline const juce::String LFOFreq { "LFOFreq" };
inline const juce::String SineLfo { "SineLfo" };
inline const juce::String SquareLfo { "SquareLfo" };
inline const juce::String PwmLfoDepth { "PwmLfoDepth" };
inline const juce::String PwmEnvDepth { "PwmEnvDepth" };
inline const juce::String SHLevel1 { "SHLevel1" };
inline const juce::String SHLevel2 { "SHLevel2" };
inline const juce::String SHSource1 { "SHSource1" };
inline const juce::String SHSource2 { "SHSource2" };
inline const juce::String SHTriggerSource { "SHTriggerSource" };
inline const juce::String SHOutputLag { "SHOutputLag" };
inline const juce::String SubOscAmp { "SubOscAmp" };
inline const juce::String VCFFreq { "VCFFreq" };
inline const juce::String VCFResonance { "VCFResonance" };
// The text is "FilterType", without the VCF prefix that the neighbouring VCF ids carry.
inline const juce::String VCFType { "FilterType" };
inline const juce::String HPFCutoff { "HPFCutoff" };
inline const juce::String VCAGain { "VCAGain" };
inline const juce::String NoiseAmp { "NoiseAmp" };
inline const juce::String VCO1Amp { "VCO1Amp" };
inline const juce::String SawAmp { "SawAmp" };
inline const juce::String PulseAmp { "PulseAmp" };
// This one is stored as the short "KbrdTrack", while KeyboardTrackSwitch below keeps its full name
// as its text. They are two distinct ids.
inline const juce::String KeyboardTracking { "KbrdTrack" };
inline const juce::String VCFLfoModDepth { "VCFLfoModDepth" };
inline const juce::String VCFEnvModDepth { "VCFEnvModDepth" };
inline const juce::String VCFModDepth { "VCFModDepth" };
inline const juce::String VCFModSrc { "VCFModSrc" };
// The constant is VCFVelo but the text spells out "VCFVelocity". VCAVelo below does the same with
// "VCAVelocity".
inline const juce::String VCFVelo { "VCFVelocity" };
inline const juce::String VCAModAmount { "VCAModAmount" };
inline const juce::String VCAVelo { "VCAVelocity" };
inline const juce::String VCO1Shape { "VCO1Shape" };
inline const juce::String KeyboardTrackSwitch { "KeyboardTrackSwitch" };
inline const juce::String VCFLfoModSource { "VCFLfoModSource" };
inline const juce::String VCFEnvModSource { "VCFEnvModSource" };
inline const juce::String VCAModSource { "VCAModSource" };
inline const juce::String ADSRAttack { "ADSRAttack" };
inline const juce::String ADSRDecay { "ADSRDecay" };
inline const juce::String ADSRSustain { "ADSRSustain" };
inline const juce::String ADSRRelease { "ADSRRelease" };
inline const juce::String ADSRRepeat { "ADSRRepeat" };
inline const juce::String ADSREnvTriggerSource { "ADSREnvTriggerSource" };
inline const juce::String ADSRAutoRepeat { "ADSRAutoRepeat" };
inline const juce::String OutputAmp { "OutputAmp" };
inline const juce::String PanMode { "PanMode" };
inline const juce::String PanSpread { "PanSpread" };
inline const juce::String DelayPPMode { "DelayPPMode" };
inline const juce::String DelayAmount { "DelayAmount" };
inline const juce::String DelayFeedback { "DelayFeedback" };
inline const juce::String DelayTimeL { "DelayTimeL" };
inline const juce::String DelayTimeR { "DelayTimeR" };
inline const juce::String DelayState { "DelayState" };
// The name says Link but the stored text says Sync. Don't confuse it with DelaySync above, whose
// text is "DelaySync"; the two texts differ only by "Time".
inline const juce::String DelayTimeLink { "DelayTimeSync" };
// The cross-modulation suffixes, one table for both names.
inline const juce::String& LfoRate = zandrel::XModParameterIDs::LfoRate;
// Each of these is a const reference, not a copy. ParameterIDs::LfoDepth and
// zandrel::XModParameterIDs::LfoDepth name one String object, so a suffix changed there changes
// here too.
inline const juce::String& LfoDepth = zandrel::XModParameterIDs::LfoDepth;
inline const juce::String& LfoShape = zandrel::XModParameterIDs::LfoShape;
inline const juce::String& LfoSampleHold = zandrel::XModParameterIDs::LfoSampleHold;
inline const juce::String& LfoSmoothing = zandrel::XModParameterIDs::LfoSmoothing;
inline const juce::String& LfoResync = zandrel::XModParameterIDs::LfoResync;
inline const juce::String& LfoFadeIn = zandrel::XModParameterIDs::LfoFadeIn;
inline const juce::String& EnvAttack = zandrel::XModParameterIDs::EnvAttack;
inline const juce::String& EnvDecay = zandrel::XModParameterIDs::EnvDecay;
inline const juce::String& EnvSustainTime = zandrel::XModParameterIDs::EnvSustainTime;
inline const juce::String& EnvSustainLevel = zandrel::XModParameterIDs::EnvSustainLevel;
inline const juce::String& EnvRelease = zandrel::XModParameterIDs::EnvRelease;
inline const juce::String& EnvAmp = zandrel::XModParameterIDs::EnvAmp;
inline const juce::String& EnvVelocity = zandrel::XModParameterIDs::EnvVelocity;
// These are the reverb ids. getReverbParamIDs lists all of them except ReverbPreDelay, whose text
// "ReverbPredelay" has a lower-case d.
inline const juce::String ReverbState { "ReverbState" };
inline const juce::String ReverbPreDelay { "ReverbPredelay" };
inline const juce::String ReverbSize { "ReverbSize" };
inline const juce::String ReverbDamping { "ReverbDamping" };
inline const juce::String ReverbModFreq { "ReverbModFreq" };
inline const juce::String ReverbModDepth { "ReverbModDepth" };
inline const juce::String ReverbDecay { "ReverbDecay" };
inline const juce::String ReverbMix { "ReverbMix" };
// The first three distortion texts use the short prefix "Dist", while DistortionType and
// DistortionTone keep the full word. getDistortionParamIDs leaves DistortionAutoGain out.
inline const juce::String DistortionGain { "DistGain" };
inline const juce::String DistortionAutoGain { "DistAutoGain" };
inline const juce::String DistortionState { "DistState" };
inline const juce::String DistortionType { "DistortionType" };
inline const juce::String DistortionTone { "DistortionTone" };
// Step numbers in the texts run from 1 to 16, so step n sits at index n - 1 of StepVelocities:
// Step16Velocity is StepVelocities[15].
inline const juce::String Step1Velocity { "Step1Velocity" };
inline const juce::String Step2Velocity { "Step2Velocity" };
inline const juce::String Step3Velocity { "Step3Velocity" };
inline const juce::String Step4Velocity { "Step4Velocity" };
inline const juce::String Step5Velocity { "Step5Velocity" };
inline const juce::String Step6Velocity { "Step6Velocity" };
inline const juce::String Step7Velocity { "Step7Velocity" };
inline const juce::String Step8Velocity { "Step8Velocity" };
inline const juce::String Step9Velocity { "Step9Velocity" };
inline const juce::String Step10Velocity { "Step10Velocity" };
inline const juce::String Step11Velocity { "Step11Velocity" };
inline const juce::String Step12Velocity { "Step12Velocity" };
inline const juce::String Step13Velocity { "Step13Velocity" };
inline const juce::String Step14Velocity { "Step14Velocity" };
inline const juce::String Step15Velocity { "Step15Velocity" };
inline const juce::String Step16Velocity { "Step16Velocity" };
// The notes use the same 1-to-16 numbering, so StepNotes[i] and StepVelocities[i] carry the same
// step number; for example, index 2 pairs Step3Note with Step3Velocity.
inline const juce::String Step1Note { "Step1Note" };
inline const juce::String Step2Note { "Step2Note" };
inline const juce::String Step3Note { "Step3Note" };
inline const juce::String Step4Note { "Step4Note" };
inline const juce::String Step5Note { "Step5Note" };
inline const juce::String Step6Note { "Step6Note" };
inline const juce::String Step7Note { "Step7Note" };
inline const juce::String Step8Note { "Step8Note" };
inline const juce::String Step9Note { "Step9Note" };
inline const juce::String Step10Note { "Step10Note" };
inline const juce::String Step11Note { "Step11Note" };
inline const juce::String Step12Note { "Step12Note" };
inline const juce::String Step13Note { "Step13Note" };
inline const juce::String Step14Note { "Step14Note" };
inline const juce::String Step15Note { "Step15Note" };
inline const juce::String Step16Note { "Step16Note" };
inline const juce::String SequencerLength { "SequencerLength" };
inline const juce::String SequencerSwing { "SequencerSwing" };
inline const juce::String SequencerRate { "SequencerRate" };
inline const juce::String Record { "Record" };
inline const juce::String BaseNote { "BaseNote" };
inline const juce::String Scale { "Scale" };
inline const juce::String SeqArpMode { "SeqArpMode" };
inline const juce::String SequencerNoteOrder { "SequencerNoteOrder" };
inline const juce::String OctaveRange { "OctaveRange" };
// The texts spell Randomise with an s; a lookup spelled with a z finds no parameter.
inline const juce::String SequencerRandomiseLowerLimit { "SequencerRandomiseLowerLimit" };
inline const juce::String SequencerRandomiseUpperLimit { "SequencerRandomiseUpperLimit" };
inline const juce::String SequencerRandomiseKey { "SequencerRandomiseKey" };

// This array is built by copying the sixteen constants above. They are all inline variables
// defined earlier in this header, so every translation unit that includes it initialises them
// before this array.
inline const std::array<juce::String, 16> StepVelocities {
    Step1Velocity, Step2Velocity, Step3Velocity, Step4Velocity,
    Step5Velocity, Step6Velocity, Step7Velocity, Step8Velocity,
    Step9Velocity, Step10Velocity, Step11Velocity, Step12Velocity,
    Step13Velocity, Step14Velocity, Step15Velocity, Step16Velocity
};

// The entries must stay in step order. Reordering them would make StepNotes[i] carry a different
// step number from StepVelocities[i].
inline const std::array<juce::String, 16> StepNotes {
    Step1Note, Step2Note, Step3Note, Step4Note,
    Step5Note, Step6Note, Step7Note, Step8Note,
    Step9Note, Step10Note, Step11Note, Step12Note,
    Step13Note, Step14Note, Step15Note, Step16Note
};

// The cross-modulation suffixes in the order the sub-parameters are created; copying and
// pasting a parameter's cross-modulation walks them in this order.
inline const std::array<juce::String, 14> XModParamSuffixArray {
    zandrel::XModParameterIDs::LfoRate, zandrel::XModParameterIDs::LfoDepth,
    zandrel::XModParameterIDs::LfoShape, zandrel::XModParameterIDs::LfoSampleHold,
    zandrel::XModParameterIDs::LfoSmoothing, zandrel::XModParameterIDs::LfoResync,
    zandrel::XModParameterIDs::LfoFadeIn, zandrel::XModParameterIDs::EnvAttack,
    zandrel::XModParameterIDs::EnvDecay, zandrel::XModParameterIDs::EnvSustainTime,
    zandrel::XModParameterIDs::EnvSustainLevel, zandrel::XModParameterIDs::EnvRelease,
    zandrel::XModParameterIDs::EnvAmp, zandrel::XModParameterIDs::EnvVelocity
};

// The parameters that each effect lock freezes. Some members name no host parameter;
// whoever applies a lock skips those.
juce::StringArray getReverbParamIDs();
// Returns five ids: DelayAmount, DelayFeedback, both delay times and DelayState. DelayPPMode,
// DelaySync and DelayTimeLink are not in the list.
juce::StringArray getDelayParamIDs();
// Returns four ids, DistortionGain, DistortionState, DistortionTone and DistortionType, built into
// a new StringArray on each call.
juce::StringArray getDistortionParamIDs();
} // namespace ParameterIDs
