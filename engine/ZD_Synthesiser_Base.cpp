/*
 * Routes incoming MIDI notes to the synth's voices according to the keyboard mode and the unison
 * flag, offering each key to the sequencer first while it takes keys. A note-on goes through
 * allocateVoice, which reuses one voice in single-voice modes and otherwise takes a free voice or
 * steals one; in unison it starts every voice in use. A note-off releases the matching voices and,
 * in mono-like modes, falls back to the newest key still held. heldNotes records keys in press
 * order, and voiceList caches the SynthVoice pointers that the free-voice and stealing searches
 * scan, so fillVoiceList must run after the voices are added.
 */
#include "engine/ZD_Synthesiser_Base.h"

#include "engine/Kortan_Sequencer.h"
#include "engine/SynthVoice.h"
#include "parameters/StateNodes.h"

#include <array>

ZD_Synthesiser_Base::ZD_Synthesiser_Base (juce::AudioProcessorValueTreeState& tree, Kortan_Sequencer* sequencerToUse)
    : lastAllocatedVoice (Constants::StateNodes::LastAllocatedVoice, nullptr)
    , parameterTree (tree)
    , sequencer (sequencerToUse)
{
    voiceList.reserve (maxVoices);
}

ZD_Synthesiser_Base::~ZD_Synthesiser_Base() = default;

//==============================================================================
void ZD_Synthesiser_Base::keyboardModeChanged (KeyboardMode mode)
{
    keyboardMode = mode;

    // Every mode from Mono to Poly except Poly drives a single voice. A mode outside that range
    // leaves singleVoiceMode as it was.
    if (mode >= Mono && mode <= Poly)
        singleVoiceMode = mode != Poly;
}

void ZD_Synthesiser_Base::fillVoiceList()
{
    voiceList.clear();

    // Voices that are not SynthVoice are skipped, so a list index can differ from the getVoice
    // index. The list never grows past maxVoices.
    for (int i = 0; i < getNumVoices() && (int) voiceList.size() < maxVoices; ++i)
        if (auto* voice = dynamic_cast<SynthVoice*> (getVoice (i)))
            voiceList.push_back (voice);
}

SynthVoice* ZD_Synthesiser_Base::getVoiceFromList (int index) const noexcept
{
    // An index outside the list gives nullptr rather than reading past its end.
    return juce::isPositiveAndBelow (index, (int) voiceList.size()) ? voiceList[(size_t) index] : nullptr;
}

bool ZD_Synthesiser_Base::sequencerTakesKeys() const noexcept
{
    return sequencer != nullptr && sequencer->getSeqArpMode() != Kortan_Sequence::modeOff;
}

int ZD_Synthesiser_Base::velocityToMidi (float velocity) noexcept
{
    // For example, 0.5 becomes 63.5, which rounds to 64. Velocities above 1 clamp to 127.
    return juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
}

void ZD_Synthesiser_Base::setLastAllocatedVoice (juce::SynthesiserVoice* voice)
{
    // Writes only when the voice changes.
    if (voice != lastAllocatedVoice.getValue())
        lastAllocatedVoice.setValue (voice);
}

void ZD_Synthesiser_Base::appendHeldNote (const juce::MidiMessage& message)
{
    // When the list is full the oldest key is dropped, so the list keeps the newest keys in press
    // order.
    if (heldNotes.size() >= heldNotesCapacity)
        heldNotes.remove (0);

    heldNotes.add (message);
}

//==============================================================================
bool ZD_Synthesiser_Base::passesDirectPlayTest() const
{
    // Without an active sequencer, every key plays directly.
    if (! sequencerTakesKeys())
        return true;

    // Following the host, a played key sounds while the host stands still.
    if (sequencer->getPlayMode() == 1 && sequencer->getSeqArpMode() != Kortan_Sequence::modeArp)
        return ! sequencer->isTransportPlaying();

    // Otherwise only while recording a step.

    return sequencer->isRecording() && sequencer->getRecordPosition() <= sequencer->getLength();
}

void ZD_Synthesiser_Base::releaseKey (int midiChannel, int note)
{
    for (auto* voice : voiceList)
    {
        if (voice == nullptr)
            continue;

        // A voice sounding this note on this channel is marked key-up and released with a tail. A
        // voice whose keyboard core still holds the note, though it sounds another one, is also
        // released.
        if (voice->getCurrentlyPlayingNote() == note && voice->isPlayingChannel (midiChannel))
        {
            voice->noteToRelease = note;
            voice->setKeyDown (false);
            voice->stopNote (0.0f, true);
        }
        else if (voice->voice.keyboard.get_core().is_held (note))
        {
            voice->noteToRelease = note;
            voice->stopNote (0.0f, true);
        }
    }
}

void ZD_Synthesiser_Base::removeNoteFromList (int note)
{
    // The loop runs backwards so a removal does not skip the next entry. Every copy of the note is
    // removed.
    for (int i = heldNotes.size(); --i >= 0;)
        if (heldNotes.getReference (i).getNoteNumber() == note)
            heldNotes.remove (i);
}

//==============================================================================
void ZD_Synthesiser_Base::handleMidiEvent (const juce::MidiMessage& message)
{
    const auto channel = message.getChannel();
    const auto note = message.getNoteNumber();

    // A note-on with velocity 0 is not handled here; the note-off test below takes it instead.
    if (message.isNoteOn (false))
    {
        appendHeldNote (message);
        const auto velocity = message.getFloatVelocity();

        switch (keyboardMode)
        {
            case Mono:
            case Duo: // the one voice, like Mono; its keyboard reports the lowest and highest key
                if (unison)
                    handleNoteOnUnison (channel, note, velocity, true);
                else
                    handleNoteOn (channel, note, velocity, true);
                break;

            case Legato:
            {
                // Only the first key of a phrase retriggers. Holding C and then pressing E gives
                // two held notes, so E glides without a retrigger.
                const auto retrigger = heldNotes.size() == 1;

                if (unison)
                    handleNoteOnUnison (channel, note, velocity, retrigger);
                else
                    handleNoteOn (channel, note, velocity, retrigger);
                break;
            }

            // Poly with unison starts nothing.
            case Poly:
                if (! unison)
                    handleNoteOn (channel, note, velocity, true);
                break;

            default:
                break;
        }

        return;
    }

    if (message.isNoteOff (true))
    {
        switch (keyboardMode)
        {
            case Mono:
            case Legato:
            case Duo:
                if (unison)
                    handleNoteOffUnison (channel, note);
                else
                    handleNoteOffMonoLegato (channel, note);
                break;

            case Poly:
                if (unison)
                    break;

                removeNoteFromList (note);

                if (! sequencerTakesKeys())
                {
                    releaseKey (channel, note);
                }
                else
                {
                    // The sequencer is told how many keys remain held after this one was removed.
                    sequencer->handleNoteOff (note, heldNotes.size());

                    if (passesDirectPlayTest())
                        releaseKey (channel, note);
                }
                break;

            default:
                break;
        }
    }
}

void ZD_Synthesiser_Base::handleNoteOn (int midiChannel, int note, float velocity, bool retrigger)
{
    if (sequencerTakesKeys())
    {
        sequencer->handleNoteOn (note, velocityToMidi (velocity), midiChannel, heldNotes.size());

        // While the sequencer takes keys, a key sounds only if the direct-play test allows it.
        if (! passesDirectPlayTest())
            return;
    }

    juce::SynthesiserSound* sound = nullptr;
    SynthVoice* voice = nullptr;
    allocateVoice (sound, voice, midiChannel, note);

    // Nothing can play the key (no sound, or no voice in the list).
    if (voice == nullptr || sound == nullptr)
        return;

    voice->voice.noRetrigger = ! retrigger;
    // Voices receive twice the key velocity, so a full velocity of 1.0 arrives as 2.0.
    startVoice (voice, sound, midiChannel, note, 2.0f * velocity);
    setLastAllocatedVoice (voice);
}

void ZD_Synthesiser_Base::handleNoteOnUnison (int midiChannel, int note, float velocity, bool retrigger)
{
    if (sequencerTakesKeys())
    {
        sequencer->handleNoteOn (note, velocityToMidi (velocity), midiChannel, heldNotes.size());

        if (! passesDirectPlayTest())
            return;
    }

    for (auto* sound : sounds)
    {
        if (! (sound->appliesToNote (note) && sound->appliesToChannel (midiChannel)))
            continue;

        // Every voice in use plays the same note, each marked stolen so it takes the note over.
        for (int i = 0; i < numVoicesInUse; ++i)
        {
            if (auto* voice = getVoiceFromList (i))
            {
                voice->voice.voiceStolen = true;
                voice->voice.noRetrigger = ! retrigger;
                startVoice (voice, sound, midiChannel, note, 2.0f * velocity);
            }
        }

        // Only the first sound that matches the note and channel is used.
        break;
    }

    // The last list slot is recorded as the last allocated voice.
    if (auto* last = getVoiceFromList (maxVoices - 1))
        setLastAllocatedVoice (last);
}

void ZD_Synthesiser_Base::handleNoteOffMonoLegato (int midiChannel, int note)
{
    handleSingleVoiceNoteOff (midiChannel, note, false);
}

void ZD_Synthesiser_Base::handleNoteOffUnison (int midiChannel, int note)
{
    handleSingleVoiceNoteOff (midiChannel, note, true);
}

void ZD_Synthesiser_Base::handleSingleVoiceNoteOff (int midiChannel, int note, bool unisonFallBack)
{
    const auto sequencerOn = sequencerTakesKeys();

    if (! sequencerOn || passesDirectPlayTest())
        releaseKey (midiChannel, note);

    // With fewer than two keys held there is nothing to fall back to.
    if (heldNotes.size() < 2)
    {
        removeNoteFromList (note);

        if (sequencerOn)
            sequencer->handleNoteOff (note, heldNotes.size());

        return;
    }

    // The newest key is read before the removal. The fall-back happens only when that newest key
    // is the one released: with C, E and G held, releasing E leaves G sounding, and releasing G
    // then returns to E.
    const auto newestNote = heldNotes.getReference (heldNotes.size() - 1).getNoteNumber();
    removeNoteFromList (note);

    if (sequencerOn)
        sequencer->handleNoteOff (note, heldNotes.size());

    if (note != newestNote || heldNotes.isEmpty())
        return;

    // In play mode 3 the sequencer keeps the keys latched: no fall-back to an older key.
    if (sequencer != nullptr && sequencer->getPlayMode() == 3)
        return;

    const auto fallBack = heldNotes.getLast();
    // Legato returns to the older key without a retrigger; the other modes retrigger.
    const auto retrigger = keyboardMode != Legato;

    if (unisonFallBack)
        handleNoteOnUnison (fallBack.getChannel(), fallBack.getNoteNumber(), fallBack.getFloatVelocity(), retrigger);
    else
        handleNoteOn (fallBack.getChannel(), fallBack.getNoteNumber(), fallBack.getFloatVelocity(), retrigger);
}

//==============================================================================
void ZD_Synthesiser_Base::allocateVoice (juce::SynthesiserSound*& sound, SynthVoice*& voice, int midiChannel, int note)
{
    for (auto* candidate : sounds)
    {
        if (! (candidate->appliesToNote (note) && candidate->appliesToChannel (midiChannel)))
            continue;

        sound = candidate;

        // In single-voice mode the last allocated voice is reused even while it sounds. Before any
        // note has been allocated, the free-voice search below runs instead.
        if (singleVoiceMode && lastAllocatedVoice.getValue() != nullptr)
        {
            voice = dynamic_cast<SynthVoice*> (lastAllocatedVoice.getValue());

            if (voice != nullptr)
                voice->voice.voiceStolen = true;
        }
        else if (auto* free = dynamic_cast<SynthVoice*> (findFreeVoice (candidate, midiChannel, note, false)))
        {
            voice = free;
        }
        else
        {
            voice = dynamic_cast<SynthVoice*> (findVoiceToSteal (candidate, midiChannel, note));

            if (voice != nullptr)
                voice->voice.voiceStolen = true;
        }

        // Stops at the first matching sound. If no sound matches, the caller's sound and voice are
        // left as they were.
        return;
    }
}

juce::SynthesiserVoice* ZD_Synthesiser_Base::findFreeVoice (juce::SynthesiserSound* sound, int, int, bool) const
{
    // No lock: the voice list changes only while audio is stopped.
    const auto count = juce::jmin (numVoicesInUse, (int) voiceList.size());

    for (int i = 0; i < count; ++i)
    {
        auto* voice = voiceList[(size_t) i];

        if (voice != nullptr && ! voice->isVoiceActive() && voice->canPlaySound (sound))
            return voice;
    }

    return nullptr;
}

juce::SynthesiserVoice* ZD_Synthesiser_Base::findVoiceToSteal (juce::SynthesiserSound* sound, int, int note) const
{
    // The base's stealing order over the voices in use, sorted in a fixed array.
    std::array<juce::SynthesiserVoice*, maxVoices> usable {};
    int numUsable = 0;

    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    const auto count = juce::jmin (numVoicesInUse, (int) voiceList.size());

    for (int i = 0; i < count; ++i)
    {
        auto* voice = voiceList[(size_t) i];

        if (voice == nullptr || ! voice->canPlaySound (sound))
            continue;

        // Insertion by start order, oldest first.
        int position = numUsable++;

        // Insertion sort on wasStartedBefore keeps the array ordered oldest first.
        while (position > 0 && voice->wasStartedBefore (*usable[(size_t) position - 1]))
        {
            usable[(size_t) position] = usable[(size_t) position - 1];
            --position;
        }

        usable[(size_t) position] = voice;

        // Voices that are playing but released do not count toward the lowest and highest notes
        // kept.
        if (! voice->isPlayingButReleased())
        {
            const auto playing = voice->getCurrentlyPlayingNote();

            if (low == nullptr || playing < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || playing > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // When a single voice is both lowest and highest, it is kept only as low.
    if (top == low)
        top = nullptr;

    // Stealing order: first a voice already on this note; then the oldest released voice that is
    // neither low nor top; then the oldest voice whose key is up; then any voice other than low
    // and top; and last top, then low.
    for (int i = 0; i < numUsable; ++i)
        if (usable[(size_t) i]->getCurrentlyPlayingNote() == note)
            return usable[(size_t) i];

    for (int i = 0; i < numUsable; ++i)
        if (auto* v = usable[(size_t) i]; v != low && v != top && v->isPlayingButReleased())
            return v;

    for (int i = 0; i < numUsable; ++i)
        if (auto* v = usable[(size_t) i]; v != low && v != top && ! v->isKeyDown())
            return v;

    for (int i = 0; i < numUsable; ++i)
        if (auto* v = usable[(size_t) i]; v != low && v != top)
            return v;

    return top != nullptr ? top : low;
}
