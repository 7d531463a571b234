/*
 * Tests FreedesktopTrash. They cover the text of a trash info file, moving a file into a trash
 * folder made of files/ and info/ subfolders, picking a free name there, and backing out when the
 * trash cannot be made or written. They also cover moving from another file system and finding the
 * home trash from the environment. Each test works under a fresh temporary root that TearDown
 * deletes, and the trash sits at root/data/Trash, so the first move has to create the whole chain
 * of folders. A fixed deletion time keeps the DeletionDate line predictable, and a scoped
 * file-size limit makes writes fail with EFBIG the way a full disk would.
 */
#include "patchlibrary/FreedesktopTrash.h"
#include "support/NamedPipeTrap.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
class FreedesktopTrashTest : public ::testing::Test
{
protected:
    // Deleting root recursively also removes the trash and any written files, so no test sees
    // another's leftovers.
    void TearDown() override { root.deleteRecursively(); }

    // The parent folders are created first, so a nested relative path like "User Patches/My
    // Pad.xml" can be written. A failed write is reported without stopping, and the file is still
    // returned.
    juce::File write (const juce::String& relative, const juce::String& text = "patch")
    {
        const auto file = root.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    /** A folder on another file system than `root`, made; a default file where there is none. */
    juce::File makeOtherDrive()
    {
        // getNonexistentChildFile picks an unused name, so a leftover folder from an earlier run
        // is never reused.
        const auto drive = juce::File ("/dev/shm").getNonexistentChildFile ("vellix-trash-drive", {});

        // Both stat buffers start zeroed and are filled only by the calls below.
        struct stat here
        {
        }, there {};

        // The && chain short-circuits, so devices are compared only once both folders exist and
        // both stats succeed. root is created here because the fixture itself never creates it.
        if (drive.createDirectory().wasOk() && root.createDirectory().wasOk()
            && stat (drive.getFullPathName().toRawUTF8(), &there) == 0 && stat (root.getFullPathName().toRawUTF8(), &here) == 0
            && here.st_dev != there.st_dev)
            return drive;

        // The folder lies on the same device as root or could not be set up, so it is removed. The
        // default File returned makes the caller skip.
        drive.deleteRecursively();
        return {};
    }

    /** Everything in a folder, hidden files included. */
    static int entriesIn (const juce::File& folder)
    {
        // findFilesAndDirectories counts files and subfolders alike, which is what proves that no
        // info, temporary file or partial copy is left.
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }

    // Each fixture instance gets its own unused path, which exists only once something is written.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-trash", {});
    // data/ does not exist at first, so moveToTrash must create data, Trash, files and info
    // itself.
    juce::File trash = root.getChildFile ("data/Trash");
    // juce::Time takes a zero-based month, so 11 is December. The final true means local time,
    // which matches the DeletionDate written without a zone.
    juce::Time deletion { 2026, 11, 14, 9, 5, 7, 0, true }; // 14 December 2026, 09:05:07 local
};

// The expected encodings show the rule: space, &, # and % itself become %20, %26, %23 and %25.
// Non-ASCII letters become their UTF-8 bytes, each percent-escaped, while / ( ) ! _ ~ * ' stay as
// they are.
TEST_F (FreedesktopTrashTest, TheInfoTextNamesTheEncodedPathAndTheLocalTime)
{
    const struct
    {
        const char* path;
        const char* encoded;
    } cases[] = {
        { "/home/a/User Patches/Mine.xml", "/home/a/User%20Patches/Mine.xml" },
        { "/p/Bass & Lead #1 (v2)!.xml", "/p/Bass%20%26%20Lead%20%231%20(v2)!.xml" },
        { "/p/100%_~*'.xml", "/p/100%25_~*'.xml" },
        { "/p/Ünïcode.xml", "/p/%C3%9Cn%C3%AFcode.xml" },
    };

    for (const auto& c : cases)
    {
        // fromUTF8 makes the literal's bytes read as UTF-8, so the encoder sees the real letters.
        const auto text = FreedesktopTrash::createInfoText (juce::File (juce::String::fromUTF8 (c.path)), deletion);
        EXPECT_EQ (text, juce::String ("[Trash Info]\nPath=") + c.encoded + "\nDeletionDate=2026-12-14T09:05:07\n") << c.path;
    }
}

TEST_F (FreedesktopTrashTest, AMissingTrashIsMadeAndTheFileGoesInWithItsInfo)
{
    const auto file = write ("User Patches/My Pad.xml", "pad");

    const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);

    ASSERT_TRUE (result.moved) << result.error;
    EXPECT_FALSE (file.exists());
    // When the name is free, files/ keeps the original file name and info/ adds ".trashinfo" to
    // it.
    EXPECT_EQ (result.trashedFile, trash.getChildFile ("files/My Pad.xml"));
    EXPECT_EQ (result.trashedFile.loadFileAsString(), "pad");
    EXPECT_EQ (result.infoFile, trash.getChildFile ("info/My Pad.xml.trashinfo"));
    EXPECT_EQ (result.infoFile.loadFileAsString(), FreedesktopTrash::createInfoText (file, deletion));
    // The non-recursive listing must hold exactly one entry, the info file itself.
    EXPECT_EQ (trash.getChildFile ("info").findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file is left beside the info file";
}

TEST_F (FreedesktopTrashTest, ANameTakenInFilesOrInInfoGivesTheNextFreeOne)
{
    // Earlier deletions of files of this name, one of them with only its info left.
    ASSERT_TRUE (FreedesktopTrash::moveToTrash (write ("a/Lead.xml", "first"), trash, deletion).moved);
    // An info file with no matching file still reserves "Lead (2).xml", so a name counts as taken
    // if either subfolder holds it.
    ASSERT_TRUE (trash.getChildFile ("info/Lead (2).xml.trashinfo").replaceWithText ("[Trash Info]\n", false, false, "\n"));
    // A file with no info reserves "(3)" from the other side. With Lead.xml, (2) and (3) all
    // taken, the next free name is (4).
    ASSERT_TRUE (trash.getChildFile ("files/Lead (3).xml").replaceWithText ("kept"));

    const auto file = write ("b/Lead.xml", "fourth");
    const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);

    ASSERT_TRUE (result.moved) << result.error;
    EXPECT_EQ (result.trashedFile.getFileName(), "Lead (4).xml");
    EXPECT_EQ (result.infoFile.getFileName(), "Lead (4).xml.trashinfo");
    // Earlier entries are left untouched by the new move.
    EXPECT_EQ (trash.getChildFile ("files/Lead.xml").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Lead (3).xml").loadFileAsString(), "kept");
    EXPECT_EQ (trash.getChildFile ("info/Lead (2).xml.trashinfo").loadFileAsString(), "[Trash Info]\n");
    // The Path line records where the file came from, not its name in the trash.
    EXPECT_TRUE (result.infoFile.loadFileAsString().contains ("Path=" + FreedesktopTrash::encodePath (file.getFullPathName())));
}

TEST_F (FreedesktopTrashTest, WhatCannotBeMovedStaysAndLeavesNoInfoBehind)
{
    const auto file = write ("User Patches/Mine.xml");

    {
        SCOPED_TRACE ("a regular file where the trash folder would be (refused to root as well)");
        // data/ is made so that a plain file can take the place of the Trash folder.
        ASSERT_TRUE (root.getChildFile ("data").createDirectory().wasOk());
        ASSERT_TRUE (trash.replaceWithText ("not a folder"));
        const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);
        EXPECT_FALSE (result.moved);
        // The error names the trash path that could not be used as a folder.
        EXPECT_TRUE (result.error.contains (trash.getFullPathName()));
        EXPECT_TRUE (file.existsAsFile());
        ASSERT_TRUE (trash.deleteFile());
    }

    {
        SCOPED_TRACE ("the move itself fails: files/ leads where nothing can be made (refused to root as well)");
        ASSERT_TRUE (trash.getChildFile ("info").createDirectory().wasOk());
        // files/ is a link into /proc, where no file can be made. Because info/ exists, the info
        // file is claimed first and then the move fails.
        ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (trash.getChildFile ("files"), false));
        const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);
        EXPECT_FALSE (result.moved);
        EXPECT_TRUE (file.existsAsFile());
        // An empty info/ shows that the info file claimed for the failed move was taken back.
        EXPECT_EQ (trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the info file claimed first is removed";
        // deleteFile removes the link itself and leaves its target alone.
        ASSERT_TRUE (trash.getChildFile ("files").deleteFile());
    }

    // Now info/ exists and files/ does not, so this move must create files/.
    const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);
    EXPECT_TRUE (result.moved) << "the same file goes once the trash can be made";
}

// The trash on a full disk (the file-size limit cuts writes past it short, as a full disk does):
// a file goes only with an info file written whole to restore it from. Otherwise it stays where
// it was, as it was, nothing of it is left in the trash (no info, no temporary file), and the
// system's words say why. With room again the same file goes.
TEST_F (FreedesktopTrashTest, OnAFullDiskAFileStaysWhereItWasAndTheSystemSaysWhy)
{
    const struct
    {
        const char* what;
        rlim_t room;
    } cases[] = {
        { "no byte of the info fits", 0 },
        { "the info is cut short", 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = write ("User Patches/Pad.xml", "pad");
        FreedesktopTrash::Result result;

        {
            // The limit holds only inside this block; result is declared outside so the outcome
            // outlives it.
            const vellix::test::ScopedFileSizeLimit fullDisk (c.room);
            result = FreedesktopTrash::moveToTrash (file, trash, deletion);
        }

        EXPECT_FALSE (result.moved);
        // strerror(EFBIG) is the system's own text for a write past the file-size limit.
        EXPECT_EQ (result.error, "the trash's info file cannot be written in " + trash.getChildFile ("info").getFullPathName() + ": " + juce::String (std::strerror (EFBIG)));
        EXPECT_EQ (file.loadFileAsString(), "pad") << "the file stays where it was";
        EXPECT_EQ (entriesIn (trash.getChildFile ("files")), 0);
        EXPECT_EQ (entriesIn (trash.getChildFile ("info")), 0) << "no info file, no temporary one";

        // The same file is moved again with no limit in force, which shows that nothing from the
        // failed try blocks it.
        const auto again = FreedesktopTrash::moveToTrash (file, trash, deletion);
        ASSERT_TRUE (again.moved) << again.error;
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (again.infoFile.loadFileAsString(), FreedesktopTrash::createInfoText (file, deletion));
        // The trash is removed so the next case starts again with the trash missing.
        ASSERT_TRUE (trash.deleteRecursively());
    }
}

// A patch folder on another drive than the home trash: a file there is copied into the trash
// and then removed, only once the copy is whole: on a full disk it stays, and no partial copy
// nor info is left. A pipe in a patch file's place is never opened to be copied (a reader waits
// for a writer there), so it stays where it is, and no info is left for it.
TEST_F (FreedesktopTrashTest, FromAnotherFileSystemAFileIsCopiedInWholeOrStaysAndAPipeIsLeftUnopened)
{
    const auto otherDrive = makeOtherDrive();

    // A default File means makeOtherDrive found no second device.
    if (otherDrive == juce::File())
        GTEST_SKIP() << "no second file system to put a patch folder on";

    const auto patch = otherDrive.getChildFile ("Drive Pad.xml");
    ASSERT_TRUE (patch.replaceWithText ("pad"));
    const auto pipePath = otherDrive.getChildFile ("Drive Pipe.xml");
    vellix::test::NamedPipeTrap pipe (pipePath);
    ASSERT_TRUE (pipe.wasMade());

    {
        SCOPED_TRACE ("a file larger than the room left: its copy would be cut short");
        // Each repeat is 28 characters, so 2500 repeats make 70,000 bytes, far past the 8192-byte
        // limit below.
        const auto large = juce::String::repeatedString ("<param id='x' value='0.5'/> ", 2500); // 70 KB
        ASSERT_TRUE (patch.replaceWithText (large));
        FreedesktopTrash::Result result;

        {
            // 8192 bytes leave room for the small info file but not for the copy, so the failure
            // comes at the copy step.
            const vellix::test::ScopedFileSizeLimit fullDisk (8192);
            result = FreedesktopTrash::moveToTrash (patch, trash, deletion);
        }

        EXPECT_FALSE (result.moved);
        // This error differs from the info-write one, which shows that the info file was written
        // and then had to be removed, as the empty info/ below confirms.
        EXPECT_EQ (result.error, juce::String ("it cannot be copied into the trash: ") + juce::String (std::strerror (EFBIG)));
        EXPECT_TRUE (patch.loadFileAsString() == large) << "the file stays where it was, whole";
        EXPECT_EQ (entriesIn (trash.getChildFile ("files")), 0) << "no partial copy";
        EXPECT_EQ (entriesIn (trash.getChildFile ("info")), 0);
        // Small content is restored so the next block's move fits.
        ASSERT_TRUE (patch.replaceWithText ("pad"));
    }

    {
        SCOPED_TRACE ("a file");
        const auto result = FreedesktopTrash::moveToTrash (patch, trash, deletion);
        EXPECT_TRUE (result.moved) << result.error;
        EXPECT_FALSE (patch.exists());
        EXPECT_EQ (trash.getChildFile ("files/Drive Pad.xml").loadFileAsString(), "pad");
        EXPECT_TRUE (trash.getChildFile ("info/Drive Pad.xml.trashinfo").existsAsFile());
    }

    {
        SCOPED_TRACE ("a pipe");
        FreedesktopTrash::Result result;
        // The lambda captures result by reference, so the outcome of the move is readable after
        // the trap returns.
        EXPECT_TRUE (pipe.returnsWithoutOpening ([&]
                                                 { result = FreedesktopTrash::moveToTrash (pipePath, trash, deletion); }));
        EXPECT_FALSE (result.moved);
        EXPECT_TRUE (pipe.isStillThere());
        EXPECT_FALSE (trash.getChildFile ("files/Drive Pipe.xml").exists());
        EXPECT_FALSE (trash.getChildFile ("info/Drive Pipe.xml.trashinfo").exists());
    }

    // TearDown removes only root, so the folder on the other device is deleted here.
    otherDrive.deleteRecursively();
}

TEST_F (FreedesktopTrashTest, TheHomeTrashFollowsXdgDataHomeAndDefaultsBelowHome)
{
    // An unset variable reads back as the empty default, so getenv is checked separately to tell
    // unset from empty when restoring.
    const auto savedData = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto hadData = std::getenv ("XDG_DATA_HOME") != nullptr;

    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", root.getChildFile ("xdg").getFullPathName().toRawUTF8(), 1);
    // An absolute XDG_DATA_HOME is used as is, with Trash appended.
    EXPECT_EQ (FreedesktopTrash::getHomeTrash(), root.getChildFile ("xdg/Trash"));

    // Under the XDG base-directory rules an empty or relative value is ignored, which falls back
    // to $HOME/.local/share/Trash.
    for (const char* ignored : { "", "relative/data" })
    {
        setenv ("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ (FreedesktopTrash::getHomeTrash(), root.getChildFile ("home/.local/share/Trash")) << ignored;
    }

    // Both variables are restored so later tests in the process see the real environment.
    setenv ("HOME", savedHome.toRawUTF8(), 1);

    if (hadData)
        setenv ("XDG_DATA_HOME", savedData.toRawUTF8(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}
} // namespace
