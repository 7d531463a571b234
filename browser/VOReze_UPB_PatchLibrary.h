#pragma once

#include "browser/BrowserFileServices.h"
#include "browser/LibraryFilterModel.h"
#include "browser/LibraryReports.h"
#include "browser/TransformablePopup.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_List.h"
#include "browser/VOReze_UPB_ListHeader.h"
#include "browser/VOReze_UPB_PatchList.h"
#include "browser/VOReze_UPB_ProgramChangeList.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The browser's load view: the Collection, Category, Types and Timbres columns, the patch
    column with its search box, and, in program-change mode, the program-change slots; with
    the AND/OR, sort, refresh, add-collection and clear-slots buttons.

    The filtering lives in a LibraryFilterModel; this panel lays the columns out, keeps their
    lists in step with it and runs the refresh with its reports. Message thread only, except
    the refresh's scan, which runs on its task thread and touches nothing the message thread
    uses; its result is applied to the library on the message thread. */
class VOReze_UPB_PatchLibrary : public juce::Component,
                                public juce::DragAndDropContainer,
                                public juce::ValueTree::Listener,
                                public juce::TextEditor::Listener,
                                public VOReze_UniversalPatchManager::Listener,
                                public VOReze_UPB_MDL_Manager::Listener,
                                private juce::AsyncUpdater
{
public:
    VOReze_UPB_PatchLibrary (juce::Array<juce::File>& directories,
                             VOReze_UniversalPatchManager& patchManager,
                             std::shared_ptr<juce::ValueTree>& guiProperties,
                             VOReze_UPB_AlertManager& alertManager,
                             BrowserFileServices& files = BrowserFileServices::getDefault());
    ~VOReze_UPB_PatchLibrary() override;

    /** Rebuilds every column from the metadata library, keeping the chosen tags. */
    void updatePatches();

    void setProgramChangeShown (bool shown);
    bool isProgramChangeShown() const noexcept { return programChangeShown; }

    void sortTypeChanged (int id);
    /** Reports the last refresh's duplicate and invalid files; only damaged patches of ours in
        the User folder may be moved to the trash, any other file is named with an OK alone.
        The files were sorted for it on the Refresh's task (see refreshInvalid); its Yes moves
        them to the trash on trashTask, behind a progress alert. */
    void launchInvalidPatchesDialogue();

    /** After a refresh that found legacy files: asks whether to convert them and, on Yes,
        runs the conversion task. False when there were none (nothing is shown). */
    virtual bool launchLegacyPatchesDialogue();
    void launchClearProgramChangesDialogue();

    /** After a change of the library: when its file could not take the change, says so, once
        for a run of such changes (see VOReze_UPB_MDL_Manager::takeNotStoredNotice). */
    void sayIfLibraryNotStored();

    void textEditorTextChanged (juce::TextEditor&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    /** Entries were removed: the library is stored and, when its file took it, read back
        (which drops entries whose files have gone); when it did not, the index stays as it is,
        since the file holds less than the browser shows. */
    void nodeRemoved (juce::ValueTree&) override;
    /** Entries the library took in while the panel shows (the background scan of a first
        start, or of a rebuilt library): the columns and the other panels follow at once. */
    void nodeAdded (juce::ValueTree&) override;
    /** Another instance's changes came into the library (its favourites, ranks, saves and
        deletions): the columns and the other panels follow. */
    void entriesChangedElsewhere() override;
    void storeEnded (bool stored) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** Set by the browser: a heart or a rank changed on a patch row. */
    std::function<void (bool, juce::ValueTree&)> onFavouriteChanged;
    std::function<void (int, juce::ValueTree&)> onAlphaChanged;
    /** Called on the message thread after a refresh rebuilt the columns (the browser refreshes
        its other panels). */
    std::function<void()> onRefreshed;

    std::shared_ptr<juce::ValueTree> perUserState;
    VOReze_UniversalPatchManager& patchManager;
    VOReze_UPB_AlertManager& alertManager;
    VOReze_UPB_MDL_Manager* metadataLibrary;
    std::shared_ptr<juce::ValueTree>& guiProperties;
    BrowserFileServices& files;

    LibraryFilterModel model;
    VOReze_UPB_ListHeader collectionHeader { "Collection" }, categoryHeader { "Category" },
        typesHeader { "Types" }, timbresHeader { "Timbres" };
    VOReze_UPB_List collectionList, categoryList, typesList, timbresList;
    VOReze_UPB_ListHeader patchHeader { "Patch" };
    VOReze_UPB_PatchList patchList;
    VOReze_UPB_ListHeader programChangeHeader { "Program Change" };
    VOReze_UPB_ProgramChangeList programChangeList;

    TransformablePopup sortPopup;
    juce::ImageButton sortButton, refreshButton, addCollectionButton, clearProgramChangesButton;
    VOReze_UPB_MDL_Manager::RefreshStart refreshStart; // taken as the refresh launches, for its task thread
    VOReze_UPB_MDL_Manager::Refreshed refreshResult; // written by the refresh's task thread
    ThreadTasks::RefreshPatchesClass refreshTask;
    ThreadTasks::ScanLegacyPatchesClass legacyTask;
    /** The invalid-files question's Yes: each offered file asked again and moved to the trash. */
    ThreadTasks::CallableTask trashTask;
    juce::TextButton typeAndOrButton, timbreAndOrButton;
    float columnFraction = 0.2f;

    struct WhiteBorder : public juce::Component
    {
        WhiteBorder() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;
    };

    WhiteBorder whiteBorder;

private:
    void handleAsyncUpdate() override;
    /** The lists rebuilt from the library as a task left it, and told onRefreshed. */
    void rebuildLists();
    /** A Refresh's end, once the library holds all it found: the lists, then its reports. */
    void endRefresh();
    void setAndOrButtonText (juce::TextButton& button);
    void restoreAndOrButtons();

    /** The folder the User row of the directory list names now: the only one whose damaged
        patches of ours are offered for the trash. Empty when the row was removed. */
    juce::File listedUserFolder() const;

    /** Whether a report fits the alert it will have whole at its normal text size. */
    LibraryReports::Fits fitsAlert() const;

    /** A report with an OK alone. */
    void showReport (const juce::String& message);

    /** The Yes of the invalid-files question: runs trashTask on a copy of the files. */
    void moveOfferedToTrash (std::vector<juce::File> offered);

    /** What trashTask works on: its own copy, taken as the Yes begins, and what it found. */
    struct Trashing
    {
        std::vector<juce::File> offered;
        juce::File userFolder;
        std::vector<juce::File> notMoved;
        juce::StringArray reasons;
    };

    juce::File refreshUserFolder; // the User row as the last Refresh began, for its task
    LibraryReports::InvalidFiles refreshInvalid; // the last Refresh's invalid files, sorted on its task
    Trashing trashing; // the message thread's until trashTask launches, then the task's until it completes
    bool closing = false; // the panel is going: a task's end reports nothing

    bool programChangeShown = false;
    int entriesListed = 0; // the library's entries when the columns were last rebuilt
    bool changedElsewhere = false; // entries changed in place since the columns were rebuilt
    bool refreshEnding = false; // a Refresh ended, its lists wait for the library's thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_PatchLibrary)
};
