// A first start's background scan of the User folder, merged into the library on the message
// thread and stored on the library's thread: what listeners are told, what the library file
// holds once that thread is done, with changes and stores of the index made meanwhile, and a
// store the file cannot take.

#include "ManagerTestSupport.h"

#include "patchlibrary/ZD_GzipHandler.h"

#include <vector>

using namespace vellix::test;

namespace
{
constexpr int userPatches = 40;

juce::String userName (int i)
{
    return "User " + juce::String (i).paddedLeft ('0', 2);
}

/** A first start: no library file, one patch in the Factory folder and `userPatches` in the
    User folder, which the background scan indexes. */
class StartMergeTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        writeFactoryPatch ("Alpha", {});

        for (int i = 0; i < userPatches; ++i)
            writePatch (user.getChildFile ("Sub " + juce::String (i % 4) + "/" + userName (i) + ".xml"), makePatch (userName (i), {}));
    }

    VOReze_UPB_MDL_Manager& library() const { return *manager->metadataLibrary; }

    /** Turns the message loop until the merge put the User folder's patches in. */
    void waitForMerge()
    {
        ASSERT_TRUE (pumpUntil ([this]
                                { return library().libraryTree.getNumChildren() == userPatches + 1; }));
    }

    juce::ValueTree storedLibrary() const { return ZD_GzipHandler::getValueTreeFromFile (libraryFile); }

    static juce::StringArray namesIn (const juce::ValueTree& index)
    {
        juce::StringArray names;

        for (const auto& entry : index)
            names.add (entry[nameID].toString());

        names.sort (false);
        return names;
    }
};

/** Records what the library tells its listeners. */
struct LibraryEars : public VOReze_UPB_MDL_Manager::Listener
{
    explicit LibraryEars (VOReze_UPB_MDL_Manager& libraryToUse)
        : library (libraryToUse)
    {
        library.listeners.add (this);
    }

    ~LibraryEars() override { library.listeners.remove (this); }

    void nodeAdded (juce::ValueTree& entry) override
    {
        entriesWhenAdded.push_back (library.libraryTree.getNumChildren());
        EXPECT_TRUE (entry.getParent() == library.libraryTree) << "an entry of the index";
    }

    void storeEnded (bool stored) override { storeEnds.push_back (stored); }

    VOReze_UPB_MDL_Manager& library;
    std::vector<int> entriesWhenAdded;
    std::vector<bool> storeEnds;
};

// Whoever shows the index rebuilds it once, from the whole merge; the library file holds it,
// the User folder no longer marked, once the library's thread is done.
TEST_F (StartMergeTest, ListenersHearOfTheMergeOnceItIsWholeAndTheLibraryThreadStoresIt)
{
    makeManager();
    LibraryEars ears (library());
    waitForMerge();

    EXPECT_EQ (ears.entriesWhenAdded, std::vector<int> { userPatches + 1 }) << "told once, with every entry in";

    library().finishBackgroundWork();
    EXPECT_EQ (ears.storeEnds, std::vector<bool> { true });

    const auto stored = storedLibrary();
    EXPECT_EQ (namesIn (stored), namesIn (library().libraryTree));
    EXPECT_FALSE (stored.hasProperty ("indexedInPart"));
    EXPECT_TRUE (library().getFoldersInPart().empty());
    EXPECT_FALSE (library().takeNotStoredNotice());
}

// Whatever the index goes through while the merge's store runs (it may have ended, or not yet
// begun), the library file ends holding the index as it is, the merge with the change over it.
TEST_F (StartMergeTest, AChangeOrStoreMadeWhileTheMergeIsStoredEndsInTheFileOverTheMerge)
{
    const struct
    {
        const char* what;
        std::function<void (VOReze_UPB_MDL_Manager&)> meanwhile;
        const char* gone; // a name the change took out of the index
        const char* favourite; // a name the change made a favourite
    } cases[] {
        { "a patch forgotten", [] (VOReze_UPB_MDL_Manager& l)
          { EXPECT_EQ (l.forgetPatches ({ userName (3) }), 1); },
          "User 03", nullptr },
        { "a heart stored in the background", [] (VOReze_UPB_MDL_Manager& l)
          {
              l.libraryTree.getChildWithProperty (nameID, userName (5)).setProperty (favID, "1", nullptr);
              l.storeInBackground();
          },
          nullptr, "User 05" },
        { "a heart stored at once", [] (VOReze_UPB_MDL_Manager& l)
          {
              l.libraryTree.getChildWithProperty (nameID, userName (7)).setProperty (favID, "1", nullptr);
              EXPECT_TRUE (l.writeToFile());
          },
          nullptr, "User 07" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        libraryFile.deleteFile();
        makeManager();
        waitForMerge();
        c.meanwhile (library());
        library().finishBackgroundWork();
        settle();

        const auto stored = storedLibrary();
        const auto names = namesIn (stored);
        EXPECT_EQ (names, namesIn (library().libraryTree));
        EXPECT_EQ (names.size(), c.gone != nullptr ? userPatches : userPatches + 1);
        EXPECT_TRUE (names.contains (userName (userPatches - 1))) << "the merge is stored";

        if (c.gone != nullptr)
        {
            EXPECT_FALSE (names.contains (c.gone));
        }

        if (c.favourite != nullptr)
        {
            EXPECT_EQ (stored.getChildWithProperty (nameID, c.favourite)[favID].toString(), "1");
        }

        EXPECT_FALSE (stored.hasProperty ("indexedInPart"));
        manager.reset();
    }
}

// The merge's store is told like any other: a file that cannot take it says so once, the index
// keeps the merge, and the next store that can write puts it in the file.
TEST_F (StartMergeTest, AMergeTheLibraryFileCannotTakeIsToldAndStoredByTheNextWrite)
{
    makeManager();
    LibraryEars ears (library());

    // Something other than a file where the library is stored: no write can replace it.
    ASSERT_TRUE (libraryFile.deleteFile());
    ASSERT_TRUE (libraryFile.createDirectory().wasOk());

    waitForMerge();
    library().finishBackgroundWork();

    EXPECT_EQ (ears.storeEnds, std::vector<bool> { false });
    EXPECT_TRUE (library().takeNotStoredNotice());
    EXPECT_EQ (library().libraryTree.getNumChildren(), userPatches + 1) << "the index keeps the merge";

    ASSERT_TRUE (libraryFile.deleteRecursively());
    library().storeInBackground();
    library().finishBackgroundWork();

    EXPECT_EQ (ears.storeEnds, (std::vector<bool> { false, true }));
    EXPECT_EQ (namesIn (storedLibrary()), namesIn (library().libraryTree));
}
} // namespace
