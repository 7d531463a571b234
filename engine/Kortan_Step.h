#pragma once

#include "parameters/StaticParameter.h"

#include <atomic>

/** One step of the sequence: its note and velocity follow host parameters (or, for the
    sequence's copy of the playing step, hold values set directly), plus the channel a
    recorded key came on and the transposition added when the step plays.
*/
class Kortan_Step
{
public:
    Kortan_Step() = default;

    /** Takes other's current note and velocity at once, without ramping, and its
        transposition; the channel is not copied. Audio thread. */
    void replace (Kortan_Step& other);

    /** Sets note, velocity and transposition at once. Audio thread. */
    void set (float noteValue, float velocityValue, int transposeSemitones);

    /** The MIDI note the step plays: transposition plus current note value, truncated and
        held inside 0..127, so a note above the keyboard plays the top key, never note 0. */
    int getMidiNote();

    static int toMidiNote (float noteValue) noexcept;

    /** Moves a parameter to value at once; integer-valued parameters take it rounded. */
    static void jump (zandrel::StaticParameter& parameter, float value);

    zandrel::StaticParameter note, velocity;
    std::atomic<int> channel { 1 }; // written by recording, read by the MIDI file writer
    int transpose = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (Kortan_Step)
};
