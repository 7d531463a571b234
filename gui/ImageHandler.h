#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace zandrel::zdl
{
class CPTFile;
}

/** The interface's image source: turns a key, an entry's path inside the image
    archive, into an image. An entry is extracted into the per-user cache and decoded there
    once for every later process: the decoded pixels are kept beside the extracted file and
    mapped from then on (DecodedPictureFile).

    A missing or unreadable archive is not an error here: every request then gives
    a null image and the editor draws without it. Message thread only.
*/
class ImageHandler
{
public:
    /** The archive at getPathToCPT() is opened when a picture is first asked for, and again
        when that place or the file there changes, so the handler every control shares never keeps what was
        (not) installed when the library was loaded. Never throws. */
    ImageHandler();
    ~ImageHandler();

    /** The image stored under the key, or a null image. */
    juce::Image getImage (juce::String key) const;

    /** False when pictures would come from the archive and there is none at getPathToCPT()
        or it does not read as one: every picture is then null. */
    bool isArchiveReadable() const;

    /** What an editor shows in place of its pictures when the archive is not readable. */
    static juce::String describeUnreadableArchive();

    /** Where the archive is installed. */
    static juce::String getPathToCPT();

    /** A loose picture from the installed images folder, through the image cache;
        a null image when the file is missing or not a regular file. */
    static juce::Image getLooseImage (const juce::String& relativePath);

    /** Replaces where every picture comes from, archive keys and loose files alike, for
        the whole process (an empty source restores the archive and the folder). Builds
        without the artwork and tests that paint coded pictures use it. Message thread only. */
    using Source = std::function<juce::Image (const juce::String& key)>;
    static void setSource (Source newSource);

    /** Whether a replacement source is installed. */
    static bool hasSource();

    /** Off: every picture is decoded from its extracted file in every process, and no decoded
        pixels are kept in the extraction cache (benchmarks compare the two ways). Any thread. */
    static void setKeepingDecodedPictures (bool shouldKeep);

    /** Extracts and decodes the picture stored under the key into the picture store, unless
        another thread has that key in hand. getImage waits for a key in hand rather than read
        it a second time. Any thread, each with an archive reader of its own. */
    static void loadAhead (zandrel::zdl::CPTFile& archive, const juce::String& key);

private:
    zandrel::zdl::CPTFile* openArchive() const;

    mutable juce::String openedPath;
    mutable juce::Time openedModified;
    mutable juce::int64 openedSize = -1;
    mutable std::unique_ptr<zandrel::zdl::CPTFile> archive;

    JUCE_DECLARE_NON_COPYABLE (ImageHandler)
};
