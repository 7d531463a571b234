// Two instances on one props.xml: what this instance writes keeps every setting, directory,
// program-change slot and controller mapping the other stored since this one read the file,
// and only what this instance changed itself goes on top.

#include "parameters/StateNodes.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "plugin/PluginPropertiesFile.h"
#include "plugin/StateTrees.h"
#include "plugin/StoredPropertiesMerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
namespace SN = Constants::StateNodes;
namespace IDs = PerUserBrowserState::IDs;

using Edit = std::function<void (juce::ValueTree& props)>;

// The three helpers return ValueTree handles into props, which share its data, so setting a
// property through one edits props itself. browserChild goes two levels down, through UPB_Props to
// the named child.
juce::ValueTree settingsOf (juce::ValueTree& props) { return props.getChildWithName (SN::UserStateNode); }
juce::ValueTree browserChild (juce::ValueTree& props, const juce::Identifier& child) { return props.getChildWithName (IDs::UPB_Props).getChildWithName (child); }
juce::ValueTree mappingsOf (juce::ValueTree& props) { return props.getChildWithName ("MIDICC"); }

// Width and height are set in one edit. The case that checks the merge never pairs one window's
// width with the other's height depends on both coming from the same instance.
Edit resize (int width, int height)
{
    return [=] (juce::ValueTree& props)
    {
        settingsOf (props).setProperty (StateTrees::width, width, nullptr);
        settingsOf (props).setProperty (StateTrees::height, height, nullptr);
    };
}

// The tuning is taken as a var so cases can store it as text ("440"), as an int or as a double.
// This lets the merge be checked on values that are numerically equal but held as different types.
Edit tune (juce::var hertz)
{
    return [=] (juce::ValueTree& props)
    { settingsOf (props).setProperty (SN::GlobalTuning, hertz, nullptr); };
}

/** As learning does: the control's mapping takes the controller, or a new one is added. */
Edit learn (const juce::String& id, int cc)
{
    return [=] (juce::ValueTree& props)
    {
        // The mapping is found by ParameterID, so learning a control that already has a mapping
        // changes its controller in place. Otherwise a MAPPING child is appended at the end, and
        // mappingsAre reads mappings in that child order.
        auto mappings = mappingsOf (props);

        if (auto mapping = mappings.getChildWithProperty (SN::ParameterID, id); mapping.isValid())
            mapping.setProperty (SN::MidiCCNumber, cc, nullptr);
        else
            mappings.appendChild (juce::ValueTree ("MAPPING", { { SN::ParameterID, id }, { SN::MidiCCNumber, cc } }), nullptr);
    };
}

Edit forget (const juce::String& id)
{
    // The mapping is looked up by the control's ParameterID, the same key learn uses.
    return [=] (juce::ValueTree& props)
    { mappingsOf (props).removeChild (mappingsOf (props).getChildWithProperty (SN::ParameterID, id), nullptr); };
}

/** A program number's slot, as the program-change list assigns or clears it. */
Edit assign (int program, const juce::String& patch, const juce::String& path)
{
    return [=] (juce::ValueTree& props)
    {
        // The program number is used directly as the child index in ProgChangeSlots. Patch and
        // path are set in the same edit, which the case expecting one whole assignment relies on.
        auto slot = browserChild (props, IDs::ProgChangeSlots).getChild (program);
        slot.setProperty (IDs::assigned_patch, patch, nullptr);
        slot.setProperty (IDs::path, path, nullptr);
    };
}

juce::StringArray directoriesIn (const juce::ValueTree& list)
{
    juce::StringArray paths;

    // Reading stops at the first missing index, so the list must be numbered without gaps. An
    // emptied row stored as "" still has the property, so it stays in the list as an empty entry,
    // as in ",/other/User,/x".
    for (int i = 0; list.hasProperty (PerUserBrowserState::directoryProperty (i)); ++i)
        paths.add (list[PerUserBrowserState::directoryProperty (i)].toString());

    return paths;
}

/** The directory list as the instance stores it: the whole list numbered again. */
Edit changeDirectories (const std::function<void (juce::StringArray&)>& change)
{
    return [=] (juce::ValueTree& props)
    {
        auto list = browserChild (props, IDs::GlobalDirectoryList);
        auto paths = directoriesIn (list);
        change (paths);
        // Clearing before renumbering is what makes a removal shrink the list. For example,
        // removing b from a,b,c rewrites indexes 0 and 1 as a,c; without the clear, index 2 would
        // still hold c and directoriesIn would read a,c,c.
        list.removeAllProperties (nullptr);

        for (int i = 0; i < paths.size(); ++i)
            list.setProperty (PerUserBrowserState::directoryProperty (i), paths[i], nullptr);
    };
}

Edit addDirectory (const juce::String& path)
{
    return changeDirectories ([=] (juce::StringArray& paths)
                              { paths.add (path); });
}

Edit removeDirectory (const juce::String& path)
{
    return changeDirectories ([=] (juce::StringArray& paths)
                              { paths.removeString (path); });
}

/** The Factory (0) or User (1) row replaced, or emptied with an empty path, as a remove does. */
Edit setRow (int row, const juce::String& path)
{
    // Setting a row in place, rather than removing it, keeps the later rows at their indexes. The
    // Factory and User rows therefore stay at 0 and 1 even when emptied.
    return changeDirectories ([=] (juce::StringArray& paths)
                              { paths.set (row, path); });
}

Edit setBrowser (const juce::Identifier& child, const juce::Identifier& property, juce::var value)
{
    return [=] (juce::ValueTree& props)
    { browserChild (props, child).setProperty (property, value, nullptr); };
}

Edit removeSection (const juce::Identifier& type)
{
    // Removing a whole top-level section, such as "MIDICC", stands for a stored file that lacks
    // that section.
    return [=] (juce::ValueTree& props)
    { props.removeChild (props.getChildWithName (type), nullptr); };
}

/** One thing the merged file must hold, read as text. */
struct Look
{
    // Labels the value in a failure message, next to the case's own trace.
    const char* what;
    // Renders one part of the merged tree as text, so every check is a single string comparison
    // against expected.
    std::function<juce::String (juce::ValueTree& props)> read;
    juce::String expected;
};

Look mappingsAre (const juce::String& expected)
{
    return { "mappings", [] (juce::ValueTree& props)
             {
                 juce::StringArray mappings;

                 for (const auto& mapping : mappingsOf (props))
                     mappings.add (mapping[SN::ParameterID].toString() + "=" + mapping[SN::MidiCCNumber].toString());

                 // Gives "id=cc" pairs joined by commas in child order, or an empty string when
                 // there are no mappings.
                 return mappings.joinIntoString (",");
             },
             expected };
}

Look sizeIs (const juce::String& expected)
{
    return { "editor size", [] (juce::ValueTree& props)
             { return settingsOf (props)[StateTrees::width].toString() + "x" + settingsOf (props)[StateTrees::height].toString(); },
             expected };
}

Look tuningIs (const juce::String& expected)
{
    // The stored var is converted to double and rounded, so 443.0, 443 and "443" all read as
    // "443". The check then ignores the type the merge kept.
    return { "tuning", [] (juce::ValueTree& props)
             { return juce::String (std::lround ((double) settingsOf (props)[SN::GlobalTuning])); },
             expected };
}

Look slotIs (int program, const juce::String& expected)
{
    return { "program-change slot", [=] (juce::ValueTree& props)
             {
                 const auto slot = browserChild (props, IDs::ProgChangeSlots).getChild (program);
                 // Reads as "patch@path"; a slot assigned the patch "Empty" with an empty path
                 // reads "Empty@".
                 return slot[IDs::assigned_patch].toString() + "@" + slot[IDs::path].toString();
             },
             expected };
}

Look directoriesAre (const juce::String& expected)
{
    return { "directories", [] (juce::ValueTree& props)
             { return directoriesIn (browserChild (props, IDs::GlobalDirectoryList)).joinIntoString (","); },
             expected };
}

Look browserSettingIs (const juce::Identifier& child, const juce::Identifier& property, const juce::String& expected)
{
    return { "browser setting", [=] (juce::ValueTree& props)
             { return browserChild (props, child)[property].toString(); },
             expected };
}

struct Case
{
    const char* what;
    // The common ancestor of the three-way merge; mine and theirs are each this tree with their
    // own edits on top.
    std::vector<Edit> start; // what both instances held when this one read the file
    std::vector<Edit> mine; // what this instance changed since
    std::vector<Edit> theirs; // what the other one stored since
    std::vector<Look> expected;
};

/** What an instance holds of a fresh user's settings: Factory and User as its directories,
    no mapping, the filter cutoff focused. */
juce::ValueTree freshProperties()
{
    // The mappings section starts with no MAPPING children, so learn always appends and mappings
    // read empty until something is learnt.
    juce::ValueTree mappings ("MIDICC", { { SN::MidiLearn, false }, { "param", "VCFFreq" } });
    // Two directories given to the defaults become rows 0 and 1, the Factory and User rows that
    // setRow addresses by index.
    auto browser = PerUserBrowserState::createDefaults ({ juce::File ("/patches/Factory"), juce::File ("/patches/User") });
    return PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(), browser, mappings);
}

juce::ValueTree edited (const juce::ValueTree& tree, const std::vector<Edit>& edits)
{
    // The deep copy keeps the edits off the tree passed in. Without it, mine and theirs would both
    // be edited through handles sharing base, and the merge would see the same tree three times.
    auto copy = tree.createCopy();

    for (const auto& edit : edits)
        edit (copy);

    return copy;
}

TEST (StoredPropertiesMerge, KeepsWhatTheOtherInstanceStoredUnderThisOnesOwnChanges)
{
    const juce::String factory ("/patches/Factory"), user ("/patches/User");
    // The directory list of a fresh tree as directoriesAre renders it, used as the prefix of the
    // expected lists.
    const auto defaults = factory + "," + user;

    const std::vector<Case> cases {
        // Two instances, each with its own change.
        { "A learnt a controller, B resized its editor", {}, { resize (1300, 823) }, { learn ("VCFFreq", 20) }, { mappingsAre ("VCFFreq=20"), sizeIs ("1300x823") } },
        { "B only opened its editor, a few pixels off the stored height", {}, { resize (1185, 757) }, { learn ("VCFFreq", 20) }, { mappingsAre ("VCFFreq=20"), sizeIs ("1185x757") } },
        { "A tuned to 443, B's control wrote the tuning it shows as a number of another kind", {}, { tune (440.0), resize (1300, 823) }, { tune (443.0) }, { tuningIs ("443"), sizeIs ("1300x823") } },
        { "a tuning read as text is the tuning this instance holds as a number", { tune ("440") }, { tune (440) }, { tune (445) }, { tuningIs ("445") } },
        { "one setting changed by both: this instance's", {}, { tune (441.0) }, { tune (443.0) }, { tuningIs ("441") } },
        { "the editor size is one setting: never one window's width with the other's height", {}, { resize (1185, 757) }, { resize (1300, 823) }, { sizeIs ("1185x757") } },
        { "this instance changed nothing: the file as the other left it", {}, {}, { tune (443.0), learn ("VCFFreq", 20), assign (4, "Bass", "/p/Bass.xml") }, { tuningIs ("443"), mappingsAre ("VCFFreq=20"), slotIs (4, "Bass@/p/Bass.xml") } },

        // Controller mappings, each by the control it moves.
        { "each instance's own mapping", {}, { learn ("DelayState", 21) }, { learn ("VCFFreq", 20) }, { mappingsAre ("DelayState=21,VCFFreq=20") } },
        { "one control learnt in both: this instance's controller", {}, { learn ("VCFFreq", 21) }, { learn ("VCFFreq", 20) }, { mappingsAre ("VCFFreq=21") } },
        { "a mapping removed here stays removed", { learn ("VCFFreq", 20) }, { forget ("VCFFreq") }, { learn ("DelayState", 21) }, { mappingsAre ("DelayState=21") } },
        { "a mapping the other removed goes", { learn ("VCFFreq", 20), learn ("DelayState", 21) }, { resize (1300, 823) }, { forget ("VCFFreq") }, { mappingsAre ("DelayState=21") } },
        { "a mapping the other removed stays when this instance moved it", { learn ("VCFFreq", 20) }, { learn ("VCFFreq", 22) }, { forget ("VCFFreq") }, { mappingsAre ("VCFFreq=22") } },
        { "a file without the mappings keeps this instance's", { learn ("VCFFreq", 20) }, { resize (1300, 823) }, { removeSection ("MIDICC") }, { mappingsAre ("VCFFreq=20") } },

        // Program-change slots, each by its program number and whole.
        { "a slot assigned in each", {}, { assign (9, "Pad", "/p/Pad.xml") }, { assign (4, "Bass", "/p/Bass.xml") }, { slotIs (4, "Bass@/p/Bass.xml"), slotIs (9, "Pad@/p/Pad.xml") } },
        { "one slot assigned in both: one assignment, never one's patch with the other's path", {}, { assign (4, "Pad", "/p/Pad.xml") }, { assign (4, "Bass", "/p/Bass.xml") }, { slotIs (4, "Pad@/p/Pad.xml") } },
        { "a slot cleared here while the other assigned it again", { assign (4, "Bass", "/p/Bass.xml") }, { assign (4, "Empty", "") }, { assign (4, "Lead", "/p/Lead.xml") }, { slotIs (4, "Empty@") } },

        // Patch directories, each by its path.
        { "a directory added in each", {}, { addDirectory ("/mine") }, { addDirectory ("/theirs") }, { directoriesAre (defaults + ",/mine,/theirs") } },
        { "a directory the other removed goes", { addDirectory ("/a"), addDirectory ("/b") }, { tune (441.0) }, { removeDirectory ("/a") }, { directoriesAre (defaults + ",/b") } },
        { "a directory removed here stays removed", { addDirectory ("/a") }, { removeDirectory ("/a") }, { addDirectory ("/b") }, { directoriesAre (defaults + ",/b") } },

        // The Factory and User rows, each by its place, whatever folder it holds.
        { "the other replaced the User row and emptied the Factory row: the extra folder stays an extra", { addDirectory ("/x") }, { resize (1300, 823) }, { setRow (1, "/other/User"), setRow (0, "") }, { directoriesAre (",/other/User,/x") } },
        { "this instance replaced the User row, the other emptied the Factory row", { addDirectory ("/x") }, { setRow (1, "/mine/User") }, { setRow (0, "") }, { directoriesAre (",/mine/User,/x") } },
        { "this instance replaced the User row, the other added a folder", { addDirectory ("/x") }, { setRow (1, "/mine/User") }, { addDirectory ("/y") }, { directoriesAre (factory + ",/mine/User,/x,/y") } },
        { "one row replaced in both: this instance's folder", {}, { setRow (1, "/mine/User") }, { setRow (1, "/other/User") }, { directoriesAre (factory + ",/mine/User") } },
        { "the other removed an extra folder after emptying the Factory row", { addDirectory ("/x"), addDirectory ("/y") }, { setRow (1, "/mine/User") }, { setRow (0, ""), removeDirectory ("/x") }, { directoriesAre (",/mine/User,/y") } },
        { "the other moved an extra folder to its User row", { addDirectory ("/x") }, { tune (441.0) }, { removeDirectory ("/x"), setRow (1, "/x") }, { directoriesAre (factory + ",/x") } },

        // The browser's other settings.
        { "a browser setting changed in each", {}, { setBrowser (IDs::PatchSortState, IDs::id, 2) }, { setBrowser (IDs::AndOrStates, IDs::typeAndFilterState, "and") }, { browserSettingIs (IDs::PatchSortState, IDs::id, "2"), browserSettingIs (IDs::AndOrStates, IDs::typeAndFilterState, "and"), browserSettingIs (IDs::AndOrStates, IDs::timbreAndFilterState, "or") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a new fresh tree, so edits from one case never reach another.
        const auto base = edited (freshProperties(), c.start);
        auto merged = StoredPropertiesMerge::merge (base, edited (base, c.mine), edited (base, c.theirs));

        for (const auto& look : c.expected)
            EXPECT_EQ (look.read (merged), look.expected) << look.what;

        // Whatever was edited or removed, including a theirs without MIDICC, the merge must give
        // one props tree with exactly three sections.
        EXPECT_EQ (merged.getType().toString(), "props");
        EXPECT_EQ (merged.getNumChildren(), 3);
    }
}
// A file written over one that did not read holds its writer's view: only what differs from
// what that writer held before counts as its change, and everything else this instance knew
// stays.
TEST (StoredPropertiesMerge, AFileWrittenOverAnUnreadableOneCountsOnlyWhatItsWriterChanged)
{
    // Each case models a file that could not be read and was then written over. over is what the
    // writer held before writing, and rebuilt is what it stored. Merging counts only the
    // differences between the two as the writer's changes.
    const struct
    {
        const char* what;
        std::vector<Edit> start; // what this instance read
        std::vector<Edit> mine; // what it changed since
        std::vector<Edit> over; // what the writer held before it wrote over the unreadable file
        std::vector<Edit> rebuilt; // what the writer changed on top and stored
        std::vector<Look> expected;
    } cases[] {
        { "a slot assigned here before, the other resized after", { assign (4, "Bass", "/p/Bass.xml") }, { tune (441.0) }, {}, { resize (1300, 823) }, { slotIs (4, "Bass@/p/Bass.xml"), sizeIs ("1300x823"), tuningIs ("441") } },
        { "a mapping learnt here before, another learnt there after", { learn ("VCFFreq", 20) }, { resize (1300, 823) }, {}, { learn ("DelayState", 21) }, { mappingsAre ("VCFFreq=20,DelayState=21") } },
        { "an extra folder listed here before, the User row replaced there after", { addDirectory ("/x") }, { resize (1300, 823) }, {}, { setRow (1, "/other/User") }, { directoriesAre ("/patches/Factory,/other/User,/x") } },
        { "a setting the writer changed", { tune (441.0) }, { resize (1300, 823) }, { tune (441.0) }, { tune (443.0) }, { tuningIs ("443") } },
        { "a setting changed in both: this instance's", {}, { tune (441.0) }, {}, { tune (443.0) }, { tuningIs ("441") } },
        { "a mapping the writer removed", { learn ("VCFFreq", 20) }, { resize (1300, 823) }, { learn ("VCFFreq", 20) }, { forget ("VCFFreq") }, { mappingsAre ("") } },
        { "a mapping removed here", { learn ("VCFFreq", 20) }, { forget ("VCFFreq") }, { learn ("VCFFreq", 20) }, {}, { mappingsAre ("") } },
        { "a mapping and a folder only the writer had read", {}, { resize (1300, 823) }, { learn ("DelayState", 21), addDirectory ("/y") }, {}, { mappingsAre ("DelayState=21"), directoriesAre ("/patches/Factory,/patches/User,/y") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto base = edited (freshProperties(), c.start);
        const auto over = edited (freshProperties(), c.over);
        const auto rebuilt = edited (over, c.rebuilt);
        // knownAt -1 goes with a file written over an unreadable one; the round trip below checks
        // that it survives.
        const StoredPropertiesMerge::Stored theirs { rebuilt, over, -1 };
        // The round trip through toFile and fromFile must bring back over and knownAt unchanged.
        // The settings must also come back equal to rebuilt, so the mark never leaks into them.
        const auto read = StoredPropertiesMerge::fromFile (StoredPropertiesMerge::toFile (theirs, 5));
        ASSERT_TRUE (read.over.isEquivalentTo (over));
        ASSERT_EQ (read.knownAt, -1);
        EXPECT_TRUE (read.settings.isEquivalentTo (rebuilt)) << "the mark is no setting";

        // This instance saw the file before it was lost: what it saw is put back.
        auto merged = StoredPropertiesMerge::merge (base, edited (base, c.mine), theirs, { base, {}, 1 });

        for (const auto& look : c.expected)
            EXPECT_EQ (look.read (merged.settings), look.expected) << look.what;

        EXPECT_TRUE (merged.isMarked()) << "those who saw even later may still put back more";
        // The merged result stays marked and takes the knownAt of the view that was put back.
        EXPECT_EQ (merged.knownAt, 1);
    }
}
} // namespace
