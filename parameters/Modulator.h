#pragma once

#include "parameters/Parameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace zandrel
{
class ParameterQueue;
class XModParameter;

namespace ohm::mppi
{
class TimeUnit;
}

/** One of the two private modulators of a cross-modulated parameter: it holds the settings
    of seven host sub-parameters, the enable logic and the note-independent state. The owning
    XModParameter reads and advances it once per block.

    Everything here runs on the audio thread, except attachParameters (stage construction).
*/
class Modulator
{
public:
    Modulator (XModParameter& owner, ohm::mppi::TimeUnit& timeUnit);
    virtual ~Modulator();

    /** Binds the seven sub-parameters, ids baseId + suffix, in table order. */
    virtual void attachParameters (juce::AudioProcessorValueTreeState& state, const juce::String& baseId) = 0;

    /** The present contribution to the owner's modulation. */
    virtual float getValue() = 0;

    virtual void setSampleRate (float rate) = 0;

    /** Advances by numSamples; does nothing while disabled. */
    virtual void tick (float numSamples) = 0;

    /** Back to rest. */
    virtual void clearBuffers() = 0;

    /** Re-delivers the tempo-dependent sub-parameters, so their seconds follow the tempo. */
    virtual void updateTempo() = 0;

    /** Marks the modulation started; queues the owner when this modulator contributes. */
    virtual void startTicking();

    /** Binds one sub-parameter against the owning stage's FIFOs. */
    void initialiseParameter (juce::AudioProcessorValueTreeState& state,
                              Parameter& parameter,
                              const juce::String& id,
                              std::function<void (float)> handler);

    XModParameter* const owner;
    std::vector<Parameter*> subParameters;
    float sampleRate = 48000.0f;
    float enableThreshold = 0.001f; // the LFO's depth switches it on above this
    float amount = 0.0f;
    bool enabled = false;
    ParameterQueue* stageChangeQueue = nullptr;
    ParameterQueue* stageTickQueue = nullptr;
    bool ticking = false;

protected:
    /** Stores a new amount and handles a change of the enable state: switching off drops the
        owner's ramp at once, switching on while started queues the owner. */
    void setAmount (float newAmount, float threshold);

    /** Seconds of a time in beats at the tempo in effect. */
    float beatsToSeconds (float beats) const;

    /** One ramp step of a sub-parameter, handed to its handler. */
    static void redeliver (Parameter& parameter);

    ohm::mppi::TimeUnit& timeUnit;

private:
    JUCE_DECLARE_NON_COPYABLE (Modulator)
};
} // namespace zandrel
