#include "gui/DecodedPictureFile.h"

#include "modules/SharedLib/CPT/zdlCPTFormat.h"

#if ! JUCE_WINDOWS
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace DecodedPictureFile
{
namespace
{
/** The header, in this machine's byte order: a file written elsewhere reads as a wrong magic. */
struct Header
{
    static constexpr juce::uint32 expectedMagic = 0x50445856; // "VXDP" when stored little-endian
    static constexpr juce::uint32 currentVersion = 1;

    juce::uint32 magic = expectedMagic;
    juce::uint32 version = currentVersion;
    juce::uint32 pixelFormat = 0;
    juce::uint32 width = 0;
    juce::uint32 height = 0;
    juce::uint32 lineStride = 0;
    juce::uint32 unused[10] {};
};

static_assert (sizeof (Header) == 64, "the pixels start 64 bytes in");

int pixelStrideOf (juce::uint32 format)
{
    if (format == (juce::uint32) juce::Image::ARGB)
        return 4;

    return format == (juce::uint32) juce::Image::RGB ? 3 : 0;
}

#if ! JUCE_WINDOWS
/** Pixels in a private mapping of the file: pages are read in when drawn, and a write (nothing
    here writes into a shared picture) would change this process's copy, never the file. */
class MappedPixelData final : public juce::ImagePixelData
{
public:
    MappedPixelData (juce::Image::PixelFormat format, int w, int h, void* mappingToUse, size_t mappingSizeToUse, int stride)
        : juce::ImagePixelData (format, w, h)
        , mapping (mappingToUse)
        , mappingSize (mappingSizeToUse)
        , pixels (static_cast<juce::uint8*> (mappingToUse) + sizeof (Header))
        , pixelStride (format == juce::Image::ARGB ? 4 : 3)
        , lineStride (stride)
    {
    }

    ~MappedPixelData() override { ::munmap (mapping, mappingSize); }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        juce::Image copy (pixelFormat, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), pixels + (size_t) y * (size_t) lineStride, (size_t) (width * pixelStride));

        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    void* const mapping;
    const size_t mappingSize;
    juce::uint8* const pixels;
    const int pixelStride, lineStride;

    JUCE_DECLARE_NON_COPYABLE (MappedPixelData)
};
#endif

/** Decoded pixels take some twenty times the room of the pictures they come from: those of other
    archives (another version's folder beside this one) go when this one's first are written,
    and a version still in use somewhere decodes again. Its extracted files stay, and so do
    hidden files: another process's write still in progress. */
void removeOtherArchivesPixels (const juce::File& folder)
{
    constexpr auto finishedFiles = juce::File::findFiles | juce::File::ignoreHiddenFiles;

    if (! folder.findChildFiles (finishedFiles, false, "*.pixels").isEmpty())
        return;

    for (const auto& other : folder.getParentDirectory().findChildFiles (juce::File::findDirectories, false))
        if (other != folder)
            for (const auto& file : other.findChildFiles (finishedFiles, false, "*.pixels"))
                file.deleteFile();
}
} // namespace

juce::File beside (const juce::File& extractedFile)
{
    return extractedFile.getSiblingFile (extractedFile.getFileName() + ".pixels");
}

juce::Image read (const juce::File& file)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (file);
    return {};
#else
    const zandrel::zdl::cpt::FileHandle handle (zandrel::zdl::cpt::openForReading (file.getFullPathName()));

    if (handle == nullptr)
        return {};

    struct stat info = {};
    Header header;

    if (::fstat (fileno (handle.get()), &info) != 0 || (juce::uint64) info.st_size < sizeof (Header)
        || std::fread (&header, sizeof (header), 1, handle.get()) != 1)
        return {};

    const auto pixelStride = pixelStrideOf (header.pixelFormat);

    // Sizes a picture can have, and a file that holds exactly its rows: never a mapping shorter
    // than what the renderer would read.
    if (header.magic != Header::expectedMagic || header.version != Header::currentVersion || pixelStride == 0
        || header.width == 0 || header.height == 0 || header.width > 65536 || header.height > 65536
        || header.lineStride != header.width * (juce::uint32) pixelStride
        || (juce::uint64) info.st_size != sizeof (Header) + (juce::uint64) header.lineStride * header.height)
        return {};

    const auto size = (size_t) info.st_size;
    auto* mapping = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fileno (handle.get()), 0);

    if (mapping == MAP_FAILED)
        return {};

    return juce::Image (juce::ImagePixelData::Ptr (new MappedPixelData ((juce::Image::PixelFormat) header.pixelFormat, (int) header.width,
                                                                        (int) header.height, mapping, size, (int) header.lineStride)));
#endif
}

bool write (const juce::Image& picture, const juce::File& file)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (picture, file);
    return false;
#else
    if (! picture.isValid())
        return false;

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const auto pixelStride = pixelStrideOf ((juce::uint32) pixels.pixelFormat);

    if (pixelStride == 0 || pixels.pixelStride != pixelStride)
        return false;

    Header header;
    header.pixelFormat = (juce::uint32) pixels.pixelFormat;
    header.width = (juce::uint32) pixels.width;
    header.height = (juce::uint32) pixels.height;
    header.lineStride = header.width * (juce::uint32) pixelStride;

    removeOtherArchivesPixels (file.getParentDirectory());

    // Moved into place whole: a mapping of the file that was there stays as it was.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 1 << 16);

        if (! out.openedOk() || ! out.write (&header, sizeof (header)))
            return false;

        for (int y = 0; y < pixels.height; ++y)
            if (! out.write (pixels.getLinePointer (y), header.lineStride))
                return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
#endif
}
} // namespace DecodedPictureFile
