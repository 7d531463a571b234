// The built VST3's pictures as a host meets them: an instance whose editor is never opened reads
// none, a named pipe where a picture file should be neither stops an instance nor its editor, and
// a first editor on an empty extraction cache finds every picture it shows. Each case is a host
// process of its own with a user's folders of its own; the cases with an editor run on a display
// of their own (PicturesOnDisplay, one ctest with the X server lock).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

#include <sys/stat.h>

namespace
{
const juce::File vst3Bundle (VELLIXHOST_VST3_BUNDLE);
const juce::String hostExecutable (VELLIXHOST_EXECUTABLE);
const juce::String xvfbRun (VELLIXHOST_XVFB_RUN_PROGRAM);
const juce::File builtArchive (VELLIXHOST_IMAGE_ARCHIVE);
const juce::File archivePictures (VELLIXHOST_ARCHIVE_PICTURES);
const juce::File loosePictures (VELLIXHOST_LOOSE_PICTURES);

/** A user's own folders, as HOME and the XDG base folders of the host processes, with the
    pictures installed where the plug-in looks for them. */
class UserFolders
{
public:
    UserFolders()
    {
        home.createDirectory();
        getProductFolder().createDirectory();
        builtArchive.copyFileTo (getArchive());
        loosePictures.copyDirectoryTo (getProductFolder().getChildFile ("Images"));
    }

    ~UserFolders() { home.deleteRecursively(); }

    juce::File getProductFolder() const { return home.getChildFile ("data/Zandrel/Vellix"); }
    juce::File getArchive() const { return getProductFolder().getChildFile ("data.cpt5"); }
    juce::File getCache() const { return home.getChildFile ("cache"); }

    /** The command line that runs the host with these folders as the user's, on a display of
        its own when asked. */
    juce::StringArray asUser (const juce::StringArray& hostArguments, bool onDisplay) const
    {
        juce::StringArray line { "env",
                                 "HOME=" + home.getFullPathName(),
                                 "XDG_CONFIG_HOME=" + home.getFullPathName() + "/config",
                                 "XDG_DATA_HOME=" + home.getFullPathName() + "/data",
                                 "XDG_CACHE_HOME=" + getCache().getFullPathName() };

        if (onDisplay)
            line.addArray ({ xvfbRun, "-a", "-s", "-screen 0 2800x1800x24" });

        line.add (hostExecutable);
        line.addArray (hostArguments);
        return line;
    }

    const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-pictures", "", false);
};

struct Run
{
    bool ended = false;
    int exitCode = -1;
    juce::String output;
};

/** Runs the host; one still running after a bound far above what it needs (a host waiting on a
    named pipe for a writer) is ended, with everything it started (the display's server too),
    and did not end. */
Run runProcess (const juce::StringArray& commandLine)
{
    juce::StringArray bounded { "timeout", "--kill-after=10", "120" };
    bounded.addArray (commandLine);

    Run run;
    juce::ChildProcess process;

    if (! process.start (bounded, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    run.exitCode = (int) process.getExitCode();
    run.ended = run.exitCode != 124 && run.exitCode != 137;
    return run;
}

bool hostIsBuilt()
{
    return vst3Bundle.exists() && juce::File (hostExecutable).existsAsFile() && builtArchive.existsAsFile();
}

bool makeNamedPipe (const juce::File& file)
{
    return file.deleteFile() && ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

juce::StringArray startCommand() { return { "start", vst3Bundle.getFullPathName() }; }
juce::StringArray editorCommand() { return { "editor", vst3Bundle.getFullPathName(), "1" }; }

/** Bytes per pixel of a picture decoded from the PNG: 4 with an alpha channel, 3 without. */
juce::int64 decodedSizeOf (const juce::MemoryBlock& png)
{
    const auto* bytes = static_cast<const juce::uint8*> (png.getData());
    const auto number = [bytes] (int at)
    { return (juce::int64) juce::ByteOrder::bigEndianInt (bytes + at); };
    const auto pixelBytes = (bytes[25] & 4) != 0 ? 4 : 3;
    return 64 + number (16) * number (20) * pixelBytes;
}
} // namespace

TEST (InterfacePictures, AnInstanceWithoutItsEditorReadsNoPicture)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle, host or pictures not built";

    const UserFolders user;
    const auto run = runProcess (user.asUser (startCommand(), false));
    ASSERT_TRUE (run.ended && run.exitCode == 0) << run.output;
    EXPECT_TRUE (user.getCache().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST (InterfacePictures, ANamedPipeInTheArchivesPlaceNeitherStopsNorHoldsAnInstance)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle, host or pictures not built";

    const UserFolders user;
    ASSERT_TRUE (makeNamedPipe (user.getArchive()));
    const auto run = runProcess (user.asUser (startCommand(), false));
    EXPECT_TRUE (run.ended) << "still running: ended";
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

TEST (PicturesOnDisplay, ANamedPipeInAPicturesPlaceLeavesTheEditorOpening)
{
    if (! hostIsBuilt() || xvfbRun.isEmpty())
        GTEST_SKIP() << "VST3 bundle, host, pictures or xvfb-run missing";

    const struct
    {
        const char* what;
        std::function<juce::File (const UserFolders&)> pipe;
    } cases[] = {
        { "the archive", [] (const UserFolders& u)
          { return u.getArchive(); } },
        { "a loose picture", [] (const UserFolders& u)
          { return u.getProductFolder().getChildFile ("Images/Grey switch BLACK-UP.png"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const UserFolders user;
        ASSERT_TRUE (makeNamedPipe (c.pipe (user)));
        const auto run = runProcess (user.asUser (editorCommand(), true));
        EXPECT_TRUE (run.ended) << "still running: ended";
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("open 0 ")) << run.output;
    }
}

TEST (PicturesOnDisplay, AFirstEditorOnAnEmptyCacheFindsEveryPictureItShows)
{
    if (! hostIsBuilt() || xvfbRun.isEmpty())
        GTEST_SKIP() << "VST3 bundle, host, pictures or xvfb-run missing";

    const UserFolders user;
    const auto run = runProcess (user.asUser (editorCommand(), true));
    ASSERT_TRUE (run.ended && run.exitCode == 0) << run.output;

    // What the default view shows: every picture of the archive but the sequencer's background.
    juce::StringArray shown;

    for (const auto& file : archivePictures.findChildFiles (juce::File::findFiles, true, "*.png"))
        if (file.getFileName() != "vellix-faders-background.png")
            shown.add (file.getRelativePathFrom (archivePictures));

    ASSERT_GT (shown.size(), 40);
    const auto cached = user.getCache().findChildFiles (juce::File::findFiles, true);

    // Each whole in the cache: the entry as stored, and its decoded pixels of the picture's size.
    for (const auto& key : shown)
    {
        SCOPED_TRACE (key);
        juce::MemoryBlock stored;
        ASSERT_TRUE (archivePictures.getChildFile (key).loadFileAsData (stored));

        juce::File extracted;

        for (const auto& file : cached)
        {
            juce::MemoryBlock content;

            if (file.getSize() == (juce::int64) stored.getSize() && file.loadFileAsData (content) && content == stored)
                extracted = file;
        }

        ASSERT_NE (extracted, juce::File()) << "not extracted whole";
        const auto pixels = extracted.getSiblingFile (extracted.getFileName() + ".pixels");
        EXPECT_EQ (pixels.getSize(), decodedSizeOf (stored)) << "decoded pixels not whole";
    }
}
