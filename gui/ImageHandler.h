#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace zandrel::zdl
{
class CPTFile;
}

/** The interface's image source: turns a key, an entry's path inside the image
    archive, into an image.

    A missing or unreadable archive is not an error here: every request then gives
    a null image and the editor draws without it. Message thread only.
*/
class ImageHandler
{
public:
    /** Opens the archive at getPathToCPT(); never throws. */
    ImageHandler();
    ~ImageHandler();

    /** The image stored under the key, or a null image. */
    juce::Image getImage (juce::String key) const;

    /** Where the archive is installed. */
    static juce::String getPathToCPT();

private:
    bool archiveFailed = false;
    std::unique_ptr<zandrel::zdl::CPTFile> archive;

    JUCE_DECLARE_NON_COPYABLE (ImageHandler)
};
