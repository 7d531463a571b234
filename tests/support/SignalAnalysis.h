#pragma once

#include <cstddef>
#include <vector>

/** Measurements on rendered signals, shared by the engine's tests.
    Tests check what is heard (pitch, level, spectrum, timing), not code paths. */
namespace vellix::test::signal
{
/** Frequency in Hz from the mean period between rising zero crossings,
    each crossing placed by linear interpolation. Returns 0 with fewer than two crossings. */
double frequencyByZeroCrossings (const float* samples, std::size_t numSamples, double sampleRate);

double rms (const float* samples, std::size_t numSamples);
double peak (const float* samples, std::size_t numSamples);

/** 20 log10 of an amplitude, with a floor of -300 dB for silence. */
double toDecibels (double amplitude);

/** Magnitude spectrum of the first 2^order samples (zero-padded if shorter) under a
    Blackman-Harris window, normalised so that a full-scale sine reads 1.0 at its bin.
    Holds 2^(order-1) + 1 bins. */
std::vector<double> magnitudeSpectrum (const float* samples, std::size_t numSamples, int order);

/** Frequency of the strongest bin between loHz and hiHz, refined by parabolic
    interpolation over the log magnitudes. */
double peakFrequency (const std::vector<double>& spectrum, double sampleRate, double loHz, double hiHz);

/** Pitch of a tone, from its spectrum: the lowest peak between loHz and hiHz that comes within
    withinDb of the strongest one there (a tone with weak first partials is still found; a
    sub-octave counts), refined to the centre of power within a semitone, then half a semitone,
    of it, so that the sidebands of a vibrato or of a gate count as the tone they belong to.
    0 for silence. */
double tonePitch (const std::vector<double>& spectrum, double sampleRate, double loHz, double hiHz, double withinDb);

/** Largest magnitude between loHz and hiHz (inclusive bins). */
double peakMagnitude (const std::vector<double>& spectrum, double sampleRate, double loHz, double hiHz);

/** Amplitude of a sinusoid near a frequency, from the power in the window's main lobe (+-4 bins). */
double magnitudeAt (const std::vector<double>& spectrum, double sampleRate, double hz);

/** Sum of squared magnitudes between loHz and hiHz. */
double bandEnergy (const std::vector<double>& spectrum, double sampleRate, double loHz, double hiHz);

/** Power-weighted mean frequency of the spectrum. */
double spectralCentroid (const std::vector<double>& spectrum, double sampleRate);

/** Index of the first sample whose magnitude reaches threshold, or numSamples if none. */
std::size_t firstSampleAbove (const float* samples, std::size_t numSamples, float threshold);

std::vector<float> sine (double hz, double sampleRate, std::size_t numSamples, float amplitude = 1.0f);
} // namespace vellix::test::signal
