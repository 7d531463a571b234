// Two instances on one data folder (two tracks of one song), each with its own library over
// the same library file: what one stores is never undone by the other's next write, and the
// other takes it in when it next looks at the file.

#include "LibraryTestSupport.h"

#include "patchlibrary/StoredLibraryMerge.h"
#include "patchlibrary/ZD_GzipHandler.h"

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
            const auto file = m.locatePatchFile (name);
            ASSERT_NE (file, juce::File()) << name;
            ASSERT_TRUE (PatchFile::rewritePatchNamed (file, name, [&] (juce::ValueTree& patch)
                                                       { patch.getChildWithName (metaDataID).setProperty (key, juce::String (value), nullptr); }));
            m.libraryTree.getChildWithProperty (nameID, name).setProperty (key, value, nullptr);
            ASSERT_TRUE (m.writeToFile());
        };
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
        { ASSERT_EQ (m.forgetPatches ({ name }), 1); };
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

// The join itself: a tag list is one field (two lists are never mixed item by item), an
// entry's children are one, the root's properties follow the same rule, and a name a damaged
// file repeats is matched by its place.
TEST (StoredLibraryMerge, JoinsWholeTagListsChildrenAndRepeatedNamesByPlace)
{
    const auto entry = [] (const juce::String& name, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree e (MdlChildID);
        e.setProperty (nameID, name, nullptr);

        for (const auto& [key, value] : properties)
            e.setProperty (key, value, nullptr);

        return e;
    };
    const auto library = [] (std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree l (MetadataLibraryID);

        for (const auto& e : entries)
            l.appendChild (e, nullptr);

        return l;
    };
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
} // namespace
