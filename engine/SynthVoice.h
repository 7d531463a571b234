#pragma once

#include "engine/PelmontVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>


/** The synthesiser's voice: wraps one PelmontVoice, renders it into its own stereo pair and
    adds that to the output, and turns a key release into keyboard, envelope and glide changes.

    Everything runs on the audio thread.
*/
class SynthVoice : public juce::SynthesiserVoice
{
public:
    /** The arguments are those of the wrapped voice. */
    SynthVoice (int voiceIndex,
                VoiceBufferBank& buffers,
                juce::AudioProcessorValueTreeState& tree,
                std::shared_ptr<juce::ValueTree> userState,
                zandrel::ohm::mppi::TimeUnit& xModTimeUnit,
                zandrel::ohm::mppi::TimeUnit& lfoTimeUnit,
                zandrel::Value<juce::SynthesiserVoice*>& lastAllocatedVoice,
                SequencerVoiceInterface& sequencer,
                std::atomic<std::uint32_t>* sharedWorkMarks = nullptr);
    ~SynthVoice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;

    /** velocity is 2 x MIDI velocity / 127. */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int currentPitchWheelPosition) override;

    /** Releases noteToRelease (both arguments are ignored). The key is consumed: a later call
        without a new one, such as the one the base makes when it starts the voice again,
        releases no key. */
    void stopNote (float velocity, bool allowTailOff) override;

    bool isVoiceActive() const override;

    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override { }
    void aftertouchChanged (int) override { }
    void channelPressureChanged (int) override { }

    /** Adds the voice to the buffer: left and right to channels 0 and 1 of a two-channel
        buffer, their sum to channel 0 of any other; nothing without channels. Blocks longer
        than the voice's scratch buffers are rendered in turns. */
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** renderNextBlock for a buffer with channels and a block of at most
        PelmontVoice::maxBlockSize samples. */
    void addBlockTo (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, bool overwrite = false) noexcept
    {
        // Straight into the output, as adding the voice's stereo pair with addFrom would add
        // it: into a buffer marked clear the first block that sounds is copied into channel 0,
        // and the mark goes. The read pointers leave the mark alone. With overwrite, two
        // channels that are not marked clear are written as if they had been cleared first.
        const auto* const* channels = outputBuffer.getArrayOfReadPointers();
        auto* left = const_cast<float*> (channels[0]) + startSample;
        auto* right = outputBuffer.getNumChannels() == 2 ? const_cast<float*> (channels[1]) + startSample : nullptr;
        const auto replaceLeft = outputBuffer.hasBeenCleared();

        voice.addBlock (numSamples, left, right, replaceLeft, overwrite);

        if (replaceLeft && ! voice.producedSilence())
            outputBuffer.getArrayOfWritePointers(); // takes the mark away
    }

    /** Adds what the voice's last block left in the scratch buffers, as renderNextBlock adds it. */
    void addRendered (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

    PelmontVoice voice;

    /** The key the next stopNote releases; -1 for none. */
    int noteToRelease = -1;

    /** Copy of the synthesiser's keyboard mode. */
    int keyboardMode = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthVoice)
};
