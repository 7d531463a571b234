#include "patchlibrary/FreedesktopTrash.h"
#include "support/NamedPipeTrap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class FreedesktopTrashTest : public ::testing::Test
{
protected:
    void TearDown() override { root.deleteRecursively(); }

    juce::File write (const juce::String& relative, const juce::String& text = "patch")
    {
        const auto file = root.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-trash", {});
    juce::File trash = root.getChildFile ("data/Trash");
    juce::Time deletion { 2026, 11, 14, 9, 5, 7, 0, true }; // 14 December 2026, 09:05:07 local
};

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
    EXPECT_EQ (result.trashedFile, trash.getChildFile ("files/My Pad.xml"));
    EXPECT_EQ (result.trashedFile.loadFileAsString(), "pad");
    EXPECT_EQ (result.infoFile, trash.getChildFile ("info/My Pad.xml.trashinfo"));
    EXPECT_EQ (result.infoFile.loadFileAsString(), FreedesktopTrash::createInfoText (file, deletion));
    EXPECT_EQ (trash.getChildFile ("info").findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file is left beside the info file";
}

TEST_F (FreedesktopTrashTest, ANameTakenInFilesOrInInfoGivesTheNextFreeOne)
{
    // Earlier deletions of files of this name, one of them with only its info left.
    ASSERT_TRUE (FreedesktopTrash::moveToTrash (write ("a/Lead.xml", "first"), trash, deletion).moved);
    ASSERT_TRUE (trash.getChildFile ("info/Lead (2).xml.trashinfo").replaceWithText ("[Trash Info]\n", false, false, "\n"));
    ASSERT_TRUE (trash.getChildFile ("files/Lead (3).xml").replaceWithText ("kept"));

    const auto file = write ("b/Lead.xml", "fourth");
    const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);

    ASSERT_TRUE (result.moved) << result.error;
    EXPECT_EQ (result.trashedFile.getFileName(), "Lead (4).xml");
    EXPECT_EQ (result.infoFile.getFileName(), "Lead (4).xml.trashinfo");
    EXPECT_EQ (trash.getChildFile ("files/Lead.xml").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Lead (3).xml").loadFileAsString(), "kept");
    EXPECT_EQ (trash.getChildFile ("info/Lead (2).xml.trashinfo").loadFileAsString(), "[Trash Info]\n");
    EXPECT_TRUE (result.infoFile.loadFileAsString().contains ("Path=" + FreedesktopTrash::encodePath (file.getFullPathName())));
}

TEST_F (FreedesktopTrashTest, WhatCannotBeMovedStaysAndLeavesNoInfoBehind)
{
    const auto file = write ("User Patches/Mine.xml");

    {
        SCOPED_TRACE ("a regular file where the trash folder would be (refused to root as well)");
        ASSERT_TRUE (root.getChildFile ("data").createDirectory().wasOk());
        ASSERT_TRUE (trash.replaceWithText ("not a folder"));
        const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);
        EXPECT_FALSE (result.moved);
        EXPECT_TRUE (result.error.contains (trash.getFullPathName()));
        EXPECT_TRUE (file.existsAsFile());
        ASSERT_TRUE (trash.deleteFile());
    }

    {
        SCOPED_TRACE ("the move itself fails: files/ leads where nothing can be made (refused to root as well)");
        ASSERT_TRUE (trash.getChildFile ("info").createDirectory().wasOk());
        ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (trash.getChildFile ("files"), false));
        const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);
        EXPECT_FALSE (result.moved);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the info file claimed first is removed";
        ASSERT_TRUE (trash.getChildFile ("files").deleteFile());
    }

    const auto result = FreedesktopTrash::moveToTrash (file, trash, deletion);
    EXPECT_TRUE (result.moved) << "the same file goes once the trash can be made";
}

// A patch folder on another drive than the home trash: a file there is copied into the trash
// and then removed. A pipe in a patch file's place is never opened to be copied (a reader waits
// for a writer there), so it stays where it is, and no info is left for it.
TEST_F (FreedesktopTrashTest, FromAnotherFileSystemAFileIsCopiedInAndAPipeIsLeftUnopened)
{
    const auto otherDrive = juce::File ("/dev/shm").getNonexistentChildFile ("vellix-trash-drive", {});

    struct stat here
    {
    }, there {};

    if (! otherDrive.createDirectory().wasOk() || ! root.createDirectory().wasOk()
        || stat (otherDrive.getFullPathName().toRawUTF8(), &there) != 0 || stat (root.getFullPathName().toRawUTF8(), &here) != 0
        || here.st_dev == there.st_dev)
    {
        otherDrive.deleteRecursively();
        GTEST_SKIP() << "no second file system to put a patch folder on";
    }

    const auto patch = otherDrive.getChildFile ("Drive Pad.xml");
    ASSERT_TRUE (patch.replaceWithText ("pad"));
    const auto pipePath = otherDrive.getChildFile ("Drive Pipe.xml");
    vellix::test::NamedPipeTrap pipe (pipePath);
    ASSERT_TRUE (pipe.wasMade());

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
        EXPECT_TRUE (pipe.returnsWithoutOpening ([&]
                                                 { result = FreedesktopTrash::moveToTrash (pipePath, trash, deletion); }));
        EXPECT_FALSE (result.moved);
        EXPECT_TRUE (pipe.isStillThere());
        EXPECT_FALSE (trash.getChildFile ("files/Drive Pipe.xml").exists());
        EXPECT_FALSE (trash.getChildFile ("info/Drive Pipe.xml.trashinfo").exists());
    }

    otherDrive.deleteRecursively();
}

TEST_F (FreedesktopTrashTest, TheHomeTrashFollowsXdgDataHomeAndDefaultsBelowHome)
{
    const auto savedData = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto hadData = std::getenv ("XDG_DATA_HOME") != nullptr;

    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", root.getChildFile ("xdg").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (FreedesktopTrash::getHomeTrash(), root.getChildFile ("xdg/Trash"));

    for (const char* ignored : { "", "relative/data" })
    {
        setenv ("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ (FreedesktopTrash::getHomeTrash(), root.getChildFile ("home/.local/share/Trash")) << ignored;
    }

    setenv ("HOME", savedHome.toRawUTF8(), 1);

    if (hadData)
        setenv ("XDG_DATA_HOME", savedData.toRawUTF8(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}
} // namespace
