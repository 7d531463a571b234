// One current patch, driven with real clicks and keys on the editor: whatever steps, picks,
// deletes or restores a patch, the highlighted row, the patch information, the save form, the
// header and the sound name the same one, and a patch that cannot load is passed over or
// refused with the reason, never half selected.

#include "editor/window/EditorTestSupport.h"

#include "browser/VOReze_UPB_Alert.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/PeerMouse.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vellix::test
{
namespace
{
namespace IDs = PerUserBrowserState::IDs;

struct PatchOnDisk
{
    const char* name;
    bool inExtraFolder; // away during the tests
    int cutoff; // what the sound takes from it
};

// A to Z as listed; the extra folder's three cannot load once it is away.
const PatchOnDisk patches[] {
    { "A1", false, 300 },
    { "B2", true, 400 },
    { "C3", true, 500 },
    { "D4", false, 600 },
    { "E5", true, 750 },
};

/** An instance whose library lists factory patches and those of an extra folder, sorted A to
    Z, with the editor and its browser open. */
class CurrentPatch : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
        ASSERT_TRUE (extraFolder().createDirectory().wasOk());
        ASSERT_TRUE (configHome.factoryPatchFolder().createDirectory().wasOk());
        ASSERT_TRUE (PatchFile::writeFile (makePatch ({ VellixAudioProcessor::startUpPatchName.toRawUTF8(), false, startUpCutoff }),
                                           fileOf (VellixAudioProcessor::startUpPatchName)));

        for (const auto& p : patches)
            ASSERT_TRUE (PatchFile::writeFile (makePatch (p), fileOf (p.name)));

        createProcessor();
        ASSERT_TRUE (pumpUntil ([this]
                                { return libraryFile().existsAsFile(); }));

        auto& manager = processor->getPatchManager();
        manager.currentDirectories.add (extraFolder());
        manager.metadataLibrary->rescanFromPatchFiles (nullptr, manager.currentDirectories, manager.scannedPatchFiles, manager.legacyPatchTest);
        manager.getPerUserState()->getChildWithName (IDs::PatchSortState).setProperty (IDs::id, 1, nullptr);
        ASSERT_EQ (listedInLibraryFile().size(), 6);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EditorFixture::TearDown();
    }

    static juce::ValueTree makePatch (const PatchOnDisk& p)
    {
        auto patch = makePatchTree (p.name, juce::String (p.name) + " Set", { { ParameterIDs::VCFFreq, juce::String (p.cutoff) } });
        patch.getChildWithName (metaDataID).setProperty (authorID, juce::String ("Author of ") + p.name, nullptr);
        return patch;
    }

    juce::File extraFolder() const { return configHome.factoryPatchFolder().getSiblingFile ("Extra Patches"); }
    juce::File awayFolder() const { return configHome.factoryPatchFolder().getSiblingFile ("Extra Patches away"); }
    juce::File libraryFile() const { return configHome.factoryPatchFolder().getSiblingFile ("UPB_md_lib.xml"); }
    juce::File trashFiles() const { return configHome.factoryPatchFolder().getParentDirectory().getParentDirectory().getSiblingFile ("Trash").getChildFile ("files"); }

    juce::File fileOf (const juce::String& name) const
    {
        for (const auto& p : patches)
            if (name == p.name)
                return (p.inExtraFolder ? extraFolder() : configHome.factoryPatchFolder()).getChildFile (name + ".xml");

        return configHome.factoryPatchFolder().getChildFile (name + ".xml");
    }

    static int cutoffOf (const juce::String& name)
    {
        for (const auto& p : patches)
            if (name == p.name)
                return p.cutoff;

        return startUpCutoff;
    }

    static constexpr int startUpCutoff = 900;

    Kortan_PatchBrowser& browser() { return container().gui.patchBrowser; }
    VOReze_UPB_PatchList& patchList() { return browser().libraryPanel.patchList; }
    VOReze_UniversalPatchManager& manager() { return processor->getPatchManager(); }
    juce::String currentName() { return manager().currentMetadata[nameID].toString(); }

    float cutoff()
    {
        auto* parameter = processor->getParameterTree().getParameter (ParameterIDs::VCFFreq);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    juce::StringArray listedInLibraryFile() const
    {
        juce::StringArray names;

        for (const auto& entry : ZD_GzipHandler::getValueTreeFromFile (libraryFile()))
            names.add (entry[nameID].toString());

        names.sort (true);
        return names;
    }

    /** Opens the editor and, with the header's button, the browser; the extra folder goes away
        (a drive unmounted) while it is open. */
    void openBrowserWithExtraFolderAway()
    {
        open();
        settle();

        if (! browser().isVisible())
            mouse().click (header().browseButton);

        ASSERT_TRUE (pumpUntil ([this]
                                { return browser().isShowing(); }));
        ASSERT_TRUE (extraFolder().moveFileTo (awayFolder()));
        settle();
    }

    PeerMouse& mouse()
    {
        if (peerMouse == nullptr)
            peerMouse = std::make_unique<PeerMouse> (*editor);

        return *peerMouse;
    }

    void press (const juce::KeyPress& key)
    {
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress (key);
        settle();
    }

    juce::Point<float> rowCentre (const juce::String& name)
    {
        const auto row = browser().libraryPanel.model.findPatchRow (name);
        EXPECT_GE (row, 0) << name;
        return patchList().listBox.getRowPosition (row, true).toFloat().getCentre().withX (40.0f);
    }

    void clickRow (const juce::String& name)
    {
        mouse().click (patchList().listBox, rowCentre (name));
        settle();
    }

    /** Right-click on the row, "Delete Patch" from its menu with the keys, then "Delete". */
    void deleteThroughTheRowMenu (const juce::String& name)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint (&patchList().listBox, rowCentre (name));
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

        for (const auto mods : { juce::ModifierKeys(), right, juce::ModifierKeys() })
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, eventTime += 1000);
        }

        ASSERT_TRUE (pumpUntil ([]
                                { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        VOReze_UPB_Alert* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&]
                                {
                                    alert = browser().alertManager.getNewestAlert();
                                    return alert != nullptr && alert->button1.isShowing(); }));
        ASSERT_EQ (alert->getMessage(), "Move \"" + name + "\" to the trash?");
        mouse().click (alert->button1);
        ASSERT_TRUE (pumpUntil ([this]
                                { return browser().alertManager.getNewestAlert() == nullptr; }));
        settle();

        // The delete is stored off the message thread: its store ends before the files are read.
        manager().metadataLibrary->finishBackgroundWork();
    }

    /** Every place that names the current patch names `name`; the files are as `deleted`
        leaves them. */
    void expectAllOn (const juce::String& name, const juce::StringArray& deleted = {})
    {
        SCOPED_TRACE ("all on " + name);
        EXPECT_EQ (currentName(), name) << "the current patch";
        EXPECT_NEAR (cutoff(), (float) cutoffOf (name), 0.5f) << "the sound";
        EXPECT_EQ (header().paramDisplay->getDisplayedText(), name) << "the header";

        const auto row = browser().libraryPanel.model.findPatchRow (name);

        if (row >= 0)
            EXPECT_EQ (patchList().listBox.getSelectedRow (0), row) << "the highlight";
        else
            EXPECT_EQ (patchList().listBox.getNumSelectedRows(), 0) << "no other patch is highlighted";

        EXPECT_EQ (browser().patchInfo.nameLabel.getText(), name) << "the patch information";
        EXPECT_EQ (browser().patchInfo.authorLabel.getText(), "Author of " + name) << "the patch information";

        auto& form = browser().savePanel.form;
        EXPECT_EQ (form.formTree[nameID].toString(), name) << "the save form";
        EXPECT_EQ (form.boxTexts[SaveFormModel::nameBox], name) << "the save form";
        EXPECT_EQ (form.formTree[collectionID].toString(), name + " Set") << "the save form";

        // Only what was deleted has left the disk and the library file, into the trash.
        juce::StringArray expectedInLibrary { "A1", "B2", "C3", "D4", "E5" };
        expectedInLibrary.add (VellixAudioProcessor::startUpPatchName);
        juce::StringArray inTrash;

        for (const auto& gone : deleted)
        {
            expectedInLibrary.removeString (gone);
            inTrash.add (gone + ".xml");
        }

        EXPECT_EQ (listedInLibraryFile(), expectedInLibrary) << "the library file";

        for (const auto& p : patches)
        {
            const auto file = p.inExtraFolder && awayFolder().isDirectory() ? awayFolder().getChildFile (juce::String (p.name) + ".xml") : fileOf (p.name);
            EXPECT_EQ (file.existsAsFile(), ! deleted.contains (p.name)) << file.getFullPathName();
        }

        juce::StringArray trashed;

        for (const auto& file : trashFiles().findChildFiles (juce::File::findFiles, false))
            trashed.add (file.getFileName());

        trashed.sort (true);
        inTrash.sort (true);
        EXPECT_EQ (trashed, inTrash) << "the trash";
    }

    /** A program change on MIDI channel 1 through a block, as a host delivers it. */
    void programChange (int program)
    {
        if (! prepared)
        {
            processor->setRateAndBufferSizeDetails (48000.0, 256);
            processor->prepareToPlay (48000.0, 256);
            prepared = true;
        }

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        audio.clear();
        processor->processBlock (audio, midi);
        deliverToMessageThread (*processor);
        settle();
    }

    void assignSlot (int slot, const juce::String& name)
    {
        manager().getPerUserState()->getChildWithName (IDs::ProgChangeSlots).getChild (slot).setProperty (IDs::assigned_patch, name, nullptr);
    }

    /** The browser's shown alert's text, after which its OK is clicked; empty without one. */
    juce::String takeAlert()
    {
        VOReze_UPB_Alert* alert = nullptr;
        pumpUntil ([&]
                   {
                       alert = browser().alertManager.getNewestAlert();
                       return alert != nullptr && alert->button1.isShowing(); },
                   2000);

        if (alert == nullptr || ! alert->button1.isShowing())
            return {};

        const auto message = alert->getMessage();
        mouse().click (alert->button1);
        pumpUntil ([this]
                   { return browser().alertManager.getNewestAlert() == nullptr; });
        settle();
        return message;
    }

    std::unique_ptr<PeerMouse> peerMouse;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
    bool prepared = false;
};

TEST_F (CurrentPatch, EveryWayOfSteppingPassesOverPatchesThatCannotLoad)
{
    openBrowserWithExtraFolderAway();

    const auto commandKey = [] (int key)
    { return juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0); };

    const struct
    {
        const char* what;
        std::function<void()> next, previous;
    } sources[] = {
        { "the browser's Next and Prev",
          [this]
          { mouse().click (browser().bottomBar.nextButton); },
          [this]
          { mouse().click (browser().bottomBar.prevButton); } },
        { "the header's arrows",
          [this]
          { mouse().click (header().nextButton); },
          [this]
          { mouse().click (header().previousButton); } },
        { "the editor's next and previous patch keys",
          [this, commandKey]
          { press (commandKey (juce::KeyPress::downKey)); },
          [this, commandKey]
          { press (commandKey (juce::KeyPress::upKey)); } },
        { "the arrow keys in the patch list",
          [this]
          { press (juce::KeyPress (juce::KeyPress::downKey)); },
          [this]
          { press (juce::KeyPress (juce::KeyPress::upKey)); } },
    };

    const auto last = VellixAudioProcessor::startUpPatchName;

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.what);
        // The click leaves the keyboard focus where a user's click leaves it.
        clickRow ("A1");
        expectAllOn ("A1");

        // Down the list over B2 and C3, then E5; nothing past the last row.
        for (const auto* expected : { "D4", last.toRawUTF8(), last.toRawUTF8() })
        {
            source.next();
            expectAllOn (expected);
        }

        // Up again; nothing above the first row.
        for (const auto* expected : { "D4", "A1", "A1" })
        {
            source.previous();
            expectAllOn (expected);
        }
    }

    {
        SCOPED_TRACE ("Random never picks the current patch or one that cannot load");
        juce::StringArray picked;

        for (int i = 0; i < 16; ++i)
        {
            const auto before = currentName();
            mouse().click (browser().bottomBar.randomButton);
            settle();
            EXPECT_NE (currentName(), before);
            expectAllOn (currentName());
            picked.addIfNotAlreadyThere (currentName());
        }

        picked.sort (true);

        for (const auto& name : picked)
            EXPECT_TRUE (name == "A1" || name == "D4" || name == last) << name;
    }
}

TEST_F (CurrentPatch, AProgramChangeToAPatchThatCannotLoadKeepsTheCurrentOneAndSaysWhyOnce)
{
    openBrowserWithExtraFolderAway();
    clickRow ("A1");
    expectAllOn ("A1");

    auto slots = manager().getPerUserState()->getChildWithName (IDs::ProgChangeSlots);
    slots.getChild (0).setProperty (IDs::assigned_patch, "B2", nullptr);
    slots.getChild (1).setProperty (IDs::assigned_patch, "D4", nullptr);
    slots.getChild (2).setProperty (IDs::assigned_patch, "Gone", nullptr);

    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);

    const auto programChange = [&] (int program)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        audio.clear();
        processor->processBlock (audio, midi);
        deliverToMessageThread (*processor);
        settle();
    };

    auto& notices = container().alertManager.notifications;
    ASSERT_TRUE (notices.empty());

    {
        SCOPED_TRACE ("a patch whose folder is away");
        programChange (0);
        expectAllOn ("A1");
        ASSERT_EQ (notices.size(), 1u);
        const auto message = notices.front()->getMessage();
        EXPECT_TRUE (message.startsWith ("Program change: \"B2\" cannot be loaded: its folder cannot be read.")) << message;
        EXPECT_TRUE (message.contains (extraFolder().getFullPathName())) << message;
    }

    {
        SCOPED_TRACE ("again and again: still one notice");
        for (int i = 0; i < 3; ++i)
            programChange (0);

        expectAllOn ("A1");
        EXPECT_EQ (notices.size(), 1u);
    }

    {
        SCOPED_TRACE ("a patch the library does not hold: the same notice says so");
        programChange (2);
        expectAllOn ("A1");
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices.front()->getMessage(), "Program change: \"Gone\" is not in the library. The current patch stays.");
    }

    {
        SCOPED_TRACE ("a patch that loads");
        programChange (1);
        expectAllOn ("D4");
        EXPECT_EQ (notices.size(), 1u) << "nothing more to say";
    }

    processor->releaseResources();
}

TEST_F (CurrentPatch, DeletingThePatchThatPlaysKeepsItNamedEverywhereAndStepsFromWhereItStood)
{
    openBrowserWithExtraFolderAway();
    clickRow ("D4");
    expectAllOn ("D4");

    deleteThroughTheRowMenu ("D4");
    // The sound still plays it: the header, the information and the form keep it, no other
    // row takes the highlight, and a save would write it back.
    expectAllOn ("D4", { "D4" });

    // The header's down arrow steps to what followed it, over E5, which cannot load.
    mouse().click (header().nextButton);
    settle();
    expectAllOn (VellixAudioProcessor::startUpPatchName, { "D4" });

    // The last row deleted, the browser's Prev steps up over E5, C3 and B2.
    deleteThroughTheRowMenu (VellixAudioProcessor::startUpPatchName);
    expectAllOn (VellixAudioProcessor::startUpPatchName, { "D4", VellixAudioProcessor::startUpPatchName });
    mouse().click (browser().bottomBar.prevButton);
    settle();
    expectAllOn ("A1", { "D4", VellixAudioProcessor::startUpPatchName });
}

TEST_F (CurrentPatch, ASessionsPatchTakesTheHighlightOrLeavesNone)
{
    // Sessions saved on D4 and on a patch whose file is then trashed by hand.
    const auto gone = configHome.factoryPatchFolder().getChildFile ("Gone.xml");
    ASSERT_TRUE (PatchFile::writeFile (makePatch ({ "Gone", false, 800 }), gone));
    manager().metadataLibrary->rescanFromPatchFiles (nullptr, manager().currentDirectories, manager().scannedPatchFiles, manager().legacyPatchTest);

    const auto sessionOn = [this] (const juce::String& name)
    {
        manager().metadataLibrary->selectPatch (name, true);
        EXPECT_EQ (currentName(), name);
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    };

    const auto onGone = sessionOn ("Gone");
    const auto onD4 = sessionOn ("D4");
    ASSERT_TRUE (trashFiles().createDirectory().wasOk());
    ASSERT_TRUE (gone.moveFileTo (trashFiles().getChildFile ("Gone.xml")));

    // The next start finds its library file damaged and rebuilds it; the host then restores
    // the session on Gone.
    processor.reset();
    ASSERT_TRUE (libraryFile().replaceWithText ("not a library"));
    createProcessor();
    ASSERT_TRUE (pumpUntil ([this]
                            { return manager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "E5").isValid(); }));
    processor->setStateInformation (onGone.getData(), (int) onGone.getSize());
    ASSERT_EQ (currentName(), "Gone");

    openBrowserWithExtraFolderAway();
    EXPECT_EQ (header().paramDisplay->getDisplayedText(), "Gone");
    EXPECT_EQ (browser().libraryPanel.model.findPatchRow ("Gone"), -1);
    EXPECT_EQ (patchList().listBox.getNumSelectedRows(), 0) << "no other patch is highlighted";
    EXPECT_EQ (browser().patchInfo.nameLabel.getText(), "");

    // Restored while the browser is open, a session on a listed patch takes the highlight.
    processor->setStateInformation (onD4.getData(), (int) onD4.getSize());
    settle();
    EXPECT_EQ (header().paramDisplay->getDisplayedText(), "D4");
    EXPECT_NEAR (cutoff(), 600.0f, 0.5f);
    EXPECT_EQ (patchList().listBox.getSelectedRow (0), browser().libraryPanel.model.findPatchRow ("D4"));
    EXPECT_EQ (browser().patchInfo.nameLabel.getText(), "D4");

    // And the arrows step from there.
    mouse().click (header().nextButton);
    settle();
    EXPECT_EQ (currentName(), VellixAudioProcessor::startUpPatchName);
    EXPECT_EQ (patchList().listBox.getSelectedRow (0), browser().libraryPanel.model.findPatchRow (VellixAudioProcessor::startUpPatchName));
}

// A patch file edited by hand so that it no longer loads (its notes removed) still holds the
// patch of its name. Whatever way it is chosen, it is refused as the load refuses it: nothing
// moves, and a click says the true reason; so does the Init button with no Init to load.
TEST_F (CurrentPatch, APatchWhoseFileNoLongerLoadsIsRefusedByEveryWayOfChoosingIt)
{
    openBrowserWithExtraFolderAway();
    clickRow ("A1");
    expectAllOn ("A1");

    auto patch = PatchFile::readFile (fileOf ("D4"));
    patch.getChildWithName (metaDataID).removeProperty (notesID, nullptr);
    ASSERT_TRUE (PatchFile::writeFile (patch, fileOf ("D4")));

    {
        SCOPED_TRACE ("a click");
        clickRow ("D4");
        expectAllOn ("A1");
        EXPECT_EQ (takeAlert(), "\"D4\" cannot be used: its file does not hold a usable patch.\n" + fileOf ("D4").getFullPathName());
    }

    {
        SCOPED_TRACE ("Next and Prev pass over it");
        mouse().click (browser().bottomBar.nextButton);
        expectAllOn (VellixAudioProcessor::startUpPatchName);
        mouse().click (browser().bottomBar.prevButton);
        expectAllOn ("A1");
    }

    {
        SCOPED_TRACE ("a program change");
        assignSlot (0, "D4");
        programChange (0);
        expectAllOn ("A1");
        auto& notices = container().alertManager.notifications;
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_TRUE (notices.front()->getMessage().startsWith ("Program change: \"D4\" cannot be loaded: its file does not hold a usable patch."))
            << notices.front()->getMessage();
    }

    {
        SCOPED_TRACE ("the Init button, with no Init in the library");
        mouse().click (browser().bottomBar.initPatchButton);
        settle();
        EXPECT_TRUE (browser().isShowing()) << "the browser stays to say why";
        expectAllOn ("A1");
        EXPECT_EQ (takeAlert(), "\"Init\" cannot be used: it is not in the library.");
    }

    processor->releaseResources();
}

// A folder that can be entered but not listed (mode 0311) hands out the files it holds: its
// patches load whichever way they are chosen, as they do on a click.
TEST_F (CurrentPatch, APatchInAFolderThatCanBeEnteredButNotListedIsReachedByEveryWayOfChoosingIt)
{
    // Permissions do not bind the superuser, who lists any folder.
    if (geteuid() == 0)
        GTEST_SKIP() << "needs an unprivileged user: root lists a folder of mode 0311";

    open();
    settle();

    if (! browser().isVisible())
        mouse().click (header().browseButton);

    ASSERT_TRUE (pumpUntil ([this]
                            { return browser().isShowing(); }));

    const auto folder = extraFolder();
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0311), 0);
    const std::unique_ptr<const juce::File, void (*) (const juce::File*)> listableAgain (&folder, [] (const juce::File* f)
                                                                                         { chmod (f->getFullPathName().toRawUTF8(), 0755); });

    {
        SCOPED_TRACE ("a click");
        clickRow ("B2");
        expectAllOn ("B2");
        EXPECT_EQ (takeAlert(), "");
    }

    {
        SCOPED_TRACE ("the list's keys, Next and the header's arrows");
        clickRow ("A1");
        press (juce::KeyPress (juce::KeyPress::downKey));
        expectAllOn ("B2");
        mouse().click (browser().bottomBar.nextButton);
        expectAllOn ("C3");
        mouse().click (header().nextButton);
        expectAllOn ("D4");
        mouse().click (header().previousButton);
        expectAllOn ("C3");
    }

    {
        SCOPED_TRACE ("Random");
        juce::StringArray picked;

        for (int i = 0; i < 16; ++i)
        {
            mouse().click (browser().bottomBar.randomButton);
            settle();
            picked.addIfNotAlreadyThere (currentName());
        }

        expectAllOn (currentName());
        EXPECT_TRUE (picked.contains ("B2") || picked.contains ("C3") || picked.contains ("E5")) << picked.joinIntoString (",");
    }

    {
        SCOPED_TRACE ("a program change");
        clickRow ("A1");
        assignSlot (0, "E5");
        programChange (0);
        expectAllOn ("E5");
        EXPECT_TRUE (container().alertManager.notifications.empty());
    }

    processor->releaseResources();
}
} // namespace
} // namespace vellix::test
