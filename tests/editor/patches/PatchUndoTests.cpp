// Undo and redo of patch loads in the running editor, after a restart as the Standalone and
// hosts make one (a new instance given the session back): the restored session starts with
// nothing to undo, and after every undo and redo of a load the header, the browser's patch
// information, the save form and the instance name the patch that plays.

#include "editor/window/EditorTestSupport.h"

#include "browser/Kortan_PatchBrowser.h"
#include "browser/VOReze_UPB_Alert.h"
#include "gui/CurrentModifiers.h"
#include "support/PeerMouse.h"

#include <map>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

/** What a patch sets: the cutoff and the drive. */
struct Sound
{
    float cutoff, drive;
};

const std::map<juce::String, Sound> patchSounds {
    { VellixAudioProcessor::startUpPatchName, { 700.0f, 0.1f } },
    { "Velvet Keys", { 1500.0f, 0.2f } },
    { "Glass Bell", { 3000.0f, 0.3f } },
    { "Soft Pad", { 5000.0f, 0.4f } },
    { "Night Choir", { 9000.0f, 0.5f } },
};

const juce::StringArray userPatches { "Soft Pad", "Night Choir" };

struct RestartCase
{
    const char* name;
    const char* patch; // loaded before the restart
    bool restoredOnAHostThread;
};

/** Patches of several sounds in the Factory and User folders, an editor opened and closed
    over instances made one after the other as across restarts, driven with clicks. */
class PatchesAcrossRestarts : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();

        // Without the pictures a message covers the view and takes its clicks.
        installBuiltPictures();

        const auto user = configHome.factoryPatchFolder().getSiblingFile ("User Patches");

        for (const auto& [name, sound] : patchSounds)
        {
            const auto folder = userPatches.contains (name) ? user : configHome.factoryPatchFolder();
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto patch = makePatchTree (name, "Init", { { ids::VCFFreq, juce::String (sound.cutoff) }, { ids::DistortionGain, juce::String (sound.drive) } });
            ASSERT_TRUE (PatchFile::writeFile (patch, folder.getChildFile (name + ".xml")));
        }
    }

    void TearDown() override
    {
        mouse.reset();
        EditorFixture::TearDown();
    }

    void openEditor()
    {
        open().setSize (1185, 10);
        settle();
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    void closeEditor()
    {
        mouse.reset();
        close();
    }

    Kortan_PatchBrowser& browser() { return container().gui.patchBrowser; }

    void click (juce::Component& c, juce::Point<float> at)
    {
        ASSERT_TRUE (c.isShowing()) << c.getName();
        mouse->click (c, at);
    }

    void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre().toFloat()); }

    void openBrowser()
    {
        if (! browser().isVisible())
            click (header().browseButton);

        ASSERT_TRUE (pumpUntil ([this]
                                { return browser().isShowing(); }));
    }

    /** A click on the patch's row in the browser's patch list. */
    void load (const juce::String& name)
    {
        auto& model = browser().libraryPanel.model;
        ASSERT_TRUE (pumpUntil ([&]
                                { return model.findPatchRow (name) >= 0; }))
            << name << " is not listed";

        auto& list = browser().libraryPanel.patchList.listBox;
        const auto row = list.getRowPosition (model.findPatchRow (name), true).toFloat();
        click (list, { row.getX() + 0.3f * row.getWidth(), row.getCentreY() });
        ASSERT_EQ (processor->getPatchManager().getCurrentPatchName(), name) << "the click loaded nothing";
    }

    /** The footer's buttons, pressed without waiting for anything the load left to do later. */
    bool undo()
    {
        const auto could = processor->getUndoManager().canUndo();
        click (footer().undoButton);
        return could;
    }

    void redo() { click (footer().redoButton); }

    float plain (const juce::String& id)
    {
        auto& parameter = *processor->getParameterTree().getParameter (id);
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    void expectSound (Sound sound)
    {
        EXPECT_NEAR (plain (ids::VCFFreq), sound.cutoff, 1.0f) << "the cutoff";
        EXPECT_NEAR (plain (ids::DistortionGain), sound.drive, 0.001f) << "the drive";
    }

    /** Every place that names the current patch names this one, the save form of a new
        instance given the session back included. */
    void expectNamed (const juce::String& name)
    {
        settle();
        EXPECT_EQ (header().paramDisplay->nameLabel.getText(), name) << "the header";
        EXPECT_EQ (processor->getPatchManager().copyCurrentMetadata()[nameID].toString(), name) << "the instance";
        EXPECT_EQ (processor->getProgramName (0), name) << "the host's program name";

        if (browser().isVisible())
        {
            EXPECT_EQ (browser().patchInfo.nameLabel.getText(), name) << "the patch information";

            EXPECT_EQ (browser().savePanel.boxes[SaveFormModel::nameBox].getText(), name) << "the save form";
        }
    }

    void restore (const juce::MemoryBlock& session, bool onAHostThread)
    {
        const auto restoreNow = [&]
        { processor->setStateInformation (session.getData(), (int) session.getSize()); };

        if (onAHostThread)
            runMessageLoopWhile (restoreNow);
        else
            restoreNow();

        settle();
    }

    juce::File fileOf (const juce::String& name) const
    {
        const auto factory = configHome.factoryPatchFolder();
        return (userPatches.contains (name) ? factory.getSiblingFile ("User Patches") : factory).getChildFile (name + ".xml");
    }

    /** The alert on show, once it is. */
    VOReze_UPB_Alert* shownAlert()
    {
        VOReze_UPB_Alert* alert = nullptr;
        pumpUntil ([&]
                   {
                       alert = browser().alertManager.getNewestAlert();
                       return alert != nullptr && alert->isShowing(); });
        return alert;
    }

    juce::String shownMessage()
    {
        auto* alert = shownAlert();
        return alert != nullptr ? alert->getMessage() : juce::String();
    }

    void clickAlertButton (const juce::String& text)
    {
        auto* alert = shownAlert();
        ASSERT_NE (alert, nullptr) << "no alert for " << text;

        for (auto* button : { &alert->button1, &alert->button2, &alert->button3 })
        {
            if (button->isShowing() && button->getButtonText() == text)
            {
                click (*button);
                ASSERT_TRUE (pumpUntil ([this, alert]
                                        { return browser().alertManager.getNewestAlert() != alert; }));
                settle();
                return;
            }
        }

        FAIL() << "no button " << text << " on: " << alert->getMessage();
    }

    /** The header's Save clicked with the command key held: a quick save. */
    /** Loads the case's patch, turns the drive, keeps the session and closes the editor; then
        quits and starts: a new instance, the session given back, then the editor. */
    void loadTurnAndRestart (const RestartCase& c, float driveValue)
    {
        load (c.patch);
        auto& drive = *processor->getParameterTree().getParameter (ids::DistortionGain);
        drive.setValueNotifyingHost (drive.convertTo0to1 (driveValue));
        juce::MemoryBlock session;
        processor->getStateInformation (session);
        closeEditor();

        createProcessor();
        restore (session, c.restoredOnAHostThread);
        openEditor();
    }

    void quickSave()
    {
        zandrel::gui::setCurrentModifiersSource ([]
                                                 { return juce::ModifierKeys (juce::ModifierKeys::commandModifier); });
        click (header().saveButton);
        zandrel::gui::setCurrentModifiersSource ({});
        settle();
    }

    std::unique_ptr<PeerMouse> mouse;
};

class UndoAfterARestart : public PatchesAcrossRestarts,
                          public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P (UndoAfterARestart, FindsNothingToUndoAndThenMovesBetweenTheLoadedPatches)
{
    const auto& c = GetParam();
    const Sound turned { patchSounds.at (c.patch).cutoff, 0.85f };

    // The first run: the patch loaded in the browser, the drive turned, the session kept.
    createProcessor();
    openEditor();
    openBrowser();
    loadTurnAndRestart (c, turned.drive);
    expectSound (turned);
    expectNamed (c.patch);

    {
        SCOPED_TRACE ("Undo right after the start");
        EXPECT_FALSE (undo()) << "the restored session has something to undo";
        expectSound (turned);
        expectNamed (c.patch);
    }

    openBrowser();
    expectNamed (c.patch);
    EXPECT_FALSE (undo()) << "opening the browser left something to undo";

    load ("Glass Bell");
    load ("Night Choir");

    const struct
    {
        const char* press;
        bool undoes;
        juce::String named;
        Sound sound;
    } steps[] = {
        { "Undo", true, "Glass Bell", patchSounds.at ("Glass Bell") },
        { "Redo", false, "Night Choir", patchSounds.at ("Night Choir") },
        { "Undo", true, "Glass Bell", patchSounds.at ("Glass Bell") },
        { "Undo", true, c.patch, turned }, // back to the session as it came back
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.press) + " to " + step.named);

        if (step.undoes)
            EXPECT_TRUE (undo()) << "nothing to undo";
        else
            redo();

        expectSound (step.sound);
        expectNamed (step.named);
    }

    EXPECT_FALSE (processor->getUndoManager().canUndo()) << "undo reaches back before the restore";
}

const auto restartCases = ::testing::Values (RestartCase { "FactoryPatchOnTheMessageThread", "Velvet Keys", false },
                                             RestartCase { "FactoryPatchOnAHostThread", "Velvet Keys", true },
                                             RestartCase { "UserPatchOnTheMessageThread", "Soft Pad", false },
                                             RestartCase { "UserPatchOnAHostThread", "Soft Pad", true });

const auto restartCaseName = [] (const ::testing::TestParamInfo<RestartCase>& info)
{ return std::string (info.param.name); };

INSTANTIATE_TEST_SUITE_P (Sessions, UndoAfterARestart, restartCases, restartCaseName);

// After a restart the patch that plays is the session's, and so is the file a quick save
// writes, with nothing typed: not the start-up patch's, which the new instance loaded before
// the session came.
class QuickSaveAfterARestart : public PatchesAcrossRestarts,
                               public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P (QuickSaveAfterARestart, WritesTheRestoredPatchsOwnFileAndARefusalNamesIt)
{
    const auto& c = GetParam();
    const auto ownFile = fileOf (c.patch);
    const auto startUpFile = fileOf (VellixAudioProcessor::startUpPatchName);
    const auto startUpText = startUpFile.loadFileAsString();
    const auto turnedDrive = 0.85f;

    createProcessor();
    openEditor();
    openBrowser();
    EXPECT_EQ (browser().savePanel.boxes[SaveFormModel::nameBox].getText(), "Untitled") << "a new instance given no session";
    loadTurnAndRestart (c, turnedDrive);
    openBrowser();
    expectNamed (c.patch);

    {
        SCOPED_TRACE ("its file holds another patch now: the refusal names that file");
        const auto kept = ownFile.loadFileAsString();
        ASSERT_TRUE (PatchFile::writeFile (makePatchTree ("Someone Else", "Init", {}), ownFile));
        quickSave();
        EXPECT_EQ (shownMessage(), "'" + ownFile.getFullPathName() + "'\nThis file no longer holds the patch '" + c.patch + "', so it has not been overwritten.");
        clickAlertButton ("OK");
        ASSERT_TRUE (ownFile.replaceWithText (kept));
    }

    {
        SCOPED_TRACE ("nothing typed: the quick save writes the restored sound into the patch's own file");
        quickSave();
        EXPECT_TRUE (shownMessage().startsWith ("This action will overwrite the currently selected patch.")) << shownMessage();
        clickAlertButton ("OK");

        const auto written = PatchFile::readFile (ownFile);
        EXPECT_EQ (written.getChildWithName (metaDataID)[nameID].toString(), c.patch);
        const auto storedDrive = written.getChildWithName (paramDataID).getChildWithProperty (PatchFile::idID, ids::DistortionGain)[PatchFile::valueID];
        EXPECT_NEAR ((float) storedDrive, turnedDrive, 0.001f);
        EXPECT_EQ (startUpFile.loadFileAsString(), startUpText) << "the start-up patch's file is untouched";
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions, QuickSaveAfterARestart, restartCases, restartCaseName);

// A host may give the session to an instance whose editor is open already: a save form nobody
// has touched follows, one the user has typed into stays.
TEST_F (PatchesAcrossRestarts, ASessionGivenToAnOpenEditorFillsAnUntouchedSaveFormOnly)
{
    createProcessor();
    openEditor();
    openBrowser();
    load ("Soft Pad");
    juce::MemoryBlock session;
    processor->getStateInformation (session);
    closeEditor();

    for (const auto typed : { false, true })
    {
        SCOPED_TRACE (typed ? "a typed form" : "an untouched form");
        createProcessor();
        openEditor();
        openBrowser();
        auto& nameBox = browser().savePanel.boxes[SaveFormModel::nameBox];
        ASSERT_EQ (nameBox.getText(), "Untitled");

        if (typed)
        {
            click (header().saveButton);
            click (nameBox);
            editor->getPeer()->handleKeyPress (juce::KeyPress ('!', {}, '!'));
            settle();
            ASSERT_NE (nameBox.getText(), "Untitled") << "the typing reached nothing";
        }

        const auto before = nameBox.getText();
        restore (session, false);
        EXPECT_EQ (processor->getPatchManager().getCurrentPatchName(), "Soft Pad");
        EXPECT_EQ (nameBox.getText(), typed ? before : juce::String ("Soft Pad"));
        closeEditor();
    }
}

// A collection deleted while undo could still bring back one of its patches and redo another:
// its files are in the trash, so the deletion leaves nothing to undo or redo, and Undo and Redo
// leave the patch that plays, named as it is.
TEST_F (PatchesAcrossRestarts, ADeletedCollectionLeavesNothingToUndoOrRedo)
{
    const auto bell = fileOf ("Glass Bell");
    const auto bellSound = patchSounds.at ("Glass Bell");
    const auto pad = fileOf ("Soft Pad");
    const auto padSound = patchSounds.at ("Soft Pad");
    ASSERT_TRUE (PatchFile::writeFile (makePatchTree ("Glass Bell", "Bells", { { ids::VCFFreq, juce::String (bellSound.cutoff) }, { ids::DistortionGain, juce::String (bellSound.drive) } }), bell));
    ASSERT_TRUE (PatchFile::writeFile (makePatchTree ("Soft Pad", "Bells", { { ids::VCFFreq, juce::String (padSound.cutoff) }, { ids::DistortionGain, juce::String (padSound.drive) } }), pad));

    createProcessor();
    openEditor();
    openBrowser();
    load ("Glass Bell");
    load ("Night Choir");
    load ("Soft Pad");
    ASSERT_TRUE (undo());
    expectNamed ("Night Choir");
    ASSERT_TRUE (processor->getUndoManager().canRedo());

    {
        SCOPED_TRACE ("the collection deleted on the add-collection page");
        click (browser().libraryPanel.addCollectionButton);
        auto& panel = browser().addCollectionMenu.importExportPanel;
        ASSERT_TRUE (panel.isShowing());
        const auto row = panel.exportListTree.indexOf (panel.exportListTree.getChildWithName ("Bells"));
        ASSERT_GE (row, 0);
        click (panel.exportListBox, panel.exportListBox.getRowPosition (row, true).getCentre().toFloat());
        click (panel.deleteButton);
        clickAlertButton ("Delete");
        // The files go to the trash on the deletion's task, behind its progress alert.
        ASSERT_TRUE (pumpUntil ([&panel]
                                { return ! panel.deleteTask.isRunInProgress(); }));
        settle();
        ASSERT_FALSE (bell.exists());
        ASSERT_FALSE (pad.exists());
        ASSERT_FALSE (processor->getPatchManager().metadataLibrary->libraryTree.getChildWithProperty (nameID, "Glass Bell").isValid());
        expectSound (patchSounds.at ("Night Choir"));
        expectNamed ("Night Choir");
    }

    EXPECT_FALSE (processor->getUndoManager().canUndo());
    EXPECT_FALSE (processor->getUndoManager().canRedo());

    for (const auto browserShown : { true, false })
    {
        if (browser().isVisible() != browserShown)
            click (header().browseButton);

        for (const auto* press : { "Redo", "Undo" })
        {
            SCOPED_TRACE (juce::String (press) + (browserShown ? " with the browser shown" : " with the browser closed"));

            if (juce::String (press) == "Undo")
                EXPECT_FALSE (undo()) << "something to undo";
            else
                redo();

            expectSound (patchSounds.at ("Night Choir"));
            expectNamed ("Night Choir");
        }
    }
}
} // namespace
} // namespace vellix::test
