// The built VST3 started again and again by a user whose factory patch folder is away or
// unreadable for a while: each start is a host process of its own with the user's folders,
// and what the library file stores must come through those starts unchanged.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The unprivileged user a root test runs the unreadable start as: root reads any folder. */
constexpr const char* nobody = "65534";

/** A user's own folders, as HOME and the XDG base folders of the host processes, with the
    factory patches installed where the plug-in looks for them. */
class UserFolders
{
public:
    UserFolders()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "vellix-starts-XXXXXX").string();

        if (mkdtemp (pattern.data()) == nullptr)
            return;

        home = juce::File (pattern);
        const auto patches = getPatchFolder();

        if (! patches.createDirectory())
            return;

        for (const auto& file : juce::File (VELLIXHOST_FACTORY_PATCHES).findChildFiles (juce::File::findFiles, false, "*.xml"))
            if (file.copyFileTo (patches.getChildFile (file.getFileName())))
                ++count;
    }

    ~UserFolders()
    {
        chmod (getPatchFolder().getFullPathName().toRawUTF8(), 0755);
        home.deleteRecursively();
    }

    juce::File getDataFolder() const { return home.getChildFile ("data/Zandrel/Vellix"); }
    juce::File getPatchFolder() const { return getDataFolder().getChildFile ("Patches"); }
    juce::File getLibraryFile() const { return getDataFolder().getChildFile ("UPB_md_lib.xml"); }

    /** The command line that runs a program with these folders as the user's. */
    juce::StringArray asUser (const juce::StringArray& command) const
    {
        juce::StringArray line { "env",
                                 "HOME=" + home.getFullPathName(),
                                 "XDG_CONFIG_HOME=" + home.getFullPathName() + "/config",
                                 "XDG_DATA_HOME=" + home.getFullPathName() + "/data",
                                 "XDG_CACHE_HOME=" + home.getFullPathName() + "/cache" };
        line.addArray (command);
        return line;
    }

    /** Hands every folder and file to the unprivileged user, so that its start can read and
        write them as their owner would. */
    bool giveToNobody() const
    {
        const auto give = [] (const std::filesystem::path& path)
        { return lchown (path.c_str(), 65534, 65534) == 0; };

        std::error_code error;
        bool ok = give (home.getFullPathName().toStdString());

        for (const auto& entry : std::filesystem::recursive_directory_iterator (home.getFullPathName().toStdString(), error))
            ok = give (entry.path()) && ok;

        return ok && ! error;
    }

    juce::File home;
    int count = 0;
};

struct Start
{
    bool ran = false;
    juce::String patch;
    double peakDb = -200.0;
    juce::String output;
};

Start runProcess (const juce::StringArray& commandLine)
{
    Start start;
    juce::ChildProcess process;

    if (! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return start;

    start.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (120000) || process.getExitCode() != 0)
        return start;

    start.ran = true;

    for (const auto& line : juce::StringArray::fromLines (start.output))
    {
        if (line.startsWith ("patch "))
            start.patch = line.fromFirstOccurrenceOf ("patch ", false, false);
        else if (line.startsWith ("peak "))
            start.peakDb = line.fromFirstOccurrenceOf ("peak ", false, false).getDoubleValue();
    }

    return start;
}

juce::StringArray unprivileged (const juce::StringArray& command)
{
    juce::StringArray line { "setpriv", "--reuid=" + juce::String (nobody), "--regid=" + juce::String (nobody), "--clear-groups" };
    line.addArray (command);
    return line;
}

/** Whether a program run as the unprivileged user starts at all (it must reach the host
    binary through every folder above it). */
bool canRunUnprivileged (const juce::String& executable)
{
    juce::ChildProcess process;

    if (! process.start (unprivileged ({ executable }), juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput();
    return process.waitForProcessToFinish (30000) && process.getExitCode() == 2; // its usage
}

juce::ValueTree readLibrary (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    return juce::ValueTree::readFromStream (unzipped);
}

bool writeLibrary (const juce::ValueTree& library, const juce::File& file)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipped (compressed, -1, 0);
        library.writeToStream (zipped);
    }

    return file.replaceWithData (compressed.getData(), compressed.getDataSize());
}

constexpr const char* startUpPatch = "Roduzaraded Ived";
constexpr double audibleDb = -40.0;

TEST (LibraryAcrossStarts, APatchFolderAwayOrUnreadableAtOneStartChangesNothingStored)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);
    const juce::String host (VELLIXHOST_EXECUTABLE);

    if (! bundle.exists() || ! juce::File (host).existsAsFile())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto folder = user.getPatchFolder();
    const auto startCommand = user.asUser ({ host, "start", bundle.getFullPathName() });

    // The first start builds the library; a user then marks a favourite, ranks it and files
    // it in a collection of their own.
    auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;
    EXPECT_EQ (first.patch, startUpPatch);

    auto library = readLibrary (user.getLibraryFile());
    ASSERT_EQ (library.getNumChildren(), user.count);
    auto marked = library.getChild (library.getNumChildren() - 1);
    marked.setProperty ("favourite", "1", nullptr);
    marked.setProperty ("alpha", 3, nullptr);
    marked.setProperty ("collection", "Keepers", nullptr);
    ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

    const auto runAsRoot = geteuid() == 0;
    const auto rootCanStartAsNobody = runAsRoot && canRunUnprivileged (host);

    const struct
    {
        const char* what;
        std::function<bool()> takeAway, putBack;
        bool needsAnotherUser;
    } cases[] {
        { "the patch folder moved away",
          [&]
          { return folder.moveFileTo (folder.getSiblingFile ("Patches moved")); },
          [&]
          { return folder.getSiblingFile ("Patches moved").moveFileTo (folder); },
          false },
        { "the patch folder unreadable",
          [&]
          { return chmod (folder.getFullPathName().toRawUTF8(), 0) == 0; },
          [&]
          { return chmod (folder.getFullPathName().toRawUTF8(), 0755) == 0; },
          runAsRoot },
    };

    bool skippedAny = false;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.needsAnotherUser && ! rootCanStartAsNobody)
        {
            skippedAny = true;
            continue;
        }

        // Each case from the library the user left.
        ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

        if (c.needsAnotherUser)
            ASSERT_TRUE (user.giveToNobody());

        ASSERT_TRUE (c.takeAway());
        const auto away = runProcess (c.needsAnotherUser ? unprivileged (startCommand) : startCommand);
        ASSERT_TRUE (c.putBack());

        // Whatever it plays, it plays.
        ASSERT_TRUE (away.ran) << away.output;
        EXPECT_GT (away.peakDb, audibleDb);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start without the folder";

        // The first start that finds the folder again plays the start-up patch, and the library
        // still holds every entry with the user's favourite, rank and collection.
        const auto back = runProcess (startCommand);
        ASSERT_TRUE (back.ran) << back.output;
        EXPECT_EQ (back.patch, startUpPatch);
        EXPECT_GT (back.peakDb, audibleDb);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start with the folder back";
    }

    if (skippedAny)
        GTEST_SKIP() << "the unreadable folder was not tried: root cannot start the host as user " << nobody;
}

/** Runs a command as on a disk with this many bytes of room for any one file: writes past it
    fail (EFBIG), and the signal that would end the process is ignored. */
juce::StringArray onAFullDisk (int bytes, const juce::StringArray& command)
{
    juce::StringArray line { "sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + juce::String (bytes) + " -- \"$@\"", "sh" };
    line.addArray (command);
    return line;
}

/** The files beside the library file that are copies of it or on their way to be (hidden
    temporary files included), by name. */
juce::StringArray libraryFilesBeside (const juce::File& libraryFile)
{
    juce::StringArray names;

    for (const auto& file : libraryFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().contains ("UPB_md_lib"))
            names.add (file.getFileName());

    names.sort (false);
    return names;
}

std::vector<juce::uint8> contentOf (const juce::File& file)
{
    juce::MemoryBlock content;

    if (! file.loadFileAsData (content) || content.isEmpty())
        return {};

    const auto* first = static_cast<const juce::uint8*> (content.getData());
    return { first, first + content.getSize() };
}

// A damaged library found by a start on a full disk: no copy of it can be written, and none is
// left empty or cut short to look like a backup; the damaged file, the only one holding the
// user's marks, stays as it is. The first start with room keeps one complete copy and stores
// the rebuilt library.
TEST (LibraryAcrossStarts, ADamagedLibraryOnAFullDiskStaysWithNoEmptyCopyBesideIt)
{
    const juce::File bundle (VELLIXHOST_VST3_BUNDLE);
    const juce::String host (VELLIXHOST_EXECUTABLE);

    if (! bundle.exists() || ! juce::File (host).existsAsFile())
        GTEST_SKIP() << "VST3 bundle or host not built";

    if (! juce::File ("/usr/bin/prlimit").existsAsFile())
        GTEST_SKIP() << "prlimit (util-linux) is needed to start the host on a full disk";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = user.asUser ({ host, "start", bundle.getFullPathName() });

    const auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;
    ASSERT_EQ (readLibrary (user.getLibraryFile()).getNumChildren(), user.count);

    // Random bytes, larger than the room left.
    juce::MemoryBlock damaged (8192);
    juce::Random (50).fillBitsRandomly (damaged.getData(), damaged.getSize());
    ASSERT_TRUE (user.getLibraryFile().replaceWithData (damaged.getData(), damaged.getSize()));
    const auto damagedContent = contentOf (user.getLibraryFile());

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("full-disk start " + juce::String (start + 1));
        const auto full = runProcess (onAFullDisk (4096, startCommand));
        ASSERT_TRUE (full.ran) << full.output;
        EXPECT_EQ (full.patch, startUpPatch);
        EXPECT_GT (full.peakDb, audibleDb);

        EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ("UPB_md_lib.xml"));
        EXPECT_EQ (contentOf (user.getLibraryFile()), damagedContent);
    }

    // With room again, and at every start after it: one copy, and the rebuilt library.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("start with room " + juce::String (start + 1));
        const auto roomy = runProcess (startCommand);
        ASSERT_TRUE (roomy.ran) << roomy.output;
        EXPECT_EQ (roomy.patch, startUpPatch);

        EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ({ "UPB_md_lib.xml", "UPB_md_lib.xml.unreadable" }));
        EXPECT_EQ (contentOf (user.getLibraryFile().getSiblingFile ("UPB_md_lib.xml.unreadable")), damagedContent);
        EXPECT_EQ (readLibrary (user.getLibraryFile()).getNumChildren(), user.count);
    }
}
} // namespace
