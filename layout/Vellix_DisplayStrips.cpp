/*
 * Holds the single table of display strips and the reverb preset menu texts, each built on first
 * use and kept for the program's life. Note names come from ParameterValueTexts.
 */
#include "layout/Vellix_DisplayStrips.h"

#include "parameters/ParameterValueTexts.h"

namespace Vellix_DisplayStrips
{
const std::vector<Strip>& strips()
{
    // A strip covers firstValue to firstValue + numFrames - 1. For example, the note display
    // covers notes 21 to 128, and the reverb preset covers values 0 to 4, one per menu item.
    static const std::vector<Strip> table {
        { "3D/vellix-displays/bend-range.png", "BendRange", TextSource::parameterText, 1, 24, 79, 62 },
        { "3D/vellix-displays/polyphony.png", "Polyphony", TextSource::parameterText, 1, 6, 79, 62 },
        { "3D/vellix-displays/reverb-preset.png", "ReverbPreset", TextSource::reverbPreset, 0, 5, 79, 62 },
        { "3D/vellix-displays/note-mode.png", "Step1Note", TextSource::noteName, 21, 108, 53, 45 },
        { "3D/vellix-displays/velo-mode.png", "Step1Velocity", TextSource::parameterText, 0, 128, 53, 45 },
        { "3D/vellix-displays/note-mode-wide.png", "SequencerRandomiseKey", TextSource::parameterText, 0, 49, 89, 45 },
    };
    return table;
}

const juce::StringArray& reverbPresetMenuItems()
{
    static const juce::StringArray items { "1 (Slapback)", "2 (Small)", "3 (Medium)", "4 (Large)", "5 (Huge)" };
    return items;
}

juce::String noteName (int note)
{
    return ParameterValueTexts::noteWithOctaveText (note);
}
} // namespace Vellix_DisplayStrips
