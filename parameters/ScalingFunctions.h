#pragma once

#include "parameters/RangeMapping.h"

#include <juce_core/juce_core.h>

// Range mappings and value texts plugged into the host parameters' ranges and text
// conversions. Each mapping pair has the shape of juce::NormalisableRange's remapping
// functions: (rangeStart, rangeEnd, value). Pure functions, callable from any thread.
//
// The normalise functions never return NaN or a value outside 0 ... 1: host, patch and
// text input can carry values outside the range (or NaN), and JUCE stores whatever the
// range's conversion hands back.
namespace ScalingFunctions
{
// Filter cutoff: rangeStart * 1000^n, limited above by rangeEnd (16 ... 16000 Hz).
ZANDREL_DECLARE_RANGE_MAPPING (float, FilterCutoff);

// Levels: rangeEnd * (16^n - 1) / 15; the curve starts at 0 whatever rangeStart says.
ZANDREL_DECLARE_RANGE_MAPPING (float, Volume);

// Delay times in beats: 64^n / 32, that is 1/32 ... 2 beats, whatever range it is given.
ZANDREL_DECLARE_RANGE_MAPPING (float, DelayTime);

// "50 %" style text of a fraction, rounded to two decimals of a percent, and its reading.
// The readings give TypedNumbers::noValue (NaN) for a text that names no value.
juce::String getPercentageString (float value, int maximumLength);
float getPercentageValueFromString (const juce::String& text);

// "-6.02 dB" style text of a linear level ("-INF dB" for silence), and its reading.
juce::String decibelStringFromValue (float value, int maximumLength);
float valueFromDecibelString (const juce::String& text);
} // namespace ScalingFunctions
