#pragma once

#include "parameters/RampedParameter.h"
#include "parameters/XAdsr.h"
#include "parameters/XLfo.h"

#include <atomic>
#include <functional>
#include <vector>

namespace zandrel
{
namespace ohm::mppi
{
class TimeUnit;
}

/** How a cross-modulated parameter combines its base value b with its modulation m. */
enum class XModParameterType
{
    Additive = 0, // m × scale + b
    Exponential = 1, // b × 2^(m × scale)
    Proportional = 2, // b × (m × scale + 1)
};

/** A ramped parameter with its own LFO and envelope.

    In every block in which it is active it advances both modulators by the block length, sums
    their outputs, combines that with the ramped base value and delivers one value to its
    owner. It keeps itself in the stage's tickQueue while the base value moves or a started
    modulator contributes, and leaves the queue by itself once nothing is left to do.
*/
class XModParameter : public RampedParameter
{
public:
    /** a / b is the modulation scale; type picks the combine rule. */
    XModParameter (ohm::mppi::TimeUnit& timeUnit, int a, int b, XModParameterType type);
    ~XModParameter() override;

    void attachToValueTreeParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id) override;
    void tick (float numSamples) override;
    void hostValueChanged (float newNormalisedValue) override;
    void setSampleRate (float rate) override;
    void killRamp() override;

    /** The last combined value. */
    float getValue() override;

    /** A note starts: LFO restart (unless free-running), fade-in restart, envelope attack
        from its present level, velocity; both modulators start. Audio thread. */
    virtual void noteOn (int noteNumber, float velocity);

    /** Starts both modulators without touching their state. Audio thread. */
    virtual void startTicking();

    /** Combines a base value with a modulation by this parameter's rule. */
    float combineValues (float base, float modulation) const;

    std::atomic<bool> tickedThisBlock { false };
    bool* ownerTicked = nullptr; // raised with tickedThisBlock, so the owner clears only after a tick
    std::function<float (float, float)> combine;
    ohm::mppi::TimeUnit& timeUnit;
    XLfo xLfo;
    XAdsr xAdsr;
    float finalValue = 0.0f;
    std::atomic<bool> baseDirty { true };
    bool clampToRange = true;
    float modScale;
    int tickMultiplier = 1;
    float modulationSampleRate = 48000.0f;
    std::vector<Parameter*> subParameters;

protected:
    void updateFinalValue();

private:
    float clampToHostRange (float value) const noexcept;
};
} // namespace zandrel
