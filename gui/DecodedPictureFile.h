#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture's decoded pixels kept in the extraction cache beside the extracted file, so that
    later editors, in this process or another, map them instead of decoding the file again.

    A mapped picture costs memory only for the parts that are drawn (a film strip shows one
    frame at a time), and processes share it. The file is written once, to a temporary file
    moved into place, and never changed afterwards, so a mapping stays valid while it is held.
    Its header records the layout; a file whose header or size does not match is not used.
    Only pixel layouts of this machine are read back (the byte order is part of the header).
    The first pixels written for an archive remove those kept for other archives (the folders
    of its earlier versions), which would otherwise pile up with every update. */
namespace DecodedPictureFile
{
/** Where the decoded pixels of an extracted file are kept. */
juce::File beside (const juce::File& extractedFile);

/** The picture mapped from the file; a null image when it is missing, not a regular file, or
    not a decoded picture of this layout. Any thread. */
juce::Image read (const juce::File& file);

/** Writes the picture's pixels into the folder of its extracted file; false when they could not
    be written. Any thread. */
bool write (const juce::Image& picture, const juce::File& file);
} // namespace DecodedPictureFile
