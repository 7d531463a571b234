#include "gui/ImageHandler.h"

#include "gui/Paths.h"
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
    return file.existsAsFile() ? juce::ImageCache::getFromFile (file) : juce::Image();
}

ImageHandler::ImageHandler() = default;

ImageHandler::~ImageHandler() = default;

zandrel::zdl::CPTFile* ImageHandler::openArchive() const
{
    const auto path = getPathToCPT();

    // A place without an archive is looked at again: the archive may be installed since.
    if (path == openedPath && (archive != nullptr || ! juce::File (path).existsAsFile()))
        return archive.get();

    openedPath = path;
    archive.reset();

    if (juce::File (path).existsAsFile())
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
    return juce::ImageCache::getFromFile (extracted);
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
