/*
 * Turns the sequencer's host parameters into a MIDI note sequence, writes it as a file in the
 * temporary folder and hands that file to the window's drag. actionListenerCallback runs the whole
 * path: createSequence reads the parameters and stores the rate, length, order and key in members,
 * then createMIDIFile writes the file. getSequenceFile names the file from the stored key, so it
 * depends on a createSequence call made before it. Every value comes through currentValue from the
 * tree's atomic parameter values.
 */
#include "engine/ZD_MIDIMaker.h"

#include "engine/Kortan_Sequencer.h"
#include "engine/Kortan_Step.h"
#include "parameters/ParameterIDs.h"

ZD_MIDIMaker::ZD_MIDIMaker (juce::AudioProcessorValueTreeState& state, Kortan_Sequencer& sequencerToUse)
    : valueTreeState (state)
    , sequencer (sequencerToUse)
{
}

ZD_MIDIMaker::ZD_MIDIMaker (juce::AudioProcessorValueTreeState& state, Kortan_Sequencer& sequencerToUse, ExternalFileDrag& dragToUse)
    : valueTreeState (state)
    , sequencer (sequencerToUse)
    , drag (&dragToUse)
{
}

ZD_MIDIMaker::~ZD_MIDIMaker() = default;

// Maps the rate index to ticks per step on the 96-ticks-per-quarter grid. Any index outside the
// table gives 96, one quarter note per step. For example, rate 9 gives 24 ticks, so steps start 24
// ticks apart and each note lasts 12.
float ZD_MIDIMaker::ticksPerStepForRate (int rate) noexcept
{
    static constexpr float ticks[] = { 192.0f, 128.0f, 144.0f, 96.0f, 64.0f, 72.0f, 48.0f,
                                       32.0f, 36.0f, 24.0f, 16.0f, 12.0f, 7.999968f, 6.0f };

    if (rate < 0 || rate >= (int) std::size (ticks))
        return 96.0f;

    return ticks[rate];
}

juce::String ZD_MIDIMaker::keyNameFor (int baseNote, int scale)
{
    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const scaleNames[] = { "Major", "Natural Minor", "Harmonic Minor", "Melodic Minor" };

    // A part outside its range becomes empty while the space stays. baseNote 9 with scale 1 gives
    // "A Natural Minor"; baseNote 12 with scale 0 gives " Major".
    const juce::String note = baseNote >= 0 && baseNote < 12 ? noteNames[baseNote] : "";
    const juce::String scaleName = scale >= 0 && scale < 4 ? scaleNames[scale] : "";
    return note + " " + scaleName;
}

// An id the tree does not know reads as 0.
float ZD_MIDIMaker::currentValue (const juce::String& id) const
{
    // The tree's raw values are atomics: safe while the audio thread plays the steps.
    if (auto* raw = valueTreeState.getRawParameterValue (id))
        return raw->load();

    return 0.0f;
}

juce::File ZD_MIDIMaker::getSequenceFile() const
{
    // The name comes from the key stored by the last createSequence, so every sequence in the same
    // key writes to the same file.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Vellix Sequence " + keyName + ".mid");
}

juce::MidiMessageSequence ZD_MIDIMaker::createSequence()
{
    // These are stored in members so that the file written next is named after this sequence's
    // key.
    ticksPerStep = ticksPerStepForRate (juce::roundToInt (currentValue (ParameterIDs::SequencerRate)));
    // The length is truncated, not rounded.
    sequenceLength = (int) currentValue (ParameterIDs::SequencerLength);
    noteOrder = juce::roundToInt (currentValue (ParameterIDs::SequencerNoteOrder));
    keyName = keyNameFor (juce::roundToInt (currentValue (ParameterIDs::BaseNote)),
                          juce::roundToInt (currentValue (ParameterIDs::Scale)));

    // Every note goes out on the first step's channel, clamped to the valid MIDI range of 1 to 16.
    const auto channel = juce::jlimit (1, 16, sequencer.getSequence().steps[0].channel.load());
    // The length is capped at the number of step-note parameters. A length of 0 or less leaves the
    // order empty and the sequence with no events.
    const auto length = juce::jmin (sequenceLength, (int) ParameterIDs::StepNotes.size());

    juce::Array<int> order;

    if (length > 0)
    {
        // Order 0 plays forward and 1 plays backward. Order 2 plays forward and then backward, so
        // both end steps play twice: length 3 gives 0, 1, 2, 2, 1, 0. Order 3 picks length random
        // steps, which may repeat or skip steps. Any other order produces nothing.
        switch (noteOrder)
        {
            case 0:
                for (int s = 0; s < length; ++s)
                    order.add (s);
                break;
            case 1:
                for (int s = length; --s >= 0;)
                    order.add (s);
                break;
            case 2:
                for (int s = 0; s < length; ++s)
                    order.add (s);
                for (int s = length; --s >= 0;)
                    order.add (s);
                break;
            case 3:
                for (int s = 0; s < length; ++s)
                    order.add (juce::Random::getSystemRandom().nextInt (length));
                break;
            default:
                break;
        }
    }

    juce::MidiMessageSequence result;
    // Time is counted in ticks from 0.
    auto t = 0.0f;

    for (const auto s : order)
    {
        // The file holds what playback plays: the top step note 128 sounds as 127, not as 0.
        const auto note = Kortan_Step::toMidiNote (currentValue (ParameterIDs::StepNotes[(size_t) s]));
        // The velocity is truncated to an int before clamping, so 0.9 becomes 0 and that step
        // stays silent.
        const auto velocity = juce::jlimit (0, 127, (int) currentValue (ParameterIDs::StepVelocities[(size_t) s]));

        // A silent step keeps its place in time; a note-on of velocity 0 would read as a note-off.
        if (velocity > 0)
        {
            result.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), t);
            // Each note lasts half a step: with 24 ticks per step, it is on from tick 0 to 12, and
            // the next step starts at tick 24.
            result.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0), t + ticksPerStep / 2.0f);
        }

        t += ticksPerStep;
    }

    return result;
}

bool ZD_MIDIMaker::createMIDIFile (const juce::MidiMessageSequence& sequence)
{
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (sequence);

    const auto file = getSequenceFile();
    // The old file is deleted first so that a longer earlier file cannot leave its tail behind.
    file.deleteFile();

    auto written = false;

    {
        juce::FileOutputStream stream (file, 16384);

        // A file that could not be deleted is emptied, never appended to.
        written = stream.openedOk()
            && stream.setPosition (0)
            && stream.truncate().wasOk()
            && midiFile.writeTo (stream, 0);

        // Flushing before the status check lets a failure in the buffered write show up in the
        // result.
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    if (! written)
    {
        // A failed write removes whatever part of the file was written.
        if (file.existsAsFile())
            file.deleteFile();

        return false;
    }

    return true;
}

void ZD_MIDIMaker::actionListenerCallback (const juce::String& message)
{
    // Any other message is ignored.
    if (message != "midi drag")
        return;

    const auto sequence = createSequence();

    // The drag happens only after a complete write and only while a drag is set.
    if (createMIDIFile (sequence) && drag != nullptr)
        drag->dragFileOut (getSequenceFile());
}
