// The built VST3 started again and again by a user whose patch folders, properties file or
// library file change between starts: each start is a host process of its own with the user's
// folders, and what the library file stores must come through those starts as the user left
// it, every patch with what the user gave it.

#include "tests/support/CrowdedFolder.h"
#include "tests/support/LibraryCopies.h"
#include "tests/support/LinkedFolders.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using vellix::test::libraryFilesBeside;
using vellix::test::makeLinkedFolders;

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
    juce::File getUserPatchFolder() const { return getDataFolder().getChildFile ("User Patches"); }
    juce::File getLibraryFile() const { return getDataFolder().getChildFile ("UPB_md_lib.xml"); }
    juce::File getPropertiesFile() const { return home.getChildFile ("config/Zandrel/Vellix/props.xml"); }

    /** A patch of the user's own: a factory patch under another name and collection. */
    bool writeOwnPatch (const juce::File& file, const juce::String& name, const juce::String& collection) const
    {
        const auto text = juce::File (VELLIXHOST_FACTORY_PATCHES).getChildFile ("Acid Squelch.xml").loadFileAsString();

        if (! text.contains ("name=\"Acid Squelch\"") || ! text.contains ("collection=\"Factory\""))
            return false;

        return file.getParentDirectory().createDirectory()
            && file.replaceWithText (text.replace ("name=\"Acid Squelch\"", "name=\"" + name + "\"")
                                         .replace ("collection=\"Factory\"", "collection=\"" + collection + "\""));
    }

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

/** Runs one start; one that has not ended within the bound (a start that hangs) is ended
    and did not run. A start prints a few lines only, so its output waits in the pipe. */
Start runProcess (const juce::StringArray& commandLine, int boundMs = 120000)
{
    Start start;
    juce::ChildProcess process;

    if (! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return start;

    const auto finished = process.waitForProcessToFinish (boundMs);

    if (! finished)
        process.kill();

    start.output = process.readAllProcessOutput();

    if (! finished)
        start.output << "\n(still running after " << boundMs << " ms: ended)";

    if (! finished || process.getExitCode() != 0)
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

const juce::File vst3Bundle (VELLIXHOST_VST3_BUNDLE);
const juce::String hostExecutable (VELLIXHOST_EXECUTABLE);

bool hostIsBuilt()
{
    return vst3Bundle.exists() && juce::File (hostExecutable).existsAsFile();
}

/** One start of the built VST3 in the host, as this user. */
juce::StringArray startCommandFor (const UserFolders& user)
{
    return user.asUser ({ hostExecutable, "start", vst3Bundle.getFullPathName() });
}

/** The patch directories the properties file stores for the next start, one a line. */
std::string storedDirectories (const juce::File& propertiesFile)
{
    const auto list = readLibrary (propertiesFile).getChildWithName ("UPB_Props").getChildWithName ("GlobalDirectoryList");
    juce::StringArray directories;

    for (int i = 0; i < list.getNumProperties(); ++i)
        directories.add (list[list.getPropertyName (i)].toString());

    return directories.joinIntoString ("\n").toStdString();
}

TEST (LibraryAcrossStarts, APatchFolderAwayOrUnreadableAtOneStartChangesNothingStored)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto folder = user.getPatchFolder();
    const auto startCommand = startCommandFor (user);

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
    const auto rootCanStartAsNobody = runAsRoot && canRunUnprivileged (hostExecutable);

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
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    if (! juce::File ("/usr/bin/prlimit").existsAsFile())
        GTEST_SKIP() << "prlimit (util-linux) is needed to start the host on a full disk";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = startCommandFor (user);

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

// A folder of patches the user added to the browser's directory list, on a drive that is not
// mounted at one start (or with an empty mount point in its place): that start keeps the folder
// on the stored list and its patches in the library with their favourites, and the start that
// finds the drive again has everything as it was.
TEST (LibraryAcrossStarts, AnExtraFolderAwayAtOneStartStaysListedWithItsPatchesAndFavourites)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = startCommandFor (user);
    const auto drive = user.home.getChildFile ("media/Sounds/Vellix Patches");
    ASSERT_TRUE (user.writeOwnPatch (drive.getChildFile ("Drive Bass.xml"), "Drive Bass", "On The Drive"));
    ASSERT_TRUE (user.writeOwnPatch (drive.getChildFile ("Deep/Drive Lead.xml"), "Drive Lead", "On The Drive"));

    auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;

    // The folder added to the list, as the add-collection menu stores it; the library is then
    // rebuilt with it, as the menu's refresh does. The drive's patches are scanned in the
    // background: a start that ends before that scan is in stores nothing, and the next
    // start scans again.
    auto props = readLibrary (user.getPropertiesFile());
    auto list = props.getChildWithName ("UPB_Props").getChildWithName ("GlobalDirectoryList");
    ASSERT_TRUE (list.isValid());
    ASSERT_EQ (list.getNumProperties(), 2);
    list.setProperty ("Dir2", drive.getFullPathName(), nullptr);
    ASSERT_TRUE (writeLibrary (props, user.getPropertiesFile()));
    const auto directories = storedDirectories (user.getPropertiesFile());

    for (int attempt = 0; attempt < 5 && readLibrary (user.getLibraryFile()).getNumChildren() != user.count + 2; ++attempt)
    {
        ASSERT_TRUE (! user.getLibraryFile().exists() || user.getLibraryFile().deleteFile());
        const auto scanned = runProcess (startCommand);
        ASSERT_TRUE (scanned.ran) << scanned.output;
    }

    // Two favourites marked on the drive's patches.
    auto library = readLibrary (user.getLibraryFile());
    ASSERT_EQ (library.getNumChildren(), user.count + 2);

    for (const auto* name : { "Drive Bass", "Drive Lead" })
    {
        auto entry = library.getChildWithProperty ("name", name);
        ASSERT_TRUE (entry.isValid()) << name;
        entry.setProperty ("favourite", "1", nullptr);
    }

    ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));
    ASSERT_EQ (storedDirectories (user.getPropertiesFile()), directories);

    const auto unmounted = drive.getSiblingFile ("Vellix Patches (not mounted)");

    const struct
    {
        const char* what;
        std::function<bool()> takeAway, putBack;
    } cases[] {
        { "the drive not mounted",
          [&]
          { return drive.moveFileTo (unmounted); },
          [&]
          { return unmounted.moveFileTo (drive); } },
        { "an empty mount point in its place",
          [&]
          { return drive.moveFileTo (unmounted) && drive.createDirectory().wasOk(); },
          [&]
          { return drive.deleteRecursively() && unmounted.moveFileTo (drive); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        ASSERT_TRUE (c.takeAway());
        const auto away = runProcess (startCommand);
        ASSERT_TRUE (c.putBack());

        ASSERT_TRUE (away.ran) << away.output;
        EXPECT_EQ (away.patch, startUpPatch);
        EXPECT_EQ (storedDirectories (user.getPropertiesFile()), directories) << "after the start without the drive";
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start without the drive";

        const auto back = runProcess (startCommand);
        ASSERT_TRUE (back.ran) << back.output;
        EXPECT_EQ (back.patch, startUpPatch);
        EXPECT_EQ (storedDirectories (user.getPropertiesFile()), directories) << "after the start with the drive back";
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start with the drive back";
    }
}

// A named pipe in the patch folders, named like a patch, at a start that must scan them (no
// library file, or one that does not read): the start never opens it, plays its start-up patch
// at once and indexes every patch. A start that hangs is ended and fails. A pipe in the library
// file's own place is neither opened nor replaced.
TEST (LibraryAcrossStarts, ANamedPipeInThePatchFoldersNeitherStopsNorSlowsAStartThatScans)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    // A start takes a second or two; a hang is what this bound catches.
    constexpr int boundMs = 60000;

    enum class Library
    {
        none,
        damaged,
        pipe
    };

    for (const auto library : { Library::none, Library::damaged, Library::pipe })
    {
        SCOPED_TRACE (library == Library::none ? "no library file (a first start)"
                      : library == Library::damaged ? "a damaged library file"
                                                    : "a pipe in the library file's place");

        UserFolders user;
        ASSERT_GT (user.count, 1);
        ASSERT_TRUE (user.writeOwnPatch (user.getUserPatchFolder().getChildFile ("Mine.xml"), "Mine", "My Own"));

        for (const auto& folder : { user.getPatchFolder(), user.getUserPatchFolder() })
            ASSERT_EQ (mkfifo (folder.getChildFile ("Pipe.xml").getFullPathName().toRawUTF8(), 0644), 0);

        if (library == Library::damaged)
            ASSERT_TRUE (user.getLibraryFile().replaceWithText ("not a library"));

        if (library == Library::pipe)
        {
            ASSERT_TRUE (user.getLibraryFile().getParentDirectory().createDirectory().wasOk());
            ASSERT_EQ (mkfifo (user.getLibraryFile().getFullPathName().toRawUTF8(), 0644), 0);
        }

        const auto start = runProcess (startCommandFor (user), boundMs);
        ASSERT_TRUE (start.ran) << start.output;
        EXPECT_EQ (start.patch, startUpPatch);
        EXPECT_GT (start.peakDb, audibleDb);

        if (library == Library::pipe)
        {
            struct stat info
            {
            };
            ASSERT_EQ (stat (user.getLibraryFile().getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISFIFO (info.st_mode));
            continue;
        }

        // Every patch file, and nothing for the pipes (the User folder's scan is stored once in).
        auto stored = readLibrary (user.getLibraryFile());

        for (int attempt = 0; attempt < 5 && stored.getNumChildren() != user.count + 1; ++attempt)
        {
            const auto again = runProcess (startCommandFor (user), boundMs);
            ASSERT_TRUE (again.ran) << again.output;
            stored = readLibrary (user.getLibraryFile());
        }

        EXPECT_EQ (stored.getNumChildren(), user.count + 1);
        EXPECT_TRUE (stored.getChildWithProperty ("name", "Mine").isValid());
    }
}

/** The files the user's trash holds. */
juce::StringArray trashedFiles (const UserFolders& user)
{
    juce::StringArray names;

    for (const auto& trash : { user.home.getChildFile ("data/Trash/files"), user.home.getChildFile (".local/share/Trash/files") })
        for (const auto& file : trash.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());

    return names;
}

/** The library entry a save makes of a patch written by writeOwnPatch (a copy of the factory
    patch it is made from, under its name, collection and path). */
juce::ValueTree entryForOwnPatch (const juce::ValueTree& library, const juce::File& file, const juce::String& name, const juce::String& collection)
{
    auto entry = library.getChildWithProperty ("name", "Acid Squelch").createCopy();

    if (entry.isValid())
    {
        entry.setProperty ("name", name, nullptr);
        entry.setProperty ("collection", collection, nullptr);
        entry.setProperty ("path", file.getFullPathName(), nullptr);
    }

    return entry;
}

/** Adds an extra patch folder to the stored directory list, as the add-collection menu stores
    it, and runs starts until the library holds `entries` (the extra folder is scanned in the
    background, and a start that ends before that scan is in stores nothing). */
void addExtraFolder (const UserFolders& user, const juce::File& folder, int entries)
{
    auto props = readLibrary (user.getPropertiesFile());
    auto list = props.getChildWithName ("UPB_Props").getChildWithName ("GlobalDirectoryList");
    ASSERT_EQ (list.getNumProperties(), 2);
    list.setProperty ("Dir2", folder.getFullPathName(), nullptr);
    ASSERT_TRUE (writeLibrary (props, user.getPropertiesFile()));

    for (int attempt = 0; attempt < 5 && readLibrary (user.getLibraryFile()).getNumChildren() != entries; ++attempt)
    {
        ASSERT_TRUE (! user.getLibraryFile().exists() || user.getLibraryFile().deleteFile());
        const auto scanned = runProcess (startCommandFor (user));
        ASSERT_TRUE (scanned.ran) << scanned.output;
    }

    ASSERT_EQ (readLibrary (user.getLibraryFile()).getNumChildren(), entries);
}

// A patch saved into a folder the browser does not list, the question to add the folder
// answered No: the library holds an entry whose file lies outside the patch folders. Such a
// library is sound: the starts after it change nothing, keep no copy aside, and the file stays.
TEST (LibraryAcrossStarts, APatchSavedOutsideThePatchFoldersKeepsTheLibraryAsItIs)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = startCommandFor (user);

    const auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;

    const auto outside = user.home.getChildFile ("Documents/My Sounds/Outside Pad.xml");
    ASSERT_TRUE (user.writeOwnPatch (outside, "Outside Pad", "Mine"));
    auto library = readLibrary (user.getLibraryFile());
    ASSERT_EQ (library.getNumChildren(), user.count);
    auto entry = entryForOwnPatch (library, outside, "Outside Pad", "Mine");
    ASSERT_TRUE (entry.isValid());
    entry.setProperty ("favourite", "1", nullptr);
    library.appendChild (entry, nullptr);
    ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start + 1));
        const auto next = runProcess (startCommand);
        ASSERT_TRUE (next.ran) << next.output;
        EXPECT_EQ (next.patch, startUpPatch);

        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library));
        EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ("UPB_md_lib.xml"));
        EXPECT_TRUE (outside.existsAsFile());
        EXPECT_EQ (trashedFiles (user), juce::StringArray());
    }
}

// A start that cannot read props.xml does not know the extra folder the user added: its
// patches lie outside every folder it knows. That start keeps them all, with their
// favourites, and keeps no copy of the library aside; the next start that reads props.xml has
// them in their folder again, without a refresh.
TEST (LibraryAcrossStarts, APropertiesFileThatDoesNotReadAtOneStartKeepsTheExtraFoldersPatches)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = startCommandFor (user);
    const auto extra = user.home.getChildFile ("Sounds/Vellix Extra");
    const juce::StringArray extraPatches { "Extra One", "Extra Two", "Extra Three" };

    for (const auto& name : extraPatches)
        ASSERT_TRUE (user.writeOwnPatch (extra.getChildFile (name + ".xml"), name, "Extra"));

    ASSERT_TRUE (user.writeOwnPatch (user.getUserPatchFolder().getChildFile ("Mine.xml"), "Mine", "Mine"));

    const auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;
    addExtraFolder (user, extra, user.count + 4);

    if (::testing::Test::HasFatalFailure())
        return;

    auto library = readLibrary (user.getLibraryFile());
    library.getChildWithProperty ("name", "Extra Two").setProperty ("favourite", "1", nullptr);
    ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

    const auto props = user.getPropertiesFile();
    juce::MemoryBlock readableProps;
    ASSERT_TRUE (props.loadFileAsData (readableProps));
    const auto directories = storedDirectories (props);
    ASSERT_NE (directories.find (extra.getFullPathName().toStdString()), std::string::npos);

    const auto cutShort = [&]
    { return props.replaceWithData (readableProps.getData(), readableProps.getSize() / 2); };
    const auto garbage = [&]
    {
        juce::MemoryBlock noise (readableProps.getSize());
        juce::Random (54).fillBitsRandomly (noise.getData(), noise.getSize());
        return props.replaceWithData (noise.getData(), noise.getSize());
    };

    const struct
    {
        const char* what;
        std::function<bool()> damage;
    } cases[] {
        { "a named pipe", [&]
          { return props.deleteFile() && mkfifo (props.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "a link to /dev/zero", [&]
          { return props.deleteFile() && juce::File ("/dev/zero").createSymbolicLink (props, false); } },
        { "cut short", cutShort },
        { "garbage", garbage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));
        ASSERT_TRUE (c.damage());

        const auto unread = runProcess (startCommand);
        ASSERT_TRUE (unread.ran) << unread.output;
        EXPECT_EQ (unread.patch, startUpPatch);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start without props.xml";
        EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ("UPB_md_lib.xml"));

        // props.xml as the user had it.
        ASSERT_TRUE (props.deleteFile() && props.replaceWithData (readableProps.getData(), readableProps.getSize()));
        const auto read = runProcess (startCommand);
        ASSERT_TRUE (read.ran) << read.output;
        EXPECT_EQ (storedDirectories (props), directories);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start with props.xml";
        EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ("UPB_md_lib.xml"));

        for (const auto& name : extraPatches)
            EXPECT_TRUE (extra.getChildFile (name + ".xml").existsAsFile()) << name;

        EXPECT_EQ (trashedFiles (user), juce::StringArray());
    }
}

// Patches moved by hand from an extra folder into User Patches, emptying the extra folder or
// not: at the next start each entry goes with its file, favourite and collection included, the
// files stay where the user put them, and the starts after it change nothing.
TEST (LibraryAcrossStarts, PatchesMovedOutOfAnExtraFolderKeepTheirEntries)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    const struct
    {
        const char* what;
        juce::StringArray moved, left;
    } cases[] {
        { "the extra folder emptied", { "Extra One", "Extra Two" }, {} },
        { "one patch moved, one left", { "Extra Two" }, { "Extra One" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UserFolders user;
        ASSERT_GT (user.count, 1);
        const auto startCommand = startCommandFor (user);
        const auto extra = user.home.getChildFile ("Sounds/Vellix Extra");

        for (const auto* name : { "Extra One", "Extra Two" })
            ASSERT_TRUE (user.writeOwnPatch (extra.getChildFile (juce::String (name) + ".xml"), name, "Extra"));

        const auto first = runProcess (startCommand);
        ASSERT_TRUE (first.ran) << first.output;
        addExtraFolder (user, extra, user.count + 2);

        if (::testing::Test::HasFatalFailure())
            return;

        // A favourite marked in the library, and a collection of the user's own.
        auto library = readLibrary (user.getLibraryFile());
        auto marked = library.getChildWithProperty ("name", "Extra Two");
        marked.setProperty ("favourite", "1", nullptr);
        marked.setProperty ("collection", "Keepers", nullptr);
        ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

        for (const auto& name : c.moved)
            ASSERT_TRUE (extra.getChildFile (name + ".xml").moveFileTo (user.getUserPatchFolder().getChildFile (name + ".xml")));

        auto expected = library.createCopy();

        for (const auto& name : c.moved)
            expected.getChildWithProperty ("name", name).setProperty ("path", user.getUserPatchFolder().getChildFile (name + ".xml").getFullPathName(), nullptr);

        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE ("start " + juce::String (start + 1));
            const auto next = runProcess (startCommand);
            ASSERT_TRUE (next.ran) << next.output;
            EXPECT_EQ (next.patch, startUpPatch);
            EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (expected));
            EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ("UPB_md_lib.xml"));

            for (const auto& name : c.moved)
                EXPECT_TRUE (user.getUserPatchFolder().getChildFile (name + ".xml").existsAsFile()) << name;

            for (const auto& name : c.left)
                EXPECT_TRUE (extra.getChildFile (name + ".xml").existsAsFile()) << name;

            EXPECT_EQ (trashedFiles (user), juce::StringArray());
        }
    }
}

// A library file of a few hundred KB that inflates to 250 MB (a real library of 5,025 patches
// makes a few MB) is damaged: the start refuses it at once, keeps it aside as any damaged
// library and rebuilds the library with every patch.
TEST (LibraryAcrossStarts, ALibraryThatInflatesFarPastAnyRealOneIsRebuiltAsDamaged)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = startCommandFor (user);
    ASSERT_TRUE (user.writeOwnPatch (user.getUserPatchFolder().getChildFile ("Mine.xml"), "Mine", "Mine"));

    const auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;

    for (int attempt = 0; attempt < 5 && readLibrary (user.getLibraryFile()).getNumChildren() != user.count + 1; ++attempt)
        ASSERT_TRUE (runProcess (startCommand).ran);

    const auto library = readLibrary (user.getLibraryFile());
    ASSERT_EQ (library.getNumChildren(), user.count + 1);

    // Every entry as it was, and the root padded with 250 MB of one letter, written in the
    // framework's binary form piece by piece.
    {
        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream zipped (compressed, -1, 0);
            constexpr int paddingBytes = 250 * 1000 * 1000;
            zipped.writeString (library.getType().toString());
            zipped.writeCompressedInt (library.getNumProperties() + 1);

            for (int i = 0; i < library.getNumProperties(); ++i)
            {
                zipped.writeString (library.getPropertyName (i).toString());
                library[library.getPropertyName (i)].writeToStream (zipped);
            }

            zipped.writeString ("padding");
            zipped.writeCompressedInt (paddingBytes + 2); // the text's marker, letters and end
            zipped.writeByte (5);
            const juce::String letters = juce::String::repeatedString ("x", 1000 * 1000);

            for (int written = 0; written < paddingBytes; written += letters.length())
                zipped.write (letters.toRawUTF8(), (size_t) letters.length());

            zipped.writeByte (0);
            zipped.writeCompressedInt (library.getNumChildren());

            for (const auto& entry : library)
                entry.writeToStream (zipped);
        }

        ASSERT_LT (compressed.getDataSize(), (size_t) 1024 * 1024);
        ASSERT_TRUE (user.getLibraryFile().replaceWithData (compressed.getData(), compressed.getDataSize()));
    }

    const auto bomb = contentOf (user.getLibraryFile());

    for (int attempt = 0; attempt < 5 && (attempt == 0 || readLibrary (user.getLibraryFile()).getNumChildren() != user.count + 1); ++attempt)
    {
        const auto next = runProcess (startCommand);
        ASSERT_TRUE (next.ran) << next.output;
        EXPECT_EQ (next.patch, startUpPatch);
    }

    EXPECT_EQ (libraryFilesBeside (user.getLibraryFile()), juce::StringArray ({ "UPB_md_lib.xml", "UPB_md_lib.xml.unreadable" }));
    EXPECT_EQ (contentOf (user.getLibraryFile().getSiblingFile ("UPB_md_lib.xml.unreadable")), bomb);

    const auto rebuilt = readLibrary (user.getLibraryFile());
    EXPECT_EQ (rebuilt.getNumChildren(), user.count + 1);
    EXPECT_FALSE (rebuilt.hasProperty ("padding"));
}

// An extra folder whose tree a scan would walk for hours (a disk's root, say; here folders
// linked into each other, whose paths double at every level, with no patch anywhere) at a start
// that must scan it: the start plays, and deleting the instance, as a host closing it or scanning
// its plug-ins does, does not wait for the walk. A start whose deletion waits is ended at the
// bound and fails; how long each deletion took is printed.
TEST (LibraryAcrossStarts, AnExtraFolderThatWouldTakeHoursToScanNeverHoldsUpDeletingTheInstance)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    // A start takes a second or two; a deletion that waits for the walk is what this catches.
    constexpr int boundMs = 60000;

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto first = runProcess (startCommandFor (user));
    ASSERT_TRUE (first.ran) << first.output;

    const auto endless = user.home.getChildFile ("media/Endless");
    ASSERT_TRUE (makeLinkedFolders (endless, user.home.getChildFile ("levels"), 40));

    auto props = readLibrary (user.getPropertiesFile());
    auto list = props.getChildWithName ("UPB_Props").getChildWithName ("GlobalDirectoryList");
    ASSERT_EQ (list.getNumProperties(), 2);
    list.setProperty ("Dir2", endless.getFullPathName(), nullptr);
    ASSERT_TRUE (writeLibrary (props, user.getPropertiesFile()));

    const struct
    {
        const char* what;
        const char* command;
    } cases[] = {
        { "a start that plays", "start" },
        { "a host's scan of its plug-ins", "info" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Without a library file every folder is scanned, the extra one in the background.
        ASSERT_TRUE (user.getLibraryFile().deleteFile());
        const auto run = runProcess (user.asUser ({ hostExecutable, c.command, vst3Bundle.getFullPathName() }), boundMs);
        ASSERT_TRUE (run.ran) << run.output;

        if (juce::String (c.command) == "start")
        {
            EXPECT_EQ (run.patch, startUpPatch);
            EXPECT_GT (run.peakDb, audibleDb);
        }

        const auto released = run.output.fromFirstOccurrenceOf ("released in ", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (released.isNotEmpty()) << run.output;
        std::cout << "[          ] " << c.what << ": deleting the instance took " << released << "\n";
    }
}

// Trouble that lasts one start: a patch file that is for that start not a regular file (the
// start-up patch's own, ranked first and a favourite), the patch folder or the User folder
// holding no patch file, a subfolder emptied. That start keeps every entry with what the user
// gave it, and the start after it, with everything back, plays the start-up patch from the
// same library.
TEST (LibraryAcrossStarts, TroubleThatLastsOneStartKeepsEveryEntryWithItsFavouriteAndRank)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto startCommand = startCommandFor (user);
    const auto patches = user.getPatchFolder();
    const auto userPatches = user.getUserPatchFolder();
    const auto startUpFile = patches.getChildFile (juce::String (startUpPatch) + ".xml");
    const auto kept = user.home.getChildFile ("kept aside");
    ASSERT_TRUE (user.writeOwnPatch (userPatches.getChildFile ("Mine.xml"), "Mine", "Mine"));
    ASSERT_TRUE (user.writeOwnPatch (userPatches.getChildFile ("Keys/My Keys.xml"), "My Keys", "Mine"));

    auto first = runProcess (startCommand);
    ASSERT_TRUE (first.ran) << first.output;
    auto library = readLibrary (user.getLibraryFile());
    ASSERT_EQ (library.getNumChildren(), user.count + 2);

    auto startUp = library.getChildWithProperty ("name", startUpPatch);
    ASSERT_TRUE (startUp.isValid());
    startUp.setProperty ("alpha", 1, nullptr);
    startUp.setProperty ("favourite", "1", nullptr);

    for (const auto* name : { "Mine", "My Keys" })
        library.getChildWithProperty ("name", name).setProperty ("favourite", "1", nullptr);

    juce::MemoryBlock startUpBytes;
    ASSERT_TRUE (startUpFile.loadFileAsData (startUpBytes));

    const auto replaceStartUpFile = [&] (std::function<bool()> make)
    { return [&startUpFile, make]
      { return startUpFile.deleteFile() && make(); }; };
    const auto moveAllOutOf = [&] (const juce::File& folder)
    {
        return [&kept, folder]
        {
            auto ok = kept.createDirectory().wasOk();

            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                ok = child.moveFileTo (kept.getChildFile (child.getFileName())) && ok;

            return ok;
        };
    };
    const auto moveAllBackInto = [&] (const juce::File& folder)
    {
        return [&kept, folder]
        {
            auto ok = true;

            for (const auto& child : kept.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                ok = child.moveFileTo (folder.getChildFile (child.getFileName())) && ok;

            return ok && kept.deleteRecursively();
        };
    };
    const auto writeStartUpFileBack = [&]
    { return (startUpFile.deleteFile() || startUpFile.deleteRecursively()) && startUpFile.replaceWithData (startUpBytes.getData(), startUpBytes.getSize()); };

    const struct
    {
        const char* what;
        std::function<bool()> takeAway, putBack;
    } cases[] {
        { "the start-up patch file a named pipe", replaceStartUpFile ([&]
                                                                      { return mkfifo (startUpFile.getFullPathName().toRawUTF8(), 0644) == 0; }),
          writeStartUpFileBack },
        { "the start-up patch file a link to /dev/zero", replaceStartUpFile ([&]
                                                                             { return juce::File ("/dev/zero").createSymbolicLink (startUpFile, false); }),
          writeStartUpFileBack },
        { "the start-up patch file a dangling link", replaceStartUpFile ([&]
                                                                         { return user.home.getChildFile ("nowhere.xml").createSymbolicLink (startUpFile, false); }),
          writeStartUpFileBack },
        { "the start-up patch file a folder", replaceStartUpFile ([&]
                                                                  { return startUpFile.createDirectory().wasOk(); }),
          writeStartUpFileBack },
        { "Patches empty", moveAllOutOf (patches), moveAllBackInto (patches) },
        { "User Patches empty", moveAllOutOf (userPatches), moveAllBackInto (userPatches) },
        { "User Patches moved away", [&]
          { return userPatches.moveFileTo (kept); },
          [&]
          { return userPatches.deleteRecursively() && kept.moveFileTo (userPatches); } },
        { "a subfolder emptied", [&]
          { return kept.createDirectory().wasOk() && userPatches.getChildFile ("Keys/My Keys.xml").moveFileTo (kept.getChildFile ("My Keys.xml")); },
          [&]
          { return kept.getChildFile ("My Keys.xml").moveFileTo (userPatches.getChildFile ("Keys/My Keys.xml")) && kept.deleteRecursively(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

        ASSERT_TRUE (c.takeAway());
        const auto troubled = runProcess (startCommand);
        ASSERT_TRUE (c.putBack());
        ASSERT_TRUE (troubled.ran) << troubled.output;
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start with the trouble";

        const auto back = runProcess (startCommand);
        ASSERT_TRUE (back.ran) << back.output;
        EXPECT_EQ (back.patch, startUpPatch);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (library)) << "after the start with everything back";
        EXPECT_EQ (trashedFiles (user), juce::StringArray());
    }
}

// What the user took away or copied, each seen at the next start: a patch saved outside the
// folders and deleted by hand beside other patch files leaves; an entry naming an old copy of
// the User folder follows the listed copy of its file with its favourite, rank and collection;
// a patch of an extra folder that is away follows a copy of its file put into User Patches.
// No file is touched, and the start after it changes nothing.
TEST (LibraryAcrossStarts, WhatTheUserTookAwayLeavesAndAListedCopyTakesTheEntry)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    struct Expected
    {
        juce::String name;
        juce::File file; // an invalid file: the entry is gone
    };

    struct Case
    {
        const char* what;
        std::function<bool (UserFolders&, juce::ValueTree&, std::vector<Expected>&)> setUp;
    };

    const Case cases[] {
        { "a patch saved outside, deleted by hand beside another patch file",
          [] (UserFolders& user, juce::ValueTree& library, std::vector<Expected>& expected)
          {
              const auto folder = user.home.getChildFile ("Documents/My Sounds");
              const auto saved = folder.getChildFile ("Outside Pad.xml");

              if (! user.writeOwnPatch (saved, "Outside Pad", "Mine") || ! user.writeOwnPatch (folder.getChildFile ("Other.xml"), "Other", "Mine"))
                  return false;

              library.appendChild (entryForOwnPatch (library, saved, "Outside Pad", "Mine"), nullptr);
              expected.push_back ({ "Outside Pad", {} });
              return saved.deleteFile();
          } },
        { "an entry naming an old copy of the User folder",
          [] (UserFolders& user, juce::ValueTree& library, std::vector<Expected>& expected)
          {
              const auto old = user.home.getChildFile ("old home/User Patches/Mine.xml");
              const auto listed = user.getUserPatchFolder().getChildFile ("Mine.xml");

              if (! user.writeOwnPatch (old, "Mine", "Mine") || ! old.copyFileTo (listed))
                  return false;

              auto entry = entryForOwnPatch (library, old, "Mine", "Keepers");
              entry.setProperty ("favourite", "1", nullptr).setProperty ("alpha", 2, nullptr);
              library.appendChild (entry, nullptr);
              expected.push_back ({ "Mine", listed });
              return true;
          } },
        { "a patch of an extra folder that is away, copied into User Patches",
          [] (UserFolders& user, juce::ValueTree& library, std::vector<Expected>& expected)
          {
              const auto extra = user.home.getChildFile ("Sounds/Vellix Extra");

              for (const auto* name : { "Extra One", "Extra Two" })
                  if (! user.writeOwnPatch (extra.getChildFile (juce::String (name) + ".xml"), name, "Extra"))
                      return false;

              addExtraFolder (user, extra, user.count + 2);

              if (::testing::Test::HasFatalFailure())
                  return false;

              library = readLibrary (user.getLibraryFile());
              const auto copy = user.getUserPatchFolder().getChildFile ("Extra One.xml");
              expected.push_back ({ "Extra One", copy });
              expected.push_back ({ "Extra Two", extra.getChildFile ("Extra Two.xml") });
              return extra.getChildFile ("Extra One.xml").copyFileTo (copy) && extra.moveFileTo (extra.getSiblingFile ("Vellix Extra (away)"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UserFolders user;
        ASSERT_GT (user.count, 1);
        const auto startCommand = startCommandFor (user);
        const auto first = runProcess (startCommand);
        ASSERT_TRUE (first.ran) << first.output;

        auto library = readLibrary (user.getLibraryFile());
        ASSERT_EQ (library.getNumChildren(), user.count);
        std::vector<Expected> expected;
        ASSERT_TRUE (c.setUp (user, library, expected));
        ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

        // The library the start should leave: each named entry gone or on its new file, all
        // else, favourites and ranks included, as it was.
        auto after = library.createCopy();

        for (const auto& e : expected)
        {
            auto entry = after.getChildWithProperty ("name", e.name);
            ASSERT_TRUE (entry.isValid()) << e.name;

            if (e.file == juce::File())
                after.removeChild (entry, nullptr);
            else
                entry.setProperty ("path", e.file.getFullPathName(), nullptr);
        }

        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE ("start " + juce::String (start + 1));
            const auto next = runProcess (startCommand);
            ASSERT_TRUE (next.ran) << next.output;
            EXPECT_EQ (next.patch, startUpPatch);
            EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (after));
            EXPECT_EQ (trashedFiles (user), juce::StringArray());
        }
    }
}

// A folder that holds no patch file for one start (an extra folder's drive not mounted, an
// empty mount point in its place; the Factory folder emptied) while one of its patches has a
// copy in User Patches: that entry follows the copy, and every other entry of the folder keeps
// what only the library held of it (favourite, rank, collection) at that start and at the
// start with the folder back, without a Refresh.
TEST (LibraryAcrossStarts, AFolderEmptyForOneStartKeepsEveryEntryButTheOneCopiedElsewhere)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    const auto moveAll = [] (const juce::File& from, const juce::File& to)
    {
        auto ok = to.createDirectory().wasOk();

        for (const auto& child : from.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            ok = child.moveFileTo (to.getChildFile (child.getFileName())) && ok;

        return ok;
    };

    enum class Folder
    {
        extra,
        factory
    };

    for (const auto which : { Folder::extra, Folder::factory })
    {
        SCOPED_TRACE (which == Folder::extra ? "an extra folder, an empty mount point" : "the Factory folder emptied");
        UserFolders user;
        ASSERT_GT (user.count, 2);
        const auto startCommand = startCommandFor (user);
        const auto first = runProcess (startCommand);
        ASSERT_TRUE (first.ran) << first.output;

        auto folder = user.getPatchFolder();
        juce::String kept = "Acid Squelch", copied;

        if (which == Folder::extra)
        {
            folder = user.home.getChildFile ("media/Drive/Vellix Extra");
            kept = "Drive Zap";
            copied = "Drive Two";

            for (const auto& name : { kept, copied })
                ASSERT_TRUE (user.writeOwnPatch (folder.getChildFile (name + ".xml"), name, "Drive"));

            addExtraFolder (user, folder, user.count + 2);

            if (::testing::Test::HasFatalFailure())
                return;
        }

        auto library = readLibrary (user.getLibraryFile());

        // A factory patch other than the one that stays and the start-up patch.
        for (int i = 0; copied.isEmpty() && i < library.getNumChildren(); ++i)
            if (const auto name = library.getChild (i)["name"].toString(); name != kept && name != startUpPatch)
                copied = name;

        auto marked = library.getChildWithProperty ("name", kept);
        ASSERT_TRUE (marked.isValid()) << kept;
        marked.setProperty ("favourite", "1", nullptr).setProperty ("alpha", 2, nullptr).setProperty ("collection", "Keepers", nullptr);
        ASSERT_TRUE (writeLibrary (library, user.getLibraryFile()));

        const auto copy = user.getUserPatchFolder().getChildFile (copied + ".xml");
        ASSERT_TRUE (folder.getChildFile (copied + ".xml").copyFileTo (copy));
        auto expected = library.createCopy();
        expected.getChildWithProperty ("name", copied).setProperty ("path", copy.getFullPathName(), nullptr);

        const auto aside = user.home.getChildFile ("aside");
        ASSERT_TRUE (moveAll (folder, aside));
        const auto empty = runProcess (startCommand);
        ASSERT_TRUE (moveAll (aside, folder));
        ASSERT_TRUE (empty.ran) << empty.output;
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (expected)) << "after the start with the folder empty";

        const auto back = runProcess (startCommand);
        ASSERT_TRUE (back.ran) << back.output;
        EXPECT_EQ (back.patch, startUpPatch);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (expected)) << "after the start with the folder back";
        EXPECT_EQ (readLibrary (user.getLibraryFile()).getChildWithProperty ("name", kept)["favourite"].toString(), "1");
        EXPECT_EQ (trashedFiles (user), juce::StringArray());
    }
}
} // namespace

namespace
{
/** Lists `folder` as the user's one extra patch folder in the stored properties. */
bool listExtraFolder (const UserFolders& user, const juce::File& folder)
{
    auto props = readLibrary (user.getPropertiesFile());
    auto list = props.getChildWithName ("UPB_Props").getChildWithName ("GlobalDirectoryList");

    if (list.getNumProperties() != 2)
        return false;

    list.setProperty ("Dir2", folder.getFullPathName(), nullptr);
    return writeLibrary (props, user.getPropertiesFile());
}

/** Starts until the library file holds `entries` entries (a start may end before the background
    scan of the folders after the Factory one is in, the more so on a busy machine: each start
    lives on a few seconds, as a session does); the library file then. */
juce::ValueTree startUntilStored (const UserFolders& user, int entries, int boundMs)
{
    auto stored = readLibrary (user.getLibraryFile());

    for (int attempt = 0; attempt < 5 && stored.getNumChildren() < entries; ++attempt)
    {
        auto command = startCommandFor (user);
        command.add ("5000");
        const auto start = runProcess (command, boundMs);
        EXPECT_TRUE (start.ran) << start.output;
        stored = readLibrary (user.getLibraryFile());
    }

    return stored;
}
} // namespace

/** The folders a stored library marks as indexed only in part, each with where its walk
    stopped (empty: not walked yet). */
std::map<juce::String, juce::String> foldersInPart (const juce::ValueTree& library)
{
    std::map<juce::String, juce::String> folders;

    if (const auto* pairs = library["indexedInPart"].getArray())
        for (const auto& pair : *pairs)
            if (const auto* paths = pair.getArray(); paths != nullptr && paths->size() == 2)
                folders[paths->getReference (0).toString()] = paths->getReference (1).toString();

    return folders;
}

/** Whether a walk meets `a` before `b`, both below one folder: by name at each level, a
    folder's entries right where the folder comes. */
bool walkedBefore (const juce::String& a, const juce::String& b)
{
    const auto namesOf = [] (const juce::String& path)
    {
        auto names = juce::StringArray::fromTokens (path, "/", {});
        names.removeEmptyStrings();
        return names;
    };

    const auto first = namesOf (a), second = namesOf (b);

    for (int i = 0; i < juce::jmin (first.size(), second.size()); ++i)
        if (const auto order = first[i].compare (second[i]); order != 0)
            return order < 0;

    return first.size() < second.size();
}

/** The parameters a patch file holds, or an invalid tree when it holds no patch of this name. */
juce::ValueTree parametersOfPatchNamed (const juce::File& file, const juce::String& name)
{
    const auto xml = juce::parseXML (file);

    if (xml == nullptr || ! xml->hasTagName ("patch"))
        return {};

    const auto patch = juce::ValueTree::fromXml (*xml);

    if (patch.getChildWithName ("metadata")["name"].toString() != name)
        return {};

    return patch.getChildWithName ("parameter_data");
}

// The disk's root listed as an extra folder, on a machine where anything may lie anywhere (the
// copies of patches that other tests of the same run write among them). Whatever the walks
// meet, a start returns within its bound and plays.
// With a User patch deleted by hand, the start looks for where that patch went, for a moment:
// its entry stays as it was, or follows a real copy of its own patch the look found (never
// another patch of that name); every other entry stays as it was.
// Without a library file, the start stores the Factory patches at once, marked as holding the
// folders its background scan has yet to walk in part; the starts after it go on (the User
// folder's patch comes in, and the root's walk only ever moves on), and no stored library
// passes for complete while the User folder's patch is not in it. Whether the whole disk is
// walked within these starts depends on the disk, and is not asked.
TEST (LibraryAcrossStarts, TheDisksRootListedAsAFolderNeverHoldsUpAStart)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    constexpr int boundMs = 60000;

    UserFolders user;
    ASSERT_GT (user.count, 1);
    // Other tests write patches named Mine among the folders the root's walk meets, and delete
    // them when they end: notes of this test's own make none of them a copy of it.
    const auto mine = user.getUserPatchFolder().getChildFile ("Mine.xml");
    ASSERT_TRUE (user.writeOwnPatch (mine, "Mine", "My Own"));
    ASSERT_TRUE (mine.replaceWithText (mine.loadFileAsString().replace ("notes=\"", "notes=\"" + user.home.getFileName() + ": ")));
    const auto mineParameters = parametersOfPatchNamed (mine, "Mine");
    ASSERT_TRUE (mineParameters.isValid());
    ASSERT_EQ (startUntilStored (user, user.count + 1, boundMs).getNumChildren(), user.count + 1);

    ASSERT_TRUE (listExtraFolder (user, juce::File ("/")));
    ASSERT_TRUE (mine.deleteFile());
    const auto library = readLibrary (user.getLibraryFile());

    const auto playsWithinItsBound = [&user] (const juce::StringArray& command)
    {
        const auto start = runProcess (command, boundMs);
        EXPECT_TRUE (start.ran) << start.output;
        EXPECT_EQ (start.patch, startUpPatch);
        EXPECT_GT (start.peakDb, audibleDb);
        return readLibrary (user.getLibraryFile());
    };

    {
        SCOPED_TRACE ("a User patch deleted by hand");
        auto after = playsWithinItsBound (startCommandFor (user));

        auto entry = after.getChildWithProperty ("name", "Mine");
        ASSERT_TRUE (entry.isValid()) << "the entry stays, or follows a copy of its patch";
        const juce::File file (entry["path"].toString());

        if (file != mine)
        {
            EXPECT_TRUE (parametersOfPatchNamed (file, "Mine").isEquivalentTo (mineParameters))
                << "followed " << file.getFullPathName() << ", which holds another patch than " << mine.getFullPathName();
        }

        // All else as it was.
        auto before = library.createCopy();
        before.removeChild (before.getChildWithProperty ("name", "Mine"), nullptr);
        after.removeChild (entry, nullptr);
        EXPECT_TRUE (after.isEquivalentTo (before));
    }

    {
        SCOPED_TRACE ("no library file");
        ASSERT_TRUE (user.getLibraryFile().deleteFile());
        const auto another = user.getUserPatchFolder().getChildFile ("Another.xml");
        ASSERT_TRUE (user.writeOwnPatch (another, "Another", "My Own"));
        const auto userFolder = user.getUserPatchFolder().getFullPathName();

        auto command = startCommandFor (user);
        command.add ("0");
        const auto first = playsWithinItsBound (command);
        ASSERT_TRUE (first.isValid()) << "stored by the first start";
        EXPECT_GE (first.getNumChildren(), user.count);
        EXPECT_TRUE (first.getChildWithProperty ("name", startUpPatch).isValid());

        auto stored = first;
        juce::String rootStoppedAt;

        for (int start = 0;; ++start)
        {
            const auto inPart = foldersInPart (stored);

            for (const auto& [folder, stoppedAt] : inPart)
                EXPECT_TRUE (folder == userFolder || folder == "/") << folder;

            EXPECT_TRUE (stored.getChildWithProperty ("name", "Another").isValid() || inPart.count (userFolder) > 0)
                << "the User folder's patch is missing from a library that passes for complete";

            if (const auto root = inPart.find ("/"); root != inPart.end())
            {
                EXPECT_FALSE (walkedBefore (root->second, rootStoppedAt)) << root->second << " after " << rootStoppedAt;
                rootStoppedAt = root->second;
            }

            // A few starts, so that the root's walk is seen to go on.
            if (start == 3 || (start >= 2 && stored.getChildWithProperty ("name", "Another").isValid()))
                break;

            auto lingering = startCommandFor (user);
            lingering.add ("5000");
            stored = playsWithinItsBound (lingering);
        }

        EXPECT_TRUE (stored.getChildWithProperty ("name", "Another").isValid());
        EXPECT_TRUE (stored.getChildWithProperty ("name", startUpPatch).isValid());
    }
}

// An extra folder of 60,000 files whose patches come last in the walk. The first start's
// background walk of it stops at its bound: the library it stores marks the folder as indexed
// in part, and no library stored holds the folder as complete before its patches are listed.
// The starts after it go on from where the walk stopped until the patches are listed and the
// library is stored complete.
TEST (LibraryAcrossStarts, AFolderTooLargeForOneWalkIsListedByTheStartsThatGoOn)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    constexpr int boundMs = 60000;

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto first = runProcess (startCommandFor (user), boundMs);
    ASSERT_TRUE (first.ran) << first.output;

    const auto extra = user.home.getChildFile ("Sounds/Large Drive");
    ASSERT_TRUE (vellix::test::crowdFolder (extra));
    ASSERT_TRUE (user.writeOwnPatch (extra.getChildFile ("zz Late/Late.xml"), "Late", "Large"));
    ASSERT_TRUE (listExtraFolder (user, extra));
    ASSERT_TRUE (user.getLibraryFile().deleteFile());

    bool listed = false, marked = true, stoppedAtItsBound = false;

    for (int start = 0; start < 6 && ! (listed && ! marked); ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start + 1));
        auto command = startCommandFor (user);
        command.add ("5000");
        const auto next = runProcess (command, boundMs);
        ASSERT_TRUE (next.ran) << next.output;
        EXPECT_EQ (next.patch, startUpPatch);

        const auto stored = readLibrary (user.getLibraryFile());
        ASSERT_TRUE (stored.isValid());
        const auto inPart = foldersInPart (stored);
        const auto mark = inPart.find (extra.getFullPathName());

        listed = stored.getChildWithProperty ("name", "Late").isValid();
        marked = mark != inPart.end();
        stoppedAtItsBound = stoppedAtItsBound || (marked && juce::File (mark->second).isAChildOf (extra));
        EXPECT_TRUE (listed || marked) << "stored as complete without the folder's patch";
    }

    EXPECT_TRUE (stoppedAtItsBound) << "a start stored where the folder's walk stopped";
    EXPECT_TRUE (listed);
    EXPECT_FALSE (marked);
}

// Linked folders inside listed folders: "More" in User Patches leads to a folder outside every
// patch folder holding two patches, and an extra folder holds folders linked into each other (a
// walk that took every path would meet 2^40 of them) and a link back up to itself. The first
// start, which scans without a library file, lists the linked patches under the path the link
// gives them and stores the library; the starts after it keep it entry for entry, and so does a
// start while the link leads nowhere (its drive not mounted) and the one after it leads there
// again. A start that hangs is ended at the bound and fails.
TEST (LibraryAcrossStarts, ALinkedFolderIsListedAtTheFirstStartAndKeptByEveryStartAfter)
{
    if (! hostIsBuilt())
        GTEST_SKIP() << "VST3 bundle or host not built";

    constexpr int boundMs = 60000;

    UserFolders user;
    ASSERT_GT (user.count, 1);
    const auto first = runProcess (startCommandFor (user), boundMs);
    ASSERT_TRUE (first.ran) << first.output;

    const auto extra = user.home.getChildFile ("Sounds/Vellix Extra");
    ASSERT_TRUE (user.writeOwnPatch (extra.getChildFile ("Own.xml"), "Own", "Extra"));
    ASSERT_TRUE (makeLinkedFolders (extra.getChildFile ("Linked"), user.home.getChildFile ("levels"), 40));
    ASSERT_TRUE (extra.createSymbolicLink (extra.getChildFile ("Back"), false));
    ASSERT_TRUE (listExtraFolder (user, extra));

    const auto elsewhere = user.home.getChildFile ("Elsewhere");
    ASSERT_TRUE (user.writeOwnPatch (elsewhere.getChildFile ("Linked One.xml"), "Linked One", "Elsewhere"));
    ASSERT_TRUE (user.writeOwnPatch (elsewhere.getChildFile ("Sub/Linked Two.xml"), "Linked Two", "Elsewhere"));
    const auto more = user.getUserPatchFolder().getChildFile ("More");
    ASSERT_TRUE (elsewhere.createSymbolicLink (more, false));
    ASSERT_TRUE (user.getLibraryFile().deleteFile());

    const auto stored = startUntilStored (user, user.count + 3, boundMs);
    ASSERT_EQ (stored.getNumChildren(), user.count + 3);
    EXPECT_TRUE (stored.getChildWithProperty ("name", "Own").isValid());
    EXPECT_EQ (stored.getChildWithProperty ("name", "Linked One")["path"].toString(), more.getFullPathName() + "/Linked One.xml");
    EXPECT_EQ (stored.getChildWithProperty ("name", "Linked Two")["path"].toString(), more.getFullPathName() + "/Sub/Linked Two.xml");

    const auto away = elsewhere.getSiblingFile ("Elsewhere (away)");
    const struct
    {
        const char* what;
        std::function<bool()> before; // what changes on the disk first
    } starts[] {
        { "the next start", nullptr },
        { "a start after it", nullptr },
        { "a start while the link leads nowhere", [&]
          { return elsewhere.moveFileTo (away); } },
        { "a start with the link leading there again", [&]
          { return away.moveFileTo (elsewhere); } },
    };

    for (const auto& s : starts)
    {
        SCOPED_TRACE (s.what);
        ASSERT_TRUE (s.before == nullptr || s.before());
        const auto next = runProcess (startCommandFor (user), boundMs);
        ASSERT_TRUE (next.ran) << next.output;
        EXPECT_EQ (next.patch, startUpPatch);
        EXPECT_TRUE (readLibrary (user.getLibraryFile()).isEquivalentTo (stored));
    }
}
