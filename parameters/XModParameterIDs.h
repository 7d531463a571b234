#pragma once

#include <juce_core/juce_core.h>

// Suffixes of the cross-modulation sub-parameters: a sub-parameter's identifier is its base
// parameter's identifier followed directly by one of these. They are part of every stored
// session and patch, so the texts stay as they are. Declared in the order the sub-parameters
// are created: seven LFO settings, then seven envelope settings.
namespace zandrel::XModParameterIDs
{
inline const juce::String LfoRate { "LfoRate" };
inline const juce::String LfoDepth { "LfoDepth" };
inline const juce::String LfoShape { "LfoShape" };
inline const juce::String LfoSampleHold { "LfoSnH" };
inline const juce::String LfoSmoothing { "LfoSmooth" };
inline const juce::String LfoResync { "LfoResync" };
inline const juce::String LfoFadeIn { "LfoFadeIn" };
inline const juce::String EnvAttack { "EnvAttack" };
inline const juce::String EnvDecay { "EnvDecay" };
inline const juce::String EnvSustainTime { "EnvSusTime" };
inline const juce::String EnvSustainLevel { "EnvSusLvl" };
inline const juce::String EnvRelease { "EnvRelease" };
inline const juce::String EnvAmp { "EnvAmp" };
inline const juce::String EnvVelocity { "EnvVelo" };
} // namespace zandrel::XModParameterIDs
