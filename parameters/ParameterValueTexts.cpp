#include "parameters/ParameterValueTexts.h"

#include "parameters/LocaleFreeNumbers.h"
#include "parameters/ReadoutPrecision.h"
#include "parameters/TimeUnit.h"
#include "parameters/TimebaseProcessorParameterFloat.h"
#include "parameters/TypedNumbers.h"

#include <cmath>
#include <cstdio>

namespace ParameterValueTexts
{
namespace
{
using zandrel::ohm::mppi::TimeUnit;

// Negative values compare as huge unsigned ones, so they fall outside every table.
template <size_t size>
juce::String pick (const char* const (&names)[size], int value)
{
    return (unsigned int) value < (unsigned int) size ? juce::String (names[value]) : juce::String();
}

const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// A NaN must not survive into a host parameter: the range would store it as it is.
float limitBeats (double beats, float lowest, float highest)
{
    if (std::isnan (beats))
        beats = 0.0;

    return (float) juce::jlimit ((double) lowest, (double) highest, beats);
}
} // namespace

juce::String keyboardModeText (int mode)
{
    static const char* const names[] = { "Mono", "Legato", "Duo" };
    const auto text = pick (names, mode);
    return text.isEmpty() ? juce::String ("Poly") : text;
}

juce::String noiseTypeText (bool white) { return white ? "White" : "Pink"; }

juce::String onOffText (bool on) { return on ? "On" : "Off"; }

juce::String filterModSourceText (bool sampleHold) { return sampleHold ? "S/H" : "Keyboard"; }

juce::String filterLfoModSourceText (bool sampleHold) { return sampleHold ? "S/H" : "LFO Sine"; }

juce::String filterEnvModSourceText (bool adsr) { return adsr ? "ADSR" : "AR"; }

juce::String adsrRepeatText (int mode)
{
    switch (mode)
    {
        case 1:
            return "Off";
        case 2:
            return "Keyboard Repeat";
        default:
            return "Auto";
    }
}

juce::String delayCrossFeedbackText (bool crossover) { return crossover ? "Crossover" : "Normal"; }

juce::String panModeText (bool random) { return random ? "Random" : "Spread"; }

juce::String sequencerRateText (int rate)
{
    static const char* const names[] = { "2/4", "2/4t", "1/4.", "1/4", "1/4t", "1/8.", "1/8",
                                         "1/8t", "1/16.", "1/16", "1/16t", "1/32", "1/48", "1/64" };
    return pick (names, rate);
}

namespace
{
/** The length in whole notes of a musical value written as "1/4", "1/8." (dotted), "1/4t" or
    "1/4 T" (triplet), with space allowed around its parts; nothing for any other text. */
std::optional<double> musicalValueIn (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    const auto readWhole = [&p]() -> std::optional<double>
    {
        if (! p.isDigit())
            return std::nullopt;

        auto number = 0.0;

        while (p.isDigit())
            number = number * 10.0 + (double) (p.getAndAdvance() - '0');

        return number;
    };

    const auto numerator = readWhole();
    p = p.findEndOfWhitespace();

    if (! numerator || p.getAndAdvance() != '/')
        return std::nullopt;

    p = p.findEndOfWhitespace();
    const auto denominator = readWhole();

    if (! denominator || *denominator == 0.0)
        return std::nullopt;

    p = p.findEndOfWhitespace();
    auto length = *numerator / *denominator;

    if (*p == '.')
    {
        length *= 1.5;
        ++p;
    }
    else if (*p == 't' || *p == 'T')
    {
        length *= 2.0 / 3.0;
        ++p;
    }

    return p.findEndOfWhitespace().isEmpty() ? std::optional<double> (length) : std::nullopt;
}
} // namespace

std::optional<int> sequencerRateFromText (const juce::String& text)
{
    // A bare number is the rate's position in the list, as always.
    if (! text.containsChar ('/'))
        return zandrel::TypedNumbers::readLeadingInteger (text);

    // A musical value reads as the rate of the same length ("1/2" is "2/4"); one of no rate's
    // length names no rate rather than the nearest.
    if (const auto length = musicalValueIn (text))
        for (int rate = 0; sequencerRateText (rate).isNotEmpty(); ++rate)
            if (std::abs (*musicalValueIn (sequencerRateText (rate)) - *length) < 1.0e-9)
                return rate;

    return std::nullopt;
}

juce::String noteNameText (int note) { return pick (noteNames, note); }

juce::String noteWithOctaveText (int note)
{
    const auto pitchClass = ((note % 12) + 12) % 12;
    const auto octave = (note - pitchClass) / 12 - 1;
    return noteNameText (pitchClass) + juce::String (octave);
}

std::optional<int> noteFromText (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    const auto letter = t.isNotEmpty() ? t[0] : 0;
    static const juce::String letters ("C D EF G A B");

    if (const auto base = letters.indexOfChar (letter); base >= 0 && letter != ' ')
    {
        auto rest = t.substring (1);
        auto pitchClass = base;

        if (rest.startsWithChar ('#'))
            ++pitchClass;
        else if (rest.startsWithChar ('B') && rest.length() > 1)
            --pitchClass;

        if (rest.startsWithChar ('#') || (rest.startsWithChar ('B') && rest.length() > 1))
            rest = rest.substring (1);

        if (rest.containsOnly ("-0123456789") && rest.isNotEmpty())
            return (rest.getIntValue() + 1) * 12 + pitchClass;
    }

    return zandrel::TypedNumbers::readLeadingInteger (t);
}

juce::String scaleText (int scale)
{
    static const char* const names[] = { "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor" };
    return pick (names, scale);
}

juce::String sequencerModeText (int mode)
{
    static const char* const names[] = { "Seq", "Off", "Arp" };
    return pick (names, mode);
}

juce::String octaveRangeText (int range)
{
    static const char* const names[] = { "C4 - C5", "C3 - C5", "C3 - C6", "C2 - C6" };
    return pick (names, range);
}

juce::String sequencerNoteOrderText (int order, int lastNonZeroSequencerMode)
{
    static const char* const arpeggioNames[] = { "Up", "Down", "Up/Down", "Random" };
    static const char* const sequenceNames[] = { "Forwards", "Backwards", "Forwards/Backwards", "Random" };

    return lastNonZeroSequencerMode == 2 ? pick (arpeggioNames, order) : pick (sequenceNames, order);
}

juce::String randomiseKeyText (int key)
{
    if (key == 0)
        return "Off";

    // The order of the key menu and of the sequencer's reading, not that of the Scale names.
    static const char* const scaleNames[] = { " Major", " Harmonic Minor", " Melodic Minor", " Natural Minor" };

    if (key < 1 || key > 48)
        return {};

    const auto index = key - 1;
    return juce::String (noteNames[index % 12]) + scaleNames[index / 12];
}

namespace
{
/** The value times scale with the digits a musician can set on range; without a range, up to
    four decimals. */
juce::String settableNumber (const Range* range, float value, double scale = 1.0)
{
    if (range == nullptr)
        return zandrel::LocaleFreeNumbers::formatDecimals ((double) value * scale, ReadoutPrecision::maximumDecimals);

    return ReadoutPrecision::number (*range, value, scale);
}
} // namespace

juce::String glideTimeText (float seconds, const Range* range) { return settableNumber (range, seconds) + "S"; }

juce::String reverbPredelayText (float seconds)
{
    return juce::String (std::round (seconds * 1000.0f) / 1000.0f) + " S";
}

juce::String lfoRateInBeatsText (float beats, bool synced, const TimeUnit& timeUnit, const Range& range)
{
    const auto tempo = timeUnit.get_tempo_when_synced (synced);

    if (synced)
    {
        const auto seconds = (float) ((double) beats * 60.0 / tempo);
        char text[7] = {};
        timeUnit.print_beat_fraction (text, (double) seconds * tempo / 60.0, 6);
        return juce::String (text) + " Beats";
    }

    // The digits the other times show, so that a shown time typed back shows itself.
    return settableNumber (&range, beats, 60.0 / tempo) + " S";
}

juce::String lfoFrequencyText (float hertz, bool synced, const TimeUnit& timeUnit, const Range* range)
{
    if (! synced)
        return settableNumber (range, hertz) + "Hz";

    char text[11] = {};
    timeUnit.print_beat_fraction (text, (double) (2.0f / hertz), 10);
    return juce::String (text) + " Beats";
}

juce::String delayTimeText (float beats, bool synced, const TimeUnit& timeUnit, const Range* range)
{
    if (synced)
        return zandrel::TimebaseProcessorParameterFloat::getSyncedDelayTimeText (beats);

    return settableNumber (range, beats, 60.0 / timeUnit.get_tempo_when_synced (false)) + " S";
}

float frequencyFromText (const juce::String& text, float lowest, float highest)
{
    // A period typed with its unit is read as its frequency: "250ms" is 4 Hz.
    if (auto seconds = 0.0; TimeUnit::scan_time_with_unit (text.toRawUTF8(), seconds))
        return juce::jlimit (lowest, highest, (float) (1.0 / seconds));

    juce::String unit;
    const auto number = zandrel::TypedNumbers::readLeadingNumber (text, &unit);

    if (! number)
        return zandrel::TypedNumbers::noValue;

    // "k" and "kHz" are thousands.
    const auto hertz = unit.trimStart().startsWithIgnoreCase ("k") ? *number * 1000.0 : *number;
    return juce::jlimit (lowest, highest, (float) hertz);
}

float lfoFrequencyFromText (const juce::String& text, bool synced, float lowest, float highest)
{
    if (synced)
    {
        // The readout is the period in beats at 120 BPM, whatever the host plays.
        TimeUnit atFixedTempo;
        atFixedTempo.set_is_synced (true);
        auto ok = false;
        const auto seconds = atFixedTempo.scan_time (text.toRawUTF8(), ok);

        if (ok && seconds > 0.0)
            return juce::jlimit (lowest, highest, (float) (1.0 / seconds));
    }

    return frequencyFromText (text, lowest, highest);
}

float timeInBeatsFromText (const juce::String& text, const TimeUnit& timeUnit, float lowest, float highest)
{
    return timeInBeatsFromText (text, timeUnit.get_time_mode() == TimeUnit::beatsMode, timeUnit, lowest, highest);
}

float timeInBeatsFromText (const juce::String& text, bool synced, const TimeUnit& timeUnit, float lowest, float highest)
{
    const auto tempo = timeUnit.get_tempo_when_synced (synced);
    const auto* const utf8 = text.toRawUTF8();

    if (synced)
    {
        auto ok = false;
        const auto seconds = timeUnit.scan_time (utf8, ok, true);

        if (ok)
            return limitBeats (seconds * tempo / 60.0, lowest, highest);
    }
    else
    {
        // Free-running: a time typed with "ms" or "s" takes that unit, a bare number is seconds.
        auto seconds = 0.0;

        if (TimeUnit::scan_time_with_unit (utf8, seconds))
            return limitBeats (seconds * tempo / 60.0, lowest, highest);

        if (const auto number = zandrel::TypedNumbers::readLeadingNumber (text); number && *number >= 0.0)
            return limitBeats (*number * tempo / 60.0, lowest, highest);
    }

    const auto number = zandrel::TypedNumbers::readLeadingNumber (text);
    return number ? limitBeats (*number, lowest, highest) : zandrel::TypedNumbers::noValue;
}

float secondsFromText (const juce::String& text)
{
    auto seconds = 0.0;

    if (TimeUnit::scan_time_with_unit (text.toRawUTF8(), seconds))
        return (float) seconds;

    const auto number = zandrel::TypedNumbers::readLeadingNumber (text);
    return number ? (float) *number : zandrel::TypedNumbers::noValue;
}
} // namespace ParameterValueTexts
