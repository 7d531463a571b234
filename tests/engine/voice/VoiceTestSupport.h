#pragma once

#include "engine/PelmontVoice.h"
#include "engine/SequencerVoiceInterface.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/TimeUnit.h"
#include "parameters/VoiceBufferBank.h"
#include "parameters/VellixParameterLayout.h"

#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vellix::test::voice
{
constexpr double hostRate = 48000.0;

/** A sequencer that binds nothing. */
class NoSequencer final : public SequencerVoiceInterface
{
public:
    const std::vector<zandrel::Parameter*>& getParameterList() const override { return none; }

private:
    std::vector<zandrel::Parameter*> none;
};

/** Stands in for the synthesiser's wrapper as the voice's owner. */
class OwnerVoice final : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override { }
    void stopNote (float, bool) override { }
    void pitchWheelMoved (int) override { }
    void controllerMoved (int, int) override { }
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override { }
};

struct Stereo
{
    std::vector<float> left, right;

    std::vector<float> sum() const
    {
        std::vector<float> s (left.size());
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = left[i] + right[i];
        return s;
    }
};

/** One voice built the way the processor builds it: the real parameter layout, the
    processor's time units, the shared scratch buffers and the synthesiser's last-voice value.

    Cross-modulated parameters set before build() are delivered at the first block; plain
    ones are only delivered when they change, so set those after build(). */
struct VoiceRig : LayoutHost
{
    explicit VoiceRig (int index = 0)
        : voiceIndex (index)
    {
        userState->setProperty (Constants::StateNodes::GlobalTuning, 440, nullptr);
    }

    /** A change made on the message thread, as the editor makes it. */
    void set (const juce::String& id, float plainValue) { setPlain (id, plainValue); }

    /** A plain, fast saw: instant envelope at full sustain, open filter. */
    void setPlainSaw()
    {
        set ("SawAmp", 1.0f);
        set ("ADSRAttack", 0.005f);
        set ("ADSRDecay", 0.005f);
        set ("ADSRSustain", 1.0f);
        set ("ADSRRelease", 0.005f);
        set ("VCAModAmount", 1.0f);
    }

    /** As the processor builds a voice and then prepares it; a rate of 0 leaves it unprepared. */
    PelmontVoice& build (double rate = hostRate)
    {
        voice = std::make_unique<PelmontVoice> (voiceIndex, *bank, host->state, userState, xmodUnit, lfoUnit,
                                                lastAllocated, sequencer);
        voice->ownerVoice = &owner;

        if (rate > 0.0)
            voice->setSampleRate ((float) rate);

        return *voice;
    }

    /** As the synthesiser starts a note: velocity 2 x MIDI velocity / 127. */
    void noteOn (int note, float velocity = 1.0f)
    {
        const zandrel::ScopedAudioThread audioThread;
        voice->noteOn (note, velocity);
    }

    /** As the wrapper releases a key in Poly mode. */
    void releaseKey (int note)
    {
        const zandrel::ScopedAudioThread audioThread;
        auto& v = *voice;

        if (v.keyboard.note_off (note))
        {
            v.requestGateOff();

            if (v.keyboard.trigger_state == zandrel::ohm::mppi::Keyboard::lastKeyReleased)
                v.releaseModulationEnvelopes (true);
        }

        v.keyboard.clear();
        v.currentNote = -1;
    }

    /** Renders in host blocks of the given size. */
    Stereo render (int numSamples, int hostBlock = 256)
    {
        Stereo out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
        renderInto (out, 0, numSamples, hostBlock);
        return out;
    }

    /** Renders in host blocks whose lengths follow the list, repeating its last entry. */
    Stereo renderInBlocks (int numSamples, const std::vector<int>& blocks)
    {
        Stereo out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
        const zandrel::ScopedAudioThread audioThread;

        for (int done = 0, k = 0; done < numSamples; ++k)
        {
            const auto n = std::min (blocks[(size_t) std::min<int> (k, (int) blocks.size() - 1)], numSamples - done);
            voice->processBlock (n, out.left.data() + done, out.right.data() + done);
            done += n;
        }

        return out;
    }

    void renderInto (Stereo& out, int start, int numSamples, int hostBlock)
    {
        const zandrel::ScopedAudioThread audioThread;

        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (hostBlock, numSamples - done);
            voice->processBlock (n, out.left.data() + start + done, out.right.data() + start + done);
            done += n;
        }
    }

    const int voiceIndex;

    std::unique_ptr<VoiceBufferBank> bank = std::make_unique<VoiceBufferBank>();
    std::shared_ptr<juce::ValueTree> userState = std::make_shared<juce::ValueTree> ("userState");
    zandrel::Value<juce::SynthesiserVoice*> lastAllocated { Constants::StateNodes::LastAllocatedVoice, nullptr };
    NoSequencer sequencer;
    OwnerVoice owner;
    std::unique_ptr<PelmontVoice> voice;
};

inline int samplesIn (double seconds) { return (int) std::lround (seconds * hostRate); }

inline std::vector<float> slice (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    const auto a = (size_t) samplesIn (fromSeconds);
    const auto b = std::min (x.size(), (size_t) samplesIn (toSeconds));
    return { x.begin() + (std::ptrdiff_t) a, x.begin() + (std::ptrdiff_t) b };
}

/** MIDI note number of a frequency at a 440 Hz reference (fractional). */
inline double noteOf (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

inline double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, (double) std::abs (a[i] - b[i]));
    return d;
}
} // namespace vellix::test::voice
