#include "ManagerTestSupport.h"

#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/AllocationCounter.h"

using namespace vellix::test;

namespace
{
class ProgramChangeTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        writeFactoryPatch ("Alpha", { { "VCFFreq", "440" } });
        writeFactoryPatch ("Beta", { { "VCFFreq", "880" } });
        writeFactoryPatch ("Empty", { { "VCFFreq", "100" } }); // a patch that is really called so
    }

    void startManager()
    {
        makeManager();
        assign (0, "Alpha");
        assign (1, "Beta");
        assign (127, "Beta");
        manager->listeners.add (&listener);
    }

    void TearDown() override
    {
        if (manager != nullptr)
            manager->listeners.remove (&listener);

        ManagerFixture::TearDown();
    }

    void assign (int programNumber, const juce::String& name)
    {
        auto slot = slots().getChild (programNumber);
        slot.setProperty (PerUserBrowserState::IDs::assigned_patch, name, nullptr);
        slot.setProperty (PerUserBrowserState::IDs::path, factory.getChildFile (name + ".xml").getFullPathName(), nullptr);
    }

    juce::ValueTree slots() const
    {
        return manager->perUserState->getChildWithName (PerUserBrowserState::IDs::ProgChangeSlots);
    }

    /** What the audio thread does for each program change of a block. */
    void programChange (int programNumber) { manager->programChangeReceiver.handleProgramChange (programNumber); }

    /** Any pending program change has been delivered, and what it posted. */
    void settle()
    {
        manager->programChangeReceiver.handleAsyncUpdate();
        vellix::test::settle();
    }

    /** Runs the message loop until the patch is current (or, for none, for a while). */
    void deliver (const juce::String& expectedPatch)
    {
        const auto arrived = [&]
        { return currentName() == expectedPatch; };

        if (expectedPatch.isNotEmpty())
        {
            EXPECT_TRUE (runMessageLoopUntil (arrived));
        }

        settle();
    }

    RecordingPatchListener listener { "l", log };
};

TEST_F (ProgramChangeTest, AProgramChangeSelectsItsSlotsPatchOnTheMessageThread)
{
    struct Row
    {
        int programNumber;
        const char* expectedPatch; // empty: nothing is selected
    };

    const Row rows[] = {
        { 0, "Alpha" },
        { 1, "Beta" },
        { 127, "Beta" }, // Slot128
        { 2, "" }, // "Empty" slot: never the patch named "Empty"
        { -1, "" },
        { 128, "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.programNumber);
        startManager();
        log.events.clear();

        programChange (row.programNumber);
        EXPECT_TRUE (log.events.empty()) << "nothing happens on the calling thread";
        deliver (row.expectedPatch);

        EXPECT_EQ (currentName(), row.expectedPatch);
        EXPECT_EQ (log.count ("pre"), juce::String (row.expectedPatch).isEmpty() ? 0 : 1);

        for (const auto& event : log.events)
            EXPECT_TRUE (event.onMessageThread);

        manager->listeners.remove (&listener);
        manager.reset();
    }
}

TEST_F (ProgramChangeTest, AProgramChangeNamingTheCurrentPatchDoesNothing)
{
    startManager();
    select ("Alpha");
    setPlain ("VCFFreq", 1000.0f);
    log.events.clear();

    programChange (0);
    settle();

    EXPECT_TRUE (log.events.empty());
    EXPECT_NEAR (plain ("VCFFreq"), 1000.0f, 0.5f);
}

TEST_F (ProgramChangeTest, ProgramChangesBeforeTheMessageThreadRunsCollapseIntoTheLast)
{
    startManager();

    programChange (0);
    programChange (1);
    deliver ("Beta");

    EXPECT_EQ (currentName(), "Beta");
    EXPECT_EQ (log.count ("pre"), 1);

    // The last of a burst is an "Empty" slot: nothing is selected, "Empty" least of all.
    log.events.clear();
    programChange (0);
    programChange (2);
    settle();

    EXPECT_EQ (currentName(), "Beta");
    EXPECT_TRUE (log.events.empty());
}

TEST_F (ProgramChangeTest, MissingSlotsSelectNothing)
{
    startManager();

    while (slots().getNumChildren() > 100)
        slots().removeChild (100, nullptr);

    programChange (127);
    settle();
    EXPECT_TRUE (log.events.empty());

    manager->perUserState->removeChild (slots(), nullptr);
    programChange (0);
    settle();
    EXPECT_TRUE (log.events.empty());
}

TEST_F (ProgramChangeTest, TheAudioThreadPathNeitherAllocatesNorTouchesTheSlots)
{
    startManager();
    settle();

    {
        ScopedAllocationCheck check;

        for (int programNumber = -2; programNumber <= 129; ++programNumber)
            programChange (programNumber);

        EXPECT_EQ (check.allocations(), 0u);
        EXPECT_EQ (check.deallocations(), 0u);
    }

    // The framework's trigger locks, writes to a pipe and can grow its queue with malloc,
    // which the counter above cannot see: the audio thread must not have posted anything.
    EXPECT_FALSE (manager->programChangeReceiver.isUpdatePending());

    // The slot is read when the change is delivered, not when it arrives.
    assign (127, "Alpha");
    deliver ("Alpha");

    EXPECT_EQ (currentName(), "Alpha");
    EXPECT_EQ (log.count ("pre"), 1);
}

TEST_F (ProgramChangeTest, SlotsStoredInThePropertiesFileAreTheOnesUsed)
{
    auto stored = PerUserBrowserState::createDefaults (directories);
    stored.getChildWithName (PerUserBrowserState::IDs::ProgChangeSlots)
        .getChild (4)
        .setProperty (PerUserBrowserState::IDs::assigned_patch, "Beta", nullptr);
    stored.getChildWithName (PerUserBrowserState::IDs::LastDirectorySaved)
        .setProperty (PerUserBrowserState::IDs::state, root.getFullPathName(), nullptr);

    juce::ValueTree props ("props");
    props.appendChild (juce::ValueTree ("userStateNode"), nullptr);
    props.appendChild (stored, nullptr);
    ASSERT_TRUE (propertiesFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (props, propertiesFile));

    makeManager();
    manager->listeners.add (&listener);

    EXPECT_TRUE (manager->perUserState->isEquivalentTo (stored));
    EXPECT_EQ (manager->programChangeReceiver.perUserState, manager->perUserState);

    programChange (4);
    deliver ("Beta");

    EXPECT_EQ (currentName(), "Beta");
}
} // namespace
