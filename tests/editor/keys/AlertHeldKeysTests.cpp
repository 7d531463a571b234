// The patch keys under the window's alerts, pressed as the system gives them: while a question
// or a progress alert of the browser or of the editor is up, from the moment it is made, the
// previous and next patch keys load nothing, as a click would not, and once it has closed they
// step again; a notice in the corner holds nothing. The quick-save question writes the patch it
// was asked for or nothing at all.

#include "editor/window/EditorTestSupport.h"

#include "browser/VOReze_UPB_Alert.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "support/BridgeDelivery.h"
#include "support/OpenMenuKeys.h"
#include "support/PeerMouse.h"

namespace vellix::test
{
namespace
{
namespace IDs = PerUserBrowserState::IDs;

/** The editor with its browser open over a library listing P1, P2, P3 (A to Z), on P2. */
class AlertHeldKeys : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        installBuiltPictures();
        writePatch (VellixAudioProcessor::startUpPatchName);

        for (const auto* name : { "P1", "P2", "P3" })
            writePatch (name);

        createProcessor();
        ASSERT_TRUE (pumpUntil ([this]
                                { return manager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "P3").isValid(); }));
        manager().getPerUserState()->getChildWithName (IDs::PatchSortState).setProperty (IDs::id, 1, nullptr);

        open();
        settle();
        mouse = std::make_unique<PeerMouse> (*editor);

        if (! browser().isVisible())
            mouse->click (header().browseButton);

        ASSERT_TRUE (pumpUntil ([this]
                                { return browser().isShowing(); }));
        clickRow ("P2");
        ASSERT_EQ (currentName(), "P2");
    }

    void TearDown() override
    {
        // A refresh held by a test that stopped early must end for the window to close.
        refreshGate.signal();
        mouse.reset();
        EditorFixture::TearDown();
    }

    Kortan_PatchBrowser& browser() { return container().gui.patchBrowser; }
    VOReze_UniversalPatchManager& manager() { return processor->getPatchManager(); }
    juce::String currentName() { return manager().currentMetadata[nameID].toString(); }

    /** A click on the row, which also gives the patch list the keys, as a user's click does. */
    void clickRow (const juce::String& name)
    {
        auto& list = browser().libraryPanel.patchList;
        const auto row = browser().libraryPanel.model.findPatchRow (name);
        ASSERT_GE (row, 0) << name;
        mouse->click (list.listBox, list.listBox.getRowPosition (row, true).toFloat().getCentre().withX (40.0f));
        settle();
    }

    void press (int key, juce::ModifierKeys modifiers)
    {
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress (juce::KeyPress (key, modifiers, 0));
    }

    /** Ctrl+Down, Ctrl+Up, and the list's own Down and Up, each of which leaves the current
        patch as it is. A step loads at once, so each key is checked before the next, all in one
        turn of the message loop (an alert just made stays off screen meanwhile). */
    void expectEveryPatchKeyToLeave (const juce::String& name)
    {
        for (const auto modifiers : { juce::ModifierKeys (juce::ModifierKeys::commandModifier), juce::ModifierKeys() })
            for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::upKey })
            {
                press (key, modifiers);
                EXPECT_EQ (currentName(), name) << (key == juce::KeyPress::downKey ? "down" : "up")
                                                << (modifiers.isCommandDown() ? " with the command key" : "");
            }

        settle();
        EXPECT_EQ (currentName(), name);
    }

    /** Once an alert has closed: Ctrl+Down steps to `below`, and Ctrl+Up back to `above`. */
    void expectTheCommandKeysToStep (const juce::String& below, const juce::String& above)
    {
        press (juce::KeyPress::downKey, juce::ModifierKeys::commandModifier);
        settle();
        EXPECT_EQ (currentName(), below) << "after the alert closed";
        press (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier);
        settle();
        EXPECT_EQ (currentName(), above) << "after the alert closed";
    }

    /** The browser's refresh runs its scan only once the gate opens. */
    void holdRefreshAtTheGate()
    {
        auto& task = browser().libraryPanel.refreshTask;
        task.runTask = [this, scan = task.runTask]
        {
            refreshGate.wait();
            scan();
        };
    }

    void programChangeTo (const juce::String& name)
    {
        manager().getPerUserState()->getChildWithName (IDs::ProgChangeSlots).getChild (0).setProperty (IDs::assigned_patch, name, nullptr);
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
        audio.clear();
        processor->processBlock (audio, midi);
        deliverToMessageThread (*processor);
        settle();
    }

    static bool isUp (VOReze_UPB_Alert* alert) { return alert != nullptr && alert->isShowing() && alert->isCurrentlyModal(); }

    std::unique_ptr<PeerMouse> mouse;
    juce::WaitableEvent refreshGate { true };
};

TEST_F (AlertHeldKeys, UnderAnAlertThePatchKeysLoadNothingAndAfterItTheyStepAgain)
{
    auto& browserAlerts = browser().alertManager;
    auto& editorAlerts = container().alertManager;

    const struct
    {
        const char* what;
        VOReze_UPB_AlertManager& alerts;
        std::function<void()> raise;
        std::function<void()> close;
    } cases[] = {
        { "a question of the browser", browserAlerts,
          [this]
          { browser().libraryPanel.clearProgramChangesButton.onClick(); },
          [&]
          { mouse->click (browserAlerts.getNewestAlert()->button2); } },
        { "the browser's progress alert while it refreshes the library", browserAlerts,
          [this]
          {
              refreshGate.reset();
              holdRefreshAtTheGate();
              browser().libraryPanel.refreshButton.onClick();
          },
          [this]
          {
              refreshGate.signal();
              ASSERT_TRUE (pumpUntil ([this]
                                      { return ! browser().libraryPanel.refreshTask.isRunInProgress() && ! manager().metadataLibrary->hasBackgroundWork(); }));
          } },
        { "the quick-save question", browserAlerts,
          [this]
          { browser().doQuickSave(); },
          [&]
          { mouse->click (browserAlerts.getNewestAlert()->button3); } },
        { "a question of the editor", editorAlerts,
          [this]
          { footer().clearMappingsButton.onClick(); },
          [&]
          { mouse->click (editorAlerts.getNewestAlert()->button2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickRow ("P2");
        ASSERT_EQ (currentName(), "P2");

        c.raise();
        ASSERT_NE (c.alerts.getNewestAlert(), nullptr);

        {
            // Made, not yet on screen: the list still has the keys.
            SCOPED_TRACE ("before the alert shows");
            expectEveryPatchKeyToLeave ("P2");
        }

        ASSERT_TRUE (pumpUntil ([&]
                                { return isUp (c.alerts.getNewestAlert()); }));

        {
            SCOPED_TRACE ("while the alert shows");
            expectEveryPatchKeyToLeave ("P2");
        }

        c.close();
        ASSERT_TRUE (pumpUntil ([&]
                                { return c.alerts.notifications.empty(); }));
        settle();
        expectTheCommandKeysToStep ("P3", "P2");
    }

    {
        SCOPED_TRACE ("a notice in the corner");
        editorAlerts.showNotification ("WARNING", "Only a notice");
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! editorAlerts.notifications.empty() && editorAlerts.notifications.back()->isShowing(); }));
        press (juce::KeyPress::downKey, juce::ModifierKeys::commandModifier);
        settle();
        EXPECT_EQ (currentName(), "P3");
    }
}

/** As AlertHeldKeys, with the user's collection "Old" in the User folder, and the editor in a
    window of the host's, as a plug-in's is (the Standalone's too): keys no component holds go
    to that window, not to the editor's commands. */
class AlertHeldKeysInAHostWindow : public AlertHeldKeys
{
protected:
    void SetUp() override
    {
        const auto userFolder = configHome.factoryPatchFolder().getSiblingFile ("User Patches");
        ASSERT_TRUE (userFolder.createDirectory().wasOk());

        for (const auto* name : { "Song 1", "Song 2" })
            ASSERT_TRUE (PatchFile::writeFile (makePatchTree (name, "Old", { { ParameterIDs::VCFFreq, "300" } }),
                                               userFolder.getChildFile (juce::String (name) + ".xml")));

        AlertHeldKeys::SetUp();
        ASSERT_TRUE (pumpUntil ([this]
                                { return manager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "Song 2").isValid(); }));

        editor->removeFromDesktop();
        hostWindow.setBounds (editor->getBounds());
        editor->setTopLeftPosition (0, 0);
        hostWindow.addAndMakeVisible (*editor);
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        settle();
        ASSERT_TRUE (browser().isShowing());
        clickRow ("Song 1");
        ASSERT_EQ (currentName(), "Song 1");
    }

    void TearDown() override
    {
        AlertHeldKeys::TearDown();
        hostWindow.removeFromDesktop();
    }

    void typeIntoTheFocusedBox (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            editor->getPeer()->handleKeyPress (juce::KeyPress (0, {}, *p));
    }

    /** Right-click on the collection, "Rename" from its menu, a new name typed into the box
        (clicked first) and "Confirm" clicked; returns once the rename has ended. */
    void renameThroughTheMenu (const juce::String& collection, const juce::String& typed)
    {
        auto& alerts = browser().alertManager;
        auto& list = browser().libraryPanel.collectionList;
        const auto row = list.model.findRow (collection);
        ASSERT_GT (row, 0);
        mouse->rightClick (list.listBox, list.listBox.getRowPosition (row, true).getCentre().toFloat());
        ASSERT_TRUE (pickInOpenMenuWithKeys (1));
        ASSERT_TRUE (pumpUntil ([&]
                                { return isUp (alerts.getNewestAlert()) && alerts.getNewestAlert()->getTitle() == "RENAME COLLECTION"; }));

        auto* question = alerts.getNewestAlert();
        auto& box = *question->textBox;
        mouse->click (box);
        ASSERT_TRUE (box.hasKeyboardFocus (true));
        box.selectAll();
        typeIntoTheFocusedBox (typed);
        ASSERT_EQ (box.getText(), typed);
        mouse->click (question->button1);

        ASSERT_TRUE (pumpUntil ([&]
                                { return alerts.notifications.empty() && ! manager().metadataLibrary->hasBackgroundWork(); }));
        settle();
        ASSERT_GT (list.model.findRow (typed), 0) << "renamed";
    }

    juce::Component hostWindow;
};

// The keys had by a component that went while an alert showed come back to the patch keys at
// once: after a collection rename (its question's text box goes with the question, and a
// progress alert follows), and after a question over a text box deleted or hidden meanwhile.
TEST_F (AlertHeldKeysInAHostWindow, AfterAnAlertWhoseKeyHolderWentThePatchKeysStepWithoutAClick)
{
    enum class Holder
    {
        deleted,
        hidden
    };

    const auto stepsAtOnce = [this]
    {
        ASSERT_TRUE (browser().alertManager.notifications.empty());
        expectTheCommandKeysToStep ("Song 2", "Song 1");
    };

    {
        SCOPED_TRACE ("a collection rename");
        renameThroughTheMenu ("Old", "New");
        ASSERT_EQ (currentName(), "Song 1");
        stepsAtOnce();
    }

    for (const auto holder : { Holder::deleted, Holder::hidden })
    {
        SCOPED_TRACE (holder == Holder::deleted ? "a question over a text box deleted meanwhile" : "a question over a text box hidden meanwhile");
        clickRow ("Song 1");

        // A text box of the browser has the keys, as the user clicked it.
        auto box = std::make_unique<juce::TextEditor>();
        browser().addAndMakeVisible (*box);
        box->setBounds (10, 10, 200, 30);
        mouse->click (*box);
        ASSERT_TRUE (box->hasKeyboardFocus (true));

        auto& alerts = browser().alertManager;
        browser().libraryPanel.clearProgramChangesButton.onClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return isUp (alerts.getNewestAlert()); }));

        if (holder == Holder::deleted)
            box.reset();
        else
            box->setVisible (false);

        mouse->click (alerts.getNewestAlert()->button2);
        ASSERT_TRUE (pumpUntil ([&]
                                { return alerts.notifications.empty(); }));
        settle();
        stepsAtOnce();
    }
}

TEST_F (AlertHeldKeys, TheQuickSaveQuestionWritesOnlyThePatchItWasAskedFor)
{
    const auto folder = configHome.factoryPatchFolder();

    const auto bytesOf = [&]
    {
        std::map<juce::String, juce::MemoryBlock> bytes;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
            file.loadFileAsData (bytes[file.getFileName()]);

        return bytes;
    };

    const struct
    {
        const char* what;
        bool hostLoadsAnother;
        int answer; // 0 OK, 1 OK & Hide
    } cases[] = {
        { "OK after the host loaded another patch", true, 0 },
        { "OK & Hide after the host loaded another patch", true, 1 },
        { "OK with the patch as it was", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickRow ("P2");
        ASSERT_EQ (currentName(), "P2");
        const auto before = bytesOf();
        ASSERT_EQ (before.size(), 4u);

        auto& alerts = browser().alertManager;
        browser().doQuickSave();
        ASSERT_TRUE (pumpUntil ([&]
                                { return isUp (alerts.getNewestAlert()); }));
        ASSERT_EQ (alerts.getNewestAlert()->button2.getButtonText(), "OK & Hide");

        if (c.hostLoadsAnother)
        {
            programChangeTo ("P3");
            ASSERT_EQ (currentName(), "P3");
        }

        auto* question = alerts.getNewestAlert();
        mouse->click (c.answer == 0 ? question->button1 : question->button2);
        settle();
        manager().metadataLibrary->finishBackgroundWork();
        const auto after = bytesOf();

        if (c.hostLoadsAnother)
        {
            EXPECT_TRUE (after == before) << "a patch file was rewritten";

            auto* told = alerts.getNewestAlert();
            ASSERT_NE (told, nullptr) << "the user was not told";
            ASSERT_TRUE (pumpUntil ([&]
                                    { return isUp (told); }));
            EXPECT_EQ (told->getTitle(), "WARNING");
            EXPECT_TRUE (told->getMessage().contains ("nothing has been saved")) << told->getMessage();
            mouse->click (told->button1);
        }
        else
        {
            for (const auto& [name, bytes] : before)
                EXPECT_EQ (after.at (name) != bytes, name == "P2.xml") << name;
        }

        ASSERT_TRUE (pumpUntil ([&]
                                { return alerts.notifications.empty(); }));
        settle();
    }
}
} // namespace
} // namespace vellix::test
