#include "StateTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/StoredFileLock.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "plugin/PluginPropertiesFile.h"
#include "plugin/StateTrees.h"
#include "plugin/StoredPropertiesMerge.h"
#include "support/KilledWriteLeftovers.h"
#include "support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using vellix::test::MappingFixture;
using vellix::test::TemporaryFolder;
using WriteResult = PluginPropertiesFile::WriteResult;

juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;

    for (const auto& child : tree)
        types.add (child.getType().toString());

    return types;
}

TEST (PluginPropertiesFile, TreeHoldsTheThreeChildrenInOrderWithTheBrowserClosed)
{
    auto userState = StateTrees::createUserStateDefaults();
    userState.setProperty ("isBrowserVisible", true, nullptr);
    auto browserState = PerUserBrowserState::createDefaults ({});
    juce::ValueTree mappings ("MIDICC");

    const auto props = PluginPropertiesFile::createPropertiesTree (userState, browserState, mappings);

    EXPECT_EQ (props.getType().toString(), "props");
    EXPECT_EQ (props.getNumProperties(), 0);
    EXPECT_EQ (childTypes (props), juce::StringArray ({ "userStateNode", "UPB_Props", "MIDICC" }));
    EXPECT_EQ (props.getChild (0)["isBrowserVisible"], juce::var (false));

    // The live trees are untouched and not shared with the stored copy.
    EXPECT_EQ (userState["isBrowserVisible"], juce::var (true));
    userState.setProperty ("width", 640, nullptr);
    browserState.removeAllChildren (nullptr);
    EXPECT_EQ (props.getChild (0)["width"], juce::var (1185));
    EXPECT_GT (props.getChild (1).getNumChildren(), 0);
}

TEST (PluginPropertiesFile, InvalidTreesAreLeftOutAndTheOrderKept)
{
    const auto props = PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(),
                                                                   juce::ValueTree(),
                                                                   juce::ValueTree ("MIDICC"));

    EXPECT_EQ (childTypes (props), juce::StringArray ({ "userStateNode", "MIDICC" }));
}

TEST (PluginPropertiesFile, SettingsSlotsMappingsAndFoldersSurviveAWriteAndAFreshRead)
{
    TemporaryFolder folder;
    const auto factory = folder.child ("Factory"), user = folder.child ("User"), extra = folder.child ("My Sounds");

    for (auto f : { factory, user, extra })
        f.createDirectory();

    const juce::Array<juce::File> defaultDirectories { factory, user };
    const auto file = folder.child ("config/Zandrel/Vellix/props.xml");

    {
        // One instance changes its settings and saves.
        auto userState = StateTrees::createUserState ({});
        userState->setProperty ("width", 900, nullptr);
        userState->setProperty ("GlobalTuning", 445.0, nullptr);
        userState->setProperty ("subBlockProcessingSize", 4, nullptr);
        userState->setProperty ("modWheelSensitivity", 2, nullptr);

        auto browserState = PerUserBrowserState::createDefaults (defaultDirectories);
        browserState.getChildWithName ("ProgChangeSlots").getChild (4).setProperty ("assigned_patch", "Warm Bass", nullptr);
        PerUserBrowserState::refreshDirectoryList (browserState, { factory, user, extra });

        MappingFixture instance;
        instance.store.restoreFromProperties ({}, ParameterIDs::VCFFreq);
        instance.store.registerNonParameterTarget ("KeyboardHold", [] (float) {});
        instance.setLearning (true);
        instance.learn ("VCFFreq", 20);
        instance.learn ("DelayState", 21);
        instance.learn ("KeyboardHold", 64);

        PluginPropertiesFile propertiesFile (file);
        ASSERT_EQ (propertiesFile.write (PluginPropertiesFile::createPropertiesTree (*userState, browserState, instance.store.getState())),
                   WriteResult::written);
    }

    // A new instance starts from the file.
    PluginPropertiesFile propertiesFile (file);
    const auto root = propertiesFile.read();
    ASSERT_TRUE (root.isValid());

    const auto userState = StateTrees::createUserState (root);
    EXPECT_EQ ((*userState)["width"], juce::var (900));
    EXPECT_TRUE ((*userState)["GlobalTuning"].equalsWithSameType (445.0));
    EXPECT_EQ (StateTrees::getSubBlockSize ((*userState)["subBlockProcessingSize"]), 128);
    EXPECT_EQ ((*userState)["modWheelSensitivity"], juce::var (2));

    const auto browserState = PerUserBrowserState::findStored (root);
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (browserState, 4), "Warm Bass");
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (browserState, 5), "");
    EXPECT_EQ (PerUserBrowserState::restoreDirectories (browserState, defaultDirectories),
               juce::Array<juce::File> ({ factory, user, extra }));

    MappingFixture next;
    next.store.restoreFromProperties (root, ParameterIDs::VCFFreq);
    EXPECT_EQ (next.mappings(), juce::StringArray ({ "MAPPING:VCFFreq=20", "MAPPING:DelayState=21", "MAPPING:KeyboardHold=64" }));
    EXPECT_EQ (next.store.getState()["learn"], juce::var (false));
    EXPECT_FALSE (next.store.isLearning.load());

    next.store.handleControllerMessage (1, 21, 0);
    EXPECT_EQ (next.plainValue ("DelayState"), 0.0f);
}

TEST (PluginPropertiesFile, WritesOnlyWhenSomethingChanged)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");
    auto userState = StateTrees::createUserStateDefaults();
    const auto propsNow = [&]
    { return PluginPropertiesFile::createPropertiesTree (userState, {}, juce::ValueTree ("MIDICC")); };

    PluginPropertiesFile first (file);
    ASSERT_EQ (first.write (propsNow()), WriteResult::written);

    // Another instance saves its own settings in the meantime; this one changed nothing,
    // so saving again must not overwrite them.
    const juce::String otherInstanceContent ("saved by another instance");
    ASSERT_TRUE (file.replaceWithText (otherInstanceContent));
    EXPECT_EQ (first.write (propsNow()), WriteResult::unchanged);
    EXPECT_EQ (file.loadFileAsString(), otherInstanceContent);

    userState.setProperty ("upbFontSize", 3, nullptr);
    EXPECT_EQ (first.write (propsNow()), WriteResult::written);
    EXPECT_EQ (StateTrees::createUserState (PluginPropertiesFile (file).read())->getProperty ("upbFontSize"), juce::var (3));

    // The same value of another kind (as read from the file, as set by a control) is no
    // change: another instance's setting stored meanwhile would be undone by it.
    userState.setProperty ("upbFontSize", 3.0, nullptr);
    EXPECT_EQ (first.write (propsNow()), WriteResult::unchanged);

    // What an instance read counts as stored.
    PluginPropertiesFile second (file);
    second.read();
    EXPECT_EQ (second.write (propsNow()), WriteResult::unchanged);

    // A deleted file is written again even when nothing changed.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (second.write (propsNow()), WriteResult::written);
    EXPECT_TRUE (file.existsAsFile());
}

/** One instance on the file that assigns program-change slots and saves, as its editor does. */
struct SlotAssigningInstance
{
    explicit SlotAssigningInstance (const juce::File& file)
        : propertiesFile (file)
    {
        propertiesFile.read();
        propertiesFile.setStartingContent (propsNow());
    }

    juce::ValueTree propsNow() const
    {
        return PluginPropertiesFile::createPropertiesTree (userState, browserState, mappings);
    }

    WriteResult assignAndSave (int slot)
    {
        browserState.getChildWithName ("ProgChangeSlots").getChild (slot).setProperty ("assigned_patch", "Patch " + juce::String (slot), nullptr);
        return propertiesFile.write (propsNow());
    }

    juce::ValueTree userState = StateTrees::createUserStateDefaults();
    juce::ValueTree browserState = PerUserBrowserState::createDefaults ({});
    const juce::ValueTree mappings { "MIDICC" };
    PluginPropertiesFile propertiesFile;
};

void expectSlotsAssigned (const juce::File& file, const juce::Array<int>& slots)
{
    const auto stored = PerUserBrowserState::findStored (PluginPropertiesFile (file).read());

    for (const auto slot : slots)
        EXPECT_EQ (PerUserBrowserState::getAssignedPatch (stored, slot), "Patch " + juce::String (slot)) << file.getFullPathName();
}

TEST (PluginPropertiesFile, WritersAtTheSameMomentLoseNoChange)
{
    // Two instances saving at once, each after assigning one more program-change slot of its
    // own: every read, merge and write of one falls before or after the other's. The folder
    // is not there yet, so that the first writes of both meet too.
    TemporaryFolder folder;
    const auto file = folder.child ("config/Zandrel/Vellix/props.xml");
    constexpr int slotsEach = 40, firstSlotOfB = 64;
    std::atomic<int> failedWrites { 0 };

    const auto instance = [&] (int firstSlot)
    {
        SlotAssigningInstance saving (file);

        for (int i = firstSlot; i < firstSlot + slotsEach; ++i)
            if (saving.assignAndSave (i) != WriteResult::written)
                ++failedWrites;
    };

    std::thread a (instance, 0), b (instance, firstSlotOfB);
    a.join();
    b.join();

    EXPECT_EQ (failedWrites.load(), 0);
    juce::Array<int> slots;

    for (const auto first : { 0, firstSlotOfB })
        for (int i = first; i < first + slotsEach; ++i)
            slots.add (i);

    expectSlotsAssigned (file, slots);
}

TEST (PluginPropertiesFile, FirstWritesAtTheSameMomentIntoFoldersNotYetMadeKeepEveryChange)
{
    // Instances of a new account all save for the first time at once: each makes the missing
    // folders and must still take the lock, though another made some of them a moment before.
    TemporaryFolder folder;
    constexpr int instances = 6, rounds = 20;
    juce::Array<int> slots;

    for (int slot = 0; slot < instances; ++slot)
        slots.add (slot);

    for (int round = 0; round < rounds; ++round)
    {
        const auto file = folder.child ("round" + juce::String (round) + "/config/Zandrel/Vellix/props.xml");
        std::atomic<int> ready { 0 }, failedWrites { 0 };

        const auto firstSave = [&] (int slot)
        {
            SlotAssigningInstance saving (file);

            for (++ready; ready.load() < instances;)
                std::this_thread::yield();

            if (saving.assignAndSave (slot) != WriteResult::written)
                ++failedWrites;
        };

        std::vector<std::thread> threads;

        for (int slot = 0; slot < instances; ++slot)
            threads.emplace_back (firstSave, slot);

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (failedWrites.load(), 0);
        expectSlotsAssigned (file, slots);
    }
}

/** One instance: its settings and its file. */
struct Instance
{
    explicit Instance (const juce::File& file)
        : propertiesFile (file)
    {
        const auto root = propertiesFile.read();
        userState = StateTrees::createUserState (root);

        if (auto stored = PerUserBrowserState::findStored (root); stored.isValid())
            browserState = stored;

        if (auto stored = root.getChildWithName ("MIDICC"); stored.isValid())
            mappings = stored.createCopy();

        propertiesFile.setStartingContent (propsNow());
    }

    juce::ValueTree propsNow() const { return PluginPropertiesFile::createPropertiesTree (*userState, browserState, mappings); }

    WriteResult resizeAndSave (int width)
    {
        userState->setProperty ("width", width, nullptr);
        return propertiesFile.write (propsNow());
    }

    WriteResult close() { return propertiesFile.writeIfChangedSinceStart (propsNow()); }

    std::shared_ptr<juce::ValueTree> userState;
    juce::ValueTree browserState = PerUserBrowserState::createDefaults ({});
    juce::ValueTree mappings { "MIDICC" };
    PluginPropertiesFile propertiesFile;
};

// Instances each with its own settings meet a file that no longer reads: the one that writes
// over it first keeps it beside and marks what it held, so that the others' next writes keep
// what they knew and it never saw; a start on the marked file keeps the mark.
TEST (PluginPropertiesFile, AFileWrittenOverAnUnreadableOneLosesNoInstancesSettings)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");
    const auto stored = [&file]
    { return ZD_GzipHandler::getValueTreeFromFile (file); };
    const auto slot = [&stored] (int program)
    { return PerUserBrowserState::getAssignedPatch (PerUserBrowserState::findStored (stored()), program); };
    const auto isMarked = [&stored]
    { return StoredPropertiesMerge::fromFile (stored()).isMarked(); };

    using Step = std::function<void (Instance & second)>;
    const Step secondSavesAgain = [] (Instance& second)
    { EXPECT_EQ (second.resizeAndSave (1250), WriteResult::written); };
    const Step secondDamagedAgain = [&file] (Instance& second)
    {
        ASSERT_TRUE (file.replaceWithText ("garbled again"));
        EXPECT_EQ (second.resizeAndSave (1250), WriteResult::written);
    };
    const Step nothing = [] (Instance&) {};

    const struct
    {
        const char* what;
        Step between; // after the second instance wrote over the unreadable file
        bool firstChanges; // else the first saves, or closes, with nothing changed
    } cases[] {
        { "the first saves next", nothing, true },
        { "the second saves again first", secondSavesAgain, true },
        { "the file is damaged again under the second's next save", secondDamagedAgain, true },
        { "the first saves next with nothing changed", nothing, false },
        { "the second saves again, then the first with nothing changed", secondSavesAgain, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.get().deleteRecursively() && folder.get().createDirectory().wasOk());

        // The first instance assigns a slot and learns a controller, and saves.
        std::optional<Instance> first, second;
        first.emplace (file);
        first->browserState.getChildWithName ("ProgChangeSlots").getChild (4).setProperty ("assigned_patch", "Warm Bass", nullptr);
        first->mappings.appendChild (juce::ValueTree ("MAPPING", { { "id", "VCFFreq" }, { "cc", 20 } }), nullptr);
        ASSERT_EQ (first->propertiesFile.write (first->propsNow()), WriteResult::written);

        // The file no longer reads; a second instance starts and saves its own view over it.
        ASSERT_TRUE (file.replaceWithText ("garbled"));
        second.emplace (file);
        second->browserState.getChildWithName ("ProgChangeSlots").getChild (9).setProperty ("assigned_patch", "Pad", nullptr);
        ASSERT_EQ (second->resizeAndSave (1300), WriteResult::written);
        EXPECT_EQ (PluginPropertiesFile::getUnreadableCopyFor (file).loadFileAsString(), "garbled");
        EXPECT_TRUE (isMarked());

        c.between (*second);
        EXPECT_TRUE (isMarked()) << "until an instance that knew more has merged it";

        // The first instance saves: what it stored before stays, whether or not it changed
        // anything since.
        const auto widthBefore = stored().getChildWithName ("userStateNode")["width"];

        if (c.firstChanges)
            ASSERT_EQ (first->resizeAndSave (1100), WriteResult::written);
        else
            ASSERT_EQ (first->propertiesFile.writeIfChangedSinceStart (first->propsNow()), WriteResult::written);

        EXPECT_EQ (slot (4), "Warm Bass");
        EXPECT_EQ (slot (9), "Pad");
        EXPECT_EQ (stored().getChildWithName ("MIDICC").getChildWithProperty ("id", "VCFFreq")["cc"], juce::var (20));
        EXPECT_EQ (stored().getChildWithName ("userStateNode")["width"], c.firstChanges ? juce::var (1100) : widthBefore);
        EXPECT_EQ (first->propertiesFile.write (first->propsNow()), WriteResult::unchanged) << "once is enough";

        // And the second's next save keeps them too.
        ASSERT_EQ (second->resizeAndSave (1200), WriteResult::written);
        EXPECT_EQ (slot (4), "Warm Bass");
        EXPECT_EQ (slot (9), "Pad");
    }

    // An instance that only read the slot closes after another wrote over the damaged file:
    // it writes, though it changed nothing, and the slot stays.
    {
        ASSERT_TRUE (folder.get().deleteRecursively() && folder.get().createDirectory().wasOk());
        Instance writer (file);
        writer.browserState.getChildWithName ("ProgChangeSlots").getChild (4).setProperty ("assigned_patch", "Warm Bass", nullptr);
        ASSERT_EQ (writer.propertiesFile.write (writer.propsNow()), WriteResult::written);

        Instance reader (file);
        ASSERT_TRUE (file.replaceWithText ("garbled"));
        Instance rewriter (file);
        ASSERT_EQ (rewriter.resizeAndSave (1300), WriteResult::written);
        ASSERT_EQ (slot (4), "");

        EXPECT_EQ (reader.propertiesFile.writeIfChangedSinceStart (reader.propsNow()), WriteResult::written);
        EXPECT_EQ (slot (4), "Warm Bass");
        EXPECT_EQ (stored().getChildWithName ("userStateNode")["width"], juce::var (1300));
    }

    // A start on a marked file knows no more than the file: its writes keep the mark.
    ASSERT_TRUE (file.replaceWithText ("garbled"));
    Instance writer (file);
    ASSERT_EQ (writer.resizeAndSave (1300), WriteResult::written);
    ASSERT_TRUE (isMarked());
    EXPECT_FALSE (PluginPropertiesFile (file).read().hasProperty ("rebuiltOver")) << "a reader sees settings only";
    Instance next (file);
    ASSERT_EQ (next.resizeAndSave (1250), WriteResult::written);
    EXPECT_TRUE (isMarked());
}

// Settings lost to a damaged file come back from whoever saw them last, whatever else writes
// the file meanwhile and in whichever order: the other instance of the host that rewrote it
// (untouched, or with a change of its own), that host started again, and two processes that
// saw the file at different moments before it was damaged.
TEST (PluginPropertiesFile, SettingsLostToADamagedFileComeBackFromWhoeverSawThemLast)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");

    // "early" assigned a slot and saved; "late" started after that, tuned and learnt a
    // controller and saved; then the file was damaged. A host with two instances ("a", "b")
    // started on the damaged file and "a" saved its own view over it.
    using Instances = std::map<juce::String, std::optional<Instance>>;
    using Step = std::function<void (Instances&)>;

    const auto closes = [] (const char* name) -> Step
    {
        return [name] (Instances& open)
        {
            SCOPED_TRACE (name);
            EXPECT_NE (open[name]->close(), WriteResult::failed);
            open[name].reset();
        };
    };
    const auto assignsAndSaves = [] (const char* name, int program, const char* patch) -> Step
    {
        return [=] (Instances& open)
        {
            open[name]->browserState.getChildWithName ("ProgChangeSlots").getChild (program).setProperty ("assigned_patch", patch, nullptr);
            EXPECT_EQ (open[name]->propertiesFile.write (open[name]->propsNow()), WriteResult::written);
        };
    };
    const auto startsAndSaves = [&file] (const char* name, int width) -> Step
    {
        return [=] (Instances& open)
        {
            open[name].emplace (file);
            EXPECT_EQ (open[name]->resizeAndSave (width), WriteResult::written);
        };
    };

    const struct
    {
        const char* what;
        std::vector<Step> steps;
        const char* slot9;
    } cases[] {
        { "the untouched second instance of the host closes, then the others", { closes ("b"), closes ("early"), closes ("late") }, "" },
        { "the second instance saves a slot of its own, then the others close", { assignsAndSaves ("b", 9, "Pad"), closes ("late"), closes ("early") }, "Pad" },
        { "the host quits and starts again and saves, then the others close", { closes ("b"), closes ("a"), startsAndSaves ("c", 1250), closes ("early"), closes ("late") }, "" },
        { "one that saw early closes, the host starts again and saves, then the late one closes", { closes ("early"), closes ("b"), closes ("a"), startsAndSaves ("c", 1250), closes ("late") }, "" },
        { "the late one closes first", { closes ("late"), closes ("early"), closes ("b") }, "" },
        { "the early one closes first", { closes ("early"), closes ("late"), closes ("b") }, "" },
        { "the host saves again between", { closes ("early"), startsAndSaves ("c", 1250), closes ("b"), closes ("late"), closes ("c") }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.get().deleteRecursively() && folder.get().createDirectory().wasOk());
        Instances open;

        open["early"].emplace (file);
        open["early"]->browserState.getChildWithName ("ProgChangeSlots").getChild (4).setProperty ("assigned_patch", "Warm Bass", nullptr);
        ASSERT_EQ (open["early"]->propertiesFile.write (open["early"]->propsNow()), WriteResult::written);

        open["late"].emplace (file);
        open["late"]->userState->setProperty (Constants::StateNodes::GlobalTuning, 443.0, nullptr);
        open["late"]->mappings.appendChild (juce::ValueTree ("MAPPING", { { "id", "VCFFreq" }, { "cc", 20 } }), nullptr);
        ASSERT_EQ (open["late"]->propertiesFile.write (open["late"]->propsNow()), WriteResult::written);

        ASSERT_TRUE (file.replaceWithText ("garbled"));
        open["a"].emplace (file);
        open["b"].emplace (file);
        ASSERT_EQ (open["a"]->resizeAndSave (1300), WriteResult::written);

        for (const auto& step : c.steps)
            step (open);

        for (auto& [name, instance] : open)
        {
            if (instance.has_value())
            {
                EXPECT_NE (instance->close(), WriteResult::failed) << name;
            }
        }

        // What the next start reads.
        Instance next (file);
        const auto slot = [&next] (int program)
        { return PerUserBrowserState::getAssignedPatch (next.browserState, program); };
        EXPECT_EQ (slot (4), "Warm Bass");
        EXPECT_EQ (slot (9), c.slot9);
        EXPECT_EQ ((double) next.userState->getProperty (Constants::StateNodes::GlobalTuning), 443.0);
        EXPECT_EQ (next.mappings.getChildWithProperty ("id", "VCFFreq")["cc"], juce::var (20));
    }
}

// What a write of the settings file killed midway left beside it (its hidden temporary file,
// or that of the copy kept of an unreadable file) is removed when an instance starts, with a
// settings file there and without one, and with the file kept elsewhere through links, where
// the writes fill their temporary files beside the file the links lead to. Nothing else in
// the folder is, and nothing while another instance writes, whichever path to the file it
// names.
TEST (PluginPropertiesFile, TemporaryFilesLeftByAKilledWriteAreRemovedAtTheNextStart)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");
    const auto props = PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(), {}, juce::ValueTree ("MIDICC"));
    ASSERT_EQ (PluginPropertiesFile (file).write (props), WriteResult::written);
    juce::MemoryBlock storedSettings;
    ASSERT_TRUE (file.loadFileAsData (storedSettings));

    auto resized = props.createCopy();
    resized.getChildWithName ("userStateNode").setProperty ("width", 1300, nullptr);
    std::optional<PluginPropertiesFile> properties;

    vellix::test::checkKilledWriteLeftovers ({ file,
                                               PluginPropertiesFile::getUnreadableCopyFor (file),
                                               storedSettings,
                                               [&] (bool withFile)
                                               {
                                                   properties.emplace (file);
                                                   EXPECT_EQ (properties->read().isValid(), withFile);
                                               },
                                               [&] (const juce::File& real)
                                               {
                                                   ASSERT_EQ (properties->write (resized), WriteResult::written);
                                                   EXPECT_EQ (PluginPropertiesFile (file).read().getChildWithName ("userStateNode")["width"], juce::var (1300));
                                                   EXPECT_EQ (PluginPropertiesFile (real).read().getChildWithName ("userStateNode")["width"], juce::var (1300));
                                               } });
}

// A failed write says why in the system's words, for the user to be told.
TEST (PluginPropertiesFile, AFailedWriteIsReportedWithTheSystemsReasonAndTriedAgainLater)
{
    TemporaryFolder folder;
    const auto props = PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(), {}, {});

    // A file where the folder should be: the folder cannot be created.
    const auto blocker = folder.child ("Zandrel");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    PluginPropertiesFile blocked (blocker.getChildFile ("Vellix/props.xml"));

    juce::String whyNot;
    EXPECT_EQ (blocked.write (props, &whyNot), WriteResult::failed);
    EXPECT_EQ (whyNot, juce::String (std::strerror (EEXIST)));
    EXPECT_EQ (blocked.write (props), WriteResult::failed);

    ASSERT_TRUE (blocker.deleteFile());
    EXPECT_EQ (blocked.write (props), WriteResult::written);
    EXPECT_TRUE (blocked.getFile().existsAsFile());

    // A folder at the file's place is neither read nor replaced.
    const auto folderInTheWay = folder.child ("props.xml");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    PluginPropertiesFile shadowed (folderInTheWay);
    EXPECT_FALSE (shadowed.read().isValid());
    EXPECT_EQ (shadowed.write (props, &whyNot), WriteResult::failed);
    EXPECT_EQ (whyNot, juce::String (std::strerror (EISDIR)));
    EXPECT_TRUE (folderInTheWay.isDirectory());
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
// On a full disk the unreadable file cannot be copied: no empty or cut copy is left to look
// like a backup, and the file stays until a copy of it is safe.
TEST (PluginPropertiesFile, AnUnreadableFileOnAFullDiskStaysWithNoPartialCopyBesideIt)
{
    TemporaryFolder folder;
    const auto file = folder.child ("props.xml");
    juce::MemoryBlock damaged (8192);
    juce::Random (50).fillBitsRandomly (damaged.getData(), damaged.getSize());
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

    const auto props = PluginPropertiesFile::createPropertiesTree (StateTrees::createUserStateDefaults(), {}, {});
    const auto filesInFolder = [&folder]
    {
        juce::StringArray names;

        for (const auto& f : folder.get().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    };

    PluginPropertiesFile properties (file);
    EXPECT_FALSE (properties.read().isValid());

    {
        const vellix::test::ScopedFileSizeLimit fullDisk (4096);
        EXPECT_EQ (properties.write (props), WriteResult::failed);
    }

    EXPECT_EQ (filesInFolder(), juce::StringArray ("props.xml"));
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    EXPECT_TRUE (content == damaged);

    // With room, the copy is kept whole and the settings are stored.
    EXPECT_EQ (properties.write (props), WriteResult::written);
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "props.xml", "props.xml.unreadable" }));
    juce::MemoryBlock kept;
    ASSERT_TRUE (PluginPropertiesFile::getUnreadableCopyFor (file).loadFileAsData (kept));
    EXPECT_TRUE (kept == damaged);
}
#endif
} // namespace
