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

std::optional<int> sequencerRateFromText (const juce::String& text)
{
    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount || amount->unit.isNotEmpty())
        return std::nullopt;

    // A bare whole number is the rate's position in the list, as always.
    if (! amount->musical)
    {
        if (amount->number != std::floor (amount->number) || std::abs (amount->number) > 1.0e6)
            return std::nullopt;

        return (int) amount->number;
    }

    // A musical value reads as the rate of the same length ("1/2" is "2/4", "8th" is "1/8");
    // one of no rate's length names no rate rather than the nearest.
    for (int rate = 0; sequencerRateText (rate).isNotEmpty(); ++rate)
        if (std::abs (zandrel::TypedNumbers::readAmount (sequencerRateText (rate))->number - amount->number) < 1.0e-9)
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

namespace
{
/** The note name at the start of the text ("C", "c#", "Db") as semitones above the C of its
    octave, which a flat or a sharp can pass ("Cb" is -1, "B#" 12), and the text after it. */
std::optional<int> readNoteName (const juce::String& text, juce::String& rest)
{
    const auto t = text.trim();
    static const juce::String letters ("C D EF G A B");
    const auto letter = juce::CharacterFunctions::toUpperCase (t[0]);

    if (! juce::CharacterFunctions::isLetter (letter) || letters.indexOfChar (letter) < 0)
        return std::nullopt;

    const auto sharp = t[1] == '#';
    const auto flat = (t[1] == 'b' || t[1] == 'B') && ! juce::CharacterFunctions::isLetter (t[2]);

    if (! sharp && ! flat && juce::CharacterFunctions::isLetter (t[1]))
        return std::nullopt;

    rest = t.substring (sharp || flat ? 2 : 1);
    return letters.indexOfChar (letter) + (sharp ? 1 : 0) - (flat ? 1 : 0);
}

std::optional<int> readPitchClass (const juce::String& text, juce::String& rest)
{
    const auto semitones = readNoteName (text, rest);
    return semitones ? std::optional<int> ((*semitones + 12) % 12) : std::nullopt;
}

/** A whole number typed on its own; nothing for any other text. */
std::optional<int> wholeNumberIn (const juce::String& text)
{
    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount || amount->musical || amount->unit.isNotEmpty() || std::abs (amount->number) > 1.0e6)
        return std::nullopt;

    return juce::roundToInt (amount->number);
}
} // namespace

std::optional<int> noteFromText (const juce::String& text)
{
    juce::String octave;

    if (const auto semitones = readNoteName (text, octave))
    {
        if (const auto number = wholeNumberIn (octave); number && octave.trim().containsOnly ("-0123456789"))
            return (*number + 1) * 12 + *semitones;

        return std::nullopt;
    }

    return wholeNumberIn (text);
}

std::optional<int> pitchClassFromText (const juce::String& text)
{
    juce::String rest;

    if (const auto pitchClass = readPitchClass (text, rest); pitchClass && rest.trim().isEmpty())
        return pitchClass;

    return wholeNumberIn (text);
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

std::optional<int> randomiseKeyFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 0;

    static const char* const scaleNames[] = { "major", "harmonic minor", "melodic minor", "natural minor" };
    juce::String rest;

    if (const auto pitchClass = readPitchClass (text, rest))
    {
        auto words = juce::StringArray::fromTokens (rest.toLowerCase(), false);
        words.removeEmptyStrings();
        const auto scale = words.joinIntoString (" ");

        for (int block = 0; block < 4; ++block)
            if (scale == scaleNames[block])
                return block * 12 + *pitchClass + 1;

        return std::nullopt;
    }

    return wholeNumberIn (text);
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

namespace
{
using zandrel::TypedNumbers::Amount;

/** Seconds a typed time names with its unit; with hertzMeanPeriods a frequency names its
    period too. Nothing for a bare number or another unit. */
std::optional<double> secondsOf (const Amount& amount, bool hertzMeanPeriods)
{
    if (const auto perUnit = zandrel::TypedNumbers::secondsPerTimeUnit (amount.unit))
        return amount.number * *perUnit;

    if (hertzMeanPeriods)
        if (const auto perUnit = zandrel::TypedNumbers::hertzPerFrequencyUnit (amount.unit))
            return 1.0 / (amount.number * *perUnit);

    return std::nullopt;
}

float limited (double value, float lowest, float highest)
{
    return std::isnan (value) ? zandrel::TypedNumbers::noValue : (float) juce::jlimit ((double) lowest, (double) highest, value);
}

/** True for an amount read as a note: a note, and where the readout counts no beats a bare
    fraction too ("1/4" is a quarter note in seconds or Hz). A fraction of beats stays one. */
bool namesANote (const Amount& amount, bool readoutCountsBeats)
{
    return amount.note || (amount.musical && ! readoutCountsBeats && amount.unit.isEmpty());
}
} // namespace

float frequencyFromText (const juce::String& text, float lowest, float highest)
{
    // A musical value names no frequency of its own.
    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount || amount->musical)
        return zandrel::TypedNumbers::noValue;

    if (amount->unit.isEmpty())
        return limited (amount->number, lowest, highest);

    // "k" and "kHz" are thousands.
    if (const auto perUnit = zandrel::TypedNumbers::hertzPerFrequencyUnit (amount->unit))
        return limited (amount->number * *perUnit, lowest, highest);

    // A period typed with its unit is read as its frequency: "250ms" is 4 Hz.
    if (const auto seconds = secondsOf (*amount, false))
        return limited (1.0 / *seconds, lowest, highest);

    return zandrel::TypedNumbers::noValue;
}

float lfoFrequencyFromText (const juce::String& text, bool synced, double songTempo, float lowest, float highest)
{
    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount)
        return zandrel::TypedNumbers::noValue;

    // The period in the song's beats: a note (and while free a bare fraction too), a number of
    // beats, and while synced a bare number or fraction, as the readout shows them.
    std::optional<double> beats;

    if (namesANote (*amount, synced))
    {
        beats = zandrel::TypedNumbers::beatsOfNote (*amount, ! synced);

        if (! beats)
            return zandrel::TypedNumbers::noValue;
    }
    else if (zandrel::TypedNumbers::isBeatsUnit (amount->unit) || (synced && amount->unit.isEmpty()))
    {
        beats = amount->number;
    }
    else if (synced && ! amount->musical)
    {
        // While synced the rate runs at the song's tempo, so a frequency or a period typed
        // with its unit is that many seconds of the song.
        if (const auto seconds = secondsOf (*amount, true))
            beats = *seconds * songTempo / 60.0;
    }

    if (! beats)
        return frequencyFromText (text, lowest, highest);

    // While synced the readout counts the period in beats as at 120 BPM, while free in Hz.
    return limited (synced ? 2.0 / *beats : songTempo / (60.0 * *beats), lowest, highest);
}

float beatsFromText (const juce::String& text, bool synced, double tempo, double songTempo, float lowest, float highest, bool isPeriod)
{
    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount)
        return zandrel::TypedNumbers::noValue;

    // While synced the value counts the song's beats; while free, beats of tempo. A beat of
    // the song is as long as at its tempo either way.
    const auto valueTempo = synced ? songTempo : tempo;
    const auto ofTheSong = [&] (double beats)
    { return limited (synced ? beats : beats * tempo / songTempo, lowest, highest); };
    const auto ofSeconds = [&] (double seconds)
    { return limited (seconds * valueTempo / 60.0, lowest, highest); };

    // A note is as long as in the song, and so is a bare fraction while free, where the
    // readout counts seconds.
    if (namesANote (*amount, synced))
    {
        const auto beats = zandrel::TypedNumbers::beatsOfNote (*amount, ! synced);
        return beats ? ofTheSong (*beats) : zandrel::TypedNumbers::noValue;
    }

    if (zandrel::TypedNumbers::isBeatsUnit (amount->unit))
        return ofTheSong (amount->number);

    // A bare fraction or number is what the readout shows: beats while synced, seconds while
    // free.
    if (amount->unit.isEmpty())
        return synced ? ofTheSong (amount->number) : ofSeconds (amount->number);

    if (const auto seconds = secondsOf (*amount, isPeriod))
        return ofSeconds (*seconds);

    return zandrel::TypedNumbers::noValue;
}

float timeInBeatsFromText (const juce::String& text, const TimeUnit& timeUnit, float lowest, float highest)
{
    return timeInBeatsFromText (text, timeUnit.get_time_mode() == TimeUnit::beatsMode, timeUnit, lowest, highest);
}

float timeInBeatsFromText (const juce::String& text, bool synced, const TimeUnit& timeUnit, float lowest, float highest, bool isPeriod)
{
    return beatsFromText (text, synced, timeUnit.get_tempo_when_synced (synced), timeUnit.get_host_tempo(), lowest, highest, isPeriod);
}

float secondsFromText (const juce::String& text, double songTempo)
{
    const auto amount = zandrel::TypedNumbers::readAmount (text);

    if (! amount)
        return zandrel::TypedNumbers::noValue;

    // A number of beats, a note and a fraction of a whole note are as long as at the song's
    // tempo.
    if (zandrel::TypedNumbers::isBeatsUnit (amount->unit) && ! amount->note)
        return (float) (amount->number * 60.0 / songTempo);

    if (amount->musical)
    {
        const auto beats = zandrel::TypedNumbers::beatsOfNote (*amount, true);
        return beats ? (float) (*beats * 60.0 / songTempo) : zandrel::TypedNumbers::noValue;
    }

    if (amount->unit.isEmpty())
        return (float) amount->number;

    const auto seconds = secondsOf (*amount, false);
    return seconds ? (float) *seconds : zandrel::TypedNumbers::noValue;
}
} // namespace ParameterValueTexts
