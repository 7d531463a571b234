/*
 * Builds the synth's whole parameter layout: one group per panel section, each filled with plain
 * parameters and with the families of related parameters that a cross-modulation generator makes
 * for each modulatable value. A Builder holds the caller's time-unit sources, the XMod sync switch
 * and the generator, and each of its section methods returns one finished group. Parameters whose
 * text depends on a sync switch capture a raw pointer to that switch's parameter, which ends up in
 * the same layout, plus a reference to a time unit in the sources. create adds the sections in a
 * fixed order, then one step group per entry of StepNotes, then the sequencer.
 */
#include "parameters/VellixParameterLayout.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterGroup.h"
#include "parameters/ReadoutPrecision.h"
#include "parameters/ScalingFunctions.h"
#include "parameters/TimeUnit.h"
#include "parameters/Vellix_XModProcessorParameterGenerator.h"
#include "parameters/XModScalingFunctions.h"
#include "parameters/ParameterValueTexts.h"

namespace
{
using zandrel::ProcessorParameterBool;
using zandrel::ProcessorParameterFloat;
using zandrel::ProcessorParameterGroup;
using zandrel::ProcessorParameterInt;
using zandrel::ohm::mppi::TimeUnit;
using ParameterList = zandrel::XModProcessorParameterGenerator::ParameterList;
using Range = juce::NormalisableRange<float>;
namespace ids = ParameterIDs;
namespace texts = ParameterValueTexts;
namespace xs = zandrel::XModScalingFunctions;

// Passed to every group as the string that joins group names into a parameter's path.
const juce::String separator { " " };

// Bounds of the delay time range in beats; the shortest is also its default, and both bound what a
// typed delay time may become (1/32 is 0.03125).
constexpr float shortestDelayTime = 1.0f / 32.0f;
constexpr float longestDelayTime = 2.0f;
// Top of the PPC LFO rate range, also the upper limit passed to the reading of a typed rate.
constexpr float longestPerformanceLfoRate = 256.0f;

// Step notes stay within MIDI: a step at 128 would reach the voices as note 0.
constexpr int lowestStepNote = 21;
// The same two bounds serve each step's note and both sequencer randomise limits.
constexpr int highestStepNote = 127;

//==============================================================================
Range linear (float start, float end) { return { start, end }; }

// Always 0 to 1 with the volume curve; shared by the decibel families, the delay amount and
// feedback, pan spread and VCA velocity.
Range volume() { return { 0.0f, 1.0f, ScalingFunctions::denormaliseVolume, ScalingFunctions::normaliseVolume }; }

Range cutoff (float start, float end)
{
    // Only the VCF cutoff uses this, from 16 to 16000, with the filter cutoff curve.
    return { start, end, ScalingFunctions::denormaliseFilterCutoff, ScalingFunctions::normaliseFilterCutoff };
}

Range beatsRate (float start, float end)
{
    // The curve is declared on doubles; the float range converts at the boundary.
    return { start,
             end,
             [] (float s, float e, float normalised)
             { return (float) xs::denormaliseLfoRateInBeats (s, e, normalised); },
             [] (float s, float e, float value)
             { return (float) xs::normaliseLfoRateInBeats (s, e, value); } };
}

// Unlike beatsRate, the hertz curve functions are handed to the range as they are.
Range hertzRate (float start, float end) { return { start, end, xs::denormaliseLfoRateInHertz, xs::normaliseLfoRateInHertz }; }

//==============================================================================
// Numbers show the digits a musician can set at that point of the parameter's range.
ProcessorParameterFloat::ValueToText percentText (Range range)
{
    // The range is captured by value, so the text function keeps its own copy; the maximum-length
    // argument is ignored.
    return [range] (float value, int)
    { return ReadoutPrecision::percentage (range, value); };
}

// The same reading of a typed percentage serves every percent parameter, whatever its range.
ProcessorParameterFloat::TextToValue percentValue() { return ScalingFunctions::getPercentageValueFromString; }
// Like percentText, the range copy lets the decibel text choose its digits from where the gain
// sits in the range.
ProcessorParameterFloat::ValueToText decibelText (Range range)
{
    return [range] (float gain, int)
    { return ReadoutPrecision::decibels (range, gain); };
}

ProcessorParameterFloat::TextToValue decibelValue() { return ScalingFunctions::valueFromDecibelString; }

// Adapts a plain function of the value to the parameter's text signature, dropping the length
// argument.
ProcessorParameterInt::ValueToText intText (juce::String (*text) (int))
{
    return [text] (int value, int)
    { return text (value); };
}

/** A whole-number reading that has nothing to give for a text naming no value. */
ProcessorParameterInt::TextToValue intValue (std::optional<int> (*read) (const juce::String&))
{
    // A text from which read gets nothing becomes noValue rather than a number.
    return [read] (const juce::String& text)
    { return read (text).value_or (ProcessorParameterInt::noValue); };
}

// Same adapter as intText, for switches.
ProcessorParameterBool::ValueToText boolText (juce::String (*text) (bool))
{
    return [text] (bool value, int)
    { return text (value); };
}

//==============================================================================
std::unique_ptr<ProcessorParameterInt> makeInt (const juce::String& id, const juce::String& name, int minimum, int maximum,
                                                int defaultValue, ProcessorParameterInt::ValueToText valueToText = {},
                                                ProcessorParameterInt::TextToValue textToValue = {})
{
    // Every int parameter here has an empty label.
    return std::make_unique<ProcessorParameterInt> (id, name, minimum, maximum, defaultValue, juce::String(), std::move (valueToText),
                                                    std::move (textToValue));
}

/** A MIDI note parameter shown and typed as a note name with its octave. */
std::unique_ptr<ProcessorParameterInt> makeNote (const juce::String& id, const juce::String& name, int minimum, int maximum, int defaultValue)
{
    // Text and reading are the note-with-octave pair, so a typed note name maps back to the value
    // it shows.
    return std::make_unique<ProcessorParameterInt> (id, name, minimum, maximum, defaultValue, juce::String(),
                                                    intText (ParameterValueTexts::noteWithOctaveText), intValue (ParameterValueTexts::noteFromText));
}

std::unique_ptr<ProcessorParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue,
                                                  ProcessorParameterBool::ValueToText valueToText = {})
{
    // Switches get an empty text-to-value function, so none has a custom reading of typed text.
    return std::make_unique<ProcessorParameterBool> (id, name, defaultValue, juce::String(), std::move (valueToText),
                                                     ProcessorParameterBool::TextToValue());
}

std::unique_ptr<ProcessorParameterFloat> makeFloat (const juce::String& id, const juce::String& name, Range range, float defaultValue,
                                                    ProcessorParameterFloat::ValueToText valueToText,
                                                    ProcessorParameterFloat::TextToValue textToValue = {})
{
    // All plain floats are generic parameters with an empty label.
    return std::make_unique<ProcessorParameterFloat> (id, name, std::move (range), defaultValue, juce::String(),
                                                      juce::AudioProcessorParameter::genericParameter,
                                                      std::move (valueToText), std::move (textToValue));
}

// A ProcessorParameterGroup takes its first member in the constructor, which is why each section
// passes its first parameter here and appends the rest.
template <typename First>
std::unique_ptr<ProcessorParameterGroup> makeGroup (const juce::String& id, const juce::String& name, std::unique_ptr<First> first)
{
    return std::make_unique<ProcessorParameterGroup> (id, name, separator, std::move (first));
}

// A family's parameters go in one by one, so the host sees them at consecutive indices.
void append (juce::AudioProcessorParameterGroup& group, ParameterList family)
{
    // Each parameter's ownership moves to the group; the family is left holding empty pointers.
    for (auto& parameter : family)
        group.addChild (std::move (parameter));
}

template <typename Parameter>
void append (juce::AudioProcessorParameterGroup& group, std::unique_ptr<Parameter> parameter)
{
    // Single-parameter overload, so sections can append families and plain parameters with the
    // same call.
    group.addChild (std::move (parameter));
}

//==============================================================================
struct Builder
{
    // The text functions keep references to the time units inside sources, so those time units
    // must outlive every parameter made here.
    const VellixParameterLayout::Sources& sources;

    // Made first, appended in its own group later: every cross-modulation time's text and
    // reading follow it.
    std::unique_ptr<ProcessorParameterBool> xmodSync = makeBool (ids::XModSync, "XMod Sync", false, boolText (texts::onOffText));
    // The raw pointer stays valid after xmodSync is moved into the output group, as the move keeps
    // the same object.
    const std::function<bool()> isXModSynced = [p = xmodSync.get()]
    { return p->get(); };

    // Declared after xmodSync and isXModSynced because members initialise in declaration order and
    // the generator takes isXModSynced.
    Vellix_XModProcessorParameterGenerator generator { juce::StringArray(), &sources.xmodTimeUnit, isXModSynced };

    /** A time in seconds, in which a note length is as long as at the host's tempo. */
    ProcessorParameterFloat::TextToValue secondsAtTheSongsTempo() const
    {
        // The host tempo is read at each call, so a typed note length converts at the tempo
        // current when the text is typed, not when the layout was built.
        return [&unit = sources.xmodTimeUnit] (const juce::String& text)
        { return texts::secondsFromText (text, unit.get_host_tempo()); };
    }

    ParameterList mod (const juce::String& id, const juce::String& name, Range range, float defaultValue,
                       ProcessorParameterFloat::ValueToText valueToText = {},
                       ProcessorParameterFloat::TextToValue textToValue = {},
                       const juce::String& label = {})
    {
        // The label goes last in mod's arguments but third-from-last in createFloat's.
        return generator.createFloat (id, name, std::move (range), defaultValue, label, std::move (valueToText), std::move (textToValue));
    }

    ParameterList percentMod (const juce::String& id, const juce::String& name, float start = 0.0f, float end = 1.0f)
    {
        // The range is made twice, once for the parameter and once for its percent text, so both
        // agree on the same start and end; the default is always 0.
        return mod (id, name, linear (start, end), 0.0f, percentText (linear (start, end)), percentValue());
    }

    ParameterList decibelMod (const juce::String& id, const juce::String& name, float defaultValue = 0.0f)
    {
        // defaultValue is in the volume range's units, 0 to 1 (VCA Env Depth passes 1, Master
        // Volume 0.5).
        return mod (id, name, volume(), defaultValue, decibelText (volume()), decibelValue());
    }

    std::unique_ptr<ProcessorParameterGroup> global()
    {
        // Mode values 0 to 3 match mono and poly in UnisonModeRule; the mode and Unison below are
        // separate parameters.
        auto group = makeGroup ("Global", "Global", makeInt (ids::KeyboardMode, "Keyboard Mode", 0, 3, 0, intText (texts::keyboardModeText)));
        append (*group, makeInt (ids::Polyphony, "Polyphony", 1, 6, 6));
        append (*group, makeBool (ids::Unison, "Unison", false));
        append (*group, makeFloat (ids::Vintage, "Vintage", linear (0.0f, 1.0f), 0.0f, percentText (linear (0.0f, 1.0f)), percentValue()));
        // The one modulatable value in the global section, so the only family here.
        append (*group, percentMod (ids::DetuneAmount, "Detune Amount"));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> vco()
    {
        auto& ppcUnit = sources.performanceTimeUnit;
        const auto lowest = VellixParameterLayout::lowestPerformanceLfoRate;
        // lowest is both the start of the rate range and the rate's default.
        const auto range = beatsRate (lowest, longestPerformanceLfoRate);

        // The rate's text and its reading follow the switch itself, not the time unit that the
        // audio thread switches at its next block.
        auto ppcSync = makeBool (ids::PPCSync, "PPC LFO Sync", false, boolText (texts::onOffText));
        // Taken before ppcSync is moved into the group; the object, and so this pointer, survives
        // the move.
        const auto* const ppcSyncParameter = ppcSync.get(); // owned by the same tree as the texts reading it

        auto group = makeGroup ("VCO", "VCO ",
                                makeFloat (
                                    ids::PPCLfoRate, "PPC LFO Rate", range, lowest,
                                    [ppcSyncParameter, &ppcUnit, range] (float beats, int)
                                    { return texts::lfoRateInBeatsText (beats, ppcSyncParameter->get(), ppcUnit, range); },
                                    [ppcSyncParameter, &ppcUnit, lowest] (const juce::String& text)
                                    { return texts::timeInBeatsFromText (text, ppcSyncParameter->get(), ppcUnit, lowest, longestPerformanceLfoRate, true); }));
        // The switch goes in after the rate, so the host lists the rate first.
        append (*group, std::move (ppcSync));
        append (*group, makeBool (ids::NoiseType, "Noise Type", false, boolText (texts::noiseTypeText)));
        append (*group, makeInt (ids::OctaveShift, "Octave Shift", -2, 2, 0));
        append (*group, makeBool (ids::VCOLfoMode, "VCO LFO Mode", false));
        append (*group, percentMod (ids::VCO1FmEnvDepth, "VCO FM Env Depth"));
        append (*group, percentMod (ids::VCO1FmShDepth, "VCO FM SH Depth"));
        // No text function, so the value shows as its default text from 0 to 0.45.
        append (*group, mod (ids::VCO1PulseWidth, "VCO Pulse Width", linear (0.0f, 0.45f), 0.0f));
        append (*group, percentMod (ids::VCO1PulseWidthModDepth, "VCO Pulse Width Mod Depth"));
        append (*group, percentMod (ids::VCOEnvDepth, "VCO Env Depth"));
        // Glide runs 0 to 3 seconds in steps of 0.001 with a skew factor.
        const Range glide (0.0f, 3.0f, 0.001f, 0.34401017f);
        // The lambda holds its own copy of glide, so the pointer it passes stays valid as long as
        // the lambda does.
        append (*group, mod (
                            ids::Portamento, "Glide", glide, 0.0f, [glide] (float seconds, int)
                            { return texts::glideTimeText (seconds, &glide); },
                            secondsAtTheSongsTempo()));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> modulation()
    {
        auto lfoSync = makeBool (ids::LFOSync, "LFO Sync", false, boolText (texts::onOffText));
        const auto* const lfoSyncParameter = lfoSync.get(); // owned by the same tree as the text reading it
        auto& lfoUnit = sources.lfoTimeUnit;

        // lfoSync is the first member, so its pointer above is taken before this move.
        auto group = makeGroup ("Modulation", "Modulation", std::move (lfoSync));
        append (*group, makeBool (ids::LFORetrigger, "LFO Retrigger", false, boolText (texts::onOffText)));
        append (*group, percentMod (ids::SineLfo, "VCO FM LFO Sine"));
        append (*group, percentMod (ids::SquareLfo, "VCO FM LFO Square"));
        // The text gets a copy of the same 0.2 to 20 Hz range, and the reading clamps to those
        // same bounds.
        append (*group, mod (
                            ids::LFOFreq, "LFO Frequency", hertzRate (0.2f, 20.0f), 0.2f, [lfoSyncParameter, &lfoUnit, range = hertzRate (0.2f, 20.0f)] (float hertz, int)
                            { return texts::lfoFrequencyText (hertz, lfoSyncParameter->get(), lfoUnit, &range); },
                            [lfoSyncParameter, &lfoUnit] (const juce::String& text)
                            { return texts::lfoFrequencyFromText (text, lfoSyncParameter->get(), lfoUnit.get_host_tempo(), 0.2f, 20.0f); }));
        append (*group, percentMod (ids::PwmLfoDepth, "PWM LFO Depth"));
        append (*group, percentMod (ids::PwmEnvDepth, "PWM Env Depth"));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> vcf()
    {
        // Three source switches, each shown with its own text.
        auto group = makeGroup ("VCF", "VCF", makeBool (ids::VCFLfoModSource, "VCF LFO Mod Source", false, boolText (texts::filterLfoModSourceText)));
        append (*group, makeBool (ids::VCFEnvModSource, "VCF Env Mod Source", false, boolText (texts::filterEnvModSourceText)));
        append (*group, makeBool (ids::VCFModSrc, "VCF Mod Source", false, boolText (texts::filterModSourceText)));
        append (*group, makeFloat (ids::VCFVelo, "VCF Velocity", linear (0.0f, 1.0f), 0.0f, percentText (linear (0.0f, 1.0f)), percentValue()));
        append (*group, percentMod (ids::VCFModDepth, "VCF Key Tracking"));
        append (*group, percentMod (ids::VCFLfoModDepth, "VCF LFO Mod Depth"));
        append (*group, percentMod (ids::VCFEnvModDepth, "VCF ENV Mod Depth"));
        // No text function and the label "Hz", so the host shows a plain number with that label;
        // typed frequencies are bounded like the range.
        append (*group, mod (
                            ids::VCFFreq, "VCF Cutoff", cutoff (16.0f, 16000.0f), 16000.0f, {}, [] (const juce::String& text)
                            { return texts::frequencyFromText (text, 16.0f, 16000.0f); },
                            "Hz"));
        append (*group, percentMod (ids::VCFResonance, "VCF Resonance"));
        return group;
    }

    std::unique_ptr<juce::AudioProcessorParameterGroup> mixer()
    {
        // The only group whose first member is a family, so it starts empty.
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("Mixer", "Mixer", separator);
        append (*group, decibelMod (ids::NoiseAmp, "Noise Amp"));
        append (*group, decibelMod (ids::SawAmp, "Saw Amp"));
        append (*group, decibelMod (ids::PulseAmp, "Pulse Amp"));
        append (*group, decibelMod (ids::SubOscAmp, "Sub Osc Amp"));
        append (*group, decibelMod (ids::VCAGain, "VCA Gain"));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> vca()
    {
        // The default 0.5 lies on the volume curve's 0 to 1 range, not as a gain.
        auto group = makeGroup ("VCA", "VCA", makeFloat (ids::VCAVelo, "VCA Velocity", volume(), 0.5f, percentText (volume()), percentValue()));
        append (*group, decibelMod (ids::VCAModAmount, "VCA Env Depth", 1.0f));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> envelopes()
    {
        // Repeat values 0 to 2 with 1 as default.
        auto group = makeGroup ("Envelopes", "Envelopes", makeInt (ids::ADSRRepeat, "ADSR Repeat", 0, 2, 1, intText (texts::adsrRepeatText)));
        // The attack, decay and release families come from the generator's timebase parameters, so
        // they follow the XMod sync switch.
        append (*group, generator.getTimebaseXModParameter (ids::ADSRAttack, "ADSR Env Attack"));
        append (*group, generator.getTimebaseXModParameter (ids::ADSRDecay, "ADSR Env Decay"));
        append (*group, decibelMod (ids::ADSRSustain, "ADSR Env Sustain"));
        append (*group, generator.getTimebaseXModParameter (ids::ADSRRelease, "ADSR Env Release"));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> delay()
    {
        auto delaySync = makeBool (ids::DelaySync, "Delay Sync", false, boolText (texts::onOffText));
        const auto* const delaySyncParameter = delaySync.get(); // owned by the same tree as the texts reading it
        // Copied into both delay time families, each of which asks the switch at every text or
        // reading.
        const auto isDelaySynced = [delaySyncParameter]
        { return delaySyncParameter->get(); };

        // The delay is on by default.
        auto group = makeGroup ("Delay", "Delay", makeBool (ids::DelayState, "Delay State", true, boolText (texts::onOffText)));
        append (*group, makeBool (ids::DelayPPMode, "Delay Cross-Feedback", false, boolText (texts::delayCrossFeedbackText)));
        append (*group, makeBool (ids::DelayTimeLink, "Delay Time Link", false, boolText (texts::onOffText)));
        append (*group, std::move (delaySync));
        append (*group, mod (ids::DelayAmount, "Delay Amount", volume(), 0.0f, percentText (volume()), percentValue()));
        append (*group, mod (ids::DelayFeedback, "Delay Feedback", volume(), 0.0f, percentText (volume()), percentValue()));
        // Left and right times share both time units and both sync switches.
        append (*group, VellixParameterLayout::getDelayTimeParameter (ids::DelayTimeL, "Delay Time L", sources.xmodTimeUnit, sources.delayTimeUnit, isDelaySynced, isXModSynced));
        append (*group, VellixParameterLayout::getDelayTimeParameter (ids::DelayTimeR, "Delay Time R", sources.xmodTimeUnit, sources.delayTimeUnit, isDelaySynced, isXModSynced));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> output()
    {
        auto group = makeGroup ("Output", "Output", makeBool (ids::PanMode, "Pan Mode", false, boolText (texts::panModeText)));
        append (*group, makeFloat (ids::PanSpread, "Pan Spread", volume(), 0.0f, percentText (volume()), percentValue()));
        append (*group, makeInt (ids::BendRange, "Bend Range", 1, 24, 2));
        // After this move the member is empty, so output() builds its group only once;
        // isXModSynced still reaches the switch through its own pointer.
        append (*group, std::move (xmodSync));
        append (*group, decibelMod (ids::OutputAmp, "Master Volume", 0.5f));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> reverb()
    {
        auto group = makeGroup ("Reverb", "Reverb", makeBool (ids::ReverbState, "Reverb State", true));
        // Pre-delay runs 0 to 1 second; a typed note length converts at the host's current tempo.
        append (*group, makeFloat (
                            ids::ReverbPreDelay, "Reverb Pre-Delay", linear (0.0f, 1.0f), 0.0f, [] (float seconds, int)
                            { return texts::reverbPredelayText (seconds); },
                            secondsAtTheSongsTempo()));
        // Size runs 0 to 2 with 1 as default, shown as a percentage of that range.
        append (*group, makeFloat (ids::ReverbSize, "Reverb Size", linear (0.0f, 2.0f), 1.0f, percentText (linear (0.0f, 2.0f)), percentValue()));
        // Damping is centred on 0 and, like decay and mix, shows its default text.
        append (*group, mod (ids::ReverbDamping, "Reverb Damping", linear (-1.0f, 1.0f), 0.0f));
        append (*group, mod (ids::ReverbDecay, "Reverb Decay", linear (0.0f, 1.0f), 0.4f));
        append (*group, mod (ids::ReverbMix, "Reverb Mix", linear (0.0f, 1.0f), 0.0f));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> distortion()
    {
        auto group = makeGroup ("Distortion", "Distortion", makeBool (ids::DistortionState, "Distortion State", true));
        append (*group, percentMod (ids::DistortionGain, "Distortion Gain"));
        append (*group, percentMod (ids::DistortionTone, "Distortion Tone"));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> step (int index)
    {
        // Step numbers shown to the musician start at 1 though index starts at 0.
        const auto number = juce::String (index + 1);
        // The id carries the number so each step group is distinct, while all share one display
        // name.
        auto group = makeGroup ("Step Parameters " + number, "Step Parameters",
                                makeInt (ids::StepVelocities[(size_t) index], "Step " + number + " Velocity", 0, 127, 0));
        // Each step's note defaults to 72.
        append (*group, makeNote (ids::StepNotes[(size_t) index], "Step " + number + " Note", lowestStepNote, highestStepNote, 72));
        return group;
    }

    std::unique_ptr<ProcessorParameterGroup> sequencer()
    {
        // Copied into the note-order text; when it is empty, the text is given mode 1.
        auto lastMode = sources.lastNonZeroSequencerMode;

        auto group = makeGroup ("Sequencer", "Sequencer", makeInt (ids::SequencerLength, "Sequencer Length", 1, 16, 16));
        append (*group, makeFloat (ids::SequencerSwing, "Sequencer Swing", linear (0.0f, 1.0f), 0.0f, percentText (linear (0.0f, 1.0f)), percentValue()));
        // Rate values 0 to 13, shown and read through the sequencer rate texts.
        append (*group, makeInt (ids::SequencerRate, "Sequencer Rate", 0, 13, 0, intText (texts::sequencerRateText), intValue (texts::sequencerRateFromText)));

        auto record = makeBool (ids::Record, "Record", false);
        record->restorable = false; // a patch load must never start or stop recording
        append (*group, std::move (record));

        // The lower limit defaults to 48 and the upper to 72, both within the step note bounds.
        append (*group, makeNote (ids::SequencerRandomiseLowerLimit, "Sequencer Randomise Lower Limit", lowestStepNote, highestStepNote, 48));
        append (*group, makeNote (ids::SequencerRandomiseUpperLimit, "Sequencer Randomise Upper Limit", lowestStepNote, highestStepNote, 72));
        append (*group, makeInt (ids::SequencerRandomiseKey, "Sequencer Randomise Key", 0, 48, 0, intText (texts::randomiseKeyText), intValue (texts::randomiseKeyFromText)));
        // Values 0 to 11 are pitch classes, shown and typed as note names.
        append (*group, makeInt (ids::BaseNote, "Base Note", 0, 11, 0, intText (texts::noteNameText), intValue (texts::pitchClassFromText)));
        append (*group, makeInt (ids::Scale, "Scale", 0, 3, 0, intText (texts::scaleText)));
        append (*group, makeInt (ids::SeqArpMode, "Sequencer/Arpeggator Mode", 0, 2, 1, intText (texts::sequencerModeText)));
        append (*group, makeInt (ids::SequencerNoteOrder, "Sequencer Note Order", 0, 3, 0, [lastMode] (int order, int)
                                 { return texts::sequencerNoteOrderText (order, lastMode ? lastMode() : 1); }));
        append (*group, makeInt (ids::OctaveRange, "Random Range", 0, 3, 0, intText (texts::octaveRangeText)));
        return group;
    }
};
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VellixParameterLayout::create (const Sources& sources)
{
    // The builder lives only for this call; what outlives it is held by the parameters and the
    // sources.
    Builder builder { sources };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Groups are added in the order the host sees them.
    layout.add (builder.global());
    layout.add (builder.vco());
    layout.add (builder.modulation());
    layout.add (builder.vcf());
    layout.add (builder.mixer());
    layout.add (builder.vca());
    layout.add (builder.envelopes());
    layout.add (builder.delay());
    layout.add (builder.output());
    layout.add (builder.reverb());
    layout.add (builder.distortion());

    std::vector<std::unique_ptr<ProcessorParameterGroup>> steps;

    // One group per entry of StepNotes; StepVelocities is indexed the same way, so it needs at
    // least as many entries.
    for (int index = 0; index < (int) ids::StepNotes.size(); ++index)
        steps.push_back (builder.step (index));

    for (auto& group : steps)
        layout.add (std::move (group));

    // The sequencer group comes last, after every step group.
    layout.add (builder.sequencer());
    return layout;
}

zandrel::XModProcessorParameterGenerator::ParameterList VellixParameterLayout::getDelayTimeParameter (const juce::String& id,
                                                                                                      const juce::String& name,
                                                                                                      TimeUnit& xmodTimeUnit,
                                                                                                      TimeUnit& delayTimeUnit,
                                                                                                      std::function<bool()> isDelaySynced,
                                                                                                      std::function<bool()> isXModSynced)
{
    // The generic generator: the delay times keep its ten LFO shapes.
    zandrel::XModProcessorParameterGenerator generator (juce::StringArray(), &xmodTimeUnit, std::move (isXModSynced));

    // 1/32 to 2 beats on the delay time curve.
    const Range range (shortestDelayTime, longestDelayTime, ScalingFunctions::denormaliseDelayTime, ScalingFunctions::normaliseDelayTime);

    // Text and reading ask the switch at each call, so they agree before the first block and
    // between a switch and the next block.
    auto valueToText = [&delayTimeUnit, isDelaySynced, range] (float beats, int)
    {
        // An empty isDelaySynced counts as not synced, and the text is told so on every call.
        return ParameterValueTexts::delayTimeText (beats, isDelaySynced && isDelaySynced(), delayTimeUnit, &range);
    };

    auto textToValue = [&delayTimeUnit, isDelaySynced] (const juce::String& text)
    {
        // Typed times are bounded by the same shortest and longest delay times as the range.
        return ParameterValueTexts::timeInBeatsFromText (text, isDelaySynced && isDelaySynced(), delayTimeUnit, shortestDelayTime, longestDelayTime);
    };

    // The family defaults to the shortest delay time and has no label.
    return generator.createTimebaseFloat (id,
                                          name,
                                          range,
                                          shortestDelayTime,
                                          juce::String(),
                                          std::move (valueToText),
                                          std::move (textToValue));
}
