#pragma once

/** Where the sequencer's notes go: implemented by the processor and its synthesiser.

    Every call comes from the audio thread, inside a processed block.
*/
class SequencerNoteTarget
{
public:
    virtual ~SequencerNoteTarget() = default;

    /** Starts a step or arpeggio note (channel 1..16, note 0..127, velocity 1..127). */
    virtual void handleSequencerNoteOn (int midiChannel, int note, int velocity) = 0;

    /** Ends a note the sequencer started, or a latched key: every stage of the synthesiser's
        stage list hears noteOff(), then the synthesiser releases the key on that channel. */
    virtual void releaseSequencerNote (int midiChannel, int note) = 0;

    /** Releases every voice (a key released in Arp mode or in play mode 2). */
    virtual void releaseAllVoices() = 0;
};
