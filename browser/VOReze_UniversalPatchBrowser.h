#pragma once

#include "browser/AuditionNote.h"
#include "browser/BrowserFileServices.h"
#include "browser/BrowserLayout.h"
#include "browser/LibraryReports.h"
#include "browser/PatchMetadataActions.h"
#include "browser/PatchSaveActions.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "gui/Logos.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "browser/VOReze_UPB_MacroSection.h"
#include "gui/CurrentModifiers.h"
#include "patchlibrary/CollectionRename.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

/** The patch browser: the library, save and add-collection pages, the bottom bar, the patch
    information and the macro section, wired together. It switches between load and save mode
    and the add-collection menu, keeps its interface state in the patch manager's
    `GUIProperties` (so a reopened editor finds the browser as it was left) and carries out
    the actions that write patch files. Message thread only. A collection rename belongs to
    the patch manager, which runs its file work on the rename task's thread and finishes it
    even when this window closes; the browser shows its progress and follows its end. */
template <typename PatchLibrary, typename BottomBar, typename PatchInfo, typename AddCollectionMenu, typename Saving>
class VOReze_UniversalPatchBrowser : public juce::Component,
                                     private CollectionRename::Listener,
                                     private VOReze_UniversalPatchManager::Listener
{
public:
    /** The file services answer the browser's dialogs and trash; tests pass scripted ones. */
    explicit VOReze_UniversalPatchBrowser (VOReze_UniversalPatchManager& manager,
                                           BrowserFileServices& fileServices = BrowserFileServices::getDefault())
        : perUserState (manager.getPerUserState())
        , alertManager (*this)
        , patchManager (manager)
        , metadataLibrary (manager.metadataLibrary.get())
        , directories (manager.currentDirectories)
        , guiProperties (sharedGuiProperties (manager))
        , macroSection (metadataLibrary)
        , patchInfo (metadataLibrary)
        , libraryPanel (directories, manager, guiProperties, alertManager, fileServices)
        , savePanel (guiProperties, manager, alertManager, fileServices)
        , addCollectionMenu (manager, manager.currentDirectories, manager.defaultDirectories, guiProperties, metadataLibrary,
                             metadataLibrary->libraryFile, alertManager, fileServices)
        , files (fileServices)
        , saveActionsHelper (manager)
        , audition (manager.auditionKeyboardState)
        , collectionRename (*manager.collectionRename)
        , renameTask (collectionRename.task)
    {
        setLookAndFeel (&lookAndFeel);
        alertManager.lookAndFeel = &lookAndFeel;
        alertManager.keyHolder = [this]() -> juce::Component*
        { return &libraryPanel.patchList; };
        setOpaque (true);

        addAndMakeVisible (patchInfo);
        patchInfo.setOpaque (true);
        addAndMakeVisible (macroSection);

        addAndMakeVisible (libraryPanel);
        libraryPanel.patchList.updatePaintedPatchRow (metadataLibrary->selectedNode[nameID].toString());
        libraryPanel.patchList.onPatchDoubleClicked = [this]
        { bottomBar.closeButton.triggerClick(); };
        libraryPanel.onFavouriteChanged = [this] (bool favourite, juce::ValueTree& entry)
        { setPatchFavState (favourite, entry); };
        libraryPanel.onAlphaChanged = [this] (int rank, juce::ValueTree& entry)
        { setPatchAlphaState (rank, entry); };
        libraryPanel.onRefreshed = [this]
        {
            // The library changed under the form (a Refresh, another instance's change taken
            // in): what the user is filling in stays, tags typed but not yet saved included.
            savePanel.setSaveMenuVTs (true);
            addCollectionMenu.importExportPanel.populateList();
        };
        libraryPanel.collectionList.onRenameCollection = [this] (juce::String newName, juce::String oldName)
        { renameCollection (newName, oldName); };

        addAndMakeVisible (bottomBar);
        bottomBar.setOpaque (true);

        if ((bool) (*guiProperties)[PerUserBrowserState::IDs::saveMenuVisible])
            bottomBar.showSaveMenuBar();
        else if ((bool) (*guiProperties)[PerUserBrowserState::IDs::addCollectionVisible])
            bottomBar.showAddColMenuBar();
        else
            bottomBar.showLoadMenuBar();

        bottomBar.prevButton.onClick = [this]
        { libraryPanel.patchList.selectPrev (false); };
        bottomBar.nextButton.onClick = [this]
        { libraryPanel.patchList.selectNext (false); };
        bottomBar.randomButton.onClick = [this]
        { loadRandomPatch(); };
        bottomBar.auditionButton.onStateChange = [this]
        {
            if (bottomBar.auditionButton.getState() == juce::Button::buttonDown)
            {
                if (audition.getSoundingNote() < 0)
                    audition.press (patchManager.auditionNote);
            }
            else
            {
                audition.release();
            }
        };
        bottomBar.noteSlider.setValue (patchManager.auditionNote, juce::sendNotificationAsync);
        bottomBar.noteSlider.onValueChange = [this]
        { patchManager.auditionNote = (int) bottomBar.noteSlider.getValue(); };
        bottomBar.progChangeButton.onClick = [this]
        { toggleProgramChange(); };
        bottomBar.saveButton.onClick = [this]
        {
            if (bottomBar.saveButton.quickSaveMode)
                doQuickSave();
            else
                doSaveAs();
        };
        bottomBar.clearBoxesButton.onClick = [this]
        { savePanel.clearTextBoxes(); };
        bottomBar.closeButton.onClick = [this]
        {
            if (onClose != nullptr)
                onClose();
        };
        bottomBar.initPatchButton.onClick = [this]
        {
            if (onInitPatch != nullptr)
                onInitPatch();
        };

        addChildComponent (savePanel);
        savePanel.setOpaque (true);
        savePanel.setVisible ((bool) (*guiProperties)[PerUserBrowserState::IDs::saveMenuVisible]);
        savePanel.refreshButton.onClick = [this]
        { libraryPanel.refreshTask.launchThread (0); };
        savePanel.folderButton.onClick = [this]
        { openAddCollectionMenu(); };
        savePanel.onSaveLocationChanged = [this] (juce::String path)
        { addCollectionMenu.saveLocationLabel.setText ("Save Location: " + path, juce::sendNotificationAsync); };

        addChildComponent (addCollectionMenu);
        addCollectionMenu.setOpaque (true);
        addCollectionMenu.setVisible ((bool) (*guiProperties)[PerUserBrowserState::IDs::addCollectionVisible] && ! (bool) (*guiProperties)[PerUserBrowserState::IDs::saveMenuVisible]);
        addCollectionMenu.bottomBar = &bottomBar;
        addCollectionMenu.savePanel = &savePanel;
        libraryPanel.addCollectionButton.onClick = [this]
        { openAddCollectionMenu(); };
        addCollectionMenu.onMenuClosed = [this]
        { closeAddCollectionMenu(); };
        addCollectionMenu.importExportPanel.onImportFinished = [this] (int imported, int invalid, int duplicates)
        { showImportAlert (imported, invalid, duplicates); };
        libraryPanel.collectionList.onExportCollection = [this] (juce::String name)
        {
            addCollectionMenu.importExportPanel.selectedCollection = name;
            addCollectionMenu.importExportPanel.exportCollection (true);
        };

        logo.setName ("zdLogo");
        logo.setImage (Logos::getLogo());
        addAndMakeVisible (logo);
        border.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (border);

        // Show the current patch without loading it again. Opening the editor is no step to
        // undo: an undo right after it would load the patch marked before.
        metadataLibrary->markSelected (patchManager.currentMetadata[nameID].toString());
        metadataLibrary->selectedNode = metadataLibrary->libraryTree.getChildWithProperty (selectedID, true);
        auto selected = metadataLibrary->selectedNode;
        // A current patch the library does not hold (a session's, whose file has gone) leaves
        // no row highlighted, rather than the row of the patch the library chose before.
        libraryPanel.patchList.followCurrentPatch (selected);

        // The save form is the one kept in the interface state ("Untitled" in a new instance,
        // as it was left otherwise); choosing a patch fills it.
        if ((bool) selected[selectedID])
        {
            macroSection.setLabels (selected);
            patchInfo.setDisplay (selected);
        }

        fillNewFormFromSession();

        // A rename started in an editor closed since shows its progress here, and one that
        // ended meanwhile says what it could not rename.
        collectionRename.listeners.add (this);
        renameTask.setAlertHost (&alertManager);

        if (const auto outcome = collectionRename.takeUnheardOutcome())
            reportRenameOutcome (*outcome);

        patchManager.listeners.add (this);
    }

    ~VOReze_UniversalPatchBrowser() override
    {
        patchManager.listeners.remove (this);

        // A rename under way goes on without this window: the patch manager finishes it.
        collectionRename.listeners.remove (this);

        if (renameTask.getAlertHost() == &alertManager)
            renameTask.setAlertHost (nullptr);

        audition.release();
        setLookAndFeel (nullptr);
    }

    /** @returns false when Init cannot load: then nothing changes and the browser says why. */
    virtual bool loadInitPatch()
    {
        // Chosen like any other patch: when it cannot load, nothing moves and the user is told why.
        if (const auto why = LibraryReports::whyCannotLoad (*metadataLibrary, InitID.toString()); why.isNotEmpty())
        {
            warn ("\"" + InitID.toString() + "\" cannot be used: " + why);
            return false;
        }

        savePanel.clearTextBoxes();

        for (auto* list : { &savePanel.form.collection, &savePanel.form.category, &savePanel.form.types, &savePanel.form.timbres })
            list->setToNoTag();

        savePanel.formTree.removeProperty (alphaID, nullptr);
        savePanel.formTree.setProperty (favID, "0", nullptr);

        for (int c = 0; c < LibraryFilterModel::numFilterColumns; ++c)
            libraryPanel.model.getColumn ((LibraryFilterModel::Column) c).setToValue (0, true);

        metadataLibrary->selectPatch (InitID.toString(), true);
        return true;
    }

    void showLoadMenu (bool closeAddCollectionMenu)
    {
        savePanel.setVisible (false);
        guiProperties->setProperty (PerUserBrowserState::IDs::saveMenuVisible, false, nullptr);
        bottomBar.showLoadMenuBar();

        if (closeAddCollectionMenu)
        {
            addCollectionMenu.setVisible (false);
            guiProperties->setProperty (PerUserBrowserState::IDs::addCollectionVisible, false, nullptr);
            return;
        }

        addCollectionMenu.setVisible ((bool) (*guiProperties)[PerUserBrowserState::IDs::addCollectionVisible]);

        if (addCollectionMenu.isVisible())
            bottomBar.showAddColMenuBar();
    }

    void showSaveMenu()
    {
        savePanel.setVisible (true);
        guiProperties->setProperty (PerUserBrowserState::IDs::saveMenuVisible, true, nullptr);
        bottomBar.showSaveMenuBar();
        addCollectionMenu.setVisible (false);
        savePanel.refreshListboxes();
    }

    bool isSaveMenuVisible() const { return (bool) (*guiProperties)[PerUserBrowserState::IDs::saveMenuVisible]; }

    /** Shown, the browser shows what other instances on this data folder (other tracks of the
        song) stored since: their favourites, ranks, saves and deletions. It also tells of a
        store that failed while no browser showed (a first start's in a host that has not shown
        the editor yet, or one while the editor or the browser was closed), once. */
    void visibilityChanged() override
    {
        if (! isVisible())
            return;

        metadataLibrary->takeInInBackground();

        // Asked once the editor has settled whether the browser stays open (it is made visible
        // before the header applies its state): an alert over a browser hidden meanwhile would
        // hide it again as it closes.
        juce::Component::SafePointer<VOReze_UniversalPatchBrowser> safe (this);
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr && safe->isVisible())
                                                 safe->libraryPanel.sayIfLibraryNotStored(); });
    }

    void setFontSize (float multiplier)
    {
        if (dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()) != nullptr)
            UPB_StyleSheet::fontSizeMultiplier = multiplier;

        repaint();
        addCollectionMenu.directoryList.triggerAsyncUpdate();
        addCollectionMenu.importExportPanel.exportListBox.triggerAsyncUpdate();
        savePanel.refreshListboxes();

        for (auto& box : savePanel.boxes)
            box.triggerAsyncUpdate();

        for (auto& field : savePanel.addFields)
            field.triggerAsyncUpdate();

        for (auto* list : { &libraryPanel.collectionList, &libraryPanel.categoryList, &libraryPanel.typesList, &libraryPanel.timbresList })
            list->triggerAsyncUpdate();

        libraryPanel.patchList.triggerAsyncUpdate();
        libraryPanel.programChangeList.triggerAsyncUpdate();
        libraryPanel.patchHeader.searchBox.triggerAsyncUpdate();
        patchInfo.triggerAsyncUpdate();

        applyPopupItemHeights();
        macroSection.triggerAsyncUpdate();
    }

    float getFontSize() const noexcept { return UPB_StyleSheet::fontSizeMultiplier; }

    /** The editor's scale: every popup's items take their height through it. */
    void setPopupTransform (juce::AffineTransform transform)
    {
        popupTransform = transform;
        applyPopupItemHeights();
    }

    juce::AffineTransform getPopupTransform() const noexcept { return popupTransform; }

    void selectPrev (bool) { libraryPanel.patchList.selectPrev (false); }
    void selectNext (bool) { libraryPanel.patchList.selectNext (false); }
    void populatePatchListbox (bool) { libraryPanel.model.refreshPatchList(); }

    //==============================================================================
    // Saving

    void doQuickSave()
    {
        if (! alertManager.notifications.empty())
            return;

        const auto problem = saveActionsHelper.checkQuickSave (savePanel.formTree);

        if (problem == PatchSaveActions::Problem::notThisPatch)
        {
            warnCurrentFileNotOverwritten();
            return;
        }

        if (problem == PatchSaveActions::Problem::fileNotFound)
        {
            warn ("'" + patchManager.currentPatchPath + "'\nFile not found");
            return;
        }

        if (problem == PatchSaveActions::Problem::nameMismatch)
        {
            const auto current = patchManager.currentMetadata[nameID].toString();
            auto typed = savePanel.formTree[nameID].toString();
            warn ("Could not find file to overwrite.\nIf you want to create a new patch, press Save without the " + zandrel::gui::commandKeyName() + " key.\n"
                  "The current patch '"
                  + current + ".xml' does not match '" + (typed.isEmpty() ? juce::String (" ") : typed) + "'");
            return;
        }

        auto confirmation = perUserState->getChildWithName (PerUserBrowserState::IDs::QsConfimationState);

        if (! confirmation.isValid() || ! (bool) confirmation[PerUserBrowserState::IDs::state])
        {
            saveActions (saveActionsHelper.currentFile().getParentDirectory().getFullPathName(), true);
            return;
        }

        // The answer is for this patch: a program change from the host can load another
        // while the question is open, and its file must not take the other's sound.
        const auto askedFor = saveActionsHelper.currentFile();
        const auto askedForName = patchManager.currentMetadata[nameID].toString();
        juce::Component::SafePointer<VOReze_UniversalPatchBrowser> safe (this);
        alertManager.createAndShowAlert ([safe, askedFor, askedForName] (int answer)
                                         {
                                             if (safe == nullptr || answer == 2)
                                                 return;

                                             if (PatchFile::fileFromStoredPath (safe->patchManager.currentPatchPath) != askedFor
                                                 || safe->patchManager.currentMetadata[nameID].toString() != askedForName)
                                             {
                                                 safe->warn ("The current patch changed while the question was open, so nothing has been saved.\n'"
                                                             + askedForName + "' has not been overwritten, nor has the patch now loaded.");
                                                 return;
                                             }

                                             if (answer == 1)
                                                 safe->perUserState->getOrCreateChildWithName (PerUserBrowserState::IDs::QsConfimationState, nullptr)
                                                     .setProperty (PerUserBrowserState::IDs::state, false, nullptr);

                                             safe->saveActions (safe->saveActionsHelper.currentFile().getParentDirectory().getFullPathName(), true); },
                                         "WARNING",
                                         "This action will overwrite the currently selected patch. Do you want to continue?\n"
                                         "Select OK & Hide to not show this message again when this plugin is reopened.",
                                         "OK", "OK & Hide", "Cancel", false, false);
    }

    void doSaveAs()
    {
        const auto folder = savePanel.saveLocation;

        if (folder.getFullPathName().isEmpty() || ! folder.exists())
        {
            savePanel.showInvalidLocationWarning();
            return;
        }

        const auto name = savePanel.formTree[nameID].toString();
        juce::Component::SafePointer<VOReze_UniversalPatchBrowser> safe (this);
        files.chooseFileToSave ("Save Patch", folder.getChildFile (PatchFile::legalFileName (name)), "*.xml", [safe] (juce::File chosen)
                                {
                                    if (safe != nullptr)
                                        safe->saveAsChosen (chosen); });
    }

    /** The reply of the Save As chooser: the folder and name it gives, checked before anything
        is written. */
    void saveAsChosen (const juce::File& chosen)
    {
        if (chosen.getFullPathName().isEmpty())
            return;

        const auto folder = chosen.getParentDirectory();

        if (folder != savePanel.saveLocation)
        {
            savePanel.saveLocation = folder;
            addCollectionMenu.saveLocationLabel.setText ("Save Location: " + folder.getFullPathName(), juce::sendNotificationAsync);
        }

        const auto name = PatchSaveActions::nameFromChosenFile (chosen);

        if (name != savePanel.formTree[nameID].toString())
            savePanel.form.setBoxText (SaveFormModel::nameBox, name);

        if (name.isEmpty())
            return;

        const auto target = PatchSaveActions::fileForName (folder, name);

        if (target == juce::File())
        {
            warn ("The patch name '" + name + "' cannot be used as a file name.\nPlease avoid / \\ : and leading dots.");
            return;
        }

        if (const auto other = saveActionsHelper.findEntryInOtherFile (name, target); other.isValid())
        {
            warn ("A patch named '" + name + "' already exists:\n" + other[pathID].toString() + "\nPlease choose another name.");
            return;
        }

        // The chooser asked about the file it showed; ask again when the file written differs.
        if (target != chosen && target.exists())
        {
            juce::Component::SafePointer<VOReze_UniversalPatchBrowser> safe (this);
            alertManager.createAndShowAlert ([safe, folder] (int answer)
                                             {
                                                 if (safe != nullptr && answer == 0)
                                                     safe->finishSaveAs (folder); },
                                             "WARNING", "'" + target.getFileName() + "' already exists. Do you want to replace it?", "Yes", "No", {}, false, false);
            return;
        }

        finishSaveAs (folder);
    }

    /** Writes the form into the folder and makes it the current patch; false when nothing
        was written (the user has been told why). */
    bool saveActions (juce::String folder, bool isQuickSave)
    {
        // The filter columns' choices before the save come back once the columns are rebuilt.
        const auto choicesBefore = storedFilterChoices();
        const auto folderFile = juce::File (folder);
        const auto target = isQuickSave ? saveActionsHelper.currentFile()
                                        : PatchSaveActions::fileForName (folderFile, savePanel.formTree[nameID].toString());
        // The current file went, or took another patch, since the quick save was asked for
        // (another instance on these folders): no file stands for the patch now.
        if (isQuickSave && target == juce::File())
        {
            warnCurrentFileNotOverwritten();
            return false;
        }

        juce::String whyNotWritten;
        const auto problem = saveActionsHelper.save (savePanel.formTree, target, isQuickSave, &whyNotWritten);

        if (problem == PatchSaveActions::Problem::invalidName)
        {
            warn ("The patch name cannot be used as a file name.");
            return false;
        }

        if (problem == PatchSaveActions::Problem::writeFailed)
        {
            warn ("Could not write the patch file:\n" + target.getFullPathName() + withReason (whyNotWritten) + "\nNothing has been saved.");
            return false;
        }

        if (onPatchSaved != nullptr)
            onPatchSaved();

        // A chosen tag the save left without patches gives way to "ALL" in its column only.
        const auto keys = filterChoiceKeys();

        for (size_t c = 0; c < keys.size(); ++c)
            guiProperties->setProperty (keys[c], choicesBefore[c], nullptr);

        libraryPanel.updatePatches();
        savePanel.setSaveMenuVTs();
        libraryPanel.sayIfLibraryNotStored();
        return true;
    }

    //==============================================================================
    // Favourite, rank, collections

    /** @returns whether the patch file now holds the new value */
    bool setPatchFavState (bool favourite, juce::ValueTree& entry)
    {
        return changeMetadata (entry, favID, favourite);
    }

    void setPatchAlphaState (int rank, juce::ValueTree& entry)
    {
        changeMetadata (entry, alphaID, rank < 0 ? juce::var() : juce::var (rank));
    }

    void showImportAlert (int imported, int invalid, int duplicates)
    {
        auto title = juce::String ("SUCCESS");
        auto text = "Imported " + juce::String (imported) + " patches.\n";

        if (imported < 1)
        {
            title = "WARNING";
            text = "No valid patches found.\n";
        }

        if (invalid > 0 || duplicates > 0)
            text << juce::String (invalid) << " invalid patches found.\n"
                 << juce::String (duplicates) << " duplicate patches found.\nInvalid and Duplicate patches have not been imported.";

        juce::Component::SafePointer<VOReze_UniversalPatchBrowser> safe (this);
        alertManager.createAndShowAlert ([safe] (int)
                                         {
                                             if (safe != nullptr)
                                                 safe->libraryPanel.refreshTask.launchThread (0); },
                                         title, text, "OK", {}, {}, false, false);
    }

    void renameCollection (const juce::String& newName, const juce::String& oldName)
    {
        const auto accepted = PatchMetadataActions::acceptableCollectionName (newName);

        if (accepted.isEmpty() || accepted == oldName || oldName == InitID.toString())
            return;

        // Refused while another rename runs; its alert covers the browser meanwhile.
        collectionRename.start (accepted, oldName);
    }

    //==============================================================================
    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        applyLayout (BrowserLayout::fractional (getWidth(), getHeight()));
    }

    /** Separator lines of the fractional layout; takes no clicks. */
    struct BrowserBorder : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setColour (getLookAndFeel().findColour (juce::ListBox::outlineColourId));
            const auto w = (float) getWidth();
            const auto h = (float) getHeight();
            g.drawLine (0.0f, 0.2f * h, w, 0.2f * h, 2.0f);
            g.drawLine (0.0f, 0.9f * h, w, 0.9f * h, 2.0f);
        }
    };

    std::function<void()> onClose = [this]
    { setVisible (false); };
    std::function<void()> onInitPatch;
    std::function<void()> onPatchSaved;

    juce::AffineTransform popupTransform;
    std::shared_ptr<juce::ValueTree> perUserState;
    VOReze_UPB_LookAndFeel lookAndFeel;
    VOReze_UPB_AlertManager alertManager;
    VOReze_UniversalPatchManager& patchManager;
    VOReze_UPB_MDL_Manager* metadataLibrary;
    juce::Array<juce::File>& directories;
    std::shared_ptr<juce::ValueTree> guiProperties;
    VOReze_UPB_MacroSection macroSection;
    PatchInfo patchInfo;
    PatchLibrary libraryPanel;
    Saving savePanel;
    BottomBar bottomBar;
    AddCollectionMenu addCollectionMenu;
    juce::ImageComponent logo;
    BrowserFileServices& files;
    PatchSaveActions saveActionsHelper;
    AuditionNote audition;
    CollectionRename& collectionRename; // the patch manager's
    ThreadTasks::RenameCollectionTask& renameTask; // the rename's, which shows its alert here
    BrowserBorder border;

protected:
    void applyLayout (const BrowserLayout& l)
    {
        macroSection.setBounds (l.macroSection);
        patchInfo.setBounds (l.patchInfo);
        libraryPanel.setBounds (l.libraryPanel);
        bottomBar.setBounds (l.bottomBar);
        savePanel.setBounds (l.savePanel);
        addCollectionMenu.setBounds (l.addCollectionMenu);
        logo.setBounds (l.logo);
        border.setBounds (l.border);
    }

private:
    void applyPopupItemHeights()
    {
        const auto itemHeight = TransformablePopup::itemHeightFor (popupTransform, UPB_StyleSheet::fontSizeMultiplier);
        addCollectionMenu.directoryList.popup.itemHeight = itemHeight;
        libraryPanel.collectionList.listPopup.itemHeight = itemHeight;
        libraryPanel.patchList.listPopup.itemHeight = itemHeight;
        savePanel.authorAutoFill.popup.itemHeight = itemHeight;
        libraryPanel.programChangeList.popupTransform = popupTransform;
        libraryPanel.sortPopup.itemHeight = itemHeight;
    }

    std::shared_ptr<juce::ValueTree>& sharedGuiProperties (VOReze_UniversalPatchManager& manager)
    {
        if (manager.guiProperties == nullptr)
            manager.guiProperties = std::make_shared<juce::ValueTree> (PerUserBrowserState::createDefaultGuiProperties().createCopy());

        return manager.guiProperties;
    }

    void warn (const juce::String& message)
    {
        alertManager.createAndShowAlert ([] (int) {}, "WARNING", message, "OK", {}, {}, false, false);
    }

    /** Why a quick save leaves the current file alone: it is gone, or holds another patch. */
    void warnCurrentFileNotOverwritten()
    {
        const auto path = patchManager.currentPatchPath;
        const auto name = patchManager.currentMetadata[nameID].toString();

        if (PatchFile::fileFromStoredPath (path).existsAsFile())
            warn ("'" + path + "'\nThis file no longer holds the patch '" + name + "', so it has not been overwritten.");
        else
            warn ("'" + path + "'\nThe file of the patch '" + name + "' is gone, so nothing has been saved.");
    }

    /** The system's reason as a line of its own after what it is about; nothing without one. */
    static juce::String withReason (const juce::String& reason)
    {
        const auto line = LibraryReports::reasonLine (reason);
        return line.isEmpty() ? juce::String() : "\n" + line;
    }

    void finishSaveAs (const juce::File& folder)
    {
        if (! saveActions (folder.getFullPathName(), false))
            return;

        showLoadMenu (true);

        for (const auto& dir : directories)
            if (dir == folder || folder.isAChildOf (dir))
                return;

        juce::Component::SafePointer<VOReze_UniversalPatchBrowser> safe (this);
        alertManager.createAndShowAlert ([safe, folder] (int answer)
                                         {
                                             if (safe == nullptr || answer != 0)
                                                 return;

                                             safe->addCollectionMenu.addDirectory (folder);
                                             safe->libraryPanel.refreshTask.launchThread (0);
                                             safe->showLoadMenu (true); },
                                         "WARNING",
                                         "Could not find the directory for your newly saved patch. Would you like to add this directory now?\n"
                                         " This process will rescan all patches.",
                                         "Yes", "No", {}, false, false);
    }

    /** A row whose heart or rank was clicked already shows the new value: when nothing was
        written, the rows are rebuilt from the library, which holds what the files hold. */
    void showWhatTheFilesHold()
    {
        libraryPanel.model.refreshPatchList();
    }

    bool changeMetadata (juce::ValueTree& entry, const juce::Identifier& key, const juce::var& value)
    {
        // A list row names its library entry by path, an entry itself by name.
        auto patchName = entry[nameID].toString();

        if (patchName.isEmpty())
            patchName = metadataLibrary->libraryTree.getChildWithProperty (pathID, entry[pathID])[nameID].toString();

        // Only the entry's own file is ever rewritten, wherever it lies; without one the change
        // is refused with the reason, never made to a file of the same name elsewhere.
        const auto file = metadataLibrary->locatePatchFile (patchName);

        if (file == juce::File())
        {
            const auto why = LibraryReports::whyNoOwnFile (*metadataLibrary, patchName);
            const auto shownName = patchName.isNotEmpty() ? patchName : entry.getType().toString();
            warn ("\"" + shownName + "\" has not been changed: " + (why.isNotEmpty() ? why : "it is not in the library."));
            showWhatTheFilesHold();
            return false;
        }

        juce::String whyNotWritten;
        const auto name = PatchMetadataActions::rewritePatchFile (file.getFullPathName(), key, value, &whyNotWritten);

        if (name.isEmpty())
        {
            // The row shows what the file holds; a file that could not take the change says why.
            if (whyNotWritten.isNotEmpty())
                warn ("\"" + patchName + "\" has not been changed: its file could not be written.\n" + file.getFullPathName() + withReason (whyNotWritten));

            showWhatTheFilesHold();
            return false;
        }

        // The library keeps numbers; the form and the current patch take the same value.
        const auto stored = value.isBool() ? juce::var ((bool) value ? 1 : 0) : value;
        PatchMetadataActions::updateFirstNamed (metadataLibrary->libraryTree, name, key, stored);
        PatchMetadataActions::updateIfNamed (savePanel.formTree, name, key, value);
        PatchMetadataActions::updateIfNamed (patchManager.currentMetadata, name, key, value);
        PatchMetadataActions::updateIfNamed (metadataLibrary->selectedNode, name, key, value);
        libraryPanel.model.refreshPatchList();

        // Stored off the message thread; a store that fails is told as it ends.
        metadataLibrary->storeInBackground();
        return true;
    }

    /** The library holds a finished rename: the lists follow it and the patches it could
        not rename are named. */
    void collectionRenamed (const CollectionRename& rename) override
    {
        const auto& oldName = rename.getOutcome().oldName;
        const auto& newName = rename.getOutcome().newName;

        // A form showing a renamed patch follows, or a quick save would write the old name back.
        auto& shownForm = savePanel.formTree;
        const auto& renamed = rename.getResult().renamedPaths;

        if (shownForm[collectionID].toString() == oldName
            && std::find (renamed.begin(), renamed.end(), shownForm[pathID].toString()) != renamed.end())
            shownForm.setProperty (collectionID, newName, nullptr);

        // The rows chosen before come back, the renamed collection under its new name; when no
        // patch took the new name the old one is still chosen.
        if (metadataLibrary->libraryTree.getChildWithProperty (collectionID, newName).isValid())
            libraryPanel.model.renameChosenCollection (oldName, newName);

        libraryPanel.updatePatches();
        const auto form = savePanel.formTree.createCopy();
        // A tag typed on the save page and not yet saved stays, as through a Refresh.
        savePanel.setSaveMenuVTs (true);

        // The rebuilt list would look for the form's collection under its old name.
        if (form[collectionID].toString() == newName)
            savePanel.form.setListboxState (false, collectionID.toString(), savePanel.form.collection, form);

        libraryPanel.patchList.updatePaintedPatchRow ({});
        reportRenameOutcome (rename.getOutcome());
        libraryPanel.sayIfLibraryNotStored();
    }

    /** One report: a patch left behind either keeps the old collection or, its file gone, has
        left the library. */
    void reportRenameOutcome (const CollectionRename::Outcome& outcome)
    {
        juce::StringArray report;

        if (! outcome.kept.isEmpty())
            report.add (juce::String (outcome.kept.size()) + " patch file(s) could not be rewritten; these patches keep the collection \""
                        + outcome.oldName + "\":\n\n" + outcome.kept.joinIntoString (", ")
                        + (outcome.whyNot.isEmpty() ? juce::String() : "\n" + LibraryReports::reasonLine (outcome.whyNot)));

        if (! outcome.removed.isEmpty())
            report.add (juce::String (outcome.removed.size()) + " patch file(s) no longer exist; these patches have been removed from the library:\n\n"
                        + outcome.removed.joinIntoString (", "));

        if (! report.isEmpty())
            warn (report.joinIntoString ("\n\n"));
    }

    static std::array<juce::Identifier, 4> filterChoiceKeys()
    {
        return { PerUserBrowserState::IDs::colLBState, PerUserBrowserState::IDs::catLBState,
                 PerUserBrowserState::IDs::typLBState, PerUserBrowserState::IDs::timLBState };
    }

    std::array<juce::var, 4> storedFilterChoices() const
    {
        std::array<juce::var, 4> choices;
        const auto keys = filterChoiceKeys();

        for (size_t c = 0; c < keys.size(); ++c)
            choices[c] = (*guiProperties)[keys[c]];

        return choices;
    }

    void openAddCollectionMenu()
    {
        addCollectionMenu.setVisible (true);
        addCollectionMenu.setOpened();
        guiProperties->setProperty (PerUserBrowserState::IDs::addCollectionVisible, true, nullptr);
        bottomBar.showAddColMenuBar();
        addCollectionMenu.importExportPanel.populateList();
    }

    void closeAddCollectionMenu()
    {
        addCollectionMenu.setVisible (false);
        guiProperties->setProperty (PerUserBrowserState::IDs::addCollectionVisible, false, nullptr);

        if (isSaveMenuVisible())
            bottomBar.showSaveMenuBar();
        else
            bottomBar.showLoadMenuBar();

        if (addCollectionMenu.directoriesChanged())
        {
            // The folder list is a per-user setting: bringing the stored state up to date now
            // lets the instance store it while the user is there, not only at close.
            patchManager.getPerUserState();
            libraryPanel.refreshTask.launchThread (0);
        }
    }

    /** A patch made current without the library's selection (a host's session) takes the
        highlight and the patch information with it; one the library does not hold leaves
        neither on another patch. The save form is the user's and stays, unless it is still
        a new instance's. */
    void patchChanged (VOReze_UniversalPatchManager*) override
    {
        fillNewFormFromSession();

        auto& list = libraryPanel.patchList;
        const auto name = patchManager.currentMetadata[nameID].toString();

        if (list.currentEntry.isValid() && list.currentEntry[nameID].toString() == name)
            return;

        const auto entry = metadataLibrary->libraryTree.getChildWithProperty (nameID, name);
        list.followCurrentPatch (entry);

        if (entry.isValid())
        {
            patchInfo.setDisplay (entry);
            macroSection.setLabels (entry);
        }
        else
        {
            patchInfo.clearDisplay();
        }
    }

    /** A new instance given a host's session has had no patch chosen, so its save form would
        still say "Untitled" and a quick save would refuse the patch that plays. The form shows
        that patch's entry instead, as choosing it would. */
    void fillNewFormFromSession()
    {
        if (! patchManager.isCurrentPatchFromSession() || ! savePanel.form.isNewInstanceForm())
            return;

        auto entry = metadataLibrary->libraryTree.getChildWithProperty (nameID, patchManager.currentMetadata[nameID].toString());

        if (entry.isValid())
            savePanel.patchSelected (entry);
    }

    void loadRandomPatch()
    {
        auto& list = libraryPanel.patchList;
        const auto row = BottomBar::pickRandomRow (list.getNumRows(), list.listBox.getSelectedRows(), random, [&list] (int r)
                                                   { return list.canLoadRow (r); });

        if (row >= 0)
            metadataLibrary->selectPatch (libraryPanel.model.getPatchName (row), true);
    }

    void toggleProgramChange()
    {
        const auto shown = ! libraryPanel.isProgramChangeShown();
        libraryPanel.setProgramChangeShown (shown);

        if (! shown)
            libraryPanel.patchList.updatePaintedPatchRow ({});
    }

    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UniversalPatchBrowser)
};
