#pragma once

#include "formats/aax/VellixAAXHostInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** One plug-in instance behind the host interface: the processor, created with the AAX
    wrapper type, with the output layout the host asked for.

    Completes the type the host interface only declares. Everything but `process` and
    `getParameter` runs on the framework's message thread.
*/
struct VellixAAXInstance final
{
public:
    /** Creates the processor through the plug-in's factory function. A channel count the
        processor refuses gives kVellixAAX_Error_UnsupportedLayout and no instance. */
    static VellixAAXResult create (int numOutputChannels, std::unique_ptr<VellixAAXInstance>& instance);

    ~VellixAAXInstance();

    VellixAAXResult prepare (double sampleRate, int maximumBlockSize);
    VellixAAXResult process (float* const* outputs, int numSamples, const VellixAAXMidiEvent* events, int numEvents);

    /** Audio thread, between `process` calls. Null takes the transport away. */
    VellixAAXResult setTransport (const VellixAAXTransport* transport);

    VellixAAXResult getParameter (int index, float& value) const;
    VellixAAXResult setParameter (int index, float value);

    VellixAAXResult getStateSize (int32_t& size);
    VellixAAXResult getState (void* data, int32_t size) const;
    VellixAAXResult setState (const void* data, int32_t size);

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** MIDI room reserved by `prepare`, so that `process` does not allocate. */
    static constexpr int reservedMidiEvents = 4096;

private:
    /** Reports the host's transport to the processor. Written and read on the audio thread
        only; a plain value, so reporting and advancing it never allocates. */
    class TransportPlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        void set (const VellixAAXTransport& transport) noexcept;
        void clear() noexcept { present = false; }

        /** Moves a running transport on by a rendered block. */
        void advance (int numSamples) noexcept;

        double sampleRate = 44100.0;

    private:
        VellixAAXTransport transport {};
        bool present = false;
    };

    VellixAAXInstance (std::unique_ptr<juce::AudioProcessor>, int numOutputChannels);

    static bool isValid (const VellixAAXMidiEvent& event, int numSamples) noexcept;
    void clearOutputs (float* const* outputs, int numSamples) const noexcept;

    std::unique_ptr<juce::AudioProcessor> processor;
    const int numOutputChannels;

    int maximumBlockSize = 0; // 0 until prepared
    juce::AudioBuffer<float> buffer; // refers to the host's outputs, one part at a time
    juce::MidiBuffer midi;

    juce::MemoryBlock stateSnapshot;

    TransportPlayHead playHead; // the processor keeps a pointer to it

    JUCE_DECLARE_NON_COPYABLE (VellixAAXInstance)
};
