#pragma once

#include <juce_core/juce_core.h>

// Keys of the processor's state tree, the per-user settings tree and the controller mapping
// tree. They are written into host sessions and the settings file, so the texts never change.
// Identifiers share JUCE's string pool, so a key read back from a tree compares equal to
// these constants (and to any other constant with the same text).
namespace Constants::StateNodes
{
inline const juce::Identifier EntireStateNode { "STATE" };
inline const juce::Identifier ParameterStateNode { "parameter_data" };
inline const juce::Identifier ProcessorStateNode { "processor_data" };
inline const juce::Identifier ExtendMode { "isExtended" };
inline const juce::Identifier SequencerVisible { "isSequencerVisible" };
inline const juce::Identifier ParameterID { "id" };
inline const juce::Identifier ParameterValue { "value" };
inline const juce::Identifier DAWSync { "DAWSync" };
inline const juce::Identifier TailOffOnTransportStop { "TailOffOnTransportStop" };
inline const juce::Identifier ParameterDisplayTimerLength { "ParameterDisplayTimerLength" };
inline const juce::Identifier ReverbLock { "ReverbLock" };
inline const juce::Identifier DelayLock { "DelayLock" };
inline const juce::Identifier DistortionLock { "DistortionLock" };
inline const juce::Identifier NoteLock { "NoteLock" };
inline const juce::Identifier VelocityLock { "VelocityLock" };
inline const juce::Identifier SequencerLock { "SequencerLock" };
inline const juce::Identifier SequencerSliderView { "SequencerSliderView" };
inline const juce::Identifier LastAllocatedVoice { "lastAllocatedVoice" };
inline const juce::Identifier EditorSkin { "EditorSkin" };
inline const juce::Identifier isBrowserVisible { "isBrowserVisible" };
inline const juce::Identifier UPBFontSize { "upbFontSize" };
inline const juce::Identifier MidiLearn { "learn" };
inline const juce::Identifier MidiCCNumber { "cc" };
inline const juce::Identifier ModWheelSensitivity { "modWheelSensitivity" };
inline const juce::Identifier FocussedCCParam { "param" };
inline const juce::Identifier UserStateNode { "userStateNode" };
inline const juce::Identifier GlobalTempo { "GlobalTempo" };
inline const juce::Identifier GlobalTuning { "GlobalTuning" };
inline const juce::Identifier SubBlockProcessingSize { "subBlockProcessingSize" };
inline const juce::Identifier DistortionOversamplingFactor { "distortionOversamplingFactor" };
inline const juce::Identifier BendRangeLock { "bendRangeLock" };
inline const juce::Identifier CurrentReverbPreset { "ReverbPreset" };
inline const juce::Identifier SequencerRecord { "SequencerRecord" };
inline const juce::Identifier SequencerPlayMode { "SequencerPlayMode" };
inline const juce::Identifier KeyboardHold { "KeyboardHold" };
} // namespace Constants::StateNodes

// Keys of the macro settings; nothing in this instrument reads them yet, but the texts are
// stored, so each has its one constant.
namespace zandrel::MacroManager::StateNodes
{
inline const juce::Identifier MacroAmount { "amount" };
inline const juce::Identifier MacroCoronas { "coronasAreVisible" };
} // namespace zandrel::MacroManager::StateNodes

// The audio and MIDI settings window's key, kept for the same reason.
namespace zandrel::gui::AudioMidiSettingsWindow::StateNodes
{
inline const juce::Identifier ActiveMIDIChannel { "activeMidiChannel" };
} // namespace zandrel::gui::AudioMidiSettingsWindow::StateNodes
