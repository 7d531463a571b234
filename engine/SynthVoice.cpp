#include "engine/SynthVoice.h"

#include "engine/ZD_Synthesiser_Base.h"

SynthVoice::SynthVoice (int voiceIndex,
                        VoiceBufferBank& buffers,
                        juce::AudioProcessorValueTreeState& tree,
                        std::shared_ptr<juce::ValueTree> userState,
                        zandrel::ohm::mppi::TimeUnit& xModTimeUnit,
                        zandrel::ohm::mppi::TimeUnit& lfoTimeUnit,
                        zandrel::Value<juce::SynthesiserVoice*>& lastAllocatedVoice,
                        SequencerVoiceInterface& sequencer,
                        std::atomic<std::uint32_t>* sharedWorkMarks)
    : voice (voiceIndex, buffers, tree, std::move (userState), xModTimeUnit, lfoTimeUnit,
             lastAllocatedVoice, sequencer, sharedWorkMarks)
{
    voice.ownerVoice = this;
}

SynthVoice::~SynthVoice() = default;

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return sound != nullptr;
}

void SynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    voice.noteOn (midiNoteNumber, velocity);
}

void SynthVoice::stopNote (float, bool)
{
    using Mode = ZD_Synthesiser_Base::KeyboardMode;
    using Keyboard = zandrel::ohm::mppi::Keyboard;

    // Taken once: the stop the base makes before it starts this voice again must not release
    // a key that was pressed again since (the keyboard would lose a key that is still down).
    const auto key = noteToRelease;
    noteToRelease = -1;
    voice.wake();

    auto& keyboard = voice.keyboard;

    // Another key of this voice went up while its own key is still down.
    if ((keyboardMode == Mode::Legato || keyboardMode == Mode::Duo) && isKeyDown())
    {
        // Duo sounds the lowest held key: when that one goes up the pitch moves to the next.
        if (keyboard.note_off (key) && keyboardMode == Mode::Duo && keyboard.lowest_changed)
        {
            voice.retargetGlide();
            voice.currentNote = keyboard.lowest;
        }

        return;
    }

    if (keyboard.note_off (key))
    {
        const auto lastKeyReleased = keyboard.trigger_state == Keyboard::lastKeyReleased;

        if (voice.polyMode)
        {
            voice.requestGateOff();
        }
        else
        {
            if (lastKeyReleased)
                voice.requestGateOff();
            else if (keyboard.trigger_state == Keyboard::startNote && keyboardMode != Mode::Legato)
                voice.requestGateOn(); // fall-back to an older key attacks again outside Legato

            voice.retargetGlide();
        }

        if (lastKeyReleased)
            voice.releaseModulationEnvelopes (true);
    }

    if (voice.polyMode)
    {
        keyboard.clear();
        voice.currentNote = -1;
    }
    else if (keyboard.nbr_pressed < 1)
    {
        voice.currentNote = -1;
    }
    else
    {
        voice.currentNote = keyboardMode == Mode::Duo ? keyboard.lowest : keyboard.highest;
    }
}

bool SynthVoice::isVoiceActive() const
{
    return voice.isActive;
}

void SynthVoice::pitchWheelMoved (int newPitchWheelValue)
{
    const auto wheel = (float) newPitchWheelValue / 16383.0f * 2.0f - 1.0f;
    const auto range = voice.bendRange.getValue();
    voice.bend.moveTo (wheel * range);
    voice.wake();
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (outputBuffer.getNumChannels() <= 0)
        return;

    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (PelmontVoice::maxBlockSize, numSamples - done);
        addBlockTo (outputBuffer, startSample + done, n);
        done += n;
    }
}

void SynthVoice::addRendered (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (voice.producedSilence())
        return;

    // addFrom treats a buffer marked clear as silence and marks it as not clear.
    outputBuffer.addFrom (0, startSample, voice.renderedLeft(), numSamples);

    if (outputBuffer.getNumChannels() == 2)
        outputBuffer.addFrom (1, startSample, voice.renderedRight(), numSamples);
    else
        outputBuffer.addFrom (0, startSample, voice.renderedRight(), numSamples);
}
