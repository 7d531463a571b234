#pragma once

#include "parameters/ParameterIDs.h"
#include "parameters/Value.h"

#include <array>

/** A voice's share of the vintage tuning spread: the synthesiser writes vintageValue
    (vintageTable[vintageIndex] x 0.1 x the Vintage setting) and the voice's oscillator
    stage detunes VCO 1 by pitchDeviation x vintageValue semitones. */
struct VintageMod
{
    explicit VintageMod (int voiceIndex) noexcept
        : vintageIndex (voiceIndex)
    {
    }

    // The same in every voice; a voice reads the entry at its own index.
    std::array<float, 8> vintageTable { 1.1022850f, 0.9920730f, 1.1065990f, 1.1311181f,
                                        0.9150880f, 1.1042759f, 0.8949160f, 0.9406700f };
    int vintageIndex;
    zandrel::Value<float> vintageValue { juce::Identifier (ParameterIDs::Vintage), 0.0f };
    float pitchDeviation = -1.865036f;

    JUCE_DECLARE_NON_COPYABLE (VintageMod)
};
