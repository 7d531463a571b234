#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Runs a user action that writes host parameters as one undo step of its own.

    The parameter state enters parameter changes into the undo history when it copies them
    into its tree (on its timer, or when asked for a copy). Copying it before and after the
    action, with a new transaction on both sides, keeps earlier edits out of this step and
    this action's changes out of the next one. Message thread. */
inline void inOwnUndoStep (juce::AudioProcessorValueTreeState& tree, const std::function<void()>& action)
{
    auto* undo = tree.undoManager;

    if (undo != nullptr)
    {
        [[maybe_unused]] const auto flushed = tree.copyState();
        undo->beginNewTransaction();
    }

    action();

    if (undo != nullptr)
    {
        [[maybe_unused]] const auto flushed = tree.copyState();
        undo->beginNewTransaction();
    }
}
