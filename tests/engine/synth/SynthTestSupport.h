#pragma once

#include "engine/Kortan_Sequencer.h"
#include "engine/Synthesiser.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/TimeUnit.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/VellixParameterLayout.h"
#include "support/SignalAnalysis.h"

#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vellix::test::synth
{
constexpr double hostRate = 48000.0;

/** The engine built the way the processor builds it: the real layout, four time units, the
    shared scratch buffers, the hold value, the sequencer, the synthesiser with six voices and
    one sound. Parameters set before prepare() are the starting values. */
struct SynthRig : LayoutHost
{
    SynthRig()
    {
        userState->setProperty (Constants::StateNodes::GlobalTuning, 440, nullptr);
        processorState.setProperty (Constants::StateNodes::GlobalTempo, 120.0, nullptr);
        processorState.setProperty (Constants::StateNodes::SequencerPlayMode, 0, nullptr);

        for (int i = 0; i < 6; ++i)
        {
            auto* voice = new SynthVoice (i, *bank, host->state, userState, xmodUnit, lfoUnit,
                                          synthesiser->lastAllocatedVoice, *sequencer, &synthesiser->voiceWorkMarks);
            synthesiser->addVoice (voice);
        }

        synthesiser->addSound (new SynthSound());
    }

    ~SynthRig()
    {
        // The voices bind parameters of the tree: they go before it.
        synthesiser.reset();
        sequencer.reset();
    }

    /** As the processor prepares to play. */
    void prepare (double rate = hostRate)
    {
        synthesiser->fillVoiceList();
        sequencer->setNoteTarget (synthesiser.get());

        for (int i = 0; i < synthesiser->getNumVoicesInList(); ++i)
            voice (i).voice.setSampleRate ((float) rate);

        sequencer->setSampleRate ((float) rate);
        synthesiser->setCurrentPlaybackSampleRate (rate);
        sampleRate = rate;
    }

    /** A change made on the message thread, as the editor makes it. */
    void set (const juce::String& id, float plainValue)
    {
        auto* p = host->state.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) const
    {
        auto* p = host->state.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    /** A plain saw with a fast, full envelope and an open filter. */
    void setPlainSaw()
    {
        set (ParameterIDs::SawAmp, 1.0f);
        set (ParameterIDs::ADSRAttack, 0.002f);
        set (ParameterIDs::ADSRDecay, 0.005f);
        set (ParameterIDs::ADSRSustain, 1.0f);
        set (ParameterIDs::ADSRRelease, 0.005f);
        set (ParameterIDs::VCAModAmount, 1.0f);
    }

    SynthVoice& voice (int index) { return *synthesiser->getVoiceFromList (index); }

    /** One processed block: the sequencer's parameters, the synthesiser with its MIDI, then
        the sequencer clock for every sample, as the processor runs them. */
    juce::AudioBuffer<float> process (const juce::MidiBuffer& midi, int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        processInto (buffer, midi);
        return buffer;
    }

    void processInto (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
    {
        const zandrel::ScopedAudioThread audioThread;
        const auto numSamples = buffer.getNumSamples();

        sequencer->updateParameters (numSamples);
        synthesiser->renderNextBlock (buffer, midi, 0, numSamples);

        for (int i = 0; i < numSamples; ++i)
            sequencer->clockSample (hostPosition++);
    }

    /** Renders seconds of sound in blocks of blockSize with no MIDI; returns channel 0 + 1. */
    std::vector<float> render (int numSamples, int blockSize = 256)
    {
        std::vector<float> out;
        out.reserve ((size_t) numSamples);

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - done);
            auto buffer = process ({}, n);

            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
        }

        return out;
    }

    /** One MIDI event as the only content of a short block. */
    void send (const juce::MidiMessage& message, int blockSize = 64)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        process (midi, blockSize);
    }

    void noteOn (int note, int velocity = 100, int channel = 1) { send (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity)); }
    void noteOff (int note, int channel = 1) { send (juce::MidiMessage::noteOff (channel, note)); }

    /** Lets parameter changes reach the engine and their ramps land. */
    void settle()
    {
        for (int i = 0; i < 16; ++i)
            process ({}, 64);
    }

    juce::ValueTree processorState { Constants::StateNodes::ProcessorStateNode };
    std::shared_ptr<juce::ValueTree> userState = std::make_shared<juce::ValueTree> (Constants::StateNodes::UserStateNode);
    std::unique_ptr<VoiceBufferBank> bank = std::make_unique<VoiceBufferBank>();
    zandrel::Value<int> keyboardHold { "Keyboard Hold Value", 0 };

    std::unique_ptr<Kortan_Sequencer> sequencer = std::make_unique<Kortan_Sequencer> (host->state, processorState, performanceUnit);
    std::unique_ptr<Synthesiser> synthesiser = std::make_unique<Synthesiser> (host->state, keyboardHold, performanceUnit, *sequencer);
    double sampleRate = hostRate;
    juce::int64 hostPosition = 0;
};

/** MIDI note number of a frequency at a 440 Hz reference (fractional). */
inline double noteOf (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

inline double hzOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

/** The pitch of a rendered stretch, as a MIDI note, from the strongest spectral peak
    between the given bounds. */
inline double measuredNote (const std::vector<float>& x, double loHz = 40.0, double hiHz = 4000.0)
{
    const auto spectrum = vellix::test::signal::magnitudeSpectrum (x.data(), x.size(), 15);
    return noteOf (vellix::test::signal::peakFrequency (spectrum, hostRate, loHz, hiHz));
}

inline double rmsOf (const std::vector<float>& x) { return vellix::test::signal::rms (x.data(), x.size()); }
} // namespace vellix::test::synth

namespace vellix::test::synth
{
/** What is heard around one key event: the level just before it, the level of its first
    20 ms (an envelope that starts again stands out against the sustain level before), and
    the pitch and level once it has settled. */
struct Heard
{
    double levelBefore = 0.0;
    double onsetLevel = 0.0;
    double settledLevel = 0.0;
    double note = 0.0;

    bool attacked() const { return onsetLevel > 4.0 * levelBefore + 0.05; }
    bool silent() const { return settledLevel < 1.0e-3; }
};

/** Keys as signed numbers: +n presses key n, -n releases it. */
inline juce::MidiMessage keyEvent (int key, int channel = 1)
{
    return key > 0 ? juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100)
                   : juce::MidiMessage::noteOff (channel, -key);
}

/** A key event of a phrase at the sample where it falls. */
struct KeyAt
{
    int sample;
    int key; // +n presses, -n releases
};

/** The phrase's events within [start, start + numSamples) as the MIDI of that block. */
template <typename Events>
juce::MidiBuffer keysInBlock (const Events& events, int start, int numSamples)
{
    juce::MidiBuffer midi;

    for (const auto& e : events)
        if (e.sample >= start && e.sample < start + numSamples)
            midi.addEvent (keyEvent (e.key), e.sample - start);

    return midi;
}

/** Plays a key event after the previous one has settled and listens to what follows. */
inline Heard playAndListen (SynthRig& rig, int key, double seconds = 0.35)
{
    const auto before = rig.render (2400); // 50 ms
    juce::MidiBuffer midi;
    midi.addEvent (keyEvent (key), 0);
    const auto n = (int) (seconds * hostRate);
    auto buffer = rig.process (midi, n);

    std::vector<float> after ((size_t) n);
    for (int i = 0; i < n; ++i)
        after[(size_t) i] = buffer.getSample (0, i) + buffer.getSample (1, i);

    Heard heard;
    heard.levelBefore = rmsOf (before);
    heard.onsetLevel = rmsOf ({ after.begin(), after.begin() + 960 });
    const std::vector<float> settled (after.begin() + (std::ptrdiff_t) (0.15 * hostRate), after.end());
    heard.settledLevel = rmsOf (settled);
    heard.note = heard.silent() ? -1.0 : measuredNote (settled);
    return heard;
}

/** An envelope that falls to a low sustain, so that a new attack is easy to hear. */
inline void setPluckedSaw (SynthRig& rig)
{
    rig.setPlainSaw();
    rig.set (ParameterIDs::ADSRDecay, 0.03f);
    rig.set (ParameterIDs::ADSRSustain, 0.05f);
    rig.set (ParameterIDs::ADSRRelease, 0.01f);
}
} // namespace vellix::test::synth
