/*
 * Tests the rules for the list of patch folders: row 0 holds the factory folder, row 1 the user
 * folder and later rows the extra folders. The cases drive insertDirectory, addDirectory,
 * removeRow, rowText, reset and differs on juce::File arrays. They check the outcome each returns,
 * the list it leaves and the text each row shows. Folder identity follows case-sensitive paths.
 */
#include "browser/DirectoryListRules.h"

#include <gtest/gtest.h>

namespace
{
using namespace DirectoryListRules;

// These three paths fill the starting list: factory in row 0, user in row 1 and one extra folder
// in row 2.
const juce::File factory ("/data/Vellix/Factory");
const juce::File user ("/home/ann/Vellix/User");
const juce::File extra ("/mnt/more");

TEST (DirectoryList, OverlappingFoldersAreRefusedAsTheFileSystemSeesThem)
{
    // A selectedRow of -1 means no row is selected. sizeAfter shows whether the folder was
    // appended (4), or was put into the selected row or not taken (3).
    const struct
    {
        const char* what;
        juce::File dir;
        int selectedRow;
        Outcome outcome;
        int sizeAfter;
    } cases[] = {
        { "new folder, no selection", juce::File ("/mnt/other"), -1, Outcome::added, 4 },
        { "new folder, extra row selected", juce::File ("/mnt/other"), 2, Outcome::added, 4 },
        { "the factory folder itself, extra row selected", factory, 2, Outcome::ignored, 3 },
        { "the factory folder itself, no selection", factory, -1, Outcome::refused, 3 },
        { "inside the factory folder", factory.getChildFile ("Bass"), -1, Outcome::refused, 3 },
        { "inside, extra row selected", factory.getChildFile ("Bass"), 2, Outcome::refused, 3 },
        { "a parent of the user folder", juce::File ("/home/ann"), -1, Outcome::refused, 3 },
        { "the root folder", juce::File ("/"), 2, Outcome::refused, 3 },
        // Linux names: another letter case is another folder.
        { "the factory folder in other case", juce::File ("/data/vellix/factory"), -1, Outcome::added, 4 },
        { "replacing the user row by a sibling", juce::File ("/home/ann/Patches"), 1, Outcome::added, 3 },
        { "replacing the user row by its own sub-folder", user.getChildFile ("Sub"), 1, Outcome::added, 3 },
    };

    for (const auto& c : cases)
    {
        // Rebuilt for each case, so a folder added in one case cannot overlap or duplicate in the
        // next.
        juce::Array<juce::File> directories { factory, user, extra };
        // As the cases show, a folder already listed is ignored while an extra row is selected and
        // refused otherwise. A folder that holds or lies inside another listed folder is refused,
        // except against the selected row it replaces, as the user row's own sub-folder shows.
        EXPECT_EQ (insertDirectory (directories, c.dir, c.selectedRow), c.outcome) << c.what;
        EXPECT_EQ (directories.size(), c.sizeAfter) << c.what;

        // An added folder must appear in the list, whether it was appended or put into the
        // replaced row.
        if (c.outcome == Outcome::added)
            EXPECT_TRUE (directories.contains (c.dir)) << c.what;
    }

    juce::Array<juce::File> directories { factory, user };
    // /home holds the user folder, so it is refused just as /home/ann is by insertDirectory.
    EXPECT_EQ (addDirectory (directories, juce::File ("/home")), Outcome::refused) << "the save-as flow adds through the same rules";
}

TEST (DirectoryList, RemovingKeepsFactoryAndUserRowsInPlace)
{
    juce::Array<juce::File> directories { factory, user, juce::File ("/a"), juce::File ("/b"), juce::File ("/c") };
    // Removing an extra row shifts the later extras up, so /b moves to row 2 and is labelled Extra
    // Directory 1, counted from the first extra row.
    removeRow (directories, 2);
    EXPECT_EQ (rowText (directories, 2, false), "Extra Directory 1|  /b");
    // The true argument appends the edit marker to the row text.
    EXPECT_EQ (rowText (directories, 3, true), "Extra Directory 2|  /c   [EDIT]");

    // Row 0 is emptied in place rather than removed, and rows -1 and 9 lie outside the list, so
    // the size stays at four.
    removeRow (directories, 0);
    removeRow (directories, -1);
    removeRow (directories, 9);
    EXPECT_EQ (directories.size(), 4);
    // An emptied row shows its label with a blank path.
    EXPECT_EQ (rowText (directories, 0, false), "Factory Directory|  ");

    // An emptied row neither overlaps nor blocks a new folder.
    EXPECT_EQ (insertDirectory (directories, factory, 0), Outcome::added);

    // reset writes the defaults over rows 0 and 1 and keeps the extra rows; a row of -1 in its
    // result means no default was refused.
    EXPECT_EQ (reset (directories, { juce::File ("/default/F"), juce::File ("/default/U") }).row, -1);
    EXPECT_EQ (directories, (juce::Array<juce::File> { juce::File ("/default/F"), juce::File ("/default/U"), juce::File ("/b"), juce::File ("/c") }));
}

// Reset puts the defaults back under the rule adding a folder follows: a default that is, holds
// or lies inside another listed folder would have that folder scanned twice, and is refused
// with the list left as it was.
TEST (DirectoryList, ResetRefusesADefaultThatWouldNestWithAListedFolder)
{
    // Two sibling defaults: a folder beside them, such as /data/Vellix/More, overlaps neither.
    const juce::File defaultFactory ("/data/Vellix/Patches");
    const juce::File defaultUser ("/data/Vellix/User Patches");
    const juce::Array<juce::File> defaults { defaultFactory, defaultUser };
    const juce::File elsewhere ("/home/ann/Elsewhere");

    // refusedRow is the row whose default was refused (-1 for none), and inTheWay is the listed
    // folder it would nest with. In the last case a row already holding its default is not checked
    // again, so the Sub folder inside the default user folder does not block the reset.
    const struct
    {
        const char* what;
        juce::Array<juce::File> list;
        int refusedRow;
        juce::File inTheWay;
    } cases[] = {
        { "the User row replaced, a folder inside the default User folder added", { defaultFactory, elsewhere, defaultUser.getChildFile ("Sub") }, 1, defaultUser.getChildFile ("Sub") },
        { "the default User folder itself listed as an extra", { defaultFactory, elsewhere, defaultUser }, 1, defaultUser },
        { "an extra folder holding the default Factory folder", { juce::File(), defaultUser, juce::File ("/data") }, 0, juce::File ("/data") },
        { "the User row emptied, a folder inside the default User folder added", { defaultFactory, juce::File(), defaultUser.getChildFile ("Sub") }, 1, defaultUser.getChildFile ("Sub") },
        { "an extra folder beside the defaults", { juce::File ("/x"), elsewhere, juce::File ("/data/Vellix/More") }, -1, {} },
        { "rows that keep their folder add no overlap", { defaultFactory, defaultUser, defaultUser.getChildFile ("Sub") }, -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy, so the case's own list stays intact for comparison after a refusal.
        auto directories = c.list;
        const auto overlap = reset (directories, defaults);
        EXPECT_EQ (overlap.row, c.refusedRow);
        EXPECT_EQ (overlap.listed, c.inTheWay);

        if (c.refusedRow >= 0)
        {
            EXPECT_EQ (directories, c.list) << "a refused reset changes nothing";
        }
        else
        {
            // An accepted reset puts the defaults in rows 0 and 1 and keeps the row count, so no
            // extra row is dropped or added.
            EXPECT_EQ (directories[0], defaultFactory);
            EXPECT_EQ (directories[1], defaultUser);
            EXPECT_EQ (directories.size(), c.list.size());
        }
    }
}

TEST (DirectoryList, ARefreshIsNeededOnlyWhenTheListChanged)
{
    // differs compares the current list with the one held when the form opened.
    const juce::Array<juce::File> atOpen { factory, user };
    auto now = atOpen;
    EXPECT_FALSE (differs (now, atOpen));

    addDirectory (now, extra);
    EXPECT_TRUE (differs (now, atOpen));
    removeRow (now, 2);
    // Only the contents count, not the edits that led to them.
    EXPECT_FALSE (differs (now, atOpen)) << "added and removed again";

    // Only the letter case differs from the user folder, and that still counts as another folder.
    now.set (1, juce::File ("/home/ann/vellix/user"));
    EXPECT_TRUE (differs (now, atOpen)) << "another folder on this file system";
}
} // namespace
