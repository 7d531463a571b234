#pragma once

#include "tools/vellixhost/Render.h"

namespace vellix::host
{
/** The demo `make demo` renders: a sound of its own, four held chords under a filter sweep, then an eight-step
    sequencer phrase, then the tail. Parameters are found by name; one the plug-in does not
    have is skipped with a warning. */
struct Demo
{
    Score score;
    juce::int64 numSamples = 0;
    juce::StringArray warnings;
};

Demo makeDemo (const HostedPlugin& plugin, double sampleRate);

/** The normalised value of an integer parameter with this range. */
float integerToNormalised (int value, int minimum, int maximum);
} // namespace vellix::host
