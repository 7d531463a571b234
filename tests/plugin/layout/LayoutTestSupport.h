/*
 * Adds two text helpers to the layout host fixture: textOf normalises a plain value and asks the
 * parameter for its display text, and valueOf parses typed text and maps the result back to a
 * plain value.
 */
#pragma once

#include "parameters/TimeUnit.h"
#include "parameters/VellixParameterLayout.h"
#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace vellix::test
{
struct LayoutFixture : LayoutHost
{
    juce::String textOf (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), 0);
    }

    /** The plain value a typed text sets. */
    float valueOf (const juce::String& id, const juce::String& text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace vellix::test
