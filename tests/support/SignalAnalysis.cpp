/*
 * Measures rendered audio for tests. Time-domain helpers read raw samples. magnitudeSpectrum turns
 * samples into a normalised one-sided spectrum, which the spectrum readers below then take as
 * input. Those readers share binWidth and binRange, which turn hertz into inclusive bin indices by
 * assuming the spectrum holds half its transform size plus one bins.
 */
#include "support/SignalAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vellix::test::signal
{
double frequencyByZeroCrossings (const float* x, std::size_t n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    std::size_t crossings = 0;

    for (std::size_t i = 1; i < n; ++i)
    {
        // Only rising crossings count, one per cycle of a clean tone. Each is placed where the
        // line between the two samples meets zero: -0.5 then 0.5 gives frac 0.5, halfway between
        // them.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double frac = x[i - 1] / double (x[i - 1] - x[i]);
            const double at = double (i - 1) + frac;

            if (crossings == 0)
                first = at;

            last = at;
            ++crossings;
        }
    }

    if (crossings < 2)
        return 0.0;

    // The span from first to last crossing holds crossings-1 periods: 11 crossings over 480
    // samples at 48000 Hz read 48000*10/480 = 1000 Hz.
    return sampleRate * double (crossings - 1) / (last - first);
}

double rms (const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0;

    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double (x[i]) * x[i];

    return std::sqrt (sum / double (n));
}

double peak (const float* x, std::size_t n)
{
    double p = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        p = std::max (p, std::abs (double (x[i])));
    return p;
}

double toDecibels (double amplitude)
{
    // Zero, negative or tiny amplitudes all read -300 dB, so silence still gives a finite value.
    return amplitude > 0.0 ? std::max (-300.0, 20.0 * std::log10 (amplitude)) : -300.0;
}

std::vector<double> magnitudeSpectrum (const float* x, std::size_t n, int order)
{
    const auto size = std::size_t (1) << order;
    // The framework's frequency-only transform works in place and needs an array of twice its
    // size; samples past n stay zero.
    std::vector<float> buffer (size * 2, 0.0f);
    double windowSum = 0.0;

    for (std::size_t i = 0; i < size; ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * double (i) / double (size - 1);
        // Four-term Blackman-Harris coefficients. windowSum is the window's gain, so dividing by
        // it and doubling for the one-sided spectrum makes a sine of amplitude A read about A at
        // its bin.
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        windowSum += w;
        buffer[i] = i < n ? float (x[i] * w) : 0.0f;
    }

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

    std::vector<double> spectrum (size / 2 + 1);
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = 2.0 * buffer[i] / windowSum;

    return spectrum;
}

namespace
{
double binWidth (const std::vector<double>& s, double sampleRate)
{
    // (size-1)*2 recovers the transform size: 2049 bins at 48000 Hz give 48000/4096, about 11.72
    // Hz per bin.
    return sampleRate / double ((s.size() - 1) * 2);
}

std::pair<std::size_t, std::size_t> binRange (const std::vector<double>& s, double sampleRate, double lo, double hi)
{
    const auto w = binWidth (s, sampleRate);
    // Rounding lo up and hi down keeps only bins inside the band, clamped to the spectrum. A band
    // narrower than a bin gives b below a, and max turns that into the single bin a.
    const auto a = std::size_t (std::clamp (std::ceil (lo / w), 0.0, double (s.size() - 1)));
    const auto b = std::size_t (std::clamp (std::floor (hi / w), 0.0, double (s.size() - 1)));
    return { a, std::max (a, b) };
}
} // namespace

double peakFrequency (const std::vector<double>& s, double sampleRate, double lo, double hi)
{
    const auto [a, b] = binRange (s, sampleRate, lo, hi);
    auto best = a;
    for (auto i = a; i <= b; ++i)
        if (s[i] > s[best])
            best = i;

    double offset = 0.0;
    // Interpolation needs a bin on each side, so a peak at either end of the spectrum stays on its
    // bin. The 1e-30 floor keeps the logs of empty bins finite.
    if (best > 0 && best + 1 < s.size())
    {
        const double l = std::log (std::max (s[best - 1], 1e-30));
        const double c = std::log (std::max (s[best], 1e-30));
        const double r = std::log (std::max (s[best + 1], 1e-30));
        const double denominator = l - 2.0 * c + r;
        if (denominator != 0.0)
            offset = 0.5 * (l - r) / denominator;
    }

    return (double (best) + offset) * binWidth (s, sampleRate);
}

double tonePitch (const std::vector<double>& s, double sampleRate, double lo, double hi, double withinDb)
{
    const auto [a, b] = binRange (s, sampleRate, lo, hi);
    const auto strongest = peakMagnitude (s, sampleRate, lo, hi);

    if (! (strongest > 0.0))
        return 0.0;

    // A withinDb of 20 sets the threshold at a tenth of the strongest magnitude.
    const auto threshold = strongest * std::pow (10.0, -withinDb / 20.0);
    const auto w = binWidth (s, sampleRate);
    const auto semitone = std::pow (2.0, 1.0 / 12.0);
    // If no bin in range is a local peak above the threshold, the refinement starts from the top
    // of the band.
    auto lowest = b;

    // Starting at bin 1 and stopping before the last bin keeps both neighbours of i in range; the
    // first bin that qualifies is the lowest peak.
    for (auto i = std::max (a, std::size_t (1)); i <= b && i + 1 < s.size(); ++i)
    {
        if (s[i] >= threshold && s[i] >= s[i - 1] && s[i] >= s[i + 1])
        {
            lowest = i;
            break;
        }
    }

    // The centre of power around a partial, narrowed in steps: the sidebands of a vibrato or
    // of a gate pull it to the partial they belong to.
    const auto centreOfPower = [&] (double hz, double& energy)
    {
        auto centre = hz;

        // Each pass recentres on the previous result: first a semitone either side (a ratio of
        // about 1.0595), then twice at about 1.0293.
        for (const auto halfWidth : { semitone, std::sqrt (semitone), std::sqrt (semitone) })
        {
            const auto [c, d] = binRange (s, sampleRate, centre / halfWidth, centre * halfWidth);
            double weighted = 0.0, total = 0.0;

            for (auto i = c; i <= d; ++i)
            {
                weighted += s[i] * s[i] * double (i) * w;
                total += s[i] * s[i];
            }

            if (total > 0.0)
                centre = weighted / total;

            energy = total;
        }

        return centre;
    };

    double energy = 0.0;
    return centreOfPower (double (lowest) * w, energy);
}

double peakMagnitude (const std::vector<double>& s, double sampleRate, double lo, double hi)
{
    const auto [a, b] = binRange (s, sampleRate, lo, hi);
    double p = 0.0;
    for (auto i = a; i <= b; ++i)
        p = std::max (p, s[i]);
    return p;
}

double magnitudeAt (const std::vector<double>& s, double sampleRate, double hz)
{
    // Power summed over the main lobe, divided by the window's equivalent noise
    // bandwidth (2.0044 bins for the 4-term Blackman-Harris), has no scalloping loss.
    const auto w = binWidth (s, sampleRate);
    return std::sqrt (bandEnergy (s, sampleRate, hz - 4 * w, hz + 4 * w) / 2.0044);
}

double bandEnergy (const std::vector<double>& s, double sampleRate, double lo, double hi)
{
    const auto [a, b] = binRange (s, sampleRate, lo, hi);
    double e = 0.0;
    for (auto i = a; i <= b; ++i)
        e += s[i] * s[i];
    return e;
}

double spectralCentroid (const std::vector<double>& s, double sampleRate)
{
    const auto w = binWidth (s, sampleRate);
    double weighted = 0.0, total = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const double p = s[i] * s[i];
        weighted += p * double (i) * w;
        total += p;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

std::size_t firstSampleAbove (const float* x, std::size_t n, float threshold)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs (x[i]) >= threshold)
            return i;
    return n;
}

std::vector<float> sine (double hz, double sampleRate, std::size_t n, float amplitude)
{
    std::vector<float> out (n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * float (std::sin (2.0 * juce::MathConstants<double>::pi * hz * double (i) / sampleRate));
    return out;
}
} // namespace vellix::test::signal
