/*
 * Shared scaffolding for the patch manager tests. The fixture builds a host processor over the
 * real parameter layout with an undo manager, and points XDG_DATA_HOME, XDG_CONFIG_HOME and HOME
 * into a fresh temporary root. Each test writes patch files into the Factory and User folders and
 * then calls makeManager, so the manager's first look at the folders already finds them. makePatch
 * builds the tree those files hold. RecordingPatchListener appends each manager notification to a
 * shared PatchEventLog, so tests can check both order and thread.
 */
#pragma once

#include "parameters/ProcessorParameterBase.h"
#include "parameters/TimeUnit.h"
#include "patchlibrary/Kortan_PatchManager.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "parameters/VellixParameterLayout.h"
#include "support/HostProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vellix::test
{
// Returns whatever pumpUntil reports for the condition; tests use it to wait for work that the
// manager defers to the message thread.
inline bool runMessageLoopUntil (const std::function<bool()>& condition)
{
    return pumpUntil (condition);
}

/** Records every notification with the listener's name and whether it came on the message
    thread. */
struct PatchEventLog
{
    struct Event
    {
        std::string listener, what;
        // Captured when the event is recorded. It is false off the message thread and also when no
        // MessageManager exists.
        bool onMessageThread;
    };

    std::vector<Event> events;

    // Gives each event as "listener.what", e.g. "first.pre", in recorded order, which is the form
    // the tests compare against expected sequences.
    std::vector<std::string> describe() const
    {
        std::vector<std::string> out;

        for (const auto& e : events)
            out.push_back (e.listener + "." + e.what);

        return out;
    }

    // Matches only the notification kind, across all listeners, so two listeners each hearing one
    // change give a count of 2.
    int count (const std::string& what) const
    {
        int n = 0;

        for (const auto& e : events)
            n += e.what == what ? 1 : 0;

        return n;
    }
};

// Holds a reference to the log, so the log must outlive it; tests remove it from the manager
// before it goes out of scope.
struct RecordingPatchListener : public VOReze_UniversalPatchManager::Listener
{
    RecordingPatchListener (std::string nameToUse, PatchEventLog& logToUse)
        : name (std::move (nameToUse))
        , log (logToUse)
    {
    }

    void prePatchChange (VOReze_UniversalPatchManager*) override { record ("pre"); }
    void patchChanged (VOReze_UniversalPatchManager*) override { record ("changed"); }
    void patchOverwritten (VOReze_UniversalPatchManager*) override { record ("overwritten"); }

    void record (const std::string& what)
    {
        log.events.push_back ({ name, what, juce::MessageManager::existsAndIsCurrentThread() });
    }

    std::string name;
    PatchEventLog& log;
};

/** A patch tree as a save writes it, with the given plain values. */
inline juce::ValueTree makePatch (const juce::String& name, const std::map<juce::String, juce::String>& values)
{
    juce::ValueTree metadata { metaDataID };

    // Every text field is written first as an empty string so the tree carries each attribute a
    // saved file has; a test removes one of them to make a file unusable.
    for (const auto& id : { nameID, authorID, collectionID, notesID, categoryID, typesID, timbresID })
        metadata.setProperty (id, juce::String(), nullptr);

    metadata.setProperty (nameID, name, nullptr);
    metadata.setProperty (collectionID, "Init", nullptr);
    metadata.setProperty (favID, "0", nullptr);
    metadata.setProperty (instrumentID, "Vellix", nullptr);

    juce::ValueTree parameters { paramDataID };

    // One parameter child per map entry, in key order. Values stay text as in a file, so tests can
    // pass strings that do not parse as numbers.
    for (const auto& [id, value] : values)
    {
        juce::ValueTree param { PatchFile::parameterID };
        param.setProperty (PatchFile::idID, id, nullptr);
        param.setProperty (PatchFile::valueID, value, nullptr);
        parameters.appendChild (param, nullptr);
    }

    juce::ValueTree patch { PatchFile::patchID };
    patch.appendChild (metadata, nullptr);
    patch.appendChild (parameters, nullptr);
    return patch;
}

/** The real parameter layout in a host processor with an undo manager, and a patch manager
    over a scratch root with Factory and User folders. XDG folders point into the root. */
class ManagerFixture : public ::testing::Test
{
protected:
    // getNonexistentChildFile picks a name not yet on disk, so each fixture starts with an empty
    // root; nothing exists there until SetUp creates the folders.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vellix-manager", {});
    juce::File factory = PatchLibraryPaths::getFactoryPatchFolder (root);
    juce::File user = PatchLibraryPaths::getUserPatchFolder (root);
    juce::File libraryFile = PatchLibraryPaths::getLibraryFile (root);
    juce::File propertiesFile = root.getChildFile ("config/props.xml");
    juce::Array<juce::File> directories = PatchLibraryPaths::getDefaultDirectories (root);

    zandrel::ohm::mppi::TimeUnit performanceUnit, lfoUnit, xmodUnit, delayUnit;
    juce::UndoManager undoManager;
    std::unique_ptr<HostProcessor> host;
    std::unique_ptr<Kortan_PatchManager> manager;
    PatchEventLog log;

    // The environment values SetUp replaced, keyed by variable name, so TearDown can put them
    // back.
    std::map<std::string, juce::String> savedEnvironment;

    void SetUp() override
    {
        // ASSERT here aborts SetUp, so no test body runs without both patch folders.
        ASSERT_TRUE (factory.createDirectory().wasOk());
        ASSERT_TRUE (user.createDirectory().wasOk());

        // Saves each old value, then points the variable at a lower-cased child of the root, e.g.
        // HOME becomes root/home and XDG_DATA_HOME becomes root/xdg_data_home.
        for (const auto* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME" })
        {
            savedEnvironment[variable] = juce::SystemStats::getEnvironmentVariable (variable, {});
            setenv (variable, root.getChildFile (juce::String (variable).toLowerCase()).getFullPathName().toRawUTF8(), 1);
        }

        // Only the host is built here. The manager is made later by makeManager, after the test
        // has written its files.
        host = std::make_unique<HostProcessor> (
            VellixParameterLayout::create ({ performanceUnit, lfoUnit, xmodUnit, delayUnit, {} }), &undoManager);
    }

    void TearDown() override
    {
        // The manager was given host->state, so it is destroyed before the host.
        manager.reset();
        host.reset();

        for (const auto& [variable, value] : savedEnvironment)
            setenv (variable.c_str(), value.toRawUTF8(), 1);

        root.deleteRecursively();
    }

    void makeManager()
    {
        // The same directory list is passed for both directory arguments.
        manager = std::make_unique<Kortan_PatchManager> (host->state, directories, directories, propertiesFile, libraryFile);
    }

    static juce::File writePatch (const juce::File& file, const juce::ValueTree& patch)
    {
        // Creates the parent folder first, so patches can also be written outside the patch
        // folders. EXPECT rather than ASSERT reports the failing path and lets the test go on.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (PatchFile::writeFile (patch, file)) << file.getFullPathName();
        return file;
    }

    juce::File writeFactoryPatch (const juce::String& name, const std::map<juce::String, juce::String>& values)
    {
        // Names the file after the patch, e.g. "Alpha" becomes Factory/Alpha.xml.
        return writePatch (factory.getChildFile (name + ".xml"), makePatch (name, values));
    }

    float plain (const juce::String& id) const
    {
        auto* p = host->state.getParameter (id);
        // Converts the normalised value back into the parameter's own range, so tests compare
        // numbers as a file writes them.
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = host->state.getParameter (id);
        // Goes through the normalised form and notifies the host, just as a user edit would.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void setLocked (const juce::String& id, bool locked)
    {
        zandrel::ProcessorParameterBase::from (host->state.getParameter (id))->locked = locked;
    }

    void select (const juce::String& name) { manager->metadataLibrary->selectPatch (name, true); }

    // Empty when the current metadata has no name or is not a valid tree.
    juce::String currentName() const { return manager->currentMetadata[nameID].toString(); }

    juce::ValueTree entryNamed (const juce::String& name) const
    {
        // Returns an invalid tree when no library entry carries that name.
        return manager->metadataLibrary->libraryTree.getChildWithProperty (nameID, name);
    }
};
} // namespace vellix::test
