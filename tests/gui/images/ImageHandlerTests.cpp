/*
 * Tests how interface pictures are found, cached and shared. Path arithmetic places the archive,
 * the extraction cache and the settings under the XDG base folders. ImageHandler reads entries
 * from an archive built in memory with buildArchive, extracts each one into a per-user cache and
 * stores a decoded pixel file beside it, while InterfacePictures holds pictures in SharedImages
 * and decodes them ahead of time. The ImageSource fixture points HOME, the XDG variables and
 * TMPDIR at a random temporary root, so every test starts with no archive and an empty cache. The
 * tests then damage files and expect null images or a fresh decode, never a hang.
 */
#include "gui/DecodedPictureFile.h"
#include "gui/ImageHandler.h"
#include "gui/InterfacePictures.h"
#include "gui/Paths.h"
#include "gui/SharedImages.h"
#include "modules/SharedLib/CPT/zdlCPTFile.h"
#include "tools/cptpack/CptArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Sets environment variables for one test and puts the old values back. */
class ScopedEnvironment
{
public:
    // Each variable gets back the value it had before the test first touched it, or is unset again
    // if it was absent then.
    ~ScopedEnvironment()
    {
        for (const auto& [name, old] : saved)
        {
            if (old.has_value())
                ::setenv (name.c_str(), old->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    void set (const std::string& name, const juce::String& value)
    {
        remember (name);
        ::setenv (name.c_str(), value.toRawUTF8(), 1);
    }

    void unset (const std::string& name)
    {
        remember (name);
        ::unsetenv (name.c_str());
    }

private:
    // Only the first touch of a name is recorded, so a second set within the same test cannot
    // overwrite the saved original with the test's own value.
    void remember (const std::string& name)
    {
        for (const auto& s : saved)
            if (s.first == name)
                return;

        const char* old = std::getenv (name.c_str());
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Fills a picture of the given size with one colour and returns its encoded bytes; a failed write
// is reported as a test failure, but the block, possibly empty, is still returned.
juce::MemoryBlock encodedImage (juce::ImageFileFormat&& format, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

/** Runs the call on a thread of its own and says whether it came back within a bound far above
    what it needs. One that does not (an opening waiting on a named pipe for a writer) is set
    free by opening the pipe as a writer and reading nothing from it. */
bool returnsWithoutAWriter (const std::function<void()>& call, const juce::File& pipe)
{
    // A future from std::async with launch::async blocks in its destructor until the call ends, so
    // a call stuck on a pipe must be released before this function can return.
    auto done = std::async (std::launch::async, call);

    if (done.wait_for (std::chrono::seconds (20)) == std::future_status::ready)
        return true;

    // Opening the pipe read-write and non-blocking gives a reader blocked in open a writer, so its
    // open returns. This is repeated every 50 ms in case the call opens the pipe again, and the
    // result stays false because the call did not return in time.
    while (done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
        if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK); fd >= 0)
            ::close (fd);

    return false;
}

bool makeNamedPipe (const juce::File& file)
{
    // The parent folder is made first because mkfifo creates only the last path element; mkfifo
    // fails if something already exists at that path.
    return file.getParentDirectory().createDirectory() && ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

/** Lets the picture store drop every picture nothing else holds, as a process starting afresh
    finds it. */
void emptyPictureStore()
{
    // Takes an instance from keep and releases it at once. When no other instance exists, this is
    // the last release, which (as PicturesAreKeptWhileAnInstanceExistsAndDroppedAfterTheLast
    // checks) drops stored pictures.
    InterfacePictures::keep().reset();
}

/** Points every per-user folder at a fresh temporary folder. */
class ImageSource : public ::testing::Test
{
protected:
    // Root is created before the variables are set, and TMPDIR's folder is created so that code
    // writing temporary files finds it existing.
    ImageSource()
    {
        root.createDirectory();
        environment.set ("HOME", (root.getChildFile ("home")).getFullPathName());
        environment.set ("XDG_DATA_HOME", dataHome.getFullPathName());
        environment.set ("XDG_CACHE_HOME", cacheHome.getFullPathName());
        environment.set ("XDG_CONFIG_HOME", configHome.getFullPathName());
        environment.set ("TMPDIR", tmp.getFullPathName());
        tmp.createDirectory();
    }

    ~ImageSource() override { root.deleteRecursively(); }

    void installArchive (const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (archive.getParentDirectory().createDirectory());
        // replaceWithData deletes the file for no data; an empty file is wanted then.
        if (bytes.isEmpty())
            ASSERT_TRUE (archive.create());
        else
            ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // One folder entry and three pictures: a red 40 x 30 PNG and a blue 8 x 6 JPEG that share a
    // stem, plus a green 39 x 39 PNG at the top level.
    juce::MemoryBlock imageArchive()
    {
        using zandrel::cptpack::SourceEntry;
        const std::vector<SourceEntry> entries {
            { "3D", true, {} },
            { "3D/vellix-big-knob.png", false, encodedImage (juce::PNGImageFormat(), 40, 30, juce::Colours::red) },
            { "3D/vellix-big-knob.jpg", false, encodedImage (juce::JPEGImageFormat(), 8, 6, juce::Colours::blue) },
            { "Lock-open-39x39.png", false, encodedImage (juce::PNGImageFormat(), 39, 39, juce::Colours::green) },
        };

        juce::MemoryBlock bytes;
        juce::String error;
        EXPECT_TRUE (zandrel::cptpack::buildArchive (entries, "images", bytes, error)) << error;
        return bytes;
    }

    juce::Array<juce::File> cachedFiles() const { return cacheHome.findChildFiles (juce::File::findFiles, true, "*"); }

    ScopedEnvironment environment;
    // A random 64-bit hex suffix keeps separate runs and tests from sharing a root.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vellix-images-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::File dataHome = root.getChildFile ("data");
    juce::File cacheHome = root.getChildFile ("cache");
    juce::File configHome = root.getChildFile ("config");
    juce::File tmp = root.getChildFile ("tmp");
    // This is where ImageHandler::getPathToCPT is expected to point under the fixture's
    // XDG_DATA_HOME, as PathsFollowTheXdgVariables checks.
    juce::File archive = dataHome.getChildFile ("Zandrel/Vellix/data.cpt5");
};
} // namespace

// Trailing slashes are trimmed; an empty value, a relative one or one starting with "~" falls back
// to home plus ".local/share"; a lone "/" gives "/Zandrel/Vellix".
TEST (PathArithmetic, XdgBaseFoldersFallBackToTheHomeDefaults)
{
    const struct
    {
        const char* value;
        const char* home;
        const char* expected;
    } cases[] = {
        { "/srv/data", "/home/u", "/srv/data/Zandrel/Vellix" },
        { "/srv/data//", "/home/u", "/srv/data/Zandrel/Vellix" },
        { "", "/home/u", "/home/u/.local/share/Zandrel/Vellix" },
        { "", "/home/u/", "/home/u/.local/share/Zandrel/Vellix" },
        { "relative/data", "/home/u", "/home/u/.local/share/Zandrel/Vellix" },
        { "~/data", "/home/u", "/home/u/.local/share/Zandrel/Vellix" },
        { "/", "/home/u", "/Zandrel/Vellix" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Paths::productFolderIn (Paths::resolveXdgBaseFolder (c.value, c.home, ".local/share")), c.expected)
            << "value \"" << c.value << "\", home \"" << c.home << "\"";
}

// The second half unsets the three XDG variables, so each folder falls back to its default under
// the fixture's HOME.
TEST_F (ImageSource, PathsFollowTheXdgVariables)
{
    EXPECT_EQ (Paths::getFactoryDataFolder(), dataHome.getChildFile ("Zandrel/Vellix"));
    EXPECT_EQ (ImageHandler::getPathToCPT(), archive.getFullPathName());
    EXPECT_EQ (Paths::getPathToImagesFolder(), dataHome.getFullPathName() + "/Zandrel/Vellix/Images/");
    EXPECT_EQ (Paths::getExtractionCacheFolder(), cacheHome.getChildFile ("Zandrel/Vellix"));
    EXPECT_EQ (Paths::getPluginPropertiesFile(), configHome.getChildFile ("Zandrel/Vellix/props.xml"));

    for (const auto* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
        environment.unset (name);

    const auto home = root.getChildFile ("home");
    EXPECT_EQ (ImageHandler::getPathToCPT(), home.getChildFile (".local/share/Zandrel/Vellix/data.cpt5").getFullPathName());
    EXPECT_EQ (Paths::getExtractionCacheFolder(), home.getChildFile (".cache/Zandrel/Vellix"));
    EXPECT_EQ (Paths::getPluginPropertiesFile(), home.getChildFile (".config/Zandrel/Vellix/props.xml"));
}

// Each case first removes whatever is at the archive path (deleteRecursively also removes the
// folder case) and then installs one kind of unusable archive, named by the case.
TEST_F (ImageSource, AMissingOrUnusableArchiveGivesNullImages)
{
    const struct
    {
        const char* what;
        std::function<void()> install;
    } cases[] = {
        { "no archive", [] {} },
        { "a folder in its place", [&]
          { archive.createDirectory(); } },
        { "version 5.01", [&]
          { auto a = imageArchive(); a[4102] = 1; installArchive (a); } },
        { "not an archive", [&]
          { installArchive (juce::MemoryBlock ("PNG but not an archive", 22)); } },
        { "an empty file", [&]
          { installArchive ({}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        archive.deleteRecursively();
        c.install();

        const ImageHandler handler;
        EXPECT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isNull());
        EXPECT_TRUE (handler.getImage ("Lock-open-39x39.png").isNull());
    }

    // None of the unusable archives may leave files in the cache.
    EXPECT_TRUE (cachedFiles().isEmpty());
}

TEST_F (ImageSource, ImagesAreExtractedOnceIntoTheUserCacheAndShared)
{
    installArchive (imageArchive());
    const ImageHandler handler;

    const auto knob = handler.getImage ("3D/vellix-big-knob.png");
    ASSERT_TRUE (knob.isValid());
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (40, 30));
    EXPECT_EQ (knob.getPixelAt (20, 15), juce::Colours::red);

    const auto again = handler.getImage ("3D/vellix-big-knob.png");
    // Image's == is true only when both refer to the same shared pixel data, so this shows the
    // second request reused the first picture.
    EXPECT_TRUE (again == knob) << "the held image is handed out again, not decoded anew";

    // The entry as it was stored, and its decoded pixels for later processes.
    const auto files = cachedFiles();
    // The two files are the extracted entry and its decoded pixel file; findChildFiles gives no
    // fixed order, so the next check tries both directions.
    ASSERT_EQ (files.size(), 2);
    EXPECT_TRUE (files[0].isAChildOf (Paths::getExtractionCacheFolder()));
    EXPECT_TRUE (DecodedPictureFile::beside (files[0]) == files[1] || DecodedPictureFile::beside (files[1]) == files[0]);
    EXPECT_TRUE (tmp.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << "nothing in the shared temporary folder";
}

// The PNG and JPEG keys differ only in extension; each must give its own size, so cached files and
// stored pictures must not be keyed by the stem alone.
TEST_F (ImageSource, KeysSharingAStemAreDifferentImages)
{
    installArchive (imageArchive());
    const ImageHandler handler;

    const auto png = handler.getImage ("3D/vellix-big-knob.png");
    const auto jpg = handler.getImage ("3D/vellix-big-knob.jpg");

    ASSERT_TRUE (jpg.isValid());
    EXPECT_EQ (png.getBounds(), juce::Rectangle<int> (40, 30));
    EXPECT_EQ (jpg.getBounds(), juce::Rectangle<int> (8, 6));
}

TEST_F (ImageSource, AMissingKeyGivesANullImageAndDisturbsNothing)
{
    installArchive (imageArchive());
    const ImageHandler handler;

    EXPECT_TRUE (handler.getImage ("3D/not-there.png").isNull());
    EXPECT_TRUE (handler.getImage ("3D").isNull()) << "a folder is no image";
    EXPECT_TRUE (handler.getImage ("Lock-open-39x39.png").isValid());
}

TEST_F (ImageSource, AnArchiveInstalledAfterTheFirstRequestIsUsed)
{
    // The handler every control shares lives as long as the library: a request made before the
    // archive is installed must not keep it blind.
    archive.deleteRecursively();
    const ImageHandler handler;
    EXPECT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isNull());

    installArchive (imageArchive());
    EXPECT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isValid());
}

TEST_F (ImageSource, AnArchiveThatGoesAwayLaterGivesNullImages)
{
    installArchive (imageArchive());
    const ImageHandler handler;

    std::filesystem::resize_file (archive.getFullPathName().toStdString(), 4096 * 2 + 10);
    // Truncating to 8202 bytes makes the entry unreadable; the handler must not answer from an
    // earlier state, because no picture was taken before the cut.
    EXPECT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isNull()) << "cut archive";

    archive.deleteFile();
    EXPECT_TRUE (handler.getImage ("Lock-open-39x39.png").isNull()) << "removed archive";
    EXPECT_TRUE (cachedFiles().isEmpty());
}

// For each key, the test's own reference is released and the store is emptied, so the next request
// cannot be answered from memory. The extracted file is then overwritten with zeros, so a valid
// picture can come only from the stored pixel file.
TEST_F (ImageSource, ALaterProcessTakesThePixelsDecodedOnce)
{
    installArchive (imageArchive());
    const ImageHandler handler;

    // With and without an alpha channel (PNG and JPEG).
    for (const auto* key : { "3D/vellix-big-knob.png", "3D/vellix-big-knob.jpg" })
    {
        SCOPED_TRACE (key);
        auto first = handler.getImage (key);
        ASSERT_TRUE (first.isValid());
        const auto bounds = first.getBounds();
        const auto centre = first.getPixelAt (bounds.getCentreX(), bounds.getCentreY());
        first = {};
        emptyPictureStore();

        // The extracted file garbled at its size: only the decoded pixels can give the picture.
        const auto extracted = Paths::getExtractionCacheFolder().findChildFiles (juce::File::findFiles, true, zandrel::zdl::CPTFile::getExtractedFileName (key));
        ASSERT_EQ (extracted.size(), 1);
        juce::MemoryBlock zeros ((size_t) extracted[0].getSize(), true);
        ASSERT_TRUE (extracted[0].replaceWithData (zeros.getData(), zeros.getSize()));

        const auto later = handler.getImage (key);
        ASSERT_TRUE (later.isValid());
        EXPECT_EQ (later.getBounds(), bounds);
        // The centre pixel must match exactly, including for the JPEG, because the pixels are read
        // back rather than decoded again.
        EXPECT_EQ (later.getPixelAt (bounds.getCentreX(), bounds.getCentreY()), centre);

        // Drawn as any picture is.
        juce::Image drawn (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics (drawn).drawImageAt (later, 0, 0);
        EXPECT_EQ (drawn.getPixelAt (bounds.getCentreX(), bounds.getCentreY()), centre);
    }
}

// The pixel file is expected to be 64 + 40 * 30 * 4 = 4864 bytes. Each damage below must lead to a
// fresh decode from the extracted entry and a rewrite of the pixel file to that size. The
// named-pipe case would hang on a blocking read, which returnsWithoutAWriter bounds.
TEST_F (ImageSource, DecodedPixelsThatDoNotFitAreDecodedAgain)
{
    installArchive (imageArchive());
    const ImageHandler handler;
    const juce::String key ("3D/vellix-big-knob.png");
    ASSERT_TRUE (handler.getImage (key).isValid());

    const auto extracted = Paths::getExtractionCacheFolder().findChildFiles (juce::File::findFiles, true, zandrel::zdl::CPTFile::getExtractedFileName (key));
    ASSERT_EQ (extracted.size(), 1);
    const auto pixels = DecodedPictureFile::beside (extracted[0]);
    const juce::int64 wholeSize = 64 + 40 * 30 * 4;
    ASSERT_EQ (pixels.getSize(), wholeSize);

    // Reads the whole file, overwrites bytes starting at the given offset and writes it back; an
    // ASSERT inside the lambda leaves only the lambda, not the test.
    const auto changeBytes = [&] (size_t at, std::vector<juce::uint8> bytes)
    {
        juce::MemoryBlock content;
        ASSERT_TRUE (pixels.loadFileAsData (content));
        content.copyFrom (bytes.data(), (int) at, bytes.size());
        ASSERT_TRUE (pixels.replaceWithData (content.getData(), content.getSize()));
    };

    const struct
    {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        { "cut short", [&]
          { std::filesystem::resize_file (pixels.getFullPathName().toStdString(), (std::uintmax_t) wholeSize - 1); } },
        { "a byte longer", [&]
          { std::filesystem::resize_file (pixels.getFullPathName().toStdString(), (std::uintmax_t) wholeSize + 1); } },
        { "the other byte order", [&]
          { changeBytes (0, { 0x50, 0x44, 0x58, 0x56 }); } },
        { "another version", [&]
          { changeBytes (4, { 2, 0, 0, 0 }); } },
        { "a width that does not fit the rows", [&]
          { changeBytes (12, { 41, 0, 0, 0 }); } },
        { "an unknown pixel layout", [&]
          { changeBytes (8, { 3, 0, 0, 0 }); } },
        { "a folder", [&]
          { pixels.deleteFile(); pixels.createDirectory(); } },
        { "a named pipe", [&]
          { pixels.deleteFile(); makeNamedPipe (pixels); } },
        { "removed", [&]
          { pixels.deleteFile(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The store is emptied before each damage, so the handler has to go back to the files.
        emptyPictureStore();
        c.damage();

        juce::Image picture;
        ASSERT_TRUE (returnsWithoutAWriter ([&]
                                            { picture = handler.getImage (key); },
                                            pixels));
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (40, 30));
        EXPECT_EQ (picture.getPixelAt (20, 15), juce::Colours::red);
        EXPECT_TRUE (pixels.existsAsFile() && pixels.getSize() == wholeSize) << "written again";
    }
}

// The visible-only filter keeps the dot-prefixed file of another process out of the count. After
// the update, the one visible pixel file is in a different folder, and the old folder keeps just
// one visible file, its extracted picture.
TEST_F (ImageSource, ANewArchivesPixelsReplaceThoseOfTheOldOne)
{
    installArchive (imageArchive());
    const ImageHandler handler;
    const auto old = handler.getImage ("3D/vellix-big-knob.png");
    ASSERT_TRUE (old.isValid());
    const auto visibleFiles = juce::File::findFiles | juce::File::ignoreHiddenFiles;
    const auto pixelFiles = [this, visibleFiles]
    { return cacheHome.findChildFiles (visibleFiles, true, "*.pixels"); };
    ASSERT_EQ (pixelFiles().size(), 1);
    const auto oldFolder = pixelFiles()[0].getParentDirectory();

    // Another process still on the old archive, writing pixels it decoded into a hidden file.
    const auto writeInProgress = oldFolder.getChildFile (".3D%2Fvellix-big-knob.png_temp1a2b3c.pixels");
    ASSERT_TRUE (writeInProgress.replaceWithText ("half written"));

    // An update: another archive in the same place.
    auto updated = imageArchive();
    // Four appended bytes make the installed archive different from the old one, and the test
    // expects that difference to send the pixels to a new folder.
    updated.append ("more", 4);
    installArchive (updated);
    emptyPictureStore();
    ASSERT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isValid());

    const auto left = pixelFiles();
    ASSERT_EQ (left.size(), 1);
    EXPECT_NE (left[0].getParentDirectory(), oldFolder);
    EXPECT_EQ (oldFolder.getNumberOfChildFiles (visibleFiles), 1) << "the old archive's extracted picture stays";
    EXPECT_TRUE (writeInProgress.existsAsFile()) << "another process's write is left to finish";
    EXPECT_EQ (old.getPixelAt (20, 15), juce::Colours::red) << "a picture still held keeps its pixels";
}

// Each case puts a named pipe where a picture source is expected and requires the request to
// return with a null image rather than wait for a writer; the pipe is deleted afterwards.
TEST_F (ImageSource, NamedPipesInThePlaceOfPicturesCountAsMissing)
{
    const auto loose = juce::File (Paths::getPathToImagesFolder()).getChildFile ("Grey switch BLACK-UP.png");

    const struct
    {
        const char* what;
        juce::File pipe;
        std::function<void()> ask;
    } cases[] = {
        { "the archive", archive, [&]
          {
              const ImageHandler handler;
              EXPECT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isNull());
              EXPECT_FALSE (handler.isArchiveReadable());
              // Getting and at once releasing the decode-ahead handle while the archive is a pipe
              // must not block either.
              InterfacePictures::decodeAhead().reset();
          } },
        { "a loose picture", loose, []
          { EXPECT_TRUE (ImageHandler::getLooseImage ("Grey switch BLACK-UP.png").isNull()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (makeNamedPipe (c.pipe));
        EXPECT_TRUE (returnsWithoutAWriter (c.ask, c.pipe));
        c.pipe.deleteFile();
    }
}

namespace
{
/** Pictures large enough that decoding them ahead is still going on while a test asks for
    them or lets go, each a flat colour that tells its key. */
class PicturesDecodedAhead : public ImageSource
{
protected:
    // Twelve pictures, 900 to 1010 pixels wide and 700 high, each with its own colour; for
    // example, i = 11 gives red 220, green 35 and blue 77.
    static constexpr int numPictures = 12;

    static juce::String keyOf (int i) { return "3D/picture-" + juce::String (i) + ".png"; }
    static juce::Colour colourOf (int i) { return juce::Colour ((juce::uint8) (20 * i), (juce::uint8) (255 - 20 * i), (juce::uint8) (7 * i)); }

    juce::MemoryBlock largeArchive()
    {
        using zandrel::cptpack::SourceEntry;
        std::vector<SourceEntry> entries { { "3D", true, {} } };

        for (int i = 0; i < numPictures; ++i)
            entries.push_back ({ keyOf (i), false, encodedImage (juce::PNGImageFormat(), 900 + 10 * i, 700, colourOf (i)) });

        juce::MemoryBlock bytes;
        juce::String error;
        EXPECT_TRUE (zandrel::cptpack::buildArchive (entries, "images", bytes, error)) << error;
        return bytes;
    }

    /** The picture the store holds for a key, without decoding it: null when it holds none. */
    juce::Image storedPicture (const juce::String& key) const
    {
        // Rebuilds the lookup from the cached file's 64-bit hash plus its modification time in
        // milliseconds and asks SharedImages for that hash code, so no decode is triggered.
        for (const auto& file : cachedFiles())
            if (file.getFileName() == zandrel::zdl::CPTFile::getExtractedFileName (key))
                return SharedImages::getFromHashCode (file.hashCode64() + file.getLastModificationTime().toMilliseconds());

        return {};
    }
};
} // namespace

TEST_F (PicturesDecodedAhead, EveryKeyGivesItsOwnPictureWhileTheyAreDecodedAhead)
{
    installArchive (largeArchive());
    const auto decoding = InterfacePictures::decodeAhead();
    ASSERT_NE (decoding, nullptr);

    // Asked from the last, while the decoding ahead starts from the largest: both meet on keys
    // the other has in hand.
    const ImageHandler handler;

    // Keys are asked for from index 11 down to 0; each must have its own width and its own colour
    // at the bottom-right pixel, and a second request must return the same shared picture.
    for (int i = numPictures; --i >= 0;)
    {
        SCOPED_TRACE (keyOf (i));
        const auto picture = handler.getImage (keyOf (i));
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (900 + 10 * i, 700));
        EXPECT_EQ (picture.getPixelAt (picture.getWidth() - 1, picture.getHeight() - 1), colourOf (i));
        EXPECT_TRUE (handler.getImage (keyOf (i)) == picture) << "one picture per key, decoded once";
    }
}

TEST_F (PicturesDecodedAhead, PicturesAreKeptWhileAnInstanceExistsAndDroppedAfterTheLast)
{
    installArchive (imageArchive());
    const ImageHandler handler;
    auto first = InterfacePictures::keep();
    auto second = InterfacePictures::keep();
    ASSERT_NE (first, nullptr);

    ASSERT_TRUE (handler.getImage ("3D/vellix-big-knob.png").isValid());

    // The store drops what went unused for five seconds when it takes in a picture; the next
    // editor must still find this one.
    juce::Thread::sleep (5200);
    SharedImages::addImageToCache (juce::Image (juce::Image::ARGB, 4, 4, true), juce::Random::getSystemRandom().nextInt64());
    EXPECT_TRUE (storedPicture ("3D/vellix-big-knob.png").isValid());

    first.reset();
    EXPECT_TRUE (storedPicture ("3D/vellix-big-knob.png").isValid()) << "an instance remains";

    second.reset();
    EXPECT_TRUE (storedPicture ("3D/vellix-big-knob.png").isNull()) << "no instance holds it any more";

    const auto held = handler.getImage ("3D/vellix-big-knob.png");
    EXPECT_EQ (held.getPixelAt (20, 15), juce::Colours::red) << "asked again, it is decoded again";
}

TEST_F (PicturesDecodedAhead, TheLastReleaseStopsTheDecodingOnAnyThread)
{
    installArchive (largeArchive());
    const ImageHandler handler;

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        auto decoding = InterfacePictures::decodeAhead();
        ASSERT_NE (decoding, nullptr);
        // Sleeping 0 to 105 ms lets the release land at different points in the decoding; odd
        // rounds release on a separate thread.
        juce::Thread::sleep (round * 15);

        // As hosts do, the last editor may be made on a thread of their own.
        if (round % 2 == 1)
            std::thread ([d = std::move (decoding)]() mutable
                         { d.reset(); })
                .join();
        else
            decoding.reset();

        // Nothing is left in hand: every key can still be asked for.
        EXPECT_EQ (handler.getImage (keyOf (round)).getPixelAt (0, 0), colourOf (round));
    }
}

TEST_F (PicturesDecodedAhead, NothingIsDecodedAheadWhilePicturesAreReplaced)
{
    installArchive (largeArchive());

    // While a source function replaces the pictures, decodeAhead gives nullptr; the source is
    // cleared afterwards so later tests read the archive again.
    ImageHandler::setSource ([] (const juce::String&)
                             { return juce::Image(); });
    EXPECT_EQ (InterfacePictures::decodeAhead(), nullptr);
    ImageHandler::setSource ({});
}

TEST_F (PicturesDecodedAhead, ThreadsExtractingIntoAnEmptyCacheAtOnceAllGetWholeFiles)
{
    using zandrel::cptpack::SourceEntry;
    // Six threads take three keys each, 18 pictures in all; entry 0 is the "3D" folder, which is
    // why results are stored at index k + 1.
    constexpr int numThreads = 6, keysPerThread = 3;
    std::vector<SourceEntry> entries { { "3D", true, {} } };

    for (int i = 0; i < numThreads * keysPerThread; ++i)
        entries.push_back ({ keyOf (i), false, encodedImage (juce::PNGImageFormat(), 10 + i, 10, colourOf (i)) });

    juce::MemoryBlock bytes;
    juce::String error;
    ASSERT_TRUE (zandrel::cptpack::buildArchive (entries, "images", bytes, error)) << error;
    installArchive (bytes);

    // Each thread meets the others making the cache's folders for its first key.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        // The cache is removed each round so the threads must create its folders at the same time.
        cacheHome.deleteRecursively();
        std::atomic<int> waiting { numThreads };
        std::vector<juce::int64> sizes (entries.size(), -1);
        std::vector<std::thread> threads;

        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([&, t]
                                  {
                                      zandrel::zdl::CPTFile reader (archive.getFullPathName(), Paths::getExtractionCacheFolder());
                                      // Each thread opens its reader, counts down and spins until
                                      // all six are ready, so their first extractions start
                                      // together.
                                      --waiting;

                                      while (waiting > 0)
                                          std::this_thread::yield();

                                      // Thread t takes keys t, t + 6 and t + 12; each writes only
                                      // its own slots, so the shared sizes vector needs no lock.
                                      for (int k = t; k < numThreads * keysPerThread; k += numThreads)
                                      {
                                          const auto file = reader.GetJuceFileForPath (keyOf (k));
                                          sizes[(size_t) k + 1] = file.existsAsFile() ? file.getSize() : -1;
                                      } });

        for (auto& thread : threads)
            thread.join();

        // An extracted file must have exactly the size of the bytes stored for its entry; -1 marks
        // a file that was missing.
        for (size_t k = 1; k < entries.size(); ++k)
            EXPECT_EQ (sizes[k], (juce::int64) entries[k].data.getSize()) << entries[k].name;
    }
}
