/*
 * Tests the browser's save actions: turning a typed name into a file inside a folder, reading a
 * name back from a chosen file, and Save As and quick save through PatchSaveActions against a
 * running manager. SaveActionTest starts ManagerFixture with a single factory patch Init and runs
 * the message loop until the library lists it. It then records manager notifications into log, so
 * tests can count overwritten and changed events. makeForm builds the save form with a fixed
 * author, collection and category. A save is judged by the file's exact text, the library rows,
 * the current patch path and the logged events, and a failed save must leave all of them as they
 * were.
 */
#include "patchlibrary/manager/ManagerTestSupport.h"

#include "browser/PatchSaveActions.h"
#include "parameters/ParameterIDs.h"

#include <optional>

#include <unistd.h>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

// The name is the only field that varies, so a test that needs another author or favourite sets it
// on the returned tree.
juce::ValueTree makeForm (const juce::String& name)
{
    juce::ValueTree form ("IVT");
    form.setProperty (nameID, name, nullptr);
    form.setProperty (authorID, "Ann", nullptr);
    form.setProperty (collectionID, "Mine", nullptr);
    form.setProperty (categoryID, "Bass", nullptr);
    return form;
}

class SaveActionTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        writeFactoryPatch ("Init", { { ids::VCFFreq, "500" } });
        makeManager();
        // This waits for the manager to list Init; without it, later entryNamed lookups could find
        // nothing.
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return entryNamed ("Init").isValid(); }));
        // The recorder is added after the initial load, so log only holds events from the test
        // body.
        manager->listeners.add (&recorder);
    }

    void TearDown() override
    {
        // The recorder is removed before the fixture tears the manager down, so no notification
        // can reach it afterwards.
        manager->listeners.remove (&recorder);
        ManagerFixture::TearDown();
    }

    RecordingPatchListener recorder { "browser", log };
};

TEST (SaveActionNames, ANameEitherStaysInsideTheFolderOrIsRefused)
{
    const auto folder = juce::File ("/tmp/vellix-names/User");

    const struct
    {
        const char* name;
        const char* fileName; // empty: refused
    } cases[] = {
        { "Bass", "Bass.xml" },
        { "Pad v1.2", "Pad v1.2.xml" },
        { "Émile's Lead", "Émile's Lead.xml" },
        { "../../x", "" },
        { "a/b", "" },
        { "a\\b", "" },
        { "x:y", "" },
        { "..", "" },
        { ".hidden", "" },
        { "   ", "" },
        { "", "" },
        { " Bass ", "" },
    };

    // Refused names give a default File. Accepted names sit directly in the folder with .xml
    // appended. Separators, a colon, dot names, blanks and surrounding spaces are refused rather
    // than cleaned up.
    for (const auto& c : cases)
    {
        // CharPointer_UTF8 makes the accented case decode as UTF-8 on both sides of the
        // comparison.
        const auto file = PatchSaveActions::fileForName (folder, juce::CharPointer_UTF8 (c.name));

        if (*c.fileName == 0)
        {
            EXPECT_EQ (file, juce::File()) << c.name;
        }
        else
        {
            EXPECT_EQ (file.getParentDirectory(), folder) << c.name;
            EXPECT_EQ (file.getFileName(), juce::String (juce::CharPointer_UTF8 (c.fileName))) << c.name;
        }
    }
}

TEST (SaveActionNames, OnlyATrailingXmlExtensionIsDroppedFromAChosenFile)
{
    const struct
    {
        const char* chosen;
        const char* name;
    } cases[] = {
        { "/p/Bass.xml", "Bass" },
        { "/p/Bass.XML", "Bass" },
        { "/p/Pad v1.2", "Pad v1.2" },
        { "/p/Bass.txt", "Bass.txt" },
        { "/p/Bass.xml.xml", "Bass.xml" },
    };

    // A trailing .xml in any letter case is dropped once, and any other extension stays in the
    // name, so Bass.xml.xml gives Bass.xml.
    for (const auto& c : cases)
        EXPECT_EQ (PatchSaveActions::nameFromChosenFile (juce::File (c.chosen)), c.name) << c.chosen;
}

TEST_F (SaveActionTest, SaveAsWritesTheFileInTheFixedTextFormAndMakesItCurrent)
{
    // The plain value 1234 must reach the file's parameter_data within half a unit.
    setPlain (ids::VCFFreq, 1234.0f);
    auto form = makeForm ("Wobble");
    // Indexed types and timbres properties are joined into one list with a trailing comma. For
    // example, types3 Mono and types7 Poly become Mono,Poly, and timbres0 Dark becomes Dark,.
    form.setProperty ("types3", "Mono", nullptr);
    form.setProperty ("types7", "Poly", nullptr);
    form.setProperty ("timbres0", "Dark", nullptr);
    form.setProperty (alphaID, 2, nullptr);
    form.setProperty (macroLabel1ID, "Cutoff", nullptr);
    form.setProperty (pathID, "/somewhere/else.xml", nullptr);

    PatchSaveActions actions (*manager);
    const auto target = PatchSaveActions::fileForName (user, "Wobble");
    // false marks a Save As. The quick-save tests pass true and log overwritten, which is why none
    // is expected here.
    ASSERT_EQ (actions.save (form, target, false), PatchSaveActions::Problem::none);

    const auto text = target.loadFileAsString();
    // The header must match exactly with CR LF. Removing every CR LF pair then exposes any bare LF
    // still in the text.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CR LF";
    // Reading the file and writing it out again must give identical text, so the saved file is
    // already in the writer's canonical form.
    EXPECT_EQ (text, PatchFile::toText (PatchFile::readFile (target))) << "the writer's own text form";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto* metadata = xml->getChildByName ("metadata");
    ASSERT_NE (metadata, nullptr);
    // The parameter block must be the second child element.
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "parameter_data");

    juce::StringArray order;

    for (int i = 0; i < metadata->getNumAttributes(); ++i)
        order.add (metadata->getAttributeName (i));

    // A Save As never carries a rank, and the form's own path is not patch data.
    EXPECT_EQ (order.joinIntoString (","), "name,author,collection,notes,category,types,timbres,favourite,instrument,macro_label1");
    EXPECT_EQ (metadata->getStringAttribute ("types"), "Mono,Poly,");
    EXPECT_EQ (metadata->getStringAttribute ("timbres"), "Dark,");
    EXPECT_EQ (metadata->getStringAttribute ("favourite"), "0");
    EXPECT_EQ (metadata->getStringAttribute ("instrument"), "Vellix");

    const auto* frequency = xml->getChildByName ("parameter_data")->getChildByAttribute ("id", ids::VCFFreq);
    ASSERT_NE (frequency, nullptr);
    EXPECT_NEAR (frequency->getDoubleAttribute ("value"), 1234.0, 0.5);

    EXPECT_EQ (manager->currentPatchPath, target.getFullPathName());
    EXPECT_EQ (currentName(), "Wobble");
    const auto& library = manager->metadataLibrary->libraryTree;
    // The new patch is appended as the library's last row and marked selected.
    EXPECT_EQ (library.getChild (library.getNumChildren() - 1)[nameID].toString(), "Wobble");
    EXPECT_TRUE ((bool) entryNamed ("Wobble")[selectedID]);
    EXPECT_EQ (log.count ("overwritten"), 0);

    // No temporary file is left beside the patch.
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (SaveActionTest, QuickSaveRewritesTheCurrentFileKeepsTheRankAndSaysSoOnlyAfterwards)
{
    PatchSaveActions actions (*manager);
    const auto target = PatchSaveActions::fileForName (user, "Keeper");
    ASSERT_EQ (actions.save (makeForm ("Keeper"), target, false), PatchSaveActions::Problem::none);
    log.events.clear();

    // Ranked as the browser ranks a patch: in its file, and the form follows.
    ASSERT_TRUE (PatchFile::rewritePatchNamed (target, "Keeper", [] (juce::ValueTree& patch)
                                               { patch.getChildWithName (metaDataID).setProperty (alphaID, 3, nullptr); }));
    auto form = makeForm ("Keeper");
    form.setProperty (alphaID, 3, nullptr);
    setPlain (ids::VCFFreq, 4321.0f);
    // The check passes because the form's name matches the file that the Save As made current.
    ASSERT_EQ (actions.checkQuickSave (form), PatchSaveActions::Problem::none);
    // true marks a quick save. It must log overwritten exactly once, after writing, and keep the
    // rank that is already in the file.
    ASSERT_EQ (actions.save (form, actions.currentFile(), true), PatchSaveActions::Problem::none);

    const auto patch = PatchFile::readFile (target);
    EXPECT_EQ (patch.getChildWithName (metaDataID)[alphaID].toString(), "3");
    EXPECT_EQ (log.count ("overwritten"), 1);
    EXPECT_EQ (manager->currentPatchPath, target.getFullPathName());
    // The two rows are factory Init and Keeper; the quick save updated the Keeper row instead of
    // adding a second one.
    EXPECT_EQ (manager->metadataLibrary->libraryTree.getNumChildren(), 2);
}

// Another instance on the data folder (another track of the song) marked or ranked the current
// patch after this one filled its form: a quick save writes the sound and the form, with the
// favourite and rank the file holds now, into the file and the library.
TEST_F (SaveActionTest, QuickSaveKeepsTheFavouriteAndRankTheFileHoldsNow)
{
    const struct
    {
        const char* what;
        std::optional<int> formRank, fileRank;
        const char* formFavourite;
        const char* fileFavourite;
    } cases[] {
        { "marked and ranked elsewhere", {}, 5, "0", "1" },
        { "unmarked and unranked elsewhere", 2, {}, "1", "0" },
        { "ranked again elsewhere", 2, 4, "1", "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with a Save As of Shared.xml from makeForm, which carries no rank, so
        // earlier cases leave nothing behind.
        PatchSaveActions actions (*manager);
        const auto target = PatchSaveActions::fileForName (user, "Shared");
        ASSERT_EQ (actions.save (makeForm ("Shared"), target, false), PatchSaveActions::Problem::none);

        // This plays the other instance by editing the file directly, leaving this manager's
        // library untouched.
        ASSERT_TRUE (PatchFile::rewritePatchNamed (target, "Shared", [&c] (juce::ValueTree& patch)
                                                   {
                                                       auto metadata = patch.getChildWithName (metaDataID);
                                                       metadata.setProperty (favID, c.fileFavourite, nullptr);

                                                       if (c.fileRank.has_value())
                                                           metadata.setProperty (alphaID, *c.fileRank, nullptr);
                                                       else
                                                           metadata.removeProperty (alphaID, nullptr); }));

        auto form = makeForm ("Shared");
        form.setProperty (favID, c.formFavourite, nullptr);

        if (c.formRank.has_value())
            form.setProperty (alphaID, *c.formRank, nullptr);

        // A changed author shows that the form's own fields are written while favourite and rank
        // come from the file.
        form.setProperty (authorID, "Changed", nullptr);
        ASSERT_EQ (actions.save (form, actions.currentFile(), true), PatchSaveActions::Problem::none);

        const auto written = PatchFile::readFile (target).getChildWithName (metaDataID);
        const auto entry = entryNamed ("Shared");
        const auto expectedRank = c.fileRank.has_value() ? juce::String (*c.fileRank) : juce::String();

        // The file and the library row must agree. A rank the file lacks must be absent from both,
        // not empty, hence the hasProperty check.
        for (const auto& stored : { written, entry })
        {
            EXPECT_EQ (stored[authorID].toString(), "Changed");
            EXPECT_EQ (stored[favID].toString(), c.fileFavourite);
            EXPECT_EQ (stored[alphaID].toString(), expectedRank);
            EXPECT_EQ (stored.hasProperty (alphaID), c.fileRank.has_value());
        }
    }
}

TEST_F (SaveActionTest, QuickSaveWritesTheCurrentFileEvenWhenItIsNamedDifferently)
{
    // The file name differs from the patch name, and handlePatchLoad makes this file current.
    const auto odd = writePatch (user.getChildFile ("old file name.xml"), makePatch ("Renamed", {}));
    manager->handlePatchLoad (odd.getFullPathName());
    ASSERT_EQ (currentName(), "Renamed");

    PatchSaveActions actions (*manager);
    const auto form = makeForm ("Renamed");
    ASSERT_EQ (actions.checkQuickSave (form), PatchSaveActions::Problem::none);
    ASSERT_EQ (actions.save (form, actions.currentFile(), true), PatchSaveActions::Problem::none);

    EXPECT_EQ (PatchFile::readFile (odd).getChildWithName (metaDataID)[authorID].toString(), "Ann");
    EXPECT_FALSE (user.getChildFile ("Renamed.xml").exists()) << "no second file with the same patch";
}

TEST_F (SaveActionTest, QuickSaveIsRefusedWithoutAFileOrWithAnotherName)
{
    PatchSaveActions actions (*manager);
    // Before any patch is loaded here, a quick save of the Init form reports fileNotFound.
    EXPECT_EQ (actions.checkQuickSave (makeForm ("Init")), PatchSaveActions::Problem::fileNotFound);

    const auto file = writePatch (user.getChildFile ("Here.xml"), makePatch ("Here", {}));
    manager->handlePatchLoad (file.getFullPathName());
    EXPECT_EQ (actions.checkQuickSave (makeForm ("Here")), PatchSaveActions::Problem::none);
    // Any other name, including an empty one, is nameMismatch rather than a request to create a
    // new file.
    EXPECT_EQ (actions.checkQuickSave (makeForm ("Here 2")), PatchSaveActions::Problem::nameMismatch);
    EXPECT_EQ (actions.checkQuickSave (makeForm ("")), PatchSaveActions::Problem::nameMismatch);

    ASSERT_TRUE (file.deleteFile());
    // Once the current file is deleted, the same check turns back into fileNotFound.
    EXPECT_EQ (actions.checkQuickSave (makeForm ("Here")), PatchSaveActions::Problem::fileNotFound);
}

TEST_F (SaveActionTest, QuickSaveWritesTheCurrentPatchsOwnFileWhereverItLiesAndOnlyWhileItHoldsIt)
{
    // The current patch came from a file outside the patch folders (a Save As the user kept
    // there); the User folder holds another file of the same name, which is not its file.
    PatchSaveActions actions (*manager);
    const auto inside = PatchSaveActions::fileForName (user, "Keeper");
    ASSERT_EQ (actions.save (makeForm ("Keeper"), inside, false), PatchSaveActions::Problem::none);
    const auto insideBytes = inside.loadFileAsString();

    // A same-named patch outside the User folder is loaded, so the current path points away from
    // the User file just saved.
    const auto outside = writePatch (root.getChildFile ("elsewhere/Keeper.xml"), makePatch ("Keeper", {}));
    manager->handlePatchLoad (outside.getFullPathName());
    ASSERT_EQ (manager->currentPatchPath, outside.getFullPathName());

    auto form = makeForm ("Keeper");
    form.setProperty (authorID, "Bob", nullptr);
    // currentFile follows the loaded path, not a file derived from the patch name in the User
    // folder.
    EXPECT_EQ (actions.currentFile(), outside);
    ASSERT_EQ (actions.checkQuickSave (form), PatchSaveActions::Problem::none);
    ASSERT_EQ (actions.save (form, actions.currentFile(), true), PatchSaveActions::Problem::none);

    EXPECT_EQ (PatchFile::readFile (outside).getChildWithName (metaDataID)[authorID].toString(), "Bob");
    EXPECT_EQ (inside.loadFileAsString(), insideBytes);
    EXPECT_EQ (manager->currentPatchPath, outside.getFullPathName());

    // A current file that no longer holds the patch is never overwritten.
    const struct
    {
        const char* what;
        std::function<void()> replace;
    } cases[] {
        { "another patch in its place", [&]
          { writePatch (outside, makePatch ("Someone Else", {})); } },
        { "no patch in its place", [&]
          { ASSERT_TRUE (outside.replaceWithText ("<notes>mine</notes>")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // After the content is swapped, currentFile returns a default File and the check reports
        // notThisPatch. Both files keep their bytes.
        c.replace();
        const auto bytes = outside.loadFileAsString();
        EXPECT_EQ (actions.currentFile(), juce::File());
        EXPECT_EQ (actions.checkQuickSave (form), PatchSaveActions::Problem::notThisPatch);
        EXPECT_EQ (outside.loadFileAsString(), bytes);
        EXPECT_EQ (inside.loadFileAsString(), insideBytes);
    }
}

TEST_F (SaveActionTest, ANameAnotherFileAlreadyCarriesIsFoundBeforeWriting)
{
    PatchSaveActions actions (*manager);
    const auto ownFile = factory.getChildFile ("Init.xml");
    // The clash search skips the entry whose path is the target itself. It returns the factory
    // entry when Init is aimed at the User folder, and an invalid tree for a name nobody carries.
    EXPECT_FALSE (actions.findEntryInOtherFile ("Init", ownFile).isValid()) << "its own file is no clash";
    EXPECT_EQ (actions.findEntryInOtherFile ("Init", user.getChildFile ("Init.xml"))[pathID].toString(), ownFile.getFullPathName());
    EXPECT_FALSE (actions.findEntryInOtherFile ("Nobody", user.getChildFile ("Nobody.xml")).isValid());
}

TEST_F (SaveActionTest, AFailedWriteKeepsTheOldFileAndChangesNothing)
{
    PatchSaveActions actions (*manager);
    const auto target = PatchSaveActions::fileForName (user, "Keeper");
    ASSERT_EQ (actions.save (makeForm ("Keeper"), target, false), PatchSaveActions::Problem::none);
    const auto bytesBefore = target.loadFileAsString();
    const auto libraryBefore = manager->metadataLibrary->libraryTree.createCopy();
    log.events.clear();

    // The failing targets are a path below a plain file, a folder with the target's name, and a
    // file inside a read-only folder.
    const auto blocker = root.getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    juce::Array<juce::File> failing { blocker.getChildFile ("Keeper.xml"), user.getChildFile ("A Folder.xml") };
    ASSERT_TRUE (failing[1].createDirectory().wasOk());

    const auto readOnly = root.getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory().wasOk());
    ASSERT_TRUE (readOnly.setReadOnly (true, false));

    if (geteuid() != 0) // the superuser writes into read-only folders
        failing.add (readOnly.getChildFile ("Keeper.xml"));

    for (const auto& file : failing)
    {
        // true marks a quick save, so a success would log overwritten. None may appear, and the
        // current path and library must equal their earlier state.
        EXPECT_EQ (actions.save (makeForm ("Keeper"), file, true), PatchSaveActions::Problem::writeFailed) << file.getFullPathName();
        EXPECT_EQ (manager->currentPatchPath, target.getFullPathName());
        EXPECT_TRUE (manager->metadataLibrary->libraryTree.isEquivalentTo (libraryBefore));
        EXPECT_EQ (log.count ("overwritten"), 0) << "nothing was saved";
        EXPECT_EQ (log.count ("changed"), 0);
    }

    readOnly.setReadOnly (false, false);
    EXPECT_EQ (target.loadFileAsString(), bytesBefore);
    // A default File target is refused as invalidName.
    EXPECT_EQ (actions.save (makeForm ("Keeper"), juce::File(), false), PatchSaveActions::Problem::invalidName);
}
} // namespace
} // namespace vellix::test
