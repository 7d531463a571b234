// SessionState.cpp includes juce_audio_processors, and with it the GUI modules' headers, but
// the reader needs none of their code. Building those modules with clang would cost minutes,
// so the two symbols its object file refers to are defined here instead.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>

// The named colours in juce_Colours.h are constructed at start-up in every file that
// includes the header; as in juce_graphics, the argument is 0xAARRGGBB.
juce::Colour::Colour (uint32 col) noexcept
    : argb ((uint8) (col >> 24), (uint8) (col >> 16), (uint8) (col >> 8), (uint8) col)
{
}

// Only SessionState::writeBlock calls this, and the fuzzer never writes a block.
void juce::AudioProcessor::copyXmlToBinary (const XmlElement&, MemoryBlock&)
{
    std::fputs ("The session fuzzer does not write blocks\n", stderr);
    std::abort();
}
