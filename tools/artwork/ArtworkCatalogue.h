#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vellix::artwork
{
/** Where a generated picture goes. */
enum class Destination
{
    archive, // packed into data.cpt5, fetched by key
    loose, // installed in the loose images folder beside the archive
    binary // compiled into the plug-in
};

/** One picture the generator draws: its path (the archive key, the loose file's relative
    path or the embedded file's name), its frame size and frame count. A picture of several
    frames is a vertical strip, frame 0 on top; two-state pictures count as two frames. */
struct Picture
{
    const char* path;
    Destination destination;
    int frameWidth;
    int frameHeight;
    int numFrames;
};

const std::vector<Picture>& pictures();

/** The SVG icons compiled into the plug-in (file names). */
const juce::StringArray& svgIcons();

/** The folder below the generator's output folder that holds each destination's files. */
juce::String folderFor (Destination destination);
} // namespace vellix::artwork
