/*
 * Tests ProgramChangeSlotModel, whose 128 slots are filled by dropping patches, and
 * LibraryReports, which turns lists of files into the alert texts of a library scan. Slot tests
 * start from SlotHarness, with Held in slot 2 and Last in slot 127. They check which drops ask
 * before overwriting, what each drop leaves and how the answer to the warning is kept. Report
 * tests check headings, per-folder name lists and their limits, and the shortening of names and
 * paths to one line. They also check fitting text to an alert through a predicate, and sorting
 * invalid files in a real temporary folder with links.
 */
#include "BrowserModelSupport.h"

#include "browser/LibraryReports.h"
#include "browser/ProgramChangeSlotModel.h"
#include "gui/VOReze_UPB_LookAndFeel.h"

using namespace vellix::test;
using Drop = ProgramChangeSlotModel::Drop;
using Kind = Drop::Kind;

namespace
{
// Each patch's path is "/p/<name>.xml", so a slot's path can be checked against its name.
juce::Array<ProgramChangeSlotModel::Patch> patches (const juce::StringArray& names)
{
    juce::Array<ProgramChangeSlotModel::Patch> list;

    for (const auto& name : names)
        list.add ({ name, "/p/" + name + ".xml" });

    return list;
}

struct SlotHarness
{
    // Two slots are assigned through the model's own apply: a held slot in the middle and the last
    // slot taken.
    SlotHarness()
    {
        slots.apply ({ Kind::single, 2, -1, patches ({ "Held" }) });
        slots.apply ({ Kind::single, 127, -1, patches ({ "Last" }) });
    }

    // Returns the names in rows first to first + count - 1; an unassigned slot reads "Empty".
    juce::StringArray assigned (int first, int count) const
    {
        juce::StringArray names;

        for (int row = first; row < first + count; ++row)
            names.add (slots.getAssignedPatch (row));

        return names;
    }

    // Declared before slots so it already exists when slots is built from it.
    std::shared_ptr<juce::ValueTree> perUser = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({}));
    ProgramChangeSlotModel slots { perUser };
};

// Builds count paths stem0.xml, stem1.xml and so on in folder; none of them need exist.
std::vector<juce::File> files (const juce::String& stem, int count, const juce::File& folder = juce::File ("/lib"))
{
    std::vector<juce::File> list;

    for (int i = 0; i < count; ++i)
        list.push_back (folder.getChildFile (stem + juce::String (i) + ".xml"));

    return list;
}
} // namespace

TEST (ProgramChangeSlots, FreshStateHas128EmptySlotsAndTheWarningOn)
{
    SlotHarness h;
    ProgramChangeSlotModel fresh (std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaults ({})));
    // Child 127's type, Slot128, shows the slot trees are numbered from 1.
    EXPECT_EQ (fresh.getNumSlots(), 128);
    EXPECT_EQ (fresh.getAssignedPatch (0), "Empty");
    EXPECT_EQ (fresh.getSlots().getChild (127).getType().toString(), "Slot128");
    EXPECT_TRUE (fresh.isWarningOn());

    // A bare tree with no warning property is read as the warning being off.
    ProgramChangeSlotModel noSwitch (std::make_shared<juce::ValueTree> ("UPB_Props"));
    EXPECT_FALSE (noSwitch.isWarningOn()) << "a missing switch means no warning";
}

TEST (ProgramChangeSlots, DropsAskOnlyBeforeReplacingAssignedSlots)
{
    struct Case
    {
        const char* what;
        Drop drop;
        bool asks;
        juce::StringArray slots0to4; // after carrying the drop out
    };

    // A Drop holds its kind, the target row, the source row (-1 unless reordering) and the
    // patches. A multiple drop at 1 reaches slot 2 (Held) and asks, while at 3 it fills only empty
    // slots. Moving Held onto 127 replaces Last and asks, and leaves slots 0 to 4 empty. Row 128
    // lies past the last slot, so nothing is asked and nothing changes.
    const Case cases[] = {
        { "single onto empty", { Kind::single, 0, -1, patches ({ "A" }) }, false, { "A", "Empty", "Held", "Empty", "Empty" } },
        { "single onto assigned", { Kind::single, 2, -1, patches ({ "A" }) }, true, { "Empty", "Empty", "A", "Empty", "Empty" } },
        { "multiple into empties", { Kind::multiple, 3, -1, patches ({ "A", "B" }) }, false, { "Empty", "Empty", "Held", "A", "B" } },
        { "multiple across assigned", { Kind::multiple, 1, -1, patches ({ "A", "B" }) }, true, { "Empty", "A", "B", "Empty", "Empty" } },
        { "reorder to empty", { Kind::reorder, 4, 2, {} }, false, { "Empty", "Empty", "Empty", "Empty", "Held" } },
        { "reorder onto itself", { Kind::reorder, 2, 2, {} }, false, { "Empty", "Empty", "Held", "Empty", "Empty" } },
        { "reorder onto assigned", { Kind::reorder, 127, 2, {} }, true, { "Empty", "Empty", "Empty", "Empty", "Empty" } },
        { "single beyond the slots", { Kind::single, 128, -1, patches ({ "A" }) }, false, { "Empty", "Empty", "Held", "Empty", "Empty" } },
    };

    for (const auto& c : cases)
    {
        SlotHarness h;
        EXPECT_EQ (h.slots.needsConfirmation (c.drop), c.asks) << c.what;
        // apply runs whether or not the drop would ask, so the slots show its effect once
        // confirmed.
        h.slots.apply (c.drop);
        EXPECT_EQ (h.assigned (0, 5), c.slots0to4) << c.what;
    }
}

TEST (ProgramChangeSlots, AMultipleDropStopsAtTheLastSlot)
{
    SlotHarness h;
    // Freeing 127 leaves only empty slots within the drop's reach of 125 to 127.
    h.slots.clearRow (127);
    const Drop drop { Kind::multiple, 125, -1, patches ({ "A", "B", "C", "D", "E" }) };

    EXPECT_FALSE (h.slots.needsConfirmation (drop)) << "slots 1 to 125 do not matter";
    // apply returns how many patches it placed: five were offered but three slots remained, and
    // placedAll reports the shortfall.
    const auto placed = h.slots.apply (drop);
    EXPECT_EQ (placed, 3);
    EXPECT_FALSE (ProgramChangeSlotModel::placedAll (drop, placed));
    EXPECT_EQ (h.assigned (125, 3), juce::StringArray ({ "A", "B", "C" }));
    // Slots keep each patch's path, and B went to slot 126.
    EXPECT_EQ (h.slots.getSlots().getChild (126)["path"].toString(), "/p/B.xml");
}

TEST (ProgramChangeSlots, AnswersToTheWarning)
{
    struct Case
    {
        int button;
        const char* slot2;
        bool warningAfter;
    };

    // Buttons 0, 1 and 2 follow getWarningButtons' order. The first two carry the drop out, only
    // the second turns the warning off, and 2 leaves Held in place.
    const Case cases[] = { { 0, "A", true }, { 1, "A", false }, { 2, "Held", true } };

    for (const auto& c : cases)
    {
        SlotHarness h;
        const Drop drop { Kind::single, 2, -1, patches ({ "A" }) };
        ASSERT_TRUE (h.slots.needsConfirmation (drop));
        h.slots.answer (drop, c.button);
        EXPECT_EQ (h.slots.getAssignedPatch (2), c.slot2) << c.button;
        EXPECT_EQ (h.slots.isWarningOn(), c.warningAfter) << c.button;

        // With the warning off, even a reorder over an assigned slot no longer asks.
        if (! c.warningAfter)
            EXPECT_FALSE (h.slots.needsConfirmation ({ Kind::reorder, 127, 2, {} })) << "no kind of drop asks any more";
    }
}

TEST (ProgramChangeSlots, ClearingEmptiesSlotsInPlace)
{
    SlotHarness h;
    // A cleared slot keeps its tree and its Slot3 type and only loses its path, so slot positions
    // stay as they are.
    h.slots.clearRow (2);
    EXPECT_EQ (h.slots.getAssignedPatch (2), "Empty");
    EXPECT_EQ (h.slots.getSlots().getChild (2).getType().toString(), "Slot3");
    EXPECT_EQ (h.slots.getSlots().getChild (2)["path"].toString(), "");

    h.slots.clearAll();
    // clearAll empties slot 127 too, yet keeps all 128 slot trees.
    EXPECT_FALSE (h.slots.testForRowOverwritten (127));
    EXPECT_EQ (h.slots.getNumSlots(), 128);
}

TEST (ProgramChangeSlots, WarningTextsAreTheProductsOwn)
{
    // Wording and button labels are pinned exactly, and they differ by drop kind.
    EXPECT_EQ (ProgramChangeSlotModel::getWarningMessage (Kind::single),
               "The current drag operation will overwrite pre-existing slots. Do you want to continue?\nPress OK & Hide to to not show this message again.");
    EXPECT_EQ (ProgramChangeSlotModel::getWarningButtons (Kind::single), juce::StringArray ({ "OK", "OK & Hide", "Cancel" }));
    EXPECT_EQ (ProgramChangeSlotModel::getWarningButtons (Kind::reorder), juce::StringArray ({ "Overwrite", "Overwrite and Hide", "Cancel" }));
    EXPECT_TRUE (ProgramChangeSlotModel::getWarningMessage (Kind::reorder).endsWith ("again when this plugin is reopened."));
}

TEST (LibraryReports, ListsCarryFullCountsAndElevenNamesAtMost)
{
    struct Case
    {
        int count;
        bool ellipsis;
    };

    // With 11 files the names run d0 to d10 and end. From 12 on they stop at d10 followed by
    // "...", while the heading still carries the full count.
    for (const auto& c : { Case { 3, false }, Case { 11, false }, Case { 12, true }, Case { 20, true }, Case { 40, true } })
    {
        const auto list = files ("d", c.count);
        const std::pair<juce::String, juce::String> messages[] = {
            { LibraryReports::duplicatesMessage (list), " duplicate patch(es) detected.\nOnly one version of these patches will be available.\n\n" },
            { LibraryReports::invalidMessage (list), " invalid patch(es) detected.\nWould you like to move these files to trash?\n\n" },
        };

        for (const auto& [message, text] : messages)
        {
            // Names are file names without .xml, separated by commas.
            EXPECT_TRUE (message.startsWith (juce::String (c.count) + text + "d0, d1, ")) << message;
            EXPECT_TRUE (message.endsWith (c.ellipsis ? "d10, ..." : "d" + juce::String (c.count - 1))) << message;
            EXPECT_FALSE (message.contains ("d11")) << c.count;
        }
    }

    // By folder, the lines of a report of files left where they are: fewer names a folder, and
    // fewer folders, each saying how many more there are.
    const auto away = files ("a", 2, juce::File ("/away"));
    // mixed is d0, a0, a1, d1, d2. /lib's files are not consecutive, yet they are grouped and /lib
    // comes first, as d0 does.
    auto mixed = files ("d", 3);
    mixed.insert (mixed.begin() + 1, away.begin(), away.end());

    // A Detail holds names per folder, then folders, and {} shows everything. At 0 names a folder
    // shows only its count, and {0, 0} still shows one folder.
    const std::pair<LibraryReports::Detail, juce::String> byFolder[] = {
        { {}, "In /lib: d0, d1, d2\nIn /away: a0, a1" },
        { { 2, 2 }, "In /lib: d0, d1 and 1 more\nIn /away: a0, a1" },
        { { 1, 1 }, "In /lib: d0 and 2 more\nand 2 more in 1 other folder(s)" },
        { { 0, 1 }, "In /lib: 3 file(s)\nand 2 more in 1 other folder(s)" },
        { { 0, 0 }, "In /lib: 3 file(s)\nand 2 more in 1 other folder(s)" },
    };

    for (const auto& [detail, lines] : byFolder)
        EXPECT_EQ (LibraryReports::nameListByFolder (mixed, detail), lines) << detail.namesPerFolder << " names, " << detail.folders << " folders";

    // No files give an empty string.
    EXPECT_EQ (LibraryReports::nameListByFolder ({}), "");
}

// A report groups its files by folder once and composes each level of detail from the groups:
// folders keep the order their first file comes in however often they recur, each its files in
// theirs; the count of files left over adds up the folders not shown; a folder is one folder
// exactly when juce::File takes the two paths for one.
TEST (LibraryReports, FilesAreGroupedByFolderInTheOrderTheyCome)
{
    const auto in = [] (const char* path)
    { return juce::File (path); };
    // The three folders recur out of order and are grouped as /z (three files), /b (two) and /m
    // (one).
    const std::vector<juce::File> recurring { in ("/z/a0.xml"), in ("/b/b0.xml"), in ("/z/a1.xml"), in ("/m/m0.xml"), in ("/b/b1.xml"), in ("/z/a2.xml") };

    std::vector<juce::File> oneEach;
    // Thirty folders of one file each, numbered with two digits.
    for (int i = 0; i < 30; ++i)
        oneEach.push_back (juce::File ("/f" + juce::String (i).paddedLeft ('0', 2)).getChildFile ("n.xml"));

    // With the default detail only the first 11 folders are named; the other 19 are summed on one
    // line.
    juce::StringArray elevenFolders;
    for (int i = 0; i < 11; ++i)
        elevenFolders.add ("In /f" + juce::String (i).paddedLeft ('0', 2) + ": n");

    // Whether /Lib and /lib count as one folder follows juce::File's case rule on this platform,
    // so the expected text is picked at run time.
    const std::vector<juce::File> caseOnly { in ("/Lib/x.xml"), in ("/lib/y.xml") };

    struct Case
    {
        const std::vector<juce::File>& files;
        LibraryReports::Detail detail;
        juce::String lines;
    };

    // With {1, 1} the hidden counts add /b's two files and /m's one into 3 more in 2 folders.
    const Case cases[] = {
        { recurring, {}, "In /z: a0, a1, a2\nIn /b: b0, b1\nIn /m: m0" },
        { recurring, { 2, 2 }, "In /z: a0, a1 and 1 more\nIn /b: b0, b1\nand 1 more in 1 other folder(s)" },
        { recurring, { 1, 1 }, "In /z: a0 and 2 more\nand 3 more in 2 other folder(s)" },
        { oneEach, {}, elevenFolders.joinIntoString ("\n") + "\nand 19 more in 19 other folder(s)" },
        { caseOnly, {}, juce::File::areFileNamesCaseSensitive() ? "In /Lib: x\nIn /lib: y" : "In /Lib: x, y" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LibraryReports::nameListByFolder (c.files, c.detail), c.lines);

    // Fitted, the report names as much as fits from the same groups: here five lines at most.
    std::vector<juce::File> interleaved;
    // Sixty files dealt over twenty folders in turn, so /f00 holds n0, n20 and n40.
    for (int i = 0; i < 60; ++i)
        interleaved.push_back (juce::File ("/f" + juce::String (i % 20).paddedLeft ('0', 2)).getChildFile ("n" + juce::String (i) + ".xml"));

    LibraryReports::InvalidFiles invalid;
    invalid.notPatches = interleaved;
    // A message fits when it has at most five lines: the heading, a blank line and three lines for
    // names.
    const auto fiveLines = [] (const juce::String& message)
    { return juce::StringArray::fromLines (message).size() <= 5; };

    // Two folders of two names each, plus the summary, fill the three lines: 60 - 6 = 54 files
    // left in 20 - 2 = 18 folders.
    EXPECT_EQ (LibraryReports::notOfferedMessages (invalid, fiveLines),
               juce::StringArray ("60 file(s) are not patches of this instrument and are left as they are.\n\n"
                                  "In /f00: n0, n20 and 1 more\nIn /f01: n1, n21 and 1 more\nand 54 more in 18 other folder(s)"));
}

// Whatever a file is named, its name takes one line of the alert at most and leaves the
// question readable.
TEST (LibraryReports, NamesShowOnOneLineAndShortenedPastTheirLength)
{
    const juce::String long240 = juce::String::repeatedString ("abcdefghij", 24);

    struct Case
    {
        juce::String name;
        int maxChars;
        juce::String shown;
    };

    // Line breaks, tabs and control characters become one space, and the ends are trimmed. A name
    // that is too long keeps its start and end around "...". Of maxChars - 3 characters, the start
    // takes the larger half: 19 and 18 for 40, 4 and 3 for 10, and 29 and 28 for the 60-character
    // path.
    const Case cases[] = {
        { "Warm Pad 2", 40, "Warm Pad 2" },
        { "Pad" + juce::String::repeatedString ("\n", 40) + "Two", 40, "Pad Two" },
        { "\r\n Pad\tTwo \x1b[31m ", 40, "Pad Two [31m" },
        { juce::String (juce::CharPointer_UTF8 ("Pad\xe2\x80\xa8Two\xc2\x85Three")), 40, "Pad Two Three" },
        { juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xae" "daP\xe2\x80\x8b Two\xef\xbb\xbf")), 40, "daP Two" },
        { juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Ambient")), 40, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Ambient")) },
        { long240, 40, long240.substring (0, 19) + "..." + long240.getLastCharacters (18) },
        { "0123456789", 10, "0123456789" },
        { "0123456789A", 10, "0123...89A" },
        { "/home/kim/" + long240 + "/Patches/User", 60, "/home/kim/abcdefghijabcdefghi...fghijabcdefghij/Patches/User" },
        { "", 40, "" },
    };

    for (const auto& c : cases)
    {
        const auto shown = LibraryReports::shownName (c.name, c.maxChars);
        EXPECT_EQ (shown, c.shown) << c.name;
        // Each result also stays within maxChars.
        EXPECT_LE (shown.length(), c.maxChars);
    }

    // A name of nothing but line breaks still shows its file.
    EXPECT_EQ (LibraryReports::nameList ({ juce::File ("/lib/\n\n.xml"), juce::File ("/lib/Pad.xml") }), ".xml, Pad");
}

// Folders and files named with line breaks, direction marks or 240 characters: the reports that
// name them by path (a trash move refused, a folder indexed in part, a folder not indexed) show
// each on one line of text, shortened, with nothing that would split or reorder the alert.
TEST (LibraryReports, PathsInReportsShowOnOneLineShortened)
{
    const auto breaks = juce::String::repeatedString ("\n", 40);
    const auto marks = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xae"
                                                             "Drive\xe2\x80\x8f\xe2\x80\x8b"));
    const auto long240 = juce::String::repeatedString ("abcdefghij", 24);

    const juce::File folders[] = {
        juce::File ("/lib/Odd" + breaks + "folder"),
        juce::File ("/media/" + marks + "/Patches"),
        juce::File ("/lib/" + long240 + "/Patches"),
    };

    for (const auto& folder : folders)
    {
        // Folders are cut to longestShownPath and names to longestShownName. The expected lines
        // are built with shownName itself, so these checks pin where each piece goes, not the
        // limits.
        const auto shown = LibraryReports::shownName (folder.getFullPathName(), LibraryReports::longestShownPath);
        const auto file = folder.getChildFile ("Pad" + breaks + marks + long240 + ".xml");
        const auto name = LibraryReports::shownName ("Pad" + breaks + marks + long240, LibraryReports::longestShownName);

        // The reason repeats the folder path, so it too must be cleaned and cut, to
        // longestShownReason.
        const auto reason = "cannot write in " + folder.getFullPathName();

        const std::pair<juce::String, juce::StringArray> cases[] = {
            { LibraryReports::trashFailedMessage ({ file }),
              { "1 file(s) could not be moved to the trash and stay where they are:", "", "In " + shown + ": " + name } },
            { LibraryReports::trashFailedMessage ({ file }, {}, { reason }),
              { "1 file(s) could not be moved to the trash and stay where they are:", "", "In " + shown + ": " + name,
                "Reason: " + LibraryReports::shownName (reason, LibraryReports::longestShownReason) } },
            { LibraryReports::indexedInPartMessage ({ folder }),
              { "This folder holds too many files to be read at once, so only part of it was indexed:", shown,
                "Each Refresh indexes more of it." } },
            { LibraryReports::notIndexedMessage ({ folder }, 10000),
              { "This folder holds more than 10,000 files and folders directly inside it, too many to be read, so its patches are "
                "not listed:",
                shown } },
        };

        for (const auto& [message, lines] : cases)
        {
            // Lines are compared one by one, so a break left inside a name would add a line and
            // fail.
            EXPECT_EQ (juce::StringArray::fromLines (message), lines) << message;

            // None of these characters may survive anywhere in the message.
            for (const auto c : { 0x200b, 0x200f, 0x202e, 0x2028 })
                EXPECT_FALSE (message.containsChar ((juce::juce_wchar) c)) << message;
        }
    }
}

// However many files and folders a report names, it fits the alert of the default editor at the
// alert's own text size: it names fewer files a folder and fewer folders, and says how many more.
TEST (LibraryReports, ReportsFitTheirAlertAtItsNormalTextSize)
{
    VOReze_UPB_LookAndFeel look;
    const juce::Rectangle<int> alert { 0, 0, 2429, 991 }; // the default editor's library panel, which alerts cover
    // Asks the look and feel whether the whole message shows in that alert at its text size. Each
    // report calls this and names fewer files or folders until its message fits.
    const auto fits = [&look, alert] (const juce::String& message)
    { return look.alertMessageFitsWhole (alert, message); };

    const auto user = juce::File ("/home/kim/.local/share/Zandrel/Vellix/User Patches");
    const auto drive = juce::File ("/media/kim/Samples Drive/Synth Patches/Vellix");

    // Three kinds give three reports, returned in this order: damaged outside User, too large, not
    // patches.
    LibraryReports::InvalidFiles invalid;
    invalid.damagedElsewhere = files ("Damaged patch ", 7, drive);
    invalid.notPatches = files ("Preset of another synth ", 40, user);
    const auto docs = files ("readme ", 6, drive.getChildFile ("Docs"));
    // Six readme files from another folder sit among the forty, making 46 not-patches in two
    // folders.
    invalid.notPatches.insert (invalid.notPatches.begin() + 20, docs.begin(), docs.end());
    invalid.tooLarge = files ("Huge bank ", 2, user);

    // 30 + 5 + 5 = 40 refused files over three folders.
    auto refused = files ("Broken ", 30, user);
    for (const auto& sub : { "Sub A", "Sub B" })
        for (const auto& file : files ("Broken ", 5, user.getChildFile (sub)))
            refused.push_back (file);

    std::vector<juce::File> folders { user, drive };
    // Six folders: user, drive and four banks inside drive.
    for (int i = 0; i < 4; ++i)
        folders.push_back (drive.getChildFile ("Bank " + juce::String (i)));

    const auto reports = LibraryReports::notOfferedMessages (invalid, fits);
    ASSERT_EQ (reports.size(), 3);

    struct Case
    {
        juce::String message, heading, more;
    };

    // tooLarge names only two files, so its expected "more" text is empty. Each of the other
    // reports must mention files or folders left out.
    const Case cases[] = {
        { reports[0], "7 invalid patch(es) detected outside the User folder.", " more" },
        { reports[1], "2 file(s) are larger than 16 MB", "" },
        { reports[2], "46 file(s) are not patches of this instrument", " more" },
        { LibraryReports::trashFailedMessage (refused, fits), "40 file(s) could not be moved to the trash", " more" },
        { LibraryReports::indexedInPartMessage (folders, fits), "These folders hold too many files", "more folder(s)" },
        { LibraryReports::notIndexedMessage (folders, 10000, fits), "These folders hold more than 10,000 files", "more folder(s)" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.message.startsWith (c.heading)) << c.message;
        EXPECT_TRUE (fits (c.message)) << c.message;
        EXPECT_TRUE (c.message.contains (c.more)) << c.message;
    }
}

// The trash's reasons follow the files it refused: each once, in the order met (a full disk
// gives every file the same one), none when it gave none, past those shown how many others, and
// never in the place of a file's name.
TEST (LibraryReports, ATrashReportGivesEachOfTheTrashsReasonsOnce)
{
    // Three files in one folder, all named; every case adds its reasons to this base.
    const auto refused = files ("Gig ", 3, juce::File ("/home/kim/User"));
    const juce::String list = "3 file(s) could not be moved to the trash and stay where they are:\n\nIn /home/kim/User: Gig 0, Gig 1, Gig 2";
    const juce::String full = "the trash's info file cannot be written in /home/kim/.local/share/Trash/info: No space left on device";
    const juce::String loop = "a link loops";

    juce::StringArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.add ("reason " + juce::String (i));

    // Reasons come apart from the files (one case gives four reasons for three files). Empty
    // reasons are skipped and repeats appear once, in first-met order. Of twelve, eleven are
    // written, and the last carries the count of the rest. When Gig 1 may not appear, the list
    // shrinks to Gig 0 and 2 more and the reasons shrink to one plus a count. When the reason
    // never fits, the files are listed as they would fit alone and the reason still follows.
    const struct
    {
        const char* what;
        juce::StringArray reasons;
        LibraryReports::Fits fits;
        juce::String message;
    } cases[] = {
        { "the same reason for every file", { full, full, full }, {}, list + "\nReason: " + full },
        { "no reason given", { "", "", "" }, {}, list },
        { "two reasons, in the order met", { loop, "", full, loop }, {}, list + "\nReason: " + loop + "\nReason: " + full },
        { "more reasons than folders named", twelve, {}, list + "\nReason: reason 0\nReason: reason 1\nReason: reason 2\nReason: reason 3\nReason: reason 4\nReason: reason 5"
                                                                "\nReason: reason 6\nReason: reason 7\nReason: reason 8\nReason: reason 9\nReason: reason 10 (and 1 other reason(s))" },
        { "room for one folder's first name", { full, loop }, [] (const juce::String& message)
          { return ! message.contains ("Gig 1"); },
          "3 file(s) could not be moved to the trash and stay where they are:\n\nIn /home/kim/User: Gig 0 and 2 more\nReason: " + full + " (and 1 other reason(s))" },
        { "a reason that does not fit: the files named as they fit alone", { full }, [&full] (const juce::String& message)
          { return ! message.contains (full); },
          list + "\nReason: " + full },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LibraryReports::trashFailedMessage (refused, c.fits, c.reasons), c.message) << c.what;
}

// A User folder holding a damaged patch of ours, one cut short, a whole one too large to read,
// another program's preset and a text file named .xml, and links to a folder outside it holding
// more of them: only our damaged files whose real path lies in the User folder are offered for
// the trash, each once; the rest are named by folder, a report a kind.
TEST (LibraryReports, OnlyDamagedPatchesOfOursInsideTheUserFolderByRealPathAreOffered)
{
    // A new folder under the system temp directory, so real files and links can be made here and
    // deleted at the end.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reports", {});
    const auto user = root.getChildFile ("User");
    const auto home = root.getChildFile ("Home");
    ASSERT_TRUE (user.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (home.createDirectory().wasOk());

    // whole carries parameter data and damaged has only metadata. cut is whole stopped just before
    // <parameter_data, so cut and damaged both lack it.
    const juce::String damaged = "<patch><metadata name='x' collection='User' instrument='Vellix'/></patch>";
    const juce::String whole = "<patch><metadata name='x' author='' collection='User' notes='' category='' types='' timbres=''"
                               " favourite='0' instrument='Vellix'/><parameter_data/></patch>";
    const auto cut = whole.upToFirstOccurrenceOf ("<parameter_data", false, false);

    for (const auto& [file, text] : { std::pair { user.getChildFile ("Broken.xml"), damaged },
                                      std::pair { user.getChildFile ("Sub/Deep.xml"), damaged },
                                      std::pair { user.getChildFile ("Cut.xml"), cut },
                                      std::pair { user.getChildFile ("Preset.xml"), juce::String ("<Preset><param id='cutoff'/></Preset>") },
                                      std::pair { user.getChildFile ("readme.xml"), juce::String ("read me first") },
                                      std::pair { home.getChildFile ("Away.xml"), damaged },
                                      std::pair { home.getChildFile ("Away cut.xml"), cut },
                                      std::pair { home.getChildFile ("settings.xml"), juce::String ("<settings/>") } })
        ASSERT_TRUE (file.replaceWithText (text));

    // A whole patch of ours past the reader's size bound: its beginning alone says it is ours.
    ASSERT_TRUE (user.getChildFile ("Large.xml").replaceWithText (whole + juce::String::repeatedString (" ", 17 * 1024 * 1024)));

    // createSymbolicLink is called on the target with the link to create. User/Home leads to Home,
    // User/Alias.xml to Home/Away.xml, and User/Inner to User/Sub, so some files are reachable
    // twice.
    ASSERT_TRUE (home.createSymbolicLink (user.getChildFile ("Home"), false));
    ASSERT_TRUE (home.getChildFile ("Away.xml").createSymbolicLink (user.getChildFile ("Alias.xml"), false));
    ASSERT_TRUE (user.getChildFile ("Sub").createSymbolicLink (user.getChildFile ("Inner"), false));

    // As a scan through the User folder lists them.
    const auto in = [&user] (const char* path)
    { return user.getChildFile (path); };
    // This is the scan's view, with paths through links included; Inner/Deep.xml is Sub/Deep.xml
    // again. ours marks those that read as this instrument's patches.
    const std::vector<juce::File> invalid { in ("Broken.xml"), in ("Cut.xml"), in ("Preset.xml"), in ("readme.xml"), in ("Home/Away.xml"),
                                            in ("Home/Away cut.xml"), in ("Home/settings.xml"), in ("Alias.xml"), in ("Sub/Deep.xml"),
                                            in ("Inner/Deep.xml"), in ("Large.xml") };
    const std::vector<juce::File> ours { in ("Broken.xml"), in ("Cut.xml"), in ("Home/Away.xml"), in ("Home/Away cut.xml"), in ("Alias.xml"),
                                         in ("Sub/Deep.xml"), in ("Inner/Deep.xml"), in ("Large.xml") };

    // Offered are files in ours whose real path lies inside User, with Inner/Deep folded into
    // Sub/Deep. Away, Away cut and Alias are ours but resolve into Home. Large goes to tooLarge
    // although it is ours, and the rest go to notPatches.
    const auto sorted = LibraryReports::sortInvalidFiles (invalid, ours, user);
    EXPECT_EQ (sorted.offered, (std::vector<juce::File> { in ("Broken.xml"), in ("Cut.xml"), in ("Sub/Deep.xml") }));
    EXPECT_EQ (sorted.damagedElsewhere, (std::vector<juce::File> { in ("Home/Away.xml"), in ("Home/Away cut.xml"), in ("Alias.xml") }));
    EXPECT_EQ (sorted.notPatches, (std::vector<juce::File> { in ("Preset.xml"), in ("readme.xml"), in ("Home/settings.xml") }));
    EXPECT_EQ (sorted.tooLarge, (std::vector<juce::File> { in ("Large.xml") }));
    // Large is judged too large even when it is not marked as ours.
    EXPECT_EQ (LibraryReports::sortInvalidFiles ({ in ("Large.xml") }, {}, user).tooLarge, sorted.tooLarge) << "as the scan lists it";

    EXPECT_EQ (LibraryReports::invalidMessage (sorted.offered),
               "3 invalid patch(es) detected.\nWould you like to move these files to trash?\n\nBroken, Cut, Deep");
    // Each folder as the alert shows it, whatever the temporary folder's path.
    const auto userShown = LibraryReports::shownName (user.getFullPathName(), LibraryReports::longestShownPath);
    const auto homeShown = LibraryReports::shownName (in ("Home").getFullPathName(), LibraryReports::longestShownPath);
    // Reports come in the order elsewhere, too large, not patches. Folders are named by the path
    // the scan used (User/Home), not by where the link leads.
    EXPECT_EQ (LibraryReports::notOfferedMessages (sorted),
               (juce::StringArray { "3 invalid patch(es) detected outside the User folder.\n\nIn " + homeShown + ": Away, Away cut\nIn " + userShown + ": Alias",
                                    "1 file(s) are larger than 16 MB, too large to be read, and are left as they are.\n\nIn " + userShown + ": Large",
                                    "3 file(s) are not patches of this instrument and are left as they are.\n\nIn " + userShown
                                        + ": Preset, readme\nIn " + homeShown + ": settings" }));
    // Nothing invalid gives no report at all.
    EXPECT_TRUE (LibraryReports::notOfferedMessages ({}).isEmpty());

    // A User folder that is itself a link is judged by where it leads.
    const auto userLink = root.getChildFile ("User link");
    // User is the target here, so this makes User link. A file reached through that link is
    // offered under its real User path.
    ASSERT_TRUE (user.createSymbolicLink (userLink, false));
    EXPECT_EQ (LibraryReports::sortInvalidFiles ({ userLink.getChildFile ("Broken.xml") }, { userLink.getChildFile ("Broken.xml") }, userLink).offered,
               (std::vector<juce::File> { in ("Broken.xml") }));

    // Asked again at the answer: a file repaired, or replaced by a link out, since the refresh.
    ASSERT_TRUE (in ("Broken.xml").replaceWithText (whole));
    ASSERT_TRUE (in ("Cut.xml").replaceWithText (whole));
    ASSERT_TRUE (in ("Sub/Deep.xml").deleteFile());
    // Sub/Deep.xml is now a link to Home/Away.xml, a damaged file outside User.
    ASSERT_TRUE (home.getChildFile ("Away.xml").createSymbolicLink (in ("Sub/Deep.xml"), false));
    // mayMoveToTrash reads each file again and refuses all of these: repaired patches, a link
    // leading out, no User folder at all, and a file too large.
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Broken.xml"), user));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Cut.xml"), user));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Sub/Deep.xml"), user));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Broken.xml"), juce::File()));
    EXPECT_FALSE (LibraryReports::mayMoveToTrash (in ("Large.xml"), user));

    root.deleteRecursively();
}
