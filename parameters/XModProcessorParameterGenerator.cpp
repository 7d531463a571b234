/*
 * Builds the host parameters of modulatable parameters: each call of a create method returns a
 * family made of the base parameter followed by its seven LFO and seven envelope sub-parameters,
 * whose identifiers are the base identifier followed directly by the suffixes. makeFamily wraps
 * the base type in ParameterWrapper, fills its identifier lists and shape names, then asks it for
 * both groups of sub-parameters, which it appends in that order. ParameterBase supplies the
 * sub-parameters and the texts they show and read. Time sub-parameters hold beats and are shown
 * and read with the time mode and tempo current at the moment of the call, preferring the sync
 * switch over the time unit's own mode.
 */
#include "parameters/XModProcessorParameterGenerator.h"

#include "parameters/ModulatorParameterFloat.h"
#include "parameters/ModulatorParameterInt.h"
#include "parameters/ParameterValueTexts.h"
#include "parameters/ReadoutPrecision.h"
#include "parameters/ScalingFunctions.h"
#include "parameters/TimeUnit.h"
#include "parameters/TypedNumbers.h"
#include "parameters/XModParameterIDs.h"
#include "parameters/XModScalingFunctions.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace zandrel
{
namespace
{
using Category = juce::AudioProcessorParameter::Category;

// The LFO rate curve is declared on doubles; the float range converts at the boundary.
float denormaliseLfoRate (float start, float end, float normalised)
{
    return (float) XModScalingFunctions::denormaliseLfoRateInBeats (start, end, normalised);
}

float normaliseLfoRate (float start, float end, float value)
{
    return (float) XModScalingFunctions::normaliseLfoRateInBeats (start, end, value);
}

// The shortest time in beats that typed text may set, unless the range itself starts lower, as the
// envelope times and the fade-in do, which start at 0.
constexpr double shortestTimeInBeats = 1.0 / 64.0;
} // namespace

//==============================================================================
XModProcessorParameterGenerator::XModProcessorParameterGenerator (juce::StringArray customShapeNamesToUse,
                                                                  ohm::mppi::TimeUnit* timeUnitToUse,
                                                                  std::function<bool()> isSyncedToUse)
    : customShapeNames (std::move (customShapeNamesToUse))
    , timeUnit (timeUnitToUse)
    , isSynced (std::move (isSyncedToUse))
{
}

XModProcessorParameterGenerator::~XModProcessorParameterGenerator() = default;

template <typename T, typename... Args>
XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::makeFamily (const juce::String& id, const juce::String& name, Args&&... args)
{
    // The shape names, identifier, name, time unit and sync switch come first, in the order of
    // ParameterBase's constructor; the identifier and name are then passed again, ahead of the
    // arguments forwarded for T.
    auto base = std::make_unique<ParameterWrapper<T>> (customShapeNames, id, name, timeUnit, isSynced, id, name, std::forward<Args> (args)...);
    // Must run before the sub-parameters are made, since the shape sub-parameter's text reads
    // lfoShapeNames, which this call fills.
    base->initialiseXModParamIDs();

    auto lfoParameters = base->getLfoParameters();
    auto adsrParameters = base->getAdsrParameters();

    ParameterList family;
    family.reserve (1 + lfoParameters.size() + adsrParameters.size());
    // Moving the owning pointer keeps the base at its address, which matters because the
    // sub-parameters' text functions hold references to it: the base has to outlive all 14 of
    // them.
    family.push_back (std::move (base));

    for (auto& parameter : lfoParameters)
        family.push_back (std::move (parameter));

    for (auto& parameter : adsrParameters)
        family.push_back (std::move (parameter));

    finishFamily (family, id, name);
    return family;
}

// Does nothing here; makeFamily calls it with each finished list before returning it.
void XModProcessorParameterGenerator::finishFamily (ParameterList&, const juce::String&, const juce::String&) { }

XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::createFloat (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, const juce::String& label, ValueToText valueToText, TextToValue textToValue)
{
    return makeFamily<ProcessorParameterFloat> (id, name, std::move (range), defaultValue, label, Category::genericParameter, std::move (valueToText), std::move (textToValue));
}

XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::createTimebaseFloat (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue, const juce::String& label, ValueToText valueToText, TextToValue textToValue)
{
    return makeFamily<TimebaseProcessorParameterFloat> (id, name, std::move (range), defaultValue, label, Category::genericParameter, std::move (valueToText), std::move (textToValue));
}

// The integer parameter's text functions work on whole numbers, so the float functions are wrapped
// rather than passed on.
XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::createInt (const juce::String& id, const juce::String& name, int minValue, int maxValue, int defaultValue, const juce::String& label, ValueToText valueToText, TextToValue textToValue)
{
    // The integer parameter takes whole-number text functions; empty ones stay empty so that
    // its own texts apply.
    ProcessorParameterInt::ValueToText intToText;
    ProcessorParameterInt::TextToValue textToInt;

    if (valueToText)
        intToText = [f = std::move (valueToText)] (int value, int maximumLength)
        { return f ((float) value, maximumLength); };

    if (textToValue)
        textToInt = [f = std::move (textToValue)] (const juce::String& text)
        {
            // The float reader's NaN (no value) stays no value.
            const auto read = f (text);
            // A finite reading is clamped to plus or minus the largest int and then rounded, so
            // "12.6" gives 13; infinity and NaN both give noValue.
            constexpr auto largest = (float) std::numeric_limits<int>::max();
            return std::isfinite (read) ? juce::roundToInt (juce::jlimit (-largest, largest, read)) : ProcessorParameterInt::noValue;
        };

    return makeFamily<ProcessorParameterInt> (id, name, minValue, maxValue, defaultValue, label, std::move (intToText), std::move (textToInt));
}

// Seconds from 0.005 to 20 on the time-base curve, defaulting to the shortest; it is made through
// createFloat, so it also brings its 14 sub-parameters. Only a text reader is given, so the
// display uses the parameter's own text.
XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::getTimebaseXModParameter (juce::String id, juce::String name)
{
    return createFloat (id,
                        name,
                        juce::NormalisableRange<float> (0.005f, 20.0f, XModScalingFunctions::denormaliseTimeBase, XModScalingFunctions::normaliseTimeBase),
                        0.005f,
                        "S",
                        {},
                        [unit = timeUnit] (const juce::String& text)
                        {
                            // A note length is as long as at the host's tempo.
                            return ParameterValueTexts::secondsFromText (text, unit != nullptr ? unit->get_host_tempo() : ohm::mppi::TimeUnit::defaultTempo);
                        });
}

//==============================================================================
XModProcessorParameterGenerator::ParameterBase::ParameterBase (juce::StringArray customShapeNamesToUse,
                                                               juce::String baseIDToUse,
                                                               juce::String baseNameToUse,
                                                               ohm::mppi::TimeUnit* timeUnitToUse,
                                                               std::function<bool()> isSyncedToUse)
    : customShapeNames (std::move (customShapeNamesToUse))
    , baseID (std::move (baseIDToUse))
    , baseName (std::move (baseNameToUse))
    , timeUnit (timeUnitToUse)
    , isSynced (std::move (isSyncedToUse))
{
}

XModProcessorParameterGenerator::ParameterBase::~ParameterBase() = default;

void XModProcessorParameterGenerator::ParameterBase::initialiseXModParamIDs()
{
    namespace ids = XModParameterIDs;

    // Clearing first keeps a second call from appending a second set of identifiers.
    lfoParamIDs.clear();
    for (const auto* suffix : { &ids::LfoRate, &ids::LfoDepth, &ids::LfoShape, &ids::LfoSampleHold,
                                &ids::LfoSmoothing, &ids::LfoResync, &ids::LfoFadeIn })
        lfoParamIDs.add (baseID + *suffix);

    adsrParamIDs.clear();
    for (const auto* suffix : { &ids::EnvAttack, &ids::EnvDecay, &ids::EnvSustainTime, &ids::EnvSustainLevel,
                                &ids::EnvRelease, &ids::EnvAmp, &ids::EnvVelocity })
        adsrParamIDs.add (baseID + *suffix);

    // Custom names replace the whole default list; with fewer than ten of them, getShapeString
    // shows nothing for the higher shape values.
    if (customShapeNames.size() > 0)
        lfoShapeNames = customShapeNames;
    else
        lfoShapeNames = juce::StringArray { "Sine", "Triangle", "Square", "Ramp Up", "Cos Up",
                                            "Ramp Down", "Cos Down", "Random", "Red Noise", "Brown Noise" };
}

namespace
{
/** How a continuous sub-parameter shows and reads its value. */
enum class Shown
{
    time,
    percent,
    resync
};

// The text functions capture the base by reference, so they are valid only while the base lives;
// the parameter's group names are the base's name and modulatorName, and its label stays empty.
std::unique_ptr<juce::RangedAudioParameter> makeSubParameter (XModProcessorParameterGenerator::ParameterBase& base,
                                                              const juce::String& suffix,
                                                              const juce::String& modulatorName,
                                                              juce::NormalisableRange<float> range,
                                                              float defaultValue,
                                                              Shown shown)
{
    using Base = XModProcessorParameterGenerator::ParameterBase;
    ModulatorParameterFloat::ValueToText toText;
    ModulatorParameterFloat::TextToValue toValue;

    if (shown == Shown::time)
    {
        // Each lambda copies the range by value here, before the range is moved into the parameter
        // at the end, so the text keeps its precision after the move.
        toText = [&base, range] (float beats, int length)
        { return base.getXModTimebaseParamString (beats, length, range); };
        // The LFO's rate is a period: a frequency typed into it names its period.
        toValue = [&base, range, isPeriod = suffix == XModParameterIDs::LfoRate] (const juce::String& text)
        { return base.getXModTimebaseValueFromString (text, &range, isPeriod); };
    }
    else
    {
        // The resync value 1 shows and reads as "Off"; the LFO itself treats every phase from 0.99
        // upward as free-running.
        if (shown == Shown::resync)
        {
            toText = [range] (float value, int)
            { return Base::getResyncString (value, range); };
            toValue = [] (const juce::String& text)
            { return Base::getResyncValueFromString (text); };
        }
        else
        {
            toText = [range] (float value, int)
            { return Base::getPercentageString (value, range); };
            toValue = [] (const juce::String& text)
            { return Base::getPercentageValueFromString (text); };
        }
    }

    return std::make_unique<ModulatorParameterFloat> (base.baseID + suffix, base.baseName, modulatorName, std::move (range), defaultValue, juce::String(),
                                                      Category::genericParameter, std::move (toText), std::move (toValue));
}
} // namespace

XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::ParameterBase::getLfoParameters()
{
    namespace ids = XModParameterIDs;
    namespace xs = XModScalingFunctions;
    // All time sub-parameters share this upper bound in beats.
    const auto maxBeats = (float) maxTimeInBeats;

    ParameterList parameters;
    parameters.reserve (7);

    // The rate is a period in beats, from 1/64 beat up, defaulting to one beat on the LFO rate
    // curve.
    parameters.push_back (makeSubParameter (*this, ids::LfoRate, "LFO Rate", { 1.0f / 64.0f, maxBeats, denormaliseLfoRate, normaliseLfoRate }, 1.0f, Shown::time));
    // The depth defaults to 0, so a new LFO adds nothing until its depth is raised.
    parameters.push_back (makeSubParameter (*this, ids::LfoDepth, "LFO Amount", { 0.0f, 1.0f }, 0.0f, Shown::percent));
    // A whole number 0 to 9, one per default shape name; its text comes from getShapeString at
    // call time, and an empty text reader leaves reading to the parameter.
    parameters.push_back (std::make_unique<ModulatorParameterInt> (
        baseID + ids::LfoShape, baseName, "LFO Shape", 0, 9, 0.0f, juce::String(),
        [this] (float value, int)
        { return getShapeString (value); },
        ModulatorParameterInt::TextToValue()));
    parameters.push_back (makeSubParameter (*this, ids::LfoSampleHold, "LFO Sample Hold", { 0.0f, 1.0f }, 0.0f, Shown::percent));
    parameters.push_back (makeSubParameter (*this, ids::LfoSmoothing, "LFO Smoothing", { 0.0f, 1.0f }, 0.0f, Shown::percent));
    // The default 0 restarts the LFO at phase 0 on each note-on.
    parameters.push_back (makeSubParameter (*this, ids::LfoResync, "LFO Resync", { 0.0f, 1.0f }, 0.0f, Shown::resync));
    // A fade-in of 0 beats is shorter than one sample, so the LFO starts at full gain.
    parameters.push_back (makeSubParameter (*this, ids::LfoFadeIn, "LFO Fade In", { 0.0f, maxBeats, xs::denormaliseLfoIntroInBeats, xs::normaliseLfoIntroInBeats }, 0.0f, Shown::time));

    return parameters;
}

XModProcessorParameterGenerator::ParameterList XModProcessorParameterGenerator::ParameterBase::getAdsrParameters()
{
    namespace ids = XModParameterIDs;
    namespace xs = XModScalingFunctions;
    const auto maxBeats = (float) maxTimeInBeats;

    const auto time = [this, maxBeats] (const juce::String& suffix, const juce::String& modulatorName)
    {
        // Every envelope time runs from 0 to maxBeats on the beat time-base curve and defaults to
        // 0.
        return makeSubParameter (*this, suffix, modulatorName, { 0.0f, maxBeats, xs::denormaliseTimeBaseInBeats, xs::normaliseTimeBaseInBeats }, 0.0f, Shown::time);
    };

    const auto percent = [this] (const juce::String& suffix, const juce::String& modulatorName, juce::NormalisableRange<float> range)
    {
        return makeSubParameter (*this, suffix, modulatorName, std::move (range), 0.0f, Shown::percent);
    };

    ParameterList parameters;
    parameters.reserve (7);

    parameters.push_back (time (ids::EnvAttack, "Env Attack"));
    parameters.push_back (time (ids::EnvDecay, "Env Decay"));
    parameters.push_back (time (ids::EnvSustainTime, "Env Slope Time"));
    // The slope start runs from -1 to 1 on its own curve, unlike the linear amount and velocity
    // ranges below.
    parameters.push_back (percent (ids::EnvSustainLevel, "Env Slope Start", { -1.0f, 1.0f, xs::denormaliseEnvSusLevel, xs::normaliseEnvSusLevel }));
    parameters.push_back (time (ids::EnvRelease, "Env Release"));
    parameters.push_back (percent (ids::EnvAmp, "Env Amp", { -1.0f, 1.0f }));
    parameters.push_back (percent (ids::EnvVelocity, "Env Velo", { -1.0f, 1.0f }));

    return parameters;
}

//==============================================================================
int XModProcessorParameterGenerator::ParameterBase::timeModeNow() const
{
    // The switch itself, when known: a host may show and type a time before the audio thread
    // has passed a switch on to the time unit.
    if (isSynced)
        return isSynced() ? ohm::mppi::TimeUnit::beatsMode : ohm::mppi::TimeUnit::millisecondsMode;

    // With neither a sync switch nor a time unit, mode 0 is reported.
    return timeUnit != nullptr ? timeUnit->get_time_mode_copy() : 0;
}

double XModProcessorParameterGenerator::ParameterBase::tempoNow (int timeMode) const
{
    if (timeUnit == nullptr)
        return ohm::mppi::TimeUnit::defaultTempo;

    // With a sync switch, the time unit is asked for the tempo that belongs to the chosen mode;
    // otherwise its current tempo is used.
    return isSynced ? timeUnit->get_tempo_when_synced (timeMode == ohm::mppi::TimeUnit::beatsMode) : timeUnit->get_tempo();
}

double XModProcessorParameterGenerator::ParameterBase::songTempo() const
{
    return timeUnit != nullptr ? timeUnit->get_host_tempo() : ohm::mppi::TimeUnit::defaultTempo;
}

juce::String XModProcessorParameterGenerator::ParameterBase::getXModTimebaseParamString (float beats,
                                                                                         int,
                                                                                         const juce::NormalisableRange<float>& range)
{
    jassert (timeUnit != nullptr);
    const auto timeMode = timeModeNow();
    const auto tempo = tempoNow (timeMode);
    // Beats become seconds at the current tempo: 2 beats at 120 BPM give 1 second.
    const auto seconds = (double) beats * 60.0 / tempo;

    if (timeMode == ohm::mppi::TimeUnit::beatsMode)
    {
        char text[8] = {};
        // Converting back to beats before printing keeps the readout tied to the tempo used above;
        // the buffer takes seven characters plus the terminator.
        timeUnit->print_beat_fraction (text, seconds * tempo / 60.0, 7);
        return juce::String (text) + " Beats";
    }

    // The factor 60 / tempo is seconds per beat, 0.5 at 120 BPM, and the readout precision is
    // worked out from the range.
    return ReadoutPrecision::number (range, beats, 60.0 / tempo) + " s";
}

float XModProcessorParameterGenerator::ParameterBase::getXModTimebaseValueFromString (const juce::String& text,
                                                                                      const juce::NormalisableRange<float>* range,
                                                                                      bool isPeriod) const
{
    jassert (timeUnit != nullptr);
    const auto timeMode = timeModeNow();

    // A range that starts at 0 takes a typed 0, so that the readout "0 s" reads back as itself.
    const auto lowest = range != nullptr ? juce::jmin (shortestTimeInBeats, (double) range->start) : shortestTimeInBeats;

    // Readings are kept between lowest and 256 beats; the song tempo goes along with the current
    // tempo, and isPeriod lets a typed frequency set the LFO period.
    return ParameterValueTexts::beatsFromText (text, timeMode == ohm::mppi::TimeUnit::beatsMode, tempoNow (timeMode), songTempo(), (float) lowest, 256.0f, isPeriod);
}

juce::String XModProcessorParameterGenerator::ParameterBase::getPercentageString (float value)
{
    return ScalingFunctions::getPercentageString (value, 0);
}

float XModProcessorParameterGenerator::ParameterBase::getPercentageValueFromString (const juce::String& text)
{
    return ScalingFunctions::getPercentageValueFromString (text);
}

juce::String XModProcessorParameterGenerator::ParameterBase::getPercentageString (float value, const juce::NormalisableRange<float>& range)
{
    return ReadoutPrecision::percentage (range, value);
}

juce::String XModProcessorParameterGenerator::ParameterBase::getResyncString (float value, const juce::NormalisableRange<float>& range)
{
    // Only the value 1 exactly shows as "Off"; every other value shows as a percentage of the
    // range.
    return value == 1.0f ? juce::String ("Off") : getPercentageString (value, range);
}

// Trimming and ignoring case let " off " read back as 1, the value that shows as "Off".
float XModProcessorParameterGenerator::ParameterBase::getResyncValueFromString (const juce::String& text)
{
    // "Off" is how 1 (free-running) shows.
    return text.trim().equalsIgnoreCase ("Off") ? 1.0f : getPercentageValueFromString (text);
}

juce::String XModProcessorParameterGenerator::ParameterBase::getShapeString (float value) const
{
    // The value is truncated toward zero; anything outside the list (NaN included) shows nothing.
    if (! (value > -1.0f && value < (float) lfoShapeNames.size()))
        return {};

    // The cast truncates toward zero: 2.7 shows "Square" and -0.5 shows "Sine", since both -0.5
    // and 0.2 land on index 0.
    return lfoShapeNames[(int) value];
}
} // namespace zandrel
