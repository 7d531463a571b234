#pragma once

#include "parameters/ProcessorParameterFloat.h"
#include "parameters/ProcessorParameterInt.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace zandrel::ohm::mppi
{
class TimeUnit;
}

namespace zandrel
{
/** Declares a modulatable host parameter together with the 14 sub-parameters of its private
    LFO and envelope: the base parameter, then 7 LFO and 7 envelope settings, in that order.

    A short-lived object of the parameter layout; what a family needs later lives in its base
    parameter (see ParameterBase).
*/
class XModProcessorParameterGenerator
{
public:
    using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
    using ValueToText = std::function<juce::String (float, int)>;
    using TextToValue = std::function<float (const juce::String&)>;

    /** An empty list of shape names selects the default names. The time unit must outlive
        every parameter made here: the sub-parameters' time texts read it.

        isSynced, when given, is the switch that syncs the time unit: the time texts and
        readings follow it rather than the time unit, which the audio thread switches only at
        its next block. It is called on the message thread and on host threads, so it must
        only read an atomic, and what it reads must outlive the parameters made here. */
    XModProcessorParameterGenerator (juce::StringArray customShapeNames,
                                     ohm::mppi::TimeUnit* timeUnit,
                                     std::function<bool()> isSynced = {});
    virtual ~XModProcessorParameterGenerator();

    /** The families' makers: a float family's base parameter is a plain value or a time in
        beats, an int family's a whole number. */
    using FloatFamilyMaker = ParameterList (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                            float defaultValue, const juce::String& label, ValueToText valueToText, TextToValue textToValue);
    using IntFamilyMaker = ParameterList (const juce::String& id, const juce::String& name, int minValue, int maxValue,
                                          int defaultValue, const juce::String& label, ValueToText valueToText, TextToValue textToValue);

    virtual FloatFamilyMaker createFloat;
    virtual FloatFamilyMaker createTimebaseFloat;
    virtual IntFamilyMaker createInt;

    /** The family of an envelope time in seconds: 0.005 .. 20 s, logarithmic, label "S".
        Goes through the virtual createFloat, so a derived generator's families result. */
    ParameterList getTimebaseXModParameter (juce::String id, juce::String name);

    //==============================================================================
    /** Mixed into every family's base parameter: the identifiers of its sub-parameters and
        what their texts need. Reached from a host parameter by a cross-cast. */
    class ParameterBase
    {
    public:
        ParameterBase (juce::StringArray customShapeNames,
                       juce::String baseID,
                       juce::String baseName,
                       ohm::mppi::TimeUnit* timeUnit,
                       std::function<bool()> isSynced = {});
        virtual ~ParameterBase();

        /** Rows 8 to 14 (envelope) and 1 to 7 (LFO); new objects at every call. */
        virtual ParameterList getAdsrParameters();
        virtual ParameterList getLfoParameters();

        /** Text of a time in beats: a beat fraction in beats mode, else seconds ("3.43 s") with
            the digits a musician can set on range, the parameter's own. The length argument is
            not used. */
        virtual juce::String getXModTimebaseParamString (float beats, int maximumStringLength, const juce::NormalisableRange<float>& range);

        void initialiseXModParamIDs();

        /** A typed time, returned in beats, limited to 1/64 .. 256 beats, or from 0 on a range
            (the parameter's own) that starts there. A time's unit is honoured; a bare number is
            beats while synced and seconds while free; with isPeriod a frequency names its
            period. A text naming no time gives TypedNumbers::noValue. */
        float getXModTimebaseValueFromString (const juce::String& text, const juce::NormalisableRange<float>* range = nullptr, bool isPeriod = false) const;

        static juce::String getPercentageString (float value);
        /** The percentage with the digits a musician can set on range, the parameter's own. */
        static juce::String getPercentageString (float value, const juce::NormalisableRange<float>& range);
        static float getPercentageValueFromString (const juce::String& text);
        static juce::String getResyncString (float value, const juce::NormalisableRange<float>& range);
        /** "Off" in any letter case reads as 1, anything else as a percentage. */
        static float getResyncValueFromString (const juce::String& text);
        juce::String getShapeString (float value) const;

        const juce::StringArray customShapeNames;
        const juce::String baseID;
        const juce::String baseName;
        juce::StringArray adsrParamIDs;
        juce::StringArray lfoParamIDs;
        juce::StringArray lfoShapeNames;
        ohm::mppi::TimeUnit* const timeUnit;
        const std::function<bool()> isSynced; // empty: the time unit's own time mode
        const int maxTimeInBeats = 256;

    private:
        /** The time mode and the tempo the time texts and readings use now. */
        int timeModeNow() const;
        double tempoNow (int timeMode) const;

        /** The host's tempo, at which a typed note length is as long as the song's note. */
        double songTempo() const;

        JUCE_DECLARE_NON_COPYABLE (ParameterBase)
    };

    /** A family's base parameter: its ParameterBase and the host parameter type T. */
    template <typename T>
    class ParameterWrapper : public ParameterBase, public T
    {
    public:
        template <typename... Args>
        ParameterWrapper (juce::StringArray customShapeNamesToUse,
                          juce::String baseIDToUse,
                          juce::String baseNameToUse,
                          ohm::mppi::TimeUnit* timeUnitToUse,
                          std::function<bool()> isSyncedToUse,
                          Args&&... parameterArguments)
            : ParameterBase (std::move (customShapeNamesToUse), std::move (baseIDToUse), std::move (baseNameToUse), timeUnitToUse, std::move (isSyncedToUse))
            , T (std::forward<Args> (parameterArguments)...)
        {
        }

        ~ParameterWrapper() override = default;
    };

    /** The ParameterBase of a host parameter that a generator made, or null. */
    static ParameterBase* getParameterBase (juce::AudioProcessorParameter* parameter) noexcept
    {
        return dynamic_cast<ParameterBase*> (parameter);
    }

protected:
    /** Makes a family around a base parameter of type T (built from id, name and args): its
        sub-parameters are appended after the base, and finishFamily adapts the whole. */
    template <typename T, typename... Args>
    ParameterList makeFamily (const juce::String& id, const juce::String& name, Args&&... args);

    /** Called on every family made here; a derived generator adapts it in place. */
    virtual void finishFamily (ParameterList& family, const juce::String& id, const juce::String& name);

    const juce::StringArray customShapeNames;
    ohm::mppi::TimeUnit* const timeUnit;
    const std::function<bool()> isSynced;

private:
    JUCE_DECLARE_NON_COPYABLE (XModProcessorParameterGenerator)
};
} // namespace zandrel
