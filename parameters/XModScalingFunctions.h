#pragma once

#include "parameters/RangeMapping.h"

// Range mappings of the cross-modulation sub-parameters and of a few time parameters, with
// the shape of juce::NormalisableRange's remapping functions: (rangeStart, rangeEnd, value).
// Pure functions, callable from any thread. As with ScalingFunctions, the normalise
// functions confine their input to the curve's ends and always return 0 ... 1.
namespace zandrel::XModScalingFunctions
{
// LFO rate in beats: 2^(14n - 6), that is 1/64 ... 256 beats; the range ends are not used.
// Declared on doubles; stored into a float range's std::function, which converts.
ZANDREL_DECLARE_RANGE_MAPPING (double, LfoRateInBeats);

// LFO rate in Hz: rangeStart * 100^n, limited above by rangeEnd (0.2 ... 20 Hz).
ZANDREL_DECLARE_RANGE_MAPPING (float, LfoRateInHertz);

// LFO fade-in in beats: 256 * (4096^n - 1) / 4095, that is 0 ... 256; the range ends are not used.
ZANDREL_DECLARE_RANGE_MAPPING (float, LfoIntroInBeats);

// Envelope times in beats: rangeEnd * (65536^n - 1) / 65535, starting at 0.
ZANDREL_DECLARE_RANGE_MAPPING (float, TimeBaseInBeats);

// Envelope slope start level: 2n - 1, that is -1 ... 1.
ZANDREL_DECLARE_RANGE_MAPPING (float, EnvSusLevel);

// Envelope times in seconds: logarithmic between the range ends, exact at both ends.
ZANDREL_DECLARE_RANGE_MAPPING (float, TimeBase);
} // namespace zandrel::XModScalingFunctions
