// Two instances on one data folder (two tracks of one song), each with its own library over
// the same library file: what one stores is never undone by the other's next write, and the
// other takes it in when it next looks at the file.

#include "LibraryTestSupport.h"

#include "patchlibrary/StoredLibraryMerge.h"
#include "patchlibrary/VOReze_AlertWithThread.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/MessagePump.h"

#include <optional>
#include <thread>

using namespace vellix::test;

namespace
{
using Action = std::function<void (VOReze_UPB_MDL_Manager&)>;

/** One field an entry must hold in the stored library: its text, or absent. */
struct Field
{
    const char* name;
    juce::Identifier property;
    std::optional<juce::String> value;
};

/** Something an instance does while a write of its own runs, and what the library then holds. */
struct MeanwhileCase
{
    const char* what;
    Action meanwhile;
    juce::StringArray names;
    std::vector<Field> fields;
};

/** An index without the selection, entries in name order: what two instances must agree on. */
juce::ValueTree sortedStoredForm (const juce::ValueTree& index)
{
    auto copy = StoredLibraryMerge::storedForm (index);
    struct ByName
    {
        static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
        {
            return a[nameID].toString().compare (b[nameID].toString());
        }
    } byName;
    copy.sort (byName, nullptr, true);
    return copy;
}

juce::ValueTree entryOf (const juce::String& name, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree e (MdlChildID);
    e.setProperty (nameID, name, nullptr);

    for (const auto& [key, value] : properties)
        e.setProperty (key, value, nullptr);

    return e;
}

juce::ValueTree libraryOf (std::initializer_list<juce::ValueTree> entries)
{
    juce::ValueTree l (MetadataLibraryID);

    for (const auto& e : entries)
        l.appendChild (e, nullptr);

    return l;
}

juce::StringArray namesOf (const juce::ValueTree& index)
{
    juce::StringArray names;

    for (const auto& entry : index)
        names.add (entry[nameID].toString());

    names.sort (false);
    return names;
}

class SharedLibraryFileTest : public LibraryFixture
{
protected:
    juce::File libraryFile() const { return PatchLibraryPaths::getLibraryFile (root); }

    juce::ValueTree storedLibrary() const { return ZD_GzipHandler::getValueTreeFromFile (libraryFile()); }

    const juce::StringArray fourPatches { "Bass", "Lead", "Pad", "Pluck" };

    /** The four patches each case starts from, stored by a first scan. */
    void startFromFourPatches()
    {
        for (const auto& folder : { factory, user })
        {
            ASSERT_TRUE (folder.deleteRecursively());
            ASSERT_TRUE (folder.createDirectory().wasOk());
        }

        writePatch (factory.getChildFile ("Bass.xml"), makePatch ("Bass", "Basses", "Mono,"));
        writePatch (factory.getChildFile ("Leads/Lead.xml"), makePatch ("Lead", "Leads"));
        writePatch (user.getChildFile ("Pad.xml"), makePatch ("Pad", "Pads"));
        writePatch (user.getChildFile ("Pluck.xml"), makePatch ("Pluck", "Leads"));

        libraryFile().deleteFile();
        library = makeLibrary (libraryFile());
        rescan();
        ASSERT_EQ (storedLibrary().getNumChildren(), 4);
    }

    /** An instance started on the stored library. */
    std::unique_ptr<VOReze_UPB_MDL_Manager> start()
    {
        auto started = makeLibrary (libraryFile());
        EXPECT_TRUE (started->populateVTFromFileAtStart());
        return started;
    }

    /** As the browser marks a patch: its file first, then the entry (the library keeps
        numbers), then the library file. */
    static Action mark (const juce::String& name, const juce::Identifier& key, int value)
    {
        return [name, key, value] (VOReze_UPB_MDL_Manager& m)
        {
            markFileAndEntry (m, name, key, value);
            ASSERT_TRUE (m.writeToFile());
        };
    }

    /** mark, stored as the browser stores a heart or a rank: on the library's own thread. */
    static Action markInBackground (const juce::String& name, const juce::Identifier& key, int value)
    {
        return [name, key, value] (VOReze_UPB_MDL_Manager& m)
        {
            markFileAndEntry (m, name, key, value);
            m.storeInBackground();
        };
    }

    static void markFileAndEntry (VOReze_UPB_MDL_Manager& m, const juce::String& name, const juce::Identifier& key, int value)
    {
        const auto file = m.locatePatchFile (name);
        ASSERT_NE (file, juce::File()) << name;
        ASSERT_TRUE (PatchFile::rewritePatchNamed (file, name, [&] (juce::ValueTree& patch)
                                                   { patch.getChildWithName (metaDataID).setProperty (key, juce::String (value), nullptr); }));
        m.libraryTree.getChildWithProperty (nameID, name).setProperty (key, value, nullptr);
    }

    /** A change of the index alone, not stored yet. */
    static Action setInIndex (const juce::String& name, const juce::Identifier& key, int value)
    {
        return [name, key, value] (VOReze_UPB_MDL_Manager& m)
        { m.libraryTree.getChildWithProperty (nameID, name).setProperty (key, value, nullptr); };
    }

    /** As a save does: the file, the entry as the file holds it, the store and the reload. */
    Action save (const juce::String& name, const juce::String& collection) const
    {
        const auto file = user.getChildFile (name + ".xml");

        return [file, name, collection] (VOReze_UPB_MDL_Manager& m)
        {
            writePatch (file, makePatch (name, collection));
            m.putSavedEntry (VOReze_UPB_MDL_Manager::parsePatchMetadata (PatchFile::readFile (file), file.getFullPathName()));
            ASSERT_TRUE (m.writeToFile());
            ASSERT_TRUE (m.populateVTFromFile());
        };
    }

    /** A patch file written outside the plug-in: no instance has stored its entry. */
    Action putByHand (const juce::String& name, const juce::String& collection) const
    {
        const auto file = user.getChildFile (name + ".xml");

        return [file, name, collection] (VOReze_UPB_MDL_Manager&)
        { writePatch (file, makePatch (name, collection)); };
    }

    /** As a delete from the browser does: the file goes, then the store and the reload. */
    static Action remove (const juce::String& name)
    {
        return [name] (VOReze_UPB_MDL_Manager& m)
        {
            const auto removal = m.removePatches ({ name }, true, [] (const juce::File& file)
                                                  { return file.deleteFile(); });
            ASSERT_EQ (removal.trashed, juce::StringArray (name));
            ASSERT_TRUE (m.writeToFile());
            ASSERT_TRUE (m.populateVTFromFile());
        };
    }

    Action refresh()
    {
        return [this] (VOReze_UPB_MDL_Manager& m)
        { m.rescanFromPatchFiles (nullptr, directories, scannedFiles, legacyTest); };
    }

    /** As removing a folder from the list does. */
    static Action forget (const juce::String& name)
    {
        return [name] (VOReze_UPB_MDL_Manager& m)
        {
            ASSERT_EQ (m.forgetPatches ({ name }), 1);
            m.finishBackgroundWork(); // stored on the library's thread
        };
    }

    /** The damage a library file takes while instances are open: garbage in its place. */
    Action garbage() const
    {
        return [this] (VOReze_UPB_MDL_Manager&)
        { ASSERT_TRUE (writeRaw (libraryFile(), "not a library at all").existsAsFile()); };
    }

    /** Or the file taken away. */
    Action takenAway() const
    {
        return [this] (VOReze_UPB_MDL_Manager&)
        { ASSERT_TRUE (libraryFile().deleteFile()); };
    }

    /** A Refresh as the browser runs it, begun here, scanned and stored on a task thread while
        `meanwhile` acts here; `afterBegin` changes what the task will meet. For finishRefresh. */
    VOReze_UPB_MDL_Manager::Refreshed refreshWhile (VOReze_UPB_MDL_Manager& m, const Action& meanwhile,
                                                    const std::function<void()>& afterBegin = {})
    {
        auto begun = m.beginRefresh();

        if (afterBegin != nullptr)
            afterBegin();

        auto scan = VOReze_UPB_MDL_Manager::scanPatchFilesIn (begun.places, nullptr, scannedFiles, legacyTest);
        VOReze_UPB_MDL_Manager::Refreshed refreshed;
        std::thread task ([&]
                          { refreshed = m.prepareRefresh (std::move (begun), std::move (scan)); });
        meanwhile (m);
        task.join();
        return refreshed;
    }

    /** The fields as the entries' own patch files hold them: library and files agree. */
    static void expectPatchFilesHold (const VOReze_UPB_MDL_Manager& m, const std::vector<Field>& fields)
    {
        for (const auto& field : fields)
        {
            const auto metadata = PatchFile::readFile (m.locatePatchFile (field.name)).getChildWithName (metaDataID);
            ASSERT_TRUE (metadata.isValid()) << field.name;
            EXPECT_EQ (metadata[field.property].toString(), field.value.value_or ("")) << field.name << " " << field.property.toString();
        }
    }

    static void expectFields (const juce::ValueTree& index, const std::vector<Field>& fields)
    {
        for (const auto& field : fields)
        {
            const auto entry = index.getChildWithProperty (nameID, field.name);
            ASSERT_TRUE (entry.isValid()) << field.name;

            if (field.value.has_value())
                EXPECT_EQ (entry[field.property].toString(), *field.value) << field.name << " " << field.property.toString();
            else
                EXPECT_FALSE (entry.hasProperty (field.property)) << field.name << " " << field.property.toString();
        }
    }
};

// One instance acts, then the other, which read the library before: the second write keeps the
// first one's change unless it changed that very field itself, and brings back nothing the
// first removed. The instance that wrote first takes the result in when it looks.
TEST_F (SharedLibraryFileTest, ASecondInstancesWriteKeepsWhatTheFirstStored)
{
    const struct
    {
        const char* what;
        Action first, second;
        juce::StringArray names;
        std::vector<Field> fields;
    } cases[] {
        { "a favourite, then a save of another patch", mark ("Bass", favID, 1), save ("Fresh", "Mine"), { "Bass", "Fresh", "Lead", "Pad", "Pluck" }, { { "Bass", favID, "1" }, { "Fresh", collectionID, "Mine" } } },
        { "a save, then a favourite", save ("Fresh", "Mine"), mark ("Pad", favID, 1), { "Bass", "Fresh", "Lead", "Pad", "Pluck" }, { { "Pad", favID, "1" }, { "Fresh", collectionID, "Mine" } } },
        { "a rank, then a delete of that patch", mark ("Pad", alphaID, 2), remove ("Pad"), { "Bass", "Lead", "Pluck" }, {} },
        { "a delete, then a rank of another patch", remove ("Pad"), mark ("Bass", alphaID, 3), { "Bass", "Lead", "Pluck" }, { { "Bass", alphaID, "3" } } },
        { "different entries", mark ("Bass", favID, 1), mark ("Pluck", alphaID, 1), { "Bass", "Lead", "Pad", "Pluck" }, { { "Bass", favID, "1" }, { "Bass", alphaID, {} }, { "Pluck", alphaID, "1" }, { "Pluck", favID, "0" } } },
        { "different fields of one entry", mark ("Bass", favID, 1), mark ("Bass", alphaID, 4), { "Bass", "Lead", "Pad", "Pluck" }, { { "Bass", favID, "1" }, { "Bass", alphaID, "4" } } },
        { "the same field: the last writer's", mark ("Bass", alphaID, 2), mark ("Bass", alphaID, 5), { "Bass", "Lead", "Pad", "Pluck" }, { { "Bass", alphaID, "5" } } },
        { "the same patch saved by both: the last save's", save ("Fresh", "First"), save ("Fresh", "Second"), { "Bass", "Fresh", "Lead", "Pad", "Pluck" }, { { "Fresh", collectionID, "Second" } } },
        { "a favourite, then a refresh", mark ("Bass", favID, 1), refresh(), { "Bass", "Lead", "Pad", "Pluck" }, { { "Bass", favID, "1" } } },
        { "a delete, then a refresh", remove ("Pad"), refresh(), { "Bass", "Lead", "Pluck" }, {} },
        { "a folder taken off the list, then a favourite", forget ("Lead"), mark ("Bass", favID, 1), { "Bass", "Pad", "Pluck" }, { { "Bass", favID, "1" } } },
        { "a favourite, then a folder taken off the list", mark ("Bass", favID, 1), forget ("Lead"), { "Bass", "Pad", "Pluck" }, { { "Bass", favID, "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        auto a = start();
        auto b = start();

        c.first (*a);
        c.second (*b);

        const auto stored = storedLibrary();
        EXPECT_EQ (namesOf (stored), c.names);
        expectFields (stored, c.fields);
        EXPECT_TRUE (sortedStoredForm (b->libraryTree).isEquivalentTo (sortedStoredForm (stored))) << "the writer holds what it stored";

        a->takeInStoredChanges();
        EXPECT_TRUE (sortedStoredForm (a->libraryTree).isEquivalentTo (sortedStoredForm (stored))) << "the other takes it in";

        // A new start agrees.
        const auto next = start();
        EXPECT_TRUE (sortedStoredForm (next->libraryTree).isEquivalentTo (sortedStoredForm (stored)));
    }
}

// A favourite marked while the other instance scans (a refresh, or the first scan of a start
// that found no library) is still there when that scan is stored.
TEST_F (SharedLibraryFileTest, AFavouriteMarkedWhileTheOtherScansStays)
{
    for (const auto hadLibrary : { true, false })
    {
        SCOPED_TRACE (hadLibrary ? "a refresh" : "a first scan");
        startFromFourPatches();
        auto b = hadLibrary ? start() : makeLibrary (libraryFile());

        if (! hadLibrary)
        {
            ASSERT_TRUE (libraryFile().deleteFile());
        }

        auto scan = b->scanPatchFiles (nullptr, directories, scannedFiles, legacyTest);

        // Meanwhile the other instance stores its library and marks a favourite.
        auto a = makeLibrary (libraryFile());
        a->rescanFromPatchFiles (nullptr, directories, scannedFiles, legacyTest);
        mark ("Bass", favID, 1) (*a);

        b->applyScan (std::move (scan));

        expectFields (storedLibrary(), { { "Bass", favID, "1" } });
        expectFields (b->libraryTree, { { "Bass", favID, "1" } });
        EXPECT_EQ (namesOf (storedLibrary()), juce::StringArray ({ "Bass", "Lead", "Pad", "Pluck" }));
    }
}

// Taking in what another instance stored keeps what this one changed and could not store yet,
// and listeners hear of it only when something came in.
TEST_F (SharedLibraryFileTest, TakingInAnotherInstancesChangesKeepsThisOnesOwn)
{
    struct Listener : public VOReze_UPB_MDL_Manager::Listener
    {
        void entriesChangedElsewhere() override { ++heard; }
        int heard = 0;
    } listener;

    startFromFourPatches();
    auto a = start();
    auto b = start();
    a->listeners.add (&listener);

    EXPECT_FALSE (a->takeInStoredChanges()) << "nothing stored since";
    EXPECT_EQ (listener.heard, 0);

    a->libraryTree.getChildWithProperty (nameID, "Lead").setProperty (alphaID, 7, nullptr);
    mark ("Bass", favID, 1) (*b);
    remove ("Pluck") (*b);

    EXPECT_TRUE (a->takeInStoredChanges());
    EXPECT_EQ (listener.heard, 1);
    EXPECT_EQ (namesOf (a->libraryTree), juce::StringArray ({ "Bass", "Lead", "Pad" }));
    expectFields (a->libraryTree, { { "Bass", favID, "1" }, { "Lead", alphaID, "7" } });

    EXPECT_FALSE (a->takeInStoredChanges()) << "nothing new";
    EXPECT_EQ (listener.heard, 1);

    // Its own change is stored at its next write, over the other's.
    ASSERT_TRUE (a->writeToFile());
    expectFields (storedLibrary(), { { "Bass", favID, "1" }, { "Lead", alphaID, "7" } });
    EXPECT_EQ (namesOf (storedLibrary()), juce::StringArray ({ "Bass", "Lead", "Pad" }));
    a->listeners.remove (&listener);
}

// Versions of the library file are told apart without reading it: two writes by another
// instance between two looks of this one (the second on the inode the first freed, in the same
// second, of the same size) are no version this one already holds.
TEST_F (SharedLibraryFileTest, TwoWritesBetweenTwoLooksAreTakenIn)
{
    startFromFourPatches();
    auto a = start();
    auto b = start();

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        const auto first = 1 + round % 4, second = 5 + round % 4;
        setInIndex ("Bass", alphaID, first) (*b);
        ASSERT_TRUE (b->writeToFile());
        setInIndex ("Bass", alphaID, second) (*b);
        ASSERT_TRUE (b->writeToFile());

        a->takeInStoredChanges();
        expectFields (a->libraryTree, { { "Bass", alphaID, juce::String (second) } });
    }
}

// Two instances writing at the same moment, each on its own thread (two hosts on one data
// folder): every change of both is in the file at the end.
TEST_F (SharedLibraryFileTest, WritersAtTheSameMomentLoseNoChange)
{
    constexpr int patchesEach = 12;

    for (int i = 0; i < 2 * patchesEach; ++i)
        writePatch (user.getChildFile ("P" + juce::String (i) + ".xml"), makePatch ("P" + juce::String (i), "Mine"));

    rescan();
    auto a = start();
    auto b = start();

    const auto rankEvery = [] (VOReze_UPB_MDL_Manager& m, int first)
    {
        for (int i = first; i < 2 * patchesEach; i += 2)
        {
            m.libraryTree.getChildWithProperty (nameID, "P" + juce::String (i)).setProperty (alphaID, i, nullptr);
            EXPECT_TRUE (m.writeToFile());
        }
    };

    std::thread one ([&]
                     { rankEvery (*a, 0); });
    std::thread two ([&]
                     { rankEvery (*b, 1); });
    one.join();
    two.join();

    const auto stored = storedLibrary();

    for (int i = 0; i < 2 * patchesEach; ++i)
        EXPECT_EQ (stored.getChildWithProperty (nameID, "P" + juce::String (i))[alphaID].toString(), juce::String (i)) << i;
}

// A Refresh in one instance while the other hearts, un-hearts, ranks or deletes a patch whose
// entry holds a number from an earlier click: the scan reads that number back from the patch
// file as text, which is no change of its own, so what the other did while it ran stays, and
// library and patch files agree. So does a heart the Refresh's instance never took in: its scan
// reads it from the patch file, and what the other does to that patch next holds, an un-heart
// back to what the Refresh's instance last read of the library included. A patch the other
// saved since and deletes while the scan runs stays deleted; one put there by hand is listed.
TEST_F (SharedLibraryFileTest, ARefreshKeepsWhatTheOtherInstanceChangedWhileItScanned)
{
    const struct
    {
        const char* what;
        Action before, earlierInA, during;
        juce::StringArray names;
        std::vector<Field> fields;
    } cases[] {
        { "a heart", mark ("Bass", favID, 0), {}, mark ("Bass", favID, 1), fourPatches, { { "Bass", favID, "1" } } },
        { "an un-heart", mark ("Bass", favID, 1), {}, mark ("Bass", favID, 0), fourPatches, { { "Bass", favID, "0" } } },
        { "a rank", mark ("Pad", alphaID, 2), {}, mark ("Pad", alphaID, 5), fourPatches, { { "Pad", alphaID, "5" } } },
        { "a delete", mark ("Pad", favID, 1), {}, remove ("Pad"), { "Bass", "Lead", "Pluck" }, {} },
        { "a delete of a patch hearted since the other started", {}, mark ("Pad", favID, 1), remove ("Pad"), { "Bass", "Lead", "Pluck" }, {} },
        { "a rank of a patch ranked since the other started", {}, mark ("Pad", alphaID, 2), mark ("Pad", alphaID, 5), fourPatches, { { "Pad", alphaID, "5" } } },
        { "an un-heart of a patch hearted since the other started", {}, mark ("Bass", favID, 1), mark ("Bass", favID, 0), fourPatches, { { "Bass", favID, "0" } } },
        { "a rank set back, ranked otherwise since the other started", mark ("Pad", alphaID, 2), mark ("Pad", alphaID, 5), mark ("Pad", alphaID, 2), fourPatches, { { "Pad", alphaID, "2" } } },
        { "a delete of a patch saved since the other started", {}, save ("Fresh", "Mine"), remove ("Fresh"), fourPatches, {} },
        { "a heart, with a patch file put there by hand before", putByHand ("Fresh", "Mine"), {}, mark ("Bass", favID, 1), { "Bass", "Fresh", "Lead", "Pad", "Pluck" }, { { "Bass", favID, "1" }, { "Fresh", collectionID, "Mine" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();

        if (c.before)
            c.before (*library);

        auto a = start();
        auto b = start();

        if (c.earlierInA)
            c.earlierInA (*a);

        // B's Refresh reads the patch files, A acts, then B's Refresh ends. Whoever ends a
        // Refresh rebuilds what shows the index: the end itself tells no listener of what it
        // took in, which would have the lists rebuilt a second time.
        struct Listener : public VOReze_UPB_MDL_Manager::Listener
        {
            void entriesChangedElsewhere() override { ++heard; }
            int heard = 0;
        } listener;

        auto scan = b->scanPatchFiles (nullptr, directories, scannedFiles, legacyTest);
        c.during (*a);
        b->listeners.add (&listener);
        b->applyScan (std::move (scan));
        b->listeners.remove (&listener);
        EXPECT_EQ (listener.heard, 0);

        const auto stored = storedLibrary();
        EXPECT_EQ (namesOf (stored), c.names);
        expectFields (stored, c.fields);
        expectPatchFilesHold (*b, c.fields);
        EXPECT_TRUE (sortedStoredForm (b->libraryTree).isEquivalentTo (sortedStoredForm (stored))) << "the Refresh shows what it stored";

        a->takeInStoredChanges();
        EXPECT_TRUE (sortedStoredForm (a->libraryTree).isEquivalentTo (sortedStoredForm (stored))) << "the other takes it in";

        ASSERT_TRUE (a->populateVTFromFile());
        EXPECT_EQ (namesOf (a->libraryTree), c.names) << "the other's reload";
    }
}

// The library file damaged or taken away while two instances are open, with hearts in both
// before and after: the first write after it has no way to know what the other stored since
// it last read the file, and no heart of either is lost for it. A damaged file is kept beside.
TEST_F (SharedLibraryFileTest, ALibraryFileThatDoesNotReadAtAWriteLosesNoInstancesHeart)
{
    struct Step
    {
        bool inA;
        Action action;
    };

    const auto inA = [] (Action action)
    { return Step { true, std::move (action) }; };
    const auto inB = [] (Action action)
    { return Step { false, std::move (action) }; };

    const struct
    {
        const char* what;
        std::vector<Step> steps;
        juce::StringArray hearted;
        bool keepsCopy;
    } cases[] {
        { "damaged, then a heart in each", { inA (garbage()), inA (mark ("Bass", favID, 1)), inB (mark ("Pad", favID, 1)) }, { "Bass", "Pad" }, true },
        { "a heart in B, damaged, then a heart in each", { inB (mark ("Pad", favID, 1)), inA (garbage()), inA (mark ("Bass", favID, 1)), inB (mark ("Pluck", favID, 1)) }, { "Bass", "Pad", "Pluck" }, true },
        { "a heart in B, damaged, two in A, one in B", { inB (mark ("Pad", favID, 1)), inA (garbage()), inA (mark ("Bass", favID, 1)), inA (mark ("Lead", favID, 1)), inB (mark ("Pluck", favID, 1)) }, { "Bass", "Lead", "Pad", "Pluck" }, true },
        { "a heart in A, damaged, an un-heart in B", { inA (mark ("Bass", favID, 1)), inA (garbage()), inB (mark ("Pad", favID, 1)), inB (mark ("Pad", favID, 0)), inA (mark ("Lead", favID, 1)) }, { "Bass", "Lead" }, true },
        { "a heart in B, taken away, then a heart in each", { inB (mark ("Pad", favID, 1)), inA (takenAway()), inA (mark ("Bass", favID, 1)), inB (mark ("Pluck", favID, 1)) }, { "Bass", "Pad", "Pluck" }, false },
    };

    const auto keptCopy = VOReze_UPB_MDL_Manager::getReplacedCopyFor (libraryFile());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        keptCopy.deleteFile();
        auto a = start();
        auto b = start();

        for (const auto& step : c.steps)
            step.action (step.inA ? *a : *b);

        std::vector<Field> fields;

        for (const auto& name : fourPatches)
            fields.push_back ({ name.toRawUTF8(), favID, c.hearted.contains (name) ? "1" : "0" });

        const auto stored = storedLibrary();
        EXPECT_EQ (namesOf (stored), fourPatches);
        expectFields (stored, fields);

        for (auto* m : { a.get(), b.get() })
        {
            m->takeInStoredChanges();
            expectFields (m->libraryTree, fields);
        }

        expectFields (start()->libraryTree, fields);
        EXPECT_EQ (keptCopy.existsAsFile(), c.keepsCopy);

        if (c.keepsCopy)
        {
            EXPECT_EQ (keptCopy.loadFileAsString(), "not a library at all");
        }

        // A library written anew that no other instance has merged yet: the next start has
        // everything, and its first write stores one index again, not what it was rebuilt over.
        garbage() (*a);
        ASSERT_TRUE (a->writeToFile());
        ASSERT_TRUE (StoredLibraryMerge::rebuiltOver (storedLibrary()).isValid());
        const auto next = start();
        expectFields (next->libraryTree, fields);
        ASSERT_TRUE (next->writeToFile());
        EXPECT_FALSE (StoredLibraryMerge::rebuiltOver (storedLibrary()).isValid());
        expectFields (storedLibrary(), fields);
    }
}

// The join itself: a tag list is one field (two lists are never mixed item by item), an
// entry's children are one, the root's properties follow the same rule, and a name a damaged
// file repeats is matched by its place.
TEST (StoredLibraryMerge, JoinsWholeTagListsChildrenAndRepeatedNamesByPlace)
{
    const auto entry = entryOf;
    const auto library = libraryOf;
    const auto withChild = [] (juce::ValueTree e)
    {
        e.appendChild (juce::ValueTree ("macro_data").setProperty ("x", 1, nullptr), nullptr);
        return e;
    };

    const struct
    {
        const char* what;
        juce::ValueTree base, mine, theirs, expected;
    } cases[] {
        { "types changed here, there too: this list whole",
          library ({ entry ("A", { { "types0", "Bass" }, { "types1", "Mono" } }) }),
          library ({ entry ("A", { { "types0", "Lead" } }) }),
          library ({ entry ("A", { { "types0", "Bass" }, { "types1", "Mono" }, { "types2", "Poly" } }) }),
          library ({ entry ("A", { { "types0", "Lead" } }) }) },
        { "types changed there only: that list whole",
          library ({ entry ("A", { { "types0", "Bass" }, { "types1", "Mono" } }) }),
          library ({ entry ("A", { { "types0", "Bass" }, { "types1", "Mono" }, { "favourite", 1 } }) }),
          library ({ entry ("A", { { "types1", "Poly" } }) }),
          library ({ entry ("A", { { "types1", "Poly" }, { "favourite", 1 } }) }) },
        { "children added there",
          library ({ entry ("A", {}) }),
          library ({ entry ("A", { { "alpha", 2 } }) }),
          library ({ withChild (entry ("A", {})) }),
          library ({ withChild (entry ("A", { { "alpha", 2 } })) }) },
        { "a root property set there",
          library ({}),
          library ({ entry ("A", {}) }),
          library ({}).setProperty ("mark", "x", nullptr),
          library ({ entry ("A", {}) }).setProperty ("mark", "x", nullptr) },
        { "a repeated name, each changed on one side",
          library ({ entry ("T", { { "n", 1 } }), entry ("T", { { "n", 2 } }) }),
          library ({ entry ("T", { { "n", 1 } }), entry ("T", { { "n", 20 } }) }),
          library ({ entry ("T", { { "n", 10 } }), entry ("T", { { "n", 2 } }) }),
          library ({ entry ("T", { { "n", 10 } }), entry ("T", { { "n", 20 } }) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto merged = StoredLibraryMerge::merge (c.base, c.mine, c.theirs);
        EXPECT_TRUE (merged.isEquivalentTo (c.expected)) << merged.toXmlString() << c.expected.toXmlString();

        // Taken into an index in use, it changes that index into the same.
        auto index = c.mine.createCopy();
        StoredLibraryMerge::adopt (index, merged);
        EXPECT_TRUE (index.isEquivalentTo (c.expected)) << index.toXmlString();
    }
}
// One value as the files hold it: a patch file holds text, a click stores a number, and the
// scan of a Refresh reads the number back as text. The same value in its two forms is no
// change of either side's, and taking a merge into an index changes nothing for it.
TEST (StoredLibraryMerge, OneValueAsTextAndAsANumberIsNoChange)
{
    using Value = std::optional<juce::var>; // empty: no entry

    const auto libraryWith = [] (const Value& favourite)
    { return favourite ? libraryOf ({ entryOf ("A", { { "favourite", *favourite } }) }) : libraryOf ({}); };

    const struct
    {
        const char* what;
        Value base, mine, theirs, expected;
        bool indexChanges;
    } cases[] {
        { "a number read back as text here, changed there", 1, "1", 0, 0, true },
        { "text stored again as a number here, changed there", "0", 0, "1", "1", true },
        { "a boolean read back as text here, changed there", true, "1", 0, 0, true },
        { "read back here, the same there in the other form", 1, "1", "1", "1", false },
        { "changed here, as text", 1, "0", 1, "0", false },
        { "read back here, removed there", 1, "1", {}, {}, true },
        { "changed here, removed there", 1, "0", {}, "0", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto merged = StoredLibraryMerge::merge (libraryWith (c.base), libraryWith (c.mine), libraryWith (c.theirs));
        ASSERT_EQ (merged.getNumChildren(), c.expected ? 1 : 0) << merged.toXmlString();

        if (c.expected)
        {
            EXPECT_EQ (merged.getChild (0)["favourite"].toString(), c.expected->toString());
        }

        auto index = libraryWith (c.mine);
        EXPECT_EQ (StoredLibraryMerge::adopt (index, merged), c.indexChanges);
    }
}
// An entry as this instance's scan read it from the patch files holds nothing of its own: what
// differs from base there another instance may have written. Another instance's removal of it
// holds and what that one stored since wins; what only the file changed (edited outside) stands,
// and so does what this instance changed itself, before its scan or after, and where its scan
// found a moved patch. A file another instance has since set back to what base holds is read
// again: what the scan read of it is gone, and a file gone leaves the removal as it was. A
// patch the scan found that neither base nor the file holds is new while its file holds it;
// with its file gone, another instance stored it and removed it since, and it stays away.
TEST (StoredLibraryMerge, WhatAScanReadBackIsNoChangeOfThisInstances)
{
    using Properties = std::initializer_list<std::pair<const char*, juce::var>>;
    const auto pad = [] (Properties properties)
    { return libraryOf ({ entryOf ("Pad", properties) }); };
    const auto none = libraryOf ({});

    const struct
    {
        const char* what;
        juce::ValueTree base, before, scanned, mine, theirs, expected;

        // The patch file at this instance's write, where it no longer holds what the scan read.
        juce::ValueTree now;
    } cases[] {
        { "a heart read back, removed there",
          pad ({ { "favourite", 0 } }), pad ({ { "favourite", 0 } }), pad ({ { "favourite", "1" } }), pad ({ { "favourite", "1" } }),
          none, none, {} },
        { "a rank read back, ranked again there since",
          pad ({}), pad ({}), pad ({ { "alpha", "2" } }), pad ({ { "alpha", "2" } }),
          pad ({ { "alpha", 5 } }), pad ({ { "alpha", 5 } }), {} },
        { "a file edited outside, nothing stored there",
          pad ({ { "types0", "Pad" } }), pad ({ { "types0", "Pad" } }), pad ({ { "types0", "Lead" } }), pad ({ { "types0", "Lead" } }),
          pad ({ { "types0", "Pad" } }), pad ({ { "types0", "Lead" } }), {} },
        { "a file edited outside, another field stored there",
          pad ({ { "types0", "Pad" }, { "favourite", 0 } }), pad ({ { "types0", "Pad" }, { "favourite", 0 } }),
          pad ({ { "types0", "Lead" }, { "favourite", "0" } }), pad ({ { "types0", "Lead" }, { "favourite", "0" } }),
          pad ({ { "types0", "Pad" }, { "favourite", 1 } }), pad ({ { "types0", "Lead" }, { "favourite", 1 } }), {} },
        { "hearted here before the scan, removed there",
          pad ({ { "favourite", 0 } }), pad ({ { "favourite", 1 } }), pad ({ { "favourite", "1" } }), pad ({ { "favourite", "1" } }),
          none, pad ({ { "favourite", "1" } }), {} },
        { "found moved by the scan, removed there where its file was gone",
          pad ({ { "path", "/a/Pad.xml" }, { "favourite", 1 } }), pad ({ { "path", "/a/Pad.xml" }, { "favourite", 1 } }),
          pad ({ { "path", "/b/Pad.xml" }, { "favourite", "1" } }), pad ({ { "path", "/b/Pad.xml" }, { "favourite", "1" } }),
          none, pad ({ { "path", "/b/Pad.xml" }, { "favourite", "1" } }), {} },
        { "ranked here after the scan, removed there",
          pad ({ { "favourite", 0 } }), pad ({ { "favourite", 0 } }), pad ({ { "favourite", "1" } }), pad ({ { "favourite", "1" }, { "alpha", 3 } }),
          none, pad ({ { "favourite", "1" }, { "alpha", 3 } }), {} },
        { "a heart read back, un-hearted there since: the file holds it no longer",
          pad ({ { "favourite", 0 } }), pad ({ { "favourite", 0 } }), pad ({ { "favourite", "1" } }), pad ({ { "favourite", "1" } }),
          pad ({ { "favourite", 0 } }), pad ({ { "favourite", 0 } }), pad ({ { "favourite", "0" } }) },
        { "a heart read back, removed there: the file is gone",
          pad ({ { "favourite", 0 } }), pad ({ { "favourite", 0 } }), pad ({ { "favourite", "1" } }), pad ({ { "favourite", "1" } }),
          none, none, none },
        { "read back, never held here, stored and removed there since: the file is gone",
          none, none, pad ({ { "favourite", "0" } }), pad ({ { "favourite", "0" } }),
          none, none, none },
        { "read back, never held here, stored nowhere: the file is there",
          none, none, pad ({ { "favourite", "0" } }), pad ({ { "favourite", "0" } }),
          none, pad ({ { "favourite", "0" } }), {} },
        { "read back, never held here, ranked here since, stored and removed there",
          none, none, pad ({ { "favourite", "0" } }), pad ({ { "favourite", "0" }, { "alpha", 3 } }),
          none, pad ({ { "favourite", "0" }, { "alpha", 3 } }), none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto readBack = StoredLibraryMerge::readBackOnly (c.base, c.before, c.scanned);
        auto mine = c.mine.createCopy();
        const auto fileNow = [&c] (const juce::ValueTree& entry)
        { return (c.now.isValid() ? c.now : c.scanned).getChildWithProperty (nameID, entry[nameID]).createCopy(); };
        StoredLibraryMerge::readAgain (readBack, mine, c.base, fileNow);
        const auto namesItsFile = [&fileNow] (const juce::ValueTree& entry)
        { return fileNow (entry).isValid(); };
        const auto merged = StoredLibraryMerge::merge (c.base, mine, c.theirs, {}, namesItsFile, readBack);
        EXPECT_TRUE (merged.isEquivalentTo (c.expected)) << merged.toXmlString() << c.expected.toXmlString();
    }
}

// A library rebuilt by an instance that could not read the file before it (marked with what it
// was rebuilt over) counts as changed only where it differs from that: this instance's earlier
// heart, which the rebuilder never saw, stays, and so does a patch another saved that this
// instance never read; the rebuilder's own changes and removals, and this one's, are taken.
TEST (StoredLibraryMerge, ARebuiltLibraryCountsOnlyWhatItsWriterChanged)
{
    const auto fav = [] (const juce::String& name, int value)
    { return entryOf (name, { { "favourite", value } }); };

    const struct
    {
        const char* what;
        juce::ValueTree base, mine, over, rebuilt, expected;
    } cases[] {
        { "a heart here before, another there after",
          libraryOf ({ fav ("X", 1), fav ("Y", 0) }), libraryOf ({ fav ("X", 1), fav ("Y", 0) }),
          libraryOf ({ fav ("X", 0), fav ("Y", 0) }), libraryOf ({ fav ("X", 0), fav ("Y", 1) }),
          libraryOf ({ fav ("X", 1), fav ("Y", 1) }) },
        { "a patch this one never read",
          libraryOf ({ fav ("X", 0) }), libraryOf ({ fav ("X", 0) }),
          libraryOf ({ fav ("X", 0), fav ("N", 0) }), libraryOf ({ fav ("X", 0), fav ("N", 0) }),
          libraryOf ({ fav ("X", 0), fav ("N", 0) }) },
        { "removed there",
          libraryOf ({ fav ("X", 0), fav ("Y", 0) }), libraryOf ({ fav ("X", 0), fav ("Y", 0) }),
          libraryOf ({ fav ("X", 0), fav ("Y", 0) }), libraryOf ({ fav ("X", 0) }),
          libraryOf ({ fav ("X", 0) }) },
        { "removed here",
          libraryOf ({ fav ("X", 0), fav ("Y", 0) }), libraryOf ({ fav ("X", 0) }),
          libraryOf ({ fav ("X", 0), fav ("Y", 0) }), libraryOf ({ fav ("X", 0), fav ("Y", 0) }),
          libraryOf ({ fav ("X", 0) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto theirs = StoredLibraryMerge::markedRebuiltOver (c.rebuilt, c.over);
        EXPECT_TRUE (StoredLibraryMerge::rebuiltOver (theirs).isEquivalentTo (c.over));

        const auto merged = StoredLibraryMerge::merge (c.base, c.mine, theirs);
        EXPECT_TRUE (merged.isEquivalentTo (c.expected)) << merged.toXmlString() << c.expected.toXmlString();
        EXPECT_TRUE (StoredLibraryMerge::storedForm (theirs).isEquivalentTo (c.rebuilt)) << "the mark is no part of the index";
    }
}
} // namespace

// A Refresh applies its scan and stores the result on its task thread while the message thread
// goes on: what this same instance stores meanwhile (a heart, a delete, a save) stays, beside
// what the Refresh found, in the index and the file alike, whichever write comes first.
TEST_F (SharedLibraryFileTest, WhatThisInstanceStoresWhileItsRefreshEndsOnItsTaskStays)
{
    const MeanwhileCase cases[] {
        { "a heart", mark ("Bass", favID, 1), { "Bass", "Hand", "Lead", "Pad", "Pluck" }, { { "Bass", favID, "1" }, { "Hand", collectionID, "Mine" } } },
        { "a delete", remove ("Pad"), { "Bass", "Hand", "Lead", "Pluck" }, { { "Hand", collectionID, "Mine" } } },
        { "a save", save ("Fresh", "Mine"), { "Bass", "Fresh", "Hand", "Lead", "Pad", "Pluck" }, { { "Fresh", collectionID, "Mine" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        putByHand ("Hand", "Mine") (*library);
        auto b = start();

        b->finishRefresh (refreshWhile (*b, c.meanwhile));

        // What the Refresh stored over the change is taken in on the library's thread: whoever
        // shows the index waits for that work, and finds there what the Refresh found.
        bool shown = false;
        b->whenBackgroundWorkDone ([&]
                                   {
                                       shown = true;
                                       EXPECT_EQ (namesOf (b->libraryTree), c.names) << "as the library's work is done";
                                       expectFields (b->libraryTree, c.fields); });
        ASSERT_TRUE (pumpUntil ([&shown]
                                { return shown; }));

        const auto stored = storedLibrary();
        EXPECT_EQ (namesOf (stored), c.names);
        expectFields (stored, c.fields);
        EXPECT_TRUE (sortedStoredForm (b->libraryTree).isEquivalentTo (sortedStoredForm (stored))) << "the index is what was stored";
        EXPECT_EQ (namesOf (start()->libraryTree), c.names) << "a start";
    }
}

// The patch the user has loaded stays the marked one through a Refresh, whose entries are new.
TEST_F (SharedLibraryFileTest, TheCurrentPatchStaysMarkedThroughARefresh)
{
    startFromFourPatches();
    library->selectPatch ("Pad", false);
    rescan();

    const auto marked = library->libraryTree.getChildWithProperty (selectedID, true);
    EXPECT_EQ (marked[nameID].toString(), "Pad");
    EXPECT_EQ (library->selectedNode, marked);
    EXPECT_FALSE (storedLibrary().getChildWithProperty (nameID, "Pad").hasProperty (selectedID));
}

// A heart or a rank is stored on the library's own thread: what this instance or another stores
// while that runs stays, in the file and in this instance's index, whichever write comes first.
TEST_F (SharedLibraryFileTest, WhatIsStoredWhileAStoreRunsOnItsThreadStays)
{
    const juce::StringArray four { "Bass", "Lead", "Pad", "Pluck" };
    const struct
    {
        const char* what;
        bool inOther;
        Action meanwhile;
        juce::StringArray names;
        std::vector<Field> fields;
        bool indexAhead = false; // the index holds a change no store was asked for yet
    } cases[] {
        { "a heart stored here", false, mark ("Lead", favID, 1), four, { { "Lead", favID, "1" } } },
        { "a rank stored here in the background", false, markInBackground ("Lead", alphaID, 3), four, { { "Lead", alphaID, "3" } } },
        { "a rank not stored yet", false, setInIndex ("Lead", alphaID, 3), four, {}, true },
        { "a delete here", false, remove ("Pad"), { "Bass", "Lead", "Pluck" }, {} },
        { "a save here", false, save ("Fresh", "Mine"), { "Bass", "Fresh", "Lead", "Pad", "Pluck" }, { { "Fresh", collectionID, "Mine" } } },
        { "a heart in the other instance", true, mark ("Lead", favID, 1), four, { { "Lead", favID, "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        auto a = start();
        auto b = start();
        b->libraryTree.getChildWithProperty (nameID, "Bass").setProperty (alphaID, 2, nullptr);

        // The store takes in what the other stored before it began.
        mark ("Pluck", favID, 1) (*a);
        auto store = b->beginStore();
        std::thread task ([&]
                          { b->runStore (store); });
        c.meanwhile (c.inOther ? *a : *b);
        task.join();
        EXPECT_TRUE (b->finishStore (std::move (store)));
        b->finishBackgroundWork();

        // A write stored after this one's is taken in when the browser next looks.
        if (c.inOther)
            b->takeInStoredChanges();

        const auto stored = storedLibrary();
        EXPECT_EQ (namesOf (stored), c.names);
        expectFields (stored, c.fields);
        expectFields (stored, { { "Bass", alphaID, "2" }, { "Pluck", favID, "1" } });
        expectFields (b->libraryTree, { { "Bass", alphaID, "2" }, { "Pluck", favID, "1" } });

        if (c.indexAhead)
        {
            // Kept in the index for the next store.
            expectFields (b->libraryTree, { { "Lead", alphaID, "3" } });
            ASSERT_TRUE (b->writeToFile());
            expectFields (storedLibrary(), { { "Lead", alphaID, "3" } });
        }
        else
        {
            EXPECT_TRUE (sortedStoredForm (b->libraryTree).isEquivalentTo (sortedStoredForm (stored))) << "the index is what was stored";
        }

        EXPECT_TRUE (sortedStoredForm (start()->libraryTree).isEquivalentTo (sortedStoredForm (storedLibrary()))) << "a start";
    }
}

// Stores asked for while one runs are made after it, the last of them with everything, also when
// the instance closes at once. A store the file cannot take is told.
TEST_F (SharedLibraryFileTest, StoresAskedForInARowReachTheFileAndOneThatFailsIsTold)
{
    struct Ends : public VOReze_UPB_MDL_Manager::Listener
    {
        void storeEnded (bool stored) override { ends.push_back (stored); }
        std::vector<bool> ends;
    };

    startFromFourPatches();

    {
        auto b = start();
        markInBackground ("Bass", favID, 1) (*b);
        markInBackground ("Lead", alphaID, 2) (*b);
        markInBackground ("Pad", favID, 1) (*b);
    }

    expectFields (storedLibrary(), { { "Bass", favID, "1" }, { "Lead", alphaID, "2" }, { "Pad", favID, "1" } });

    auto b = start();
    Ends ends;
    b->listeners.add (&ends);
    ASSERT_TRUE (libraryFile().deleteFile());
    ASSERT_TRUE (libraryFile().createDirectory().wasOk());
    markInBackground ("Pluck", favID, 1) (*b);
    b->finishBackgroundWork();
    EXPECT_EQ (ends.ends, std::vector<bool> { false });
    EXPECT_TRUE (b->takeNotStoredNotice());

    ASSERT_TRUE (libraryFile().deleteRecursively());
    markInBackground ("Pluck", alphaID, 1) (*b);
    b->finishBackgroundWork();
    EXPECT_EQ (ends.ends, (std::vector<bool> { false, true }));
    expectFields (storedLibrary(), { { "Pluck", favID, "1" }, { "Pluck", alphaID, "1" } });
    b->listeners.remove (&ends);
}

// Another instance's write taken in on the library's own thread: what this one changed or
// stored meanwhile stays in its index.
TEST_F (SharedLibraryFileTest, TakingInOnItsThreadKeepsWhatChangedMeanwhile)
{
    const struct
    {
        const char* what;
        Action meanwhile;
    } cases[] {
        { "a rank stored", mark ("Pad", alphaID, 3) },
        { "a rank not stored yet", setInIndex ("Pad", alphaID, 3) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        auto a = start();
        auto b = start();
        mark ("Bass", favID, 1) (*a);

        auto takeIn = b->beginTakeIn();
        std::thread task ([&]
                          { VOReze_UPB_MDL_Manager::runTakeIn (takeIn); });
        c.meanwhile (*b);
        task.join();
        b->finishTakeIn (std::move (takeIn));
        b->finishBackgroundWork();

        expectFields (b->libraryTree, { { "Bass", favID, "1" }, { "Pad", alphaID, "3" } });
        ASSERT_TRUE (b->writeToFile());
        expectFields (storedLibrary(), { { "Bass", favID, "1" }, { "Pad", alphaID, "3" } });
    }
}

// A delete is stored and the library reloaded off the message thread: an entry whose file went
// meanwhile is dropped as well, in the index and in the file.
TEST_F (SharedLibraryFileTest, ADeleteStoredInTheBackgroundDropsAnEntryWhoseFileWent)
{
    startFromFourPatches();
    putByHand ("Hand", "Mine") (*library);
    auto b = start();
    b->selectPatch ("Lead", false);
    ASSERT_TRUE (user.getChildFile ("Pluck.xml").deleteFile());

    const auto removal = b->removePatches ({ "Pad" }, false, [] (const juce::File& file)
                                           { return file.deleteFile(); });
    ASSERT_EQ (removal.trashed, juce::StringArray ("Pad"));
    b->storeInBackground (true);
    b->finishBackgroundWork();

    EXPECT_EQ (namesOf (b->libraryTree), juce::StringArray ({ "Bass", "Lead" }));
    EXPECT_EQ (namesOf (storedLibrary()), juce::StringArray ({ "Bass", "Lead" }));

    // The entries the reload put in place still mark the current patch.
    const auto marked = b->libraryTree.getChildWithProperty (selectedID, true);
    EXPECT_EQ (marked[nameID].toString(), "Lead");
    EXPECT_EQ (b->selectedNode, marked);
}

// The browser shown while a store of its own runs still takes in what another instance stored
// after that store's write.
TEST_F (SharedLibraryFileTest, ATakeInAskedForWhileAStoreRunsFollowsIt)
{
    startFromFourPatches();
    auto a = start();
    auto b = start();

    // The store has written, and is not finished yet: nothing runs this thread's messages.
    markInBackground ("Bass", favID, 1) (*b);
    const auto written = [this]
    { return storedLibrary().getChildWithProperty (nameID, "Bass")[favID].toString() == "1"; };

    for (int waited = 0; waited < 3000 && ! written(); waited += 5)
        juce::Thread::sleep (5);

    ASSERT_TRUE (written());
    mark ("Lead", alphaID, 2) (*a);
    b->takeInInBackground();
    b->finishBackgroundWork();

    expectFields (b->libraryTree, { { "Bass", favID, "1" }, { "Lead", alphaID, "2" } });
}

// A change taken back before the store of the change has finished (a double-click, a rank set
// and set back) is this instance's own: the store that follows must not merge the first one's
// write as another instance's and bring the change back.
TEST_F (SharedLibraryFileTest, AChangeTakenBackWhileItsStoreRunsStaysTakenBack)
{
    const struct
    {
        const char* what;
        Action first, meanwhile;
        bool othersRankFirst; // the first store takes in another instance's rank
        std::vector<Field> fields;
    } cases[] {
        { "a rank set back", markInBackground ("Lead", alphaID, 5), markInBackground ("Lead", alphaID, 2), false, { { "Lead", alphaID, "2" } } },
        { "a heart taken back", markInBackground ("Pad", favID, 1), markInBackground ("Pad", favID, 0), false, { { "Pad", favID, "0" } } },
        { "a rank set back, the first store taking in another's", markInBackground ("Lead", alphaID, 5), markInBackground ("Lead", alphaID, 2), true,
          { { "Lead", alphaID, "2" }, { "Bass", alphaID, "4" } } },
        { "a rank set back by a store made at once", markInBackground ("Lead", alphaID, 5), mark ("Lead", alphaID, 2), true,
          { { "Lead", alphaID, "2" }, { "Bass", alphaID, "4" } } },
        { "another rank, then the first set back", markInBackground ("Lead", alphaID, 5), [] (VOReze_UPB_MDL_Manager& m)
          {
              markInBackground ("Pluck", alphaID, 1) (m);
              markInBackground ("Lead", alphaID, 2) (m);
          },
          true,
          { { "Lead", alphaID, "2" }, { "Pluck", alphaID, "1" }, { "Bass", alphaID, "4" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        mark ("Lead", alphaID, 2) (*library);
        mark ("Pad", favID, 0) (*library);
        auto a = start();
        auto b = start();

        if (c.othersRankFirst)
            mark ("Bass", alphaID, 4) (*a);

        // Nothing turns this thread's message loop: the first store's end waits until the
        // background work is finished, after the change taken back was made.
        c.first (*b);
        c.meanwhile (*b);
        b->finishBackgroundWork();

        expectFields (storedLibrary(), c.fields);
        expectFields (b->libraryTree, c.fields);
        expectFields (start()->libraryTree, c.fields);
        expectPatchFilesHold (*b, { c.fields.front() });

        // And the next store, of anything, keeps it so.
        markInBackground ("Bass", favID, 1) (*b);
        b->finishBackgroundWork();
        expectFields (storedLibrary(), c.fields);
    }
}

// A Refresh whose store fails puts its result in over what changed in the index meanwhile, by
// name: a heart made while it ran stays, and no entry takes another's fields.
TEST_F (SharedLibraryFileTest, ARefreshThatCannotStoreKeepsWhatChangedWhileItRan)
{
    const MeanwhileCase cases[] {
        { "a heart", setInIndex ("Lead", favID, 1), { "Bass", "Hand", "Lead", "Pad", "Pluck" }, { { "Lead", favID, "1" }, { "Hand", collectionID, "Mine" } } },
        { "an entry forgotten", [] (VOReze_UPB_MDL_Manager& m)
          {
              m.libraryTree.removeChild (m.libraryTree.getChildWithProperty (nameID, "Bass"), nullptr);
              setInIndex ("Pad", alphaID, 3) (m);
          },
          { "Hand", "Lead", "Pad", "Pluck" },
          { { "Pad", alphaID, "3" }, { "Lead", collectionID, "Leads" }, { "Pluck", collectionID, "Leads" }, { "Hand", collectionID, "Mine" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startFromFourPatches();
        putByHand ("Hand", "Mine") (*library);
        auto b = start();

        auto refreshed = refreshWhile (*b, c.meanwhile, [this]
                                       {
                                           ASSERT_TRUE (libraryFile().deleteFile());
                                           ASSERT_TRUE (libraryFile().createDirectory().wasOk()); });
        ASSERT_FALSE (refreshed.written);
        b->finishRefresh (std::move (refreshed));

        EXPECT_EQ (namesOf (b->libraryTree), c.names);
        expectFields (b->libraryTree, c.fields);
        EXPECT_TRUE (b->takeNotStoredNotice());
        ASSERT_TRUE (libraryFile().deleteRecursively());
    }
}

// The Refresh's bar goes on moving through the merge and the write that follow the scan, which
// take seconds at tens of thousands of patches, and stops short of its end: the list is live
// only once the Refresh is finished on the message thread.
TEST_F (SharedLibraryFileTest, ARefreshsBarMovesOnThroughItsStoreAndStopsShortOfItsEnd)
{
    struct Task : public VOReze_AlertWithThread
    {
        Task()
            : VOReze_AlertWithThread ("REFRESHING...", true, 1000)
        {
        }

        void run() override {}
    };

    startFromFourPatches();
    Task task;
    const auto scanned = 0.9;
    task.progress = scanned;
    auto begun = library->beginRefresh();
    auto scan = VOReze_UPB_MDL_Manager::scanPatchFilesIn (begun.places, nullptr, scannedFiles, legacyTest);
    auto refreshed = library->prepareRefresh (std::move (begun), std::move (scan), &task);

    EXPECT_TRUE (refreshed.written);
    EXPECT_GT (task.progress.load(), scanned + 0.05);
    EXPECT_LT (task.progress.load(), 1.0);
    library->finishRefresh (std::move (refreshed));
}

// The library's thread and a Refresh's task read the patch directories as their work began,
// while the Directories page replaces the list on the message thread.
TEST_F (SharedLibraryFileTest, TheDirectoryListReplacedWhileTheLibrarysWorkRunsIsNotReadByIt)
{
    struct Reloaded : public VOReze_UPB_MDL_Manager::Listener
    {
        void entriesChangedElsewhere() override { reloaded = true; }
        bool reloaded = false;
    };

    const auto extra = root.getChildFile ("Extra");
    writePatch (extra.getChildFile ("Deep/Far.xml"), makePatch ("Far", "Away"));
    const auto asListed = directories;
    auto withExtra = directories;
    withExtra.add (extra);

    const auto replaceWhile = [&] (const std::function<bool()>& running)
    {
        for (int i = 0; running(); ++i)
        {
            directories = (i % 2 == 0) ? withExtra : asListed;
            juce::Thread::yield();
        }

        directories = asListed;
    };

    // A patch file gone by hand makes the reload after a delete's store look for it through
    // the folders; its end tells of the entry dropped.
    startFromFourPatches();
    auto b = start();
    ASSERT_TRUE (user.getChildFile ("Pluck.xml").deleteFile());
    Reloaded reload;
    b->listeners.add (&reload);
    markFileAndEntry (*b, "Lead", favID, 1);
    b->storeInBackground (true);
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    replaceWhile ([&]
                  {
                      juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                      return ! reload.reloaded && juce::Time::getMillisecondCounter() < end;
                  });
    b->listeners.remove (&reload);
    EXPECT_TRUE (reload.reloaded);
    b->finishBackgroundWork();
    EXPECT_EQ (namesOf (storedLibrary()), (juce::StringArray { "Bass", "Lead", "Pad" }));
    expectFields (storedLibrary(), { { "Lead", favID, "1" } });

    auto begun = b->beginRefresh();
    std::atomic<bool> done { false };
    VOReze_UPB_MDL_Manager::Refreshed refreshed;
    std::thread task ([&]
                      {
                          auto scan = VOReze_UPB_MDL_Manager::scanPatchFilesIn (begun.places, nullptr, scannedFiles, legacyTest);
                          refreshed = b->prepareRefresh (std::move (begun), std::move (scan));
                          done = true; });
    replaceWhile ([&]
                  { return ! done.load(); });
    task.join();
    b->finishRefresh (std::move (refreshed));
    b->finishBackgroundWork();
    EXPECT_EQ (namesOf (storedLibrary()), (juce::StringArray { "Bass", "Lead", "Pad" }));
}

// What the library's thread finds the index must take changes the index in use exactly as a
// whole adopt does, its selection kept; a change of the names or their order is left to adopt.
TEST (StoredLibraryMerge, TheChangedPlacesAdoptAsTheWholeAdoptDoes)
{
    const auto withTags = [] (juce::ValueTree e, const char* tag)
    {
        juce::ValueTree tags ("tags");
        tags.setProperty ("t", tag, nullptr);
        e.appendChild (tags, nullptr);
        return e;
    };
    const auto before = libraryOf ({ entryOf ("Bass", { { "fav", 0 }, { "alpha", 2 } }), withTags (entryOf ("Lead", { { "fav", 1 } }), "a"), entryOf ("Pad", {}) });

    const struct
    {
        const char* what;
        juce::ValueTree merged;
        std::optional<std::vector<int>> places;
    } cases[] {
        { "nothing", before.createCopy(), std::vector<int> {} },
        { "a field changed", libraryOf ({ entryOf ("Bass", { { "fav", 1 }, { "alpha", 2 } }), withTags (entryOf ("Lead", { { "fav", 1 } }), "a"), entryOf ("Pad", {}) }), std::vector<int> { 0 } },
        { "a field gone, one added", libraryOf ({ entryOf ("Bass", { { "fav", 0 } }), withTags (entryOf ("Lead", { { "fav", 1 } }), "a"), entryOf ("Pad", { { "alpha", 1 } }) }), std::vector<int> { 0, 2 } },
        { "the same value as text", libraryOf ({ entryOf ("Bass", { { "fav", "0" }, { "alpha", "2" } }), withTags (entryOf ("Lead", { { "fav", 1 } }), "a"), entryOf ("Pad", {}) }), std::vector<int> {} },
        { "a child changed", libraryOf ({ entryOf ("Bass", { { "fav", 0 }, { "alpha", 2 } }), withTags (entryOf ("Lead", { { "fav", 1 } }), "b"), entryOf ("Pad", {}) }), std::vector<int> { 1 } },
        { "an entry added", libraryOf ({ entryOf ("Bass", { { "fav", 0 }, { "alpha", 2 } }), withTags (entryOf ("Lead", { { "fav", 1 } }), "a"), entryOf ("Pad", {}), entryOf ("Pluck", {}) }), std::nullopt },
        { "names reordered", libraryOf ({ withTags (entryOf ("Lead", { { "fav", 1 } }), "a"), entryOf ("Bass", { { "fav", 0 }, { "alpha", 2 } }), entryOf ("Pad", {}) }), std::nullopt },
        { "an entry gone", libraryOf ({ entryOf ("Bass", { { "fav", 0 }, { "alpha", 2 } }), entryOf ("Pad", {}) }), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto merged = c.merged;
        merged.setProperty ("rootMark", c.what, nullptr);
        const auto places = StoredLibraryMerge::changedPlaces (before, merged);
        EXPECT_EQ (places, c.places);

        if (! places.has_value())
            continue;

        const auto inUse = [&before]
        {
            auto index = before.createCopy();
            index.getChild (1).setProperty (selectedID, true, nullptr);
            return index;
        };
        auto whole = inUse();
        auto changed = inUse();
        const auto wholeEntries = [] (const juce::ValueTree& index)
        {
            std::vector<juce::ValueTree> entries;

            for (const auto& e : index)
                entries.push_back (e);

            return entries;
        };
        const auto entriesBefore = wholeEntries (changed);

        EXPECT_EQ (StoredLibraryMerge::adoptChanged (changed, merged, *places), StoredLibraryMerge::adopt (whole, merged));
        EXPECT_TRUE (changed.isEquivalentTo (whole));
        EXPECT_EQ (wholeEntries (changed), entriesBefore) << "every entry's tree stays";
        EXPECT_TRUE ((bool) changed.getChild (1)[selectedID]);
    }
}
