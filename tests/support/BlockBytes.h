#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A block's bytes, for comparing: MemoryBlock's own comparison hands two empty blocks'
    null pointers to memcmp. */
inline std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
{
    if (block.isEmpty())
        return {};

    const auto* first = static_cast<const juce::uint8*> (block.getData());
    return { first, first + block.getSize() };
}
