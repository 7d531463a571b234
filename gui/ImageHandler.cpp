#include "gui/ImageHandler.h"

#include "gui/DecodedPictureFile.h"
#include "gui/Paths.h"
#include "gui/SharedImages.h"
#include "modules/SharedLib/CPT/zdlCPTFile.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace
{
/** Keys being extracted and decoded now, on any thread. The message thread and the threads
    decoding ahead may want the same key at once: the second waits, then finds the file
    extracted and the picture in the store. */
class KeysInHand
{
public:
    void take (const juce::String& key)
    {
        std::unique_lock<std::mutex> lock (mutex);
        released.wait (lock, [&]
                       { return keys.count (key) == 0; });
        keys.insert (key);
    }

    bool tryTake (const juce::String& key)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return keys.insert (key).second;
    }

    void give (const juce::String& key)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            keys.erase (key);
        }

        released.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    std::set<juce::String> keys;
};

KeysInHand& keysInHand()
{
    static KeysInHand keys;
    return keys;
}

std::atomic<bool> decodedPicturesKept { true };

juce::Image loadTakenKey (zandrel::zdl::CPTFile& archive, const juce::String& key)
{
    juce::File extracted;

    try
    {
        extracted = archive.GetJuceFileForPath (key);
    }
    catch (const zandrel::zdl::Exception&)
    {
        return {};
    }

    if (extracted == juce::File())
        return {};

    // The store is keyed by the extracted file, whose name carries the archive's identity, so a
    // held picture is handed out again without reading anything.
    const auto hashCode = SharedImages::hashCodeOf (extracted);

    if (auto stored = SharedImages::getFromHashCode (hashCode); stored.isValid())
        return stored;

    if (! decodedPicturesKept)
        return SharedImages::getFromFile (extracted);

    const auto decodedFile = DecodedPictureFile::beside (extracted);
    auto picture = DecodedPictureFile::read (decodedFile);

    if (! picture.isValid())
    {
        // Decoded once for every later editor; this one takes the mapped pixels too, which
        // cost memory only where they are drawn.
        picture = SharedImages::decodeFile (extracted);

        if (DecodedPictureFile::write (picture, decodedFile))
            if (auto mapped = DecodedPictureFile::read (decodedFile); mapped.isValid())
                picture = mapped;
    }

    SharedImages::addImageToCache (picture, hashCode);
    return picture;
}

ImageHandler::Source& replacementSource()
{
    static ImageHandler::Source source;
    return source;
}
} // namespace

void ImageHandler::setSource (Source newSource)
{
    replacementSource() = std::move (newSource);
}

bool ImageHandler::hasSource()
{
    return replacementSource() != nullptr;
}

void ImageHandler::setKeepingDecodedPictures (bool shouldKeep)
{
    decodedPicturesKept = shouldKeep;
}

juce::Image ImageHandler::getLooseImage (const juce::String& relativePath)
{
    if (const auto& source = replacementSource(); source != nullptr)
        return source (relativePath);

    return SharedImages::getFromFile (juce::File (Paths::getPathToImagesFolder() + relativePath));
}

ImageHandler::ImageHandler() = default;

ImageHandler::~ImageHandler() = default;

zandrel::zdl::CPTFile* ImageHandler::openArchive() const
{
    const auto path = getPathToCPT();
    const juce::File file (path);

    // The archive is opened again when its place or the file there changes (installed,
    // replaced or removed since), never kept for a file that is no longer what was read.
    const auto exists = file.existsAsFile();
    const auto modified = exists ? file.getLastModificationTime() : juce::Time();
    const auto size = exists ? file.getSize() : (juce::int64) -1;

    if (path == openedPath && modified == openedModified && size == openedSize)
        return archive.get();

    openedPath = path;
    openedModified = modified;
    openedSize = size;
    archive.reset();

    if (exists)
    {
        try
        {
            archive = std::make_unique<zandrel::zdl::CPTFile> (path, Paths::getExtractionCacheFolder());
        }
        catch (const zandrel::zdl::Exception&)
        {
            archive.reset();
        }
    }

    return archive.get();
}

juce::Image ImageHandler::getImage (juce::String key) const
{
    if (const auto& source = replacementSource(); source != nullptr)
        return source (key);

    auto* cpt = openArchive();

    if (cpt == nullptr)
        return {};

    keysInHand().take (key);
    auto image = loadTakenKey (*cpt, key);
    keysInHand().give (key);
    return image;
}

void ImageHandler::loadAhead (zandrel::zdl::CPTFile& archive, const juce::String& key)
{
    // A key another thread has in hand is that thread's to finish.
    if (! keysInHand().tryTake (key))
        return;

    loadTakenKey (archive, key);
    keysInHand().give (key);
}

bool ImageHandler::isArchiveReadable() const
{
    return replacementSource() != nullptr || openArchive() != nullptr;
}

juce::String ImageHandler::describeUnreadableArchive()
{
    return "The interface pictures could not be read, so the controls cannot be drawn.\n"
           "Sound and settings are not affected.\n\n"
           "Vellix expects its image archive here:\n"
        + getPathToCPT();
}

juce::String ImageHandler::getPathToCPT()
{
    return Paths::getFactoryDataFolder().getChildFile ("data.cpt5").getFullPathName();
}
