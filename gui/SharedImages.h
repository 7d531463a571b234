#pragma once

#include <juce_graphics/juce_graphics.h>

/** The process's store of decoded and drawn pictures, used in place of the framework's image
    cache. That one keeps a timer running while it holds pictures, and the framework's shutdown
    deletes it on whichever thread releases the last plug-in instance (a host's own thread),
    which stops a running timer off the message thread. This store has no timer: a picture
    nothing else holds is dropped once it has gone unused for a few seconds, checked whenever
    a picture is added, unless a Keeper exists, and whatever remains goes with the framework's
    shutdown. Any thread. */
namespace SharedImages
{
/** The picture stored under the hash code, or a null image. */
juce::Image getFromHashCode (juce::int64 hashCode);

/** Stores a valid picture under the hash code. */
void addImageToCache (const juce::Image& image, juce::int64 hashCode);

/** What a picture decoded from the file is stored under: it changes when the file does. */
juce::int64 hashCodeOf (const juce::File& file);

/** The picture in a regular file, decoded now; a null image for anything else. */
juce::Image decodeFile (const juce::File& file);

/** The picture in the file, decoded once while it is held or recently used; a null image when
    the file is not a regular file or does not read as a picture. */
juce::Image getFromFile (const juce::File& file);

/** The picture in a block of memory that lives as long as the process (embedded data), decoded
    once while it is held or recently used. */
juce::Image getFromMemory (const void* imageData, int dataSize);

/** While one exists the store drops nothing, so that an editor opened later finds what an
    earlier one or the background decoding left. When the last one goes, every picture nothing
    else holds is dropped. Any thread. */
class Keeper
{
public:
    Keeper();
    ~Keeper();

    JUCE_DECLARE_NON_COPYABLE (Keeper)
};
} // namespace SharedImages
