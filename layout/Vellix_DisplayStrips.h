#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The film-strip displays of the editor: which strip shows which value, and the text each
    frame carries. The artwork generator draws the frames from these texts and the panels show
    frame (value - firstValue), so picture and value cannot drift apart.
*/
namespace Vellix_DisplayStrips
{
/** Where a frame's text comes from. */
enum class TextSource
{
    parameterText, // what the parameter itself prints for the value
    noteName, // the note's name, from the parameters' pitch names
    reverbPreset // the preset menu's item
};

struct Strip
{
    const char* key; // archive key of the strip
    const char* parameterId; // the parameter shown (or the state property for the reverb preset)
    TextSource source;
    int firstValue; // the value frame 0 shows
    int numFrames;
    int frameWidth;
    int frameHeight;
};

const std::vector<Strip>& strips();

/** The five items of the reverb preset menu, in value order ("1 (Slapback)" ...). */
const juce::StringArray& reverbPresetMenuItems();

/** A MIDI note's name with its octave, middle C (60) being "C4". */
juce::String noteName (int note);
} // namespace Vellix_DisplayStrips
