/*
 * Writes step note and velocity parameters straight to new values without ramping, through jump,
 * and turns note values into MIDI note numbers held inside 0..127.
 */
#include "engine/Kortan_Step.h"

#include <cmath>

void Kortan_Step::jump (zandrel::StaticParameter& parameter, float value)
{
    if (parameter.isDiscrete)
        value = std::round (value);

    parameter.ramp.newValue = value;
    parameter.ramp.changed = true;
    // The value is marked changed before killRamp, so the parameter takes it at once instead of
    // ramping there.
    parameter.killRamp();
}

void Kortan_Step::replace (Kortan_Step& other)
{
    jump (note, other.note.getValue());
    jump (velocity, other.velocity.getValue());
    transpose = other.transpose;
}

void Kortan_Step::set (float noteValue, float velocityValue, int transposeSemitones)
{
    jump (note, noteValue);
    jump (velocity, velocityValue);
    transpose = transposeSemitones;
}

int Kortan_Step::toMidiNote (float noteValue) noexcept
{
    if (! std::isfinite (noteValue))
        return 0;

    // Limiting to ±1000 first keeps the float-to-int conversion in range; 130.7 truncates to 130
    // and is then held at 127, while -3.2 becomes -3 and then 0.
    return juce::jlimit (0, 127, (int) juce::jlimit (-1000.0f, 1000.0f, noteValue));
}

int Kortan_Step::getMidiNote()
{
    return toMidiNote ((float) transpose + note.getValue());
}
