/*
 * Tests how the patch manager loads patches. The cases cover selecting library entries, filtering
 * file values before they reach parameters, keeping locked parameters and Record, listener order
 * and thread, undo and redo between patches, deletions clearing history, session restores from
 * either thread, and loads that must fail without effect. Each test writes files into the
 * fixture's scratch folders, makes the manager, drives it through select, handlePatchLoad,
 * restoreSession or restoreState, and then reads back plain parameter values, currentName and
 * currentPatchPath. Host-thread cases run a std::thread, join it, and then pump the message loop
 * until the deferred work arrives.
 */
#include "ManagerTestSupport.h"

#include <cmath>
#include <functional>
#include <optional>
#include <thread>

using namespace vellix::test;

namespace
{
// Empty subclass that only gives the suite its name.
class PatchLoadTest : public ManagerFixture
{
};

TEST_F (PatchLoadTest, SelectingAPatchAppliesItsFileAndMakesItCurrent)
{
    // NoSuchParameter matches no parameter. It is skipped when values are applied but still kept
    // in the stored patch tree.
    const auto file = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" }, { "Polyphony", "3" }, { "Unison", "1" }, { "NoSuchParameter", "5" } });
    makeManager();
    // OctaveShift is set before the load and is not in the file, so it shows that parameters the
    // file leaves out are untouched.
    setPlain ("OctaveShift", 1.0f);

    select ("Alpha");

    EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);
    EXPECT_EQ (plain ("Polyphony"), 3.0f);
    EXPECT_EQ (plain ("Unison"), 1.0f);
    EXPECT_EQ (plain ("OctaveShift"), 1.0f) << "a parameter the file does not name keeps its value";

    EXPECT_EQ (currentName(), "Alpha");
    EXPECT_EQ (manager->currentPatchPath, file.getFullPathName());
    EXPECT_TRUE (manager->currentPatch.hasType (PatchFile::patchID));
    // Four children, not three: the current patch holds the file's parameter list as read,
    // including the unknown id.
    EXPECT_EQ (manager->currentPatch.getChildWithName (paramDataID).getNumChildren(), 4);
    EXPECT_TRUE (undoManager.canUndo()) << "the selection is an undoable step";
}

TEST_F (PatchLoadTest, ValuesFromAFileAreCheckedBeforeTheyReachTheParameter)
{
    struct Row
    {
        const char* text;
        std::optional<float> expected; // nothing: the parameter keeps its value
    };

    // Each row is text for VCFFreq. "99999" clamps to the top of the range at 16000. "3" and
    // unparsable text (read as 0) clamp to the bottom at 16. NaN, infinities and 1e39, which is
    // above the largest float, are refused, so the value set before stays.
    const Row rows[] = {
        { "99999", 16000.0f }, // clamped into the range
        { "3", 16.0f },
        { "not a number", 16.0f }, // reads as 0, then clamped
        { "nan", std::nullopt },
        { "NaN", std::nullopt },
        { "inf", std::nullopt },
        { "-inf", std::nullopt },
        { "1e39", std::nullopt }, // beyond a float
    };

    // One file per row, so each selection is a different patch and the name check below can tell
    // the rows apart.
    for (int i = 0; i < (int) std::size (rows); ++i)
        writeFactoryPatch ("Row" + juce::String (i), { { "VCFFreq", rows[i].text } });

    makeManager();

    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        SCOPED_TRACE (rows[i].text);
        // Resetting to 1000 before each row lets a refused value be told apart from one that was
        // applied.
        setPlain ("VCFFreq", 1000.0f);

        select ("Row" + juce::String (i));

        EXPECT_TRUE (std::isfinite (plain ("VCFFreq")));
        EXPECT_NEAR (plain ("VCFFreq"), rows[i].expected.value_or (1000.0f), 0.5f);
        // The patch becomes current even when one of its values is refused.
        EXPECT_EQ (currentName(), "Row" + juce::String (i));
    }

    // A PARAM without its value names no value.
    auto noValue = makePatch ("No Value", { { "VCFFreq", "500" } });
    // Strips the value attribute from the only PARAM child, leaving the id alone.
    noValue.getChildWithName (paramDataID).getChild (0).removeProperty (PatchFile::valueID, nullptr);
    writePatch (factory.getChildFile ("No Value.xml"), noValue);
    // The file is written after the manager was made, so the library is rescanned to gain an entry
    // for it before it can be selected.
    manager->metadataLibrary->rescanFromPatchFiles (nullptr, manager->currentDirectories, manager->scannedPatchFiles, manager->legacyPatchTest);
    setPlain ("VCFFreq", 1000.0f);
    select ("No Value");
    EXPECT_EQ (currentName(), "No Value");
    EXPECT_NEAR (plain ("VCFFreq"), 1000.0f, 0.5f);
}

TEST_F (PatchLoadTest, LockedParametersAndRecordKeepTheirValues)
{
    // Record is in the file with 0 while the test sets it to 1, and VCFFreq is locked, so neither
    // should move. Polyphony shows that the rest of the file still applies.
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" }, { "Record", "0" }, { "Polyphony", "2" } });
    makeManager();
    setPlain ("VCFFreq", 1000.0f);
    setPlain ("Record", 1.0f);
    setLocked ("VCFFreq", true);

    select ("Alpha");

    EXPECT_NEAR (plain ("VCFFreq"), 1000.0f, 0.5f);
    EXPECT_EQ (plain ("Record"), 1.0f);
    EXPECT_EQ (plain ("Polyphony"), 2.0f);

    setLocked ("VCFFreq", false);
    setPlain ("Record", 0.0f);
    // The file is rewritten with the opposite Record value and selected again, so Record is shown
    // to stay put whether the file would turn it on or off.
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" }, { "Record", "1" } });

    select ("Alpha");

    EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);
    EXPECT_EQ (plain ("Record"), 0.0f) << "no patch starts recording";
}

TEST_F (PatchLoadTest, ListenersHearEveryLoadMostRecentlyAddedFirstOnTheMessageThread)
{
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    makeManager();
    // The "removed" listener is added and then removed before any load, so none of its events may
    // appear.
    RecordingPatchListener first ("first", log), second ("second", log), removed ("removed", log);
    manager->listeners.add (&first);
    manager->listeners.add (&removed);
    manager->listeners.add (&second);
    manager->listeners.remove (&removed);

    select ("Alpha");
    // Reselecting the current patch still reloads it, so each listener hears two rounds.
    select ("Alpha"); // the selected patch again: its file is read and announced again

    // In each round every listener hears "pre" before any hears "changed", and the most recently
    // added listener hears each one first.
    const std::vector<std::string> once { "second.pre", "first.pre", "second.changed", "first.changed" };
    auto expected = once;
    expected.insert (expected.end(), once.begin(), once.end());
    EXPECT_EQ (log.describe(), expected);

    for (const auto& event : log.events)
        EXPECT_TRUE (event.onMessageThread) << event.listener << "." << event.what;

    // Four changes are two selections times two listeners; settling first shows nothing further
    // arrives later.
    settle();
    EXPECT_EQ (log.count ("changed"), 4) << "no second, late announcement";

    // The listeners live on the stack while the manager lives until TearDown, so they are removed
    // here.
    manager->listeners.remove (&first);
    manager->listeners.remove (&second);
}

// Undo and redo switch the current patch and announce it, but parameter values come from the undo
// history, not from re-reading a file.
TEST_F (PatchLoadTest, UndoAndRedoMoveBetweenPatchesWithoutSettingParameters)
{
    const auto fileA = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    const auto fileB = writeFactoryPatch ("Beta", { { "VCFFreq", "880" } });
    makeManager();
    RecordingPatchListener listener ("l", log);
    manager->listeners.add (&listener);

    select ("Alpha");
    select ("Beta");
    log.events.clear();

    // Alpha's file changed since it was loaded: an undo brings back the values it had then,
    // which the undo manager keeps, not the file's.
    writeFactoryPatch ("Alpha", { { "VCFFreq", "100" } });

    // At once, before anything flushes the parameter tree later on its own.
    ASSERT_TRUE (undoManager.undo());

    // Undo restores Alpha's name and path as well as its values.
    EXPECT_EQ (currentName(), "Alpha");
    EXPECT_EQ (manager->currentPatchPath, fileA.getFullPathName());
    EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f) << "parameters are the undo manager's to restore";
    // The undo is announced once, like a selection, with "pre" and then "changed".
    EXPECT_EQ (log.describe(), (std::vector<std::string> { "l.pre", "l.changed" }));

    ASSERT_TRUE (undoManager.redo());

    EXPECT_EQ (currentName(), "Beta");
    EXPECT_EQ (manager->currentPatchPath, fileB.getFullPathName());
    EXPECT_NEAR (plain ("VCFFreq"), 880.0f, 0.5f);
    // Two changes: one from the undo and one from the redo.
    EXPECT_EQ (log.count ("changed"), 2);

    manager->listeners.remove (&listener);
}

TEST_F (PatchLoadTest, UndoAndRedoNameThePatchTheyRestoreAfterItsEntryAndFileHaveGone)
{
    const auto fileA = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    const auto fileB = writeFactoryPatch ("Beta", { { "VCFFreq", "880" } });
    makeManager();
    select ("Alpha");
    select ("Beta");

    // Alpha's file deleted by hand; the library reloads and lets its entry go, as at a start.
    auto& library = *manager->metadataLibrary;
    // The library is written out and reloaded after Alpha's file is deleted, and the reload drops
    // the entry whose file is gone.
    ASSERT_TRUE (fileA.deleteFile());
    ASSERT_TRUE (library.writeToFile());
    ASSERT_TRUE (library.populateVTFromFile());
    ASSERT_FALSE (entryNamed ("Alpha").isValid());

    ASSERT_TRUE (undoManager.undo());
    EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);
    EXPECT_EQ (currentName(), "Alpha") << "the name follows the values back";
    EXPECT_EQ (manager->getCurrentPatchName(), "Alpha");
    // The path still names the deleted file, so a later quick save can see that it no longer
    // exists.
    EXPECT_EQ (manager->currentPatchPath, fileA.getFullPathName()) << "a quick save finds its file gone";
    // With Alpha's entry gone, the undo marks no other entry as selected in its place.
    EXPECT_FALSE (library.libraryTree.getChildWithProperty (selectedID, true).isValid()) << "no other entry is marked";

    ASSERT_TRUE (undoManager.redo());
    EXPECT_NEAR (plain ("VCFFreq"), 880.0f, 0.5f);
    EXPECT_EQ (currentName(), "Beta");
    EXPECT_EQ (manager->currentPatchPath, fileB.getFullPathName());
    // On redo, Beta's entry, recreated by the reload, is marked selected again.
    EXPECT_TRUE ((bool) library.libraryTree.getChildWithProperty (nameID, "Beta")[selectedID]) << "the reloaded entry is marked";
}

// A deletion sends files to the trash: no undo or redo may select them again, so there is
// nothing left to undo or redo, and what plays stays.
TEST_F (PatchLoadTest, DeletingPatchesLeavesNothingToUndoOrRedo)
{
    // Two ways of deleting Beta through the library: removePatches with a deleter that removes the
    // file outright, and removePatchArray. Both must clear undo and redo alike.
    const struct
    {
        const char* way;
        std::function<void (VOReze_UPB_MDL_Manager&)> remove;
    } deletions[] = {
        { "a collection's Delete", [] (VOReze_UPB_MDL_Manager& library)
          { library.removePatches ({ "Beta" }, true, [] (const juce::File& f)
                                   { return f.deleteFile(); }); } },
        { "into the user's trash", [] (VOReze_UPB_MDL_Manager& library)
          { library.removePatchArray ({ "Beta" }, true); } },
    };

    for (const auto& deletion : deletions)
    {
        SCOPED_TRACE (deletion.way);
        // Each round drops the manager and the stored library file, so it starts from a fresh
        // scan.
        manager.reset();
        libraryFile.deleteFile();
        const auto fileA = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
        const auto fileB = writeFactoryPatch ("Beta", { { "VCFFreq", "880" } });
        makeManager();
        // Pumps the loop until both entries have appeared, since selection goes through library
        // entries.
        ASSERT_TRUE (runMessageLoopUntil ([this]
                                          { return entryNamed ("Alpha").isValid() && entryNamed ("Beta").isValid(); }));
        select ("Alpha");
        select ("Beta");
        // Undoing back to Alpha leaves a redo step that would select Beta, which the deletion
        // below must remove.
        ASSERT_TRUE (undoManager.undo());
        ASSERT_EQ (currentName(), "Alpha");
        ASSERT_TRUE (undoManager.canRedo());

        deletion.remove (*manager->metadataLibrary);
        ASSERT_FALSE (fileB.exists());

        // Both histories are gone, and what plays stays: Alpha's name, value and path all remain.
        EXPECT_FALSE (undoManager.canUndo());
        EXPECT_FALSE (undoManager.canRedo()) << "a redo would select Beta, whose file went to the trash";
        EXPECT_FALSE (undoManager.redo());
        EXPECT_FALSE (undoManager.undo());
        EXPECT_EQ (currentName(), "Alpha");
        EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);
        EXPECT_EQ (manager->currentPatchPath, fileA.getFullPathName());
    }
}

TEST_F (PatchLoadTest, ASessionRestoreMakesTheFileOfItsPatchsEntryCurrentOnEitherThread)
{
    const auto fileA = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    const auto fileB = writePatch (user.getChildFile ("Beta.xml"), makePatch ("Beta", { { "VCFFreq", "880" } }));
    // Gamma's file is overwritten below with a patch named Delta, so its entry no longer matches
    // what the file holds.
    const auto misnamed = writePatch (user.getChildFile ("Gamma.xml"), makePatch ("Gamma", { { "VCFFreq", "990" } }));
    makeManager();
    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return entryNamed ("Gamma").isValid(); }));

    // Gamma's file holds another patch now: its entry's file is still the one a save would
    // have to write, and a quick save's refusal names it.
    writePatch (misnamed, makePatch ("Delta", { { "VCFFreq", "100" } }));

    const struct
    {
        const char* session;
        juce::String expectedPath;
    } cases[] = {
        { "Beta", fileB.getFullPathName() },
        { "Gamma", misnamed.getFullPathName() },
        { "Not In The Library", {} },
    };

    // Every case runs once from the message thread and once from a separate host thread.
    for (const auto onHostThread : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.session) + (onHostThread ? " on a host thread" : " on the message thread"));

            // The start-up patch is current first.
            select ("Alpha");
            // Each case starts from Alpha, so a path change can only come from the restore.
            ASSERT_EQ (manager->currentPatchPath, fileA.getFullPathName());

            // The session holds copies of one patch's metadata and parameter lists, named after
            // the case and with VCFFreq at 1200. createCopy detaches them from the temporary patch
            // trees.
            juce::ValueTree state ("STATE");
            state.appendChild (makePatch (c.session, { { "VCFFreq", "1200" } }).getChildWithName (metaDataID).createCopy(), nullptr);
            state.appendChild (makePatch (c.session, { { "VCFFreq", "1200" } }).getChildWithName (paramDataID).createCopy(), nullptr);

            if (onHostThread)
            {
                // The thread captures state by reference. It is joined before pumping, so the
                // restore has returned before the loop waits for the name.
                std::thread hostThread ([this, &state]
                                        { manager->restoreSession (state); });
                hostThread.join();
                ASSERT_TRUE (runMessageLoopUntil ([this, &c]
                                                  { return currentName() == c.session; }));
            }
            else
            {
                // On the message thread the restore takes effect before it returns, so the checks
                // follow at once.
                manager->restoreSession (state);
            }

            EXPECT_EQ (currentName(), c.session);
            EXPECT_NEAR (plain ("VCFFreq"), 1200.0f, 0.5f);
            // The path comes from the library entry with the session's name. It is Gamma's file
            // even though that file now holds Delta, and it is empty when no entry has the name.
            EXPECT_EQ (manager->currentPatchPath, c.expectedPath);
        }
    }
}

// Each path below is one kind of bad load: a missing file, a directory, a bare relative name, an
// empty string, truncated XML, an empty file, a root other than a patch, and a patch lacking its
// collection attribute.
TEST_F (PatchLoadTest, AFailedLoadChangesNothing)
{
    const auto fileA = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    const auto notXml = user.getChildFile ("broken.xml");
    notXml.replaceWithText ("<patch><metadata name=\"Broken\"/>");
    const auto empty = user.getChildFile ("empty.xml");
    empty.create();
    const auto notAPatch = user.getChildFile ("other.xml");
    notAPatch.replaceWithText ("<other><metadata name=\"Other\"/><parameter_data/></other>");
    auto unusable = makePatch ("Unusable", { { "VCFFreq", "100" } });
    unusable.getChildWithName (metaDataID).removeProperty (collectionID, nullptr);
    const auto missingAttributes = writePatch (user.getChildFile ("unusable.xml"), unusable);

    makeManager();
    select ("Alpha");

    RecordingPatchListener listener ("l", log);
    // The listener is added after Alpha is loaded, so its log starts empty and any event below
    // would come from a bad load.
    manager->listeners.add (&listener);

    const juce::String paths[] = {
        user.getChildFile ("missing.xml").getFullPathName(),
        user.getFullPathName(),
        "Alpha.xml",
        "",
        notXml.getFullPathName(),
        empty.getFullPathName(),
        notAPatch.getFullPathName(),
        missingAttributes.getFullPathName(),
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        manager->handlePatchLoad (path);

        // A refused load sends no notification at all, not even "pre".
        EXPECT_TRUE (log.events.empty());
        EXPECT_EQ (manager->currentPatchPath, fileA.getFullPathName());
        EXPECT_EQ (currentName(), "Alpha");
        EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);
    }

    manager->listeners.remove (&listener);
}

// Selecting an entry loads the file it names, inside the patch folders or not, and only while
// that file holds the entry's patch: another patch in its place, or in another file of its name,
// is never loaded under the entry's name.
TEST_F (PatchLoadTest, SelectingAnEntryLoadsItsOwnFileWhereverItLiesAndNoOtherPatch)
{
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    makeManager();
    select ("Alpha");

    const auto elsewhere = root.getChildFile ("elsewhere");
    // Entries are appended straight to the library tree, each naming the given file, so an entry
    // can point outside the patch folders or at a file that holds another patch.
    const auto addEntry = [this] (const juce::String& name, const juce::File& file)
    { manager->metadataLibrary->libraryTree.appendChild (VOReze_UPB_MDL_Manager::parsePatchMetadata (makePatch (name, {}), file.getFullPathName()), nullptr); };

    const auto outside = writePatch (elsewhere.getChildFile ("Outside.xml"), makePatch ("Outside", { { "VCFFreq", "1000" } }));
    addEntry ("Outside", outside);
    const auto other = writePatch (elsewhere.getChildFile ("Ghost.xml"), makePatch ("Someone Else", { { "VCFFreq", "2000" } }));
    addEntry ("Ghost", other);
    writePatch (user.getChildFile ("Twin.xml"), makePatch ("Twin", { { "VCFFreq", "3000" } }));
    // Twin's entry names a file that does not exist, while User/Twin.xml holds a patch called
    // Twin; selecting the entry must not fall back to that other file.
    addEntry ("Twin", elsewhere.getChildFile ("gone/Twin.xml"));

    const struct
    {
        const char* name;
        // A default File marks a refused selection, where the name and path from before stay.
        juce::File loaded; // none: the patch before stays
        float frequency;
    } cases[] {
        { "Ghost", {}, 440.0f },
        { "Twin", {}, 440.0f },
        { "Outside", outside, 1000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Captured per case, because the Outside case changes the current patch. Ghost and Twin
        // come first, so their "before" is Alpha.
        const auto before = manager->currentPatchPath;
        const auto beforeName = currentName();
        select (c.name);

        EXPECT_EQ (currentName(), c.loaded == juce::File() ? beforeName : juce::String (c.name));
        EXPECT_EQ (manager->currentPatchPath, c.loaded == juce::File() ? before : c.loaded.getFullPathName());
        EXPECT_NEAR (plain ("VCFFreq"), c.frequency, 0.5f);
    }
}

TEST_F (PatchLoadTest, OnlyTheSelectionOnTheMessageThreadLoadsAPatch)
{
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    writeFactoryPatch ("Beta", { { "VCFFreq", "880" } });
    makeManager();
    select ("Alpha");

    RecordingPatchListener listener ("l", log);
    manager->listeners.add (&listener);

    // A rank given to another patch reads as true to the library, but selects nothing.
    entryNamed ("Beta").setProperty (alphaID, 3, nullptr);

    // A collection renamed on a task thread to a name that reads as true.
    std::thread task ([this]
                      { entryNamed ("Alpha").setProperty (collectionID, "1", nullptr); });
    // Joined before the checks, so the property change has happened when nothing is seen to
    // follow.
    task.join();

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (currentName(), "Alpha");
    EXPECT_NEAR (plain ("VCFFreq"), 440.0f, 0.5f);

    manager->listeners.remove (&listener);
}

TEST_F (PatchLoadTest, SessionStateFromAHostThreadSetsParametersAtOnceAndIsAppliedOnceOnTheMessageThread)
{
    const auto fileA = writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    makeManager();
    select ("Alpha");

    RecordingPatchListener listener ("l", log);
    manager->listeners.add (&listener);

    // A session without `metadata`, applied several times in a row by the host.
    juce::ValueTree state ("STATE");
    // This session has no metadata, only parameter data and an empty processor_data node.
    state.appendChild (makePatch ("unused", { { "VCFFreq", "1200" } }).getChildWithName (paramDataID).createCopy(), nullptr);
    state.appendChild (juce::ValueTree ("processor_data"), nullptr);

    // restoreState is called five times in a row on the host thread, which must still lead to a
    // single announcement.
    const auto applyRepeatedly = [this, &state]
    {
        for (int i = 0; i < 5; ++i)
            manager->restoreState (state);
    };

    std::thread hostThread (applyRepeatedly);
    hostThread.join();

    // The parameters are the audio thread's to read at once; the trees wait for the message
    // thread, but the host already sees the session's patch (it has no name).
    EXPECT_NEAR (plain ("VCFFreq"), 1200.0f, 0.5f);
    EXPECT_TRUE (log.events.empty()) << "a listener was called on the host's thread";
    EXPECT_EQ (currentName(), "Alpha");
    // Right after the restore, the host-facing name is empty and there is no metadata copy, while
    // currentName still reads Alpha until the message thread catches up.
    EXPECT_EQ (manager->getCurrentPatchName(), "");
    EXPECT_FALSE (manager->copyCurrentMetadata().isValid());

    ASSERT_TRUE (runMessageLoopUntil ([this]
                                      { return log.count ("changed") > 0; }));
    // After the first change arrives, settling shows that no further announcements follow.
    settle();

    // Five restores from the host collapse into one pre and one change.
    EXPECT_EQ (log.count ("pre"), 1);
    EXPECT_EQ (log.count ("changed"), 1);

    for (const auto& event : log.events)
        EXPECT_TRUE (event.onMessageThread);

    EXPECT_FALSE (manager->currentMetadata.isValid());
    EXPECT_EQ (currentName(), "");
    EXPECT_TRUE (manager->currentPatch.getChildWithName ("processor_data").isValid());
    // Applying the session replaces the metadata and keeps processor_data, but leaves the patch
    // path as Alpha's file.
    EXPECT_EQ (manager->currentPatchPath, fileA.getFullPathName()) << "a session keeps the patch path";

    // The current patch is a copy: later changes to the applied tree do not reach it.
    state.removeAllChildren (nullptr);
    // The parameter list survives after the applied tree is emptied, so the current patch holds
    // its own copy.
    EXPECT_TRUE (manager->currentPatch.getChildWithName (paramDataID).isValid());

    manager->listeners.remove (&listener);
}

TEST_F (PatchLoadTest, AHostThreadsRestoreComesBeforeALoadOnTheMessageThread)
{
    writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
    writeFactoryPatch ("Beta", { { "VCFFreq", "880" } });
    makeManager();
    select ("Alpha");

    // Here the whole patch tree, metadata included, is restored from a host thread.
    auto session = makePatch ("Session", { { "VCFFreq", "1200" } });
    std::thread hostThread ([this, &session]
                            { manager->restoreState (session); });
    hostThread.join();

    // Chosen after the host's restore: Beta ends current, with its own sound.
    select ("Beta");
    // Settling lets the host's pending restore run after the selection; Beta must still end
    // current, with its own value and name.
    settle();

    EXPECT_EQ (currentName(), "Beta");
    EXPECT_NEAR (plain ("VCFFreq"), 880.0f, 0.5f);
    EXPECT_EQ (manager->getCurrentPatchName(), "Beta");
}
} // namespace
