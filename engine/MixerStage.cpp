/*
 * Derives a voice's filter cutoff from the smoothed base cutoff plus octave offsets, and sets the
 * amplifier's velocity-scaled level target.
 */
#include "engine/MixerStage.h"

#include <cmath>

MixerStage::~MixerStage() = default;

float MixerStage::updateCutoff (int numSamples) noexcept
{
    // The base is read before advancing, so the whole block uses the ramp's value at its start.
    const auto base = cutoffRamp.getValue();
    cutoffRamp.advance (numSamples);

    const auto octaves = (double) (modulationExponent + velocityCutoffOffset);

    // The exponential again only when its inputs moved.
    if (! (octaves == cutoffOctaves && base == cutoffBase))
    {
        cutoffOctaves = octaves;
        cutoffBase = base;
        // exp(octaves × ln 2) is 2^octaves: a 1000 Hz base with 1 octave gives 2000 Hz.
        cutoffProduct = (float) (std::exp (octaves * 0.69314718055994530942) * (double) base);
    }

    const auto f = cutoffProduct;

    // Written so that a NaN also takes the limit.
    const auto fc = f < maxCutoff ? f : maxCutoff;

    filter.setCutoff (fc);
    cutoffDirty = false;
    return fc;
}

void MixerStage::updateVelocityCutoffOffset() noexcept
{
    // Full velocity (1) adds no offset; velocity 0.5 with amount 1 gives −1.5 octaves.
    velocityCutoffOffset = (filterVelocity - 1.0f) * cutoffVelocityAmount * 3.0f;
    cutoffDirty = true;
}

void MixerStage::retargetVcaLevel() noexcept
{
    vcaLevelRamp.setTarget (((noteVelocity * noteVelocity - 1.0f) * vcaVelocityAmount + 1.0f) * vcaEnvDepth);
}
