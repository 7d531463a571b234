#include "parameters/ProcessorParameterFloat.h"

#include "parameters/ReadoutPrecision.h"
#include "parameters/TypedNumbers.h"

#include <cmath>
#include <limits>

namespace zandrel
{
ProcessorParameterFloat::ProcessorParameterFloat (const juce::String& id,
                                                  const juce::String& name,
                                                  juce::NormalisableRange<float> rangeToUse,
                                                  float defaultValueToUse,
                                                  const juce::String& label,
                                                  juce::AudioProcessorParameter::Category category,
                                                  ValueToText valueToTextToUse,
                                                  TextToValue textToValueToUse)
    : juce::RangedAudioParameter (juce::ParameterID { id, 1 },
                                  name,
                                  juce::AudioProcessorParameterWithIDAttributes().withLabel (label).withCategory (category))
    , range (std::move (rangeToUse))
    , value (defaultValueToUse)
    , defaultValue (defaultValueToUse)
    , valueToText (std::move (valueToTextToUse))
    , textToValue (std::move (textToValueToUse))
{
    if (! valueToText)
    {
        const auto places = decimalPlacesForInterval (range.interval);

        valueToText = [places, curve = range] (float v, int maximumLength)
        {
            // A continuous range shows the digits a musician can set at that point of it.
            const auto text = curve.interval == 0.0f ? ReadoutPrecision::number (curve, v) : juce::String (v, places);
            return maximumLength > 0 ? shortenedNumber (text, maximumLength) : text;
        };
    }

    if (! textToValue)
        textToValue = [curve = range, label] (const juce::String& text)
        {
            // A plain number, with the parameter's unit or none; a percent on a value that
            // lies within -1 .. 1.
            const auto amount = TypedNumbers::readAmount (text);

            if (! amount || amount->musical)
                return TypedNumbers::noValue;

            if (amount->unit.isEmpty() || amount->unit.equalsIgnoreCase (label.trim()))
                return (float) amount->number;

            if (amount->unit == "%" && curve.start >= -1.0f && curve.end <= 1.0f)
                return (float) (amount->number / 100.0);

            return TypedNumbers::noValue;
        };
}

ProcessorParameterFloat::~ProcessorParameterFloat() = default;

juce::String ProcessorParameterFloat::shortenedNumber (const juce::String& text, int maximumLength)
{
    // Decimals are dropped before whole digits, and a number never ends in its point.
    auto shortened = text.substring (0, juce::jmax (maximumLength, text.upToFirstOccurrenceOf (".", false, false).length()));
    return shortened.endsWithChar ('.') ? shortened.dropLastCharacters (1) : shortened;
}

int ProcessorParameterFloat::decimalPlacesForInterval (float interval)
{
    constexpr int maximumPlaces = 7;

    if (interval == 0.0f)
        return maximumPlaces;

    if (std::abs (interval - std::floor (interval)) == 0.0f)
        return 0;

    auto scaled = std::abs (juce::roundToInt (interval * std::pow (10.0, maximumPlaces)));
    auto places = maximumPlaces;

    while (places > 0 && scaled % 10 == 0)
    {
        scaled /= 10;
        --places;
    }

    return places;
}

float ProcessorParameterFloat::getValue() const { return convertTo0to1 (value.load()); }

void ProcessorParameterFloat::setValue (float newValue)
{
    // A host or a reader can hand over NaN; it must never become the stored value.
    if (refusesChanges() || ! std::isfinite (newValue))
        return;

    const auto plain = convertFrom0to1 (newValue);
    value.exchange (plain);
    valueChanged (plain);
}

float ProcessorParameterFloat::getDefaultValue() const { return convertTo0to1 (defaultValue); }

int ProcessorParameterFloat::getNumSteps() const { return std::numeric_limits<int>::max(); }

juce::String ProcessorParameterFloat::getText (float normalisedValue, int maximumLength) const
{
    return valueToText (convertFrom0to1 (normalisedValue), maximumLength);
}

float ProcessorParameterFloat::getValueForText (const juce::String& text) const
{
    return readTypedValue (text).value_or (getValue());
}

std::optional<float> ProcessorParameterFloat::readTypedValue (const juce::String& text) const
{
    const auto readAsWritten = [this] (const juce::String& typed) -> std::optional<float>
    {
        // A typed "-inf" is the start of the range and "inf" its end, whatever curve or unit a
        // reader applies; "nan" is no change.
        if (const auto nonFinite = readNonFiniteText (typed, getValue()))
            return *nonFinite;

        // A text that names no value (the reader's NaN) leaves the value as it is, and so does
        // a reader's infinity.
        const auto plain = textToValue (typed);

        if (! std::isfinite (plain))
            return std::nullopt;

        return convertTo0to1 (plain);
    };

    return readWithCommas (text, readAsWritten);
}

bool ProcessorParameterFloat::isAutomatable() const { return automatable; }

const juce::NormalisableRange<float>& ProcessorParameterFloat::getNormalisableRange() const { return range; }

void ProcessorParameterFloat::valueChanged (float) {}
} // namespace zandrel
