#include "gui/ImageHandler.h"

#include "gui/Paths.h"
#include "gui/SharedImages.h"
#include "modules/SharedLib/CPT/zdlCPTFile.h"

namespace
{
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

juce::Image ImageHandler::getLooseImage (const juce::String& relativePath)
{
    if (const auto& source = replacementSource(); source != nullptr)
        return source (relativePath);

    const juce::File file (Paths::getPathToImagesFolder() + relativePath);
    return file.existsAsFile() ? SharedImages::getFromFile (file) : juce::Image();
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

    juce::File extracted;

    try
    {
        extracted = cpt->GetJuceFileForPath (key);
    }
    catch (const zandrel::zdl::Exception&)
    {
        return {};
    }

    if (! extracted.existsAsFile())
        return {};

    // The cache is keyed by the extracted file, whose name carries the archive's
    // identity, so a held image is handed out again without decoding.
    return SharedImages::getFromFile (extracted);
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
