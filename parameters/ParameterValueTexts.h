#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zandrel::ohm::mppi
{
class TimeUnit;
}

// The value texts of the host parameters that show names or musical times instead of a plain
// number, and the readings of typed times. Hosts and the editor call them on their own
// threads; the ones that take a time unit only read its atomic mode and tempo.
namespace ParameterValueTexts
{
// Name tables. A value outside a table gives an empty text unless the table has a catch-all.
juce::String keyboardModeText (int mode); // "Mono", "Legato", "Duo", anything else "Poly"
juce::String noiseTypeText (bool white); // "Pink" / "White"
juce::String onOffText (bool on); // "Off" / "On"
juce::String filterModSourceText (bool sampleHold); // "Keyboard" / "S/H"
juce::String filterLfoModSourceText (bool sampleHold); // "LFO Sine" / "S/H"
juce::String filterEnvModSourceText (bool adsr); // "AR" / "ADSR"
juce::String adsrRepeatText (int mode); // 1 "Off", 2 "Keyboard Repeat", anything else "Auto"
juce::String delayCrossFeedbackText (bool crossover); // "Normal" / "Crossover"
juce::String panModeText (bool random); // "Spread" / "Random"
juce::String sequencerRateText (int rate); // "2/4" .. "1/64"

/** A typed rate: a musical value as written ("1/2" is "2/4", "1/4 t" is "1/4t", "1/8." is
    dotted), or a bare number as the rate's position in the list. Nothing for a text that
    names neither, a musical value of no rate's length included. */
std::optional<int> sequencerRateFromText (const juce::String& text);
juce::String noteNameText (int note); // "C" .. "B"

/** A typed pitch class: a note name with a sharp or a flat ("Db" is 1, "Cb" 11), or its
    number. Nothing for any other text. */
std::optional<int> pitchClassFromText (const juce::String& text);
juce::String noteWithOctaveText (int note); // MIDI note 60 "C4", 92 "G#6"

/** A typed note: a name with its octave ("G#6", "c4", "Db2" reads as "C#2") or a MIDI note
    number ("92"). Nothing for any other text. */
std::optional<int> noteFromText (const juce::String& text);
juce::String scaleText (int scale); // "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor"
juce::String sequencerModeText (int mode); // "Seq", "Off", "Arp"
juce::String octaveRangeText (int range); // "C4 - C5" .. "C2 - C6"

/** Step order names; the arpeggiator's names apply while the sequencer's last non-zero
    mode is 2 (Arp). */
juce::String sequencerNoteOrderText (int order, int lastNonZeroSequencerMode);

/** "Off" for 0; otherwise a root and a scale in blocks of twelve keys: 1..12 major,
    13..24 harmonic minor, 25..36 melodic minor, 37..48 natural minor, rooted on
    C .. B within each block. This is how the sequencer reads the key. */
juce::String randomiseKeyText (int key);

/** A typed key as randomiseKeyText writes it, with a sharp or a flat ("Db Harmonic Minor"),
    "Off", or its number. Nothing for any other text. */
std::optional<int> randomiseKeyFromText (const juce::String& text);

// The readings of typed values below give TypedNumbers::noValue (NaN) for a text that names
// no value; the parameter then keeps its value.

// Number readouts show the digits a musician can set on the parameter's range (see
// ReadoutPrecision); without a range, up to four decimals.
using Range = juce::NormalisableRange<float>;

juce::String glideTimeText (float seconds, const Range* range = nullptr); // "0.4S"
juce::String reverbPredelayText (float seconds); // "0.123 S"

/** Reads a typed time in seconds: "250ms" and "250 MS" are 0.25, "1 min" 60, "0.4S" and a
    bare "0.4" are 0.4, and a number of beats, a note or a fraction is as long as at the
    song's tempo ("3 beats" at 90 BPM is 2; "8th" and "1/8" at 120 BPM are 0.25, "8T" 1/6).
    Any other text names no value. */
float secondsFromText (const juce::String& text, double songTempo);

/** A rate in beats: a beat fraction while synced, else seconds at the time unit's tempo with
    the digits a musician can set on range. synced is the sync switch's own value, which the
    reading of a typed rate follows too. */
juce::String lfoRateInBeatsText (float beats, bool synced, const zandrel::ohm::mppi::TimeUnit& timeUnit, const Range& range);

/** A frequency in Hz, or while synced the period in beats at 120 BPM, whatever the tempo. */
juce::String lfoFrequencyText (float hertz, bool synced, const zandrel::ohm::mppi::TimeUnit& timeUnit, const Range* range = nullptr);

/** Reads a typed frequency in Hz, limited to lowest .. highest: "k" and "kHz" are thousands
    ("1.4k" and "1k4" are 1400), and a period typed with its unit is read as its frequency
    ("250ms" is 4 Hz). */
float frequencyFromText (const juce::String& text, float lowest, float highest);

/** Reads a typed LFO frequency, limited to lowest .. highest. A number of beats is a period
    ("4 Beats"), and so is a note ("8th", "1/8.", "8T"); while synced so are a bare number and
    a bare fraction, as the readout shows them. While free a period is as long as at the
    song's tempo ("3 beats" at 90 BPM is 0.5 Hz; "8th" and "1/8" at 120 BPM are 4 Hz) and any
    other text reads as frequencyFromText does. While synced the rate follows the song's
    tempo, so a frequency or a period with its unit is one of the song at its tempo ("1 Hz"
    and "500ms" at 90 BPM are a period of 1 1/2 and 3/4 beat). */
float lfoFrequencyFromText (const juce::String& text, bool synced, double songTempo, float lowest, float highest);

/** A delay time in beats: the nearest musical division while synced, else seconds at the
    time unit's free tempo. */
juce::String delayTimeText (float beats, bool synced, const zandrel::ohm::mppi::TimeUnit& timeUnit, const Range* range = nullptr);

/** Reads a typed time into beats at the tempo, limited to lowest .. highest.

    The value counts the song's beats while synced and beats of tempo while free. A number of
    beats and a note ("8th", "1/8.", "1/4 T", "8T") are as long as at songTempo (the host's):
    while synced their beats ("8th" is half a beat, "1/4 T" two thirds), while free, when the
    readout counts seconds, the same length ("3 beats" at 90 BPM is 2 s). A bare number or a
    bare fraction is beats while synced, as the readout shows them ("1/8" is an eighth of a
    beat); while free a bare number is seconds and a bare fraction a note ("1/4" is a quarter
    note). A time with its unit ("250ms", "1 min") takes that unit; with isPeriod a frequency
    names its period ("2 Hz" is half a second). Any other text names no value.
*/
float beatsFromText (const juce::String& text,
                     bool synced,
                     double tempo,
                     double songTempo,
                     float lowest,
                     float highest,
                     bool isPeriod = false);

/** As beatsFromText, synced and at the tempo as the time unit is now. */
float timeInBeatsFromText (const juce::String& text,
                           const zandrel::ohm::mppi::TimeUnit& timeUnit,
                           float lowest,
                           float highest);

/** As beatsFromText, synced or free as given, at the time unit's tempo for that and its host
    tempo as the song's: a host may show and type a time before the audio thread has passed a
    sync switch on to the time unit, so the text and the reading both follow the switch
    itself. */
float timeInBeatsFromText (const juce::String& text,
                           bool synced,
                           const zandrel::ohm::mppi::TimeUnit& timeUnit,
                           float lowest,
                           float highest,
                           bool isPeriod = false);
} // namespace ParameterValueTexts
