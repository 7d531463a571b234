#include "parameters/XLfo.h"

#include "parameters/ModulatorMath.h"
#include "parameters/XModParameterIDs.h"

#include <cmath>

namespace zandrel
{
namespace
{
struct ShapeSetting
{
    int moduleType;
    float sign;
};

// Per shape code: the module's shape number and the sign of its output. The codes follow the
// generic shape names, value for value ("Red Noise" 8, "Brown Noise" 9).
constexpr ShapeSetting shapeSettings[] = {
    { 0, 1.0f }, // sine
    { 1, 1.0f }, // triangle
    { 2, 1.0f }, // square
    { 3, 1.0f }, // rising saw
    { 4, 1.0f }, // rising half-cosine
    { 3, -1.0f }, // falling saw
    { 4, -1.0f }, // falling half-cosine
    { 10, 1.0f }, // chaotic sine
    { 7, 1.0f }, // red noise: two low-passes
    { 6, 1.0f }, // brown noise: one low-pass
};
} // namespace

XLfo::XLfo (XModParameter& ownerToUse, ohm::mppi::TimeUnit& timeUnitToUse)
    : Modulator (ownerToUse, timeUnitToUse)
{
}

XLfo::~XLfo() = default;

void XLfo::attachParameters (juce::AudioProcessorValueTreeState& state, const juce::String& baseId)
{
    namespace ids = XModParameterIDs;

    // String hashes are computed from the characters alone: the same in every instance and run.
    seedBase = (std::uint32_t) baseId.hashCode();
    setSeedIndex (0);

    initialiseParameter (state, lfoRate, baseId + ids::LfoRate, [this] (float beats)
                         { lfo.set_period (beatsToSeconds (beats)); });

    initialiseParameter (state, lfoDepth, baseId + ids::LfoDepth, [this] (float depth)
                         {
                             // Switching the LFO on starts it from the top of its cycle.
                             if (amount <= enableThreshold && depth > enableThreshold)
                                 lfo.set_phase (0.0);

                             setAmount (depth, enableThreshold); });

    initialiseParameter (state, lfoShape, baseId + ids::LfoShape, [this] (float value)
                         { setShapeCode (getShapeCodeForValue (value)); });
    initialiseParameter (state, lfoSampleHold, baseId + ids::LfoSampleHold, [this] (float fraction)
                         { lfo.set_snh (fraction); });
    initialiseParameter (state, lfoSmoothing, baseId + ids::LfoSmoothing, [this] (float fraction)
                         { lfo.set_smooth (fraction); });

    initialiseParameter (state, lfoResync, baseId + ids::LfoResync, [this] (float phase)
                         {
                             freeRun = phase >= (float) resyncThresholdPercent / 100.0f;

                             if (! freeRun)
                                 resyncPhase = phase; });

    initialiseParameter (state, lfoFadeIn, baseId + ids::LfoFadeIn, [this] (float beats)
                         {
                             fadeInTime = beatsToSeconds (beats);
                             updateFadeMultiplier(); });
}

int XLfo::getShapeCodeForValue (float value) const noexcept
{
    // An unchecked index would read outside the table: anything out of range is the sine.
    if (! (value > -1.0f && value < (float) shapeTable.size()))
        return 0;

    return shapeTable[(size_t) value];
}

void XLfo::setShapeCode (int code)
{
    const auto setting = juce::isPositiveAndBelow (code, (int) std::size (shapeSettings)) ? shapeSettings[code]
                                                                                          : shapeSettings[0];
    outputSign = setting.sign;

    if (lfo.get_type() != setting.moduleType)
        lfo.set_type (setting.moduleType);
}

void XLfo::setSeedIndex (int index) noexcept
{
    lfo.set_seed (ohm::dsp::modulator_math::seed_for (seedBase, (std::uint32_t) index));
}

float XLfo::getShapedOutput() const noexcept
{
    if (! (amount > 0.0f && enabled))
        return 0.0f;

    return (float) ((double) (lfo.get_val() * outputSign) * fadeGain);
}

float XLfo::getValue()
{
    return amount * getShapedOutput();
}

bool XLfo::fadeIsShorterThanOneSample() const noexcept
{
    return fadeInTime * fadeSampleRate < 1.0f;
}

void XLfo::updateFadeMultiplier()
{
    // Grows the gain from 0.001 to 1 in exactly fadeInTime seconds.
    fadeMultiplier = fadeIsShorterThanOneSample()
        ? 1.0
        : std::exp (-std::log (0.001) / ((double) fadeInTime * (double) fadeSampleRate));
}

void XLfo::setSampleRate (float rate)
{
    sampleRate = rate;

    for (auto* parameter : subParameters)
        parameter->setSampleRate (rate);

    lfo.set_sample_freq (rate);
    fadeSampleRate = rate;
    updateFadeMultiplier();
}

void XLfo::tick (float numSamples)
{
    if (! enabled)
        return;

    const auto samples = (long) numSamples;

    if (fadeGain < 1.0)
        fadeGain = juce::jmin (1.0, fadeGain * ohm::dsp::modulator_math::pow_by_squaring (fadeMultiplier, (std::int64_t) samples));

    lfo.tick (samples);
}

void XLfo::clearBuffers()
{
    // The module's hold position and held value stay as they are.
    auto& shape = lfo.get_oscillator();
    shape.do_clear_buffers();
    shape.do_set_phase (0.0);
    fadeGain = fadeIsShorterThanOneSample() ? 1.0 : (double) fadeStartLevel;
}

void XLfo::updateTempo()
{
    redeliver (lfoRate);
    redeliver (lfoFadeIn);
}
} // namespace zandrel
