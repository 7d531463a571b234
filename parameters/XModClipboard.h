#pragma once

#include "parameters/Clipboard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <utility>

/** Holds the cross-modulation settings (the 14 sub-parameters) of one parameter and writes
    them onto the sub-parameters of another as a single undoable step.

    Lives on the message thread: the cross-modulation panel copies into it, moves its target
    and calls paste.
*/
class XModClipboard : public Clipboard<std::array<std::pair<juce::String, float>, 14>>
{
public:
    using Content = std::array<std::pair<juce::String, float>, 14>;

    explicit XModClipboard (juce::AudioProcessorValueTreeState& state);
    ~XModClipboard() override = default;

    /** Fills the clipboard from the sub-parameters of `source` (a modulatable base parameter). */
    void copyFrom (const juce::RangedAudioParameter& source);

    /** Writes the copied settings onto the sub-parameters of `target`. */
    void paste() override;

    /** Per sub-parameter: its suffix and its normalised value. */
    Content content;
    bool hasContent = false;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::RangedAudioParameter* target = nullptr;

private:
    /** The shape ranges differ between parameters (0..9 or 0..5), so a normalised shape
        would land on another shape after a paste: the copy keeps the plain shape too, with
        the normalised value it belonged to, in case the entries were written directly since. */
    struct CopiedShape
    {
        float normalised, plain;
    };

    std::optional<CopiedShape> copiedShape;

    void flushToUndoHistory();
};
