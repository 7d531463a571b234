#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The browser's Audition note. It remembers the note it started, so the release always
    stops that note even when the note slider moved in between, and it releases the note
    when it is destroyed (the editor closing with the button held). Message thread; the
    processor merges the keyboard state's events into its next block. */
class AuditionNote
{
public:
    explicit AuditionNote (juce::MidiKeyboardState& keyboardState);
    ~AuditionNote();

    /** Starts `note`, first releasing a note still sounding. */
    void press (int note);

    /** Stops the sounding note, if any. */
    void release();

    /** The note sounding now, or -1. */
    int getSoundingNote() const noexcept { return soundingNote; }

private:
    static constexpr int channel = 1;
    static constexpr float velocity = 0.5f;

    juce::MidiKeyboardState& keyboard;
    int soundingNote = -1;

    JUCE_DECLARE_NON_COPYABLE (AuditionNote)
};
