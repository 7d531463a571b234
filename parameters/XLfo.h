#pragma once

#include "parameters/LfoModule.h"
#include "parameters/Modulator.h"
#include "parameters/RampedQueueableParameter.h"
#include "parameters/StaticParameter.h"

#include <array>
#include <cstdint>

namespace zandrel
{
/** The private LFO of a cross-modulated parameter: rate in beats of the time unit, depth,
    shape, sample-and-hold, smoothing, phase restart on note-on and a fade-in.
*/
class XLfo : public Modulator
{
public:
    XLfo (XModParameter& owner, ohm::mppi::TimeUnit& timeUnit);
    ~XLfo() override;

    void attachParameters (juce::AudioProcessorValueTreeState& state, const juce::String& baseId) override;
    float getValue() override;
    void setSampleRate (float rate) override;
    void tick (float numSamples) override;
    void clearBuffers() override;
    void updateTempo() override;

    /** Selects the module's shape and output sign for a shape code (0 .. 9; anything else is a sine). */
    void setShapeCode (int code);

    /** The shape code of a value of the generic shape sub-parameter; out of range gives the sine. */
    int getShapeCodeForValue (float value) const noexcept;

    /** Seeds the noise and chaos shapes from the parameter this LFO belongs to and the index of
        its owner among others like it (the voice), so that instances in one state agree. */
    void setSeedIndex (int index) noexcept;

    /** The module's output with its sign and fade applied; 0 while off. */
    float getShapedOutput() const noexcept;

    std::array<int, 10> shapeTable { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    ohm::dsp::LfoModule lfo;
    float fadeSampleRate = 44100.0f;
    float fadeInTime = 0.0f;
    float fadeStartLevel = 0.001f;
    double fadeGain = 1.0;
    double fadeMultiplier = 1.0;
    float outputSign = 1.0f;
    float resyncPhase = 0.0f;
    int resyncThresholdPercent = 99;
    bool freeRun = false;

    RampedQueueableParameter lfoRate, lfoDepth;
    StaticParameter lfoShape;
    RampedQueueableParameter lfoSampleHold, lfoSmoothing, lfoResync, lfoFadeIn;

    /** A fade shorter than one sample is no fade at all. */
    bool fadeIsShorterThanOneSample() const noexcept;

private:
    std::uint32_t seedBase = 0; // from the owning parameter's identifier
    void updateFadeMultiplier();
};
} // namespace zandrel
