#pragma once

// Range mappings of the cross-modulation sub-parameters and of a few time parameters, with
// the shape of juce::NormalisableRange's remapping functions: (rangeStart, rangeEnd, value).
// Pure functions, callable from any thread. As with ScalingFunctions, the normalise
// functions confine their input to the curve's ends and always return 0 ... 1.
namespace zandrel::XModScalingFunctions
{
// LFO rate in beats: 2^(14n - 6), that is 1/64 ... 256 beats; the range ends are not used.
// Declared on doubles; stored into a float range's std::function, which converts.
double denormaliseLfoRateInBeats (double rangeStart, double rangeEnd, double normalised);
double normaliseLfoRateInBeats (double rangeStart, double rangeEnd, double value);

// LFO rate in Hz: rangeStart * 100^n, limited above by rangeEnd (0.2 ... 20 Hz).
float denormaliseLfoRateInHertz (float rangeStart, float rangeEnd, float normalised);
float normaliseLfoRateInHertz (float rangeStart, float rangeEnd, float value);

// LFO fade-in in beats: 256 * (4096^n - 1) / 4095, that is 0 ... 256; the range ends are not used.
float denormaliseLfoIntroInBeats (float rangeStart, float rangeEnd, float normalised);
float normaliseLfoIntroInBeats (float rangeStart, float rangeEnd, float value);

// Envelope times in beats: rangeEnd * (65536^n - 1) / 65535, starting at 0.
float denormaliseTimeBaseInBeats (float rangeStart, float rangeEnd, float normalised);
float normaliseTimeBaseInBeats (float rangeStart, float rangeEnd, float value);

// Envelope slope start level: 2n - 1, that is -1 ... 1.
float denormaliseEnvSusLevel (float rangeStart, float rangeEnd, float normalised);
float normaliseEnvSusLevel (float rangeStart, float rangeEnd, float value);

// Envelope times in seconds: logarithmic between the range ends, exact at both ends.
float denormaliseTimeBase (float rangeStart, float rangeEnd, float normalised);
float normaliseTimeBase (float rangeStart, float rangeEnd, float value);
} // namespace zandrel::XModScalingFunctions
