/*
 * Drives a single held note on the shared keyboard state: each press first releases the remembered
 * note, and destruction releases it too.
 */
#include "browser/AuditionNote.h"

AuditionNote::AuditionNote (juce::MidiKeyboardState& keyboardState)
    : keyboard (keyboardState)
{
}

AuditionNote::~AuditionNote()
{
    release();
}

void AuditionNote::press (int note)
{
    release();
    soundingNote = juce::jlimit (0, 127, note);
    keyboard.noteOn (channel, soundingNote, velocity);
}

void AuditionNote::release()
{
    if (soundingNote < 0)
        return;

    keyboard.noteOff (channel, soundingNote, velocity);
    soundingNote = -1;
}
