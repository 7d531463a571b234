#pragma once

#include "browser/BrowserFileServices.h"
#include "browser/VOReze_UPB_AlertManager.h"
#include "browser/VOReze_UPB_ListHeader.h"
#include "patchlibrary/CollectionTransfer.h"
#include "patchlibrary/ThreadTasks.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The import/export pane of the add-collection menu: the library's collections, and
    Export (one collection into a collection file), Import (a collection file into the User
    folder) and Delete (a collection's patch files to the trash). The file side is
    CollectionFile and the metadata library's import; this panel asks and reports. */
class VOReze_UPB_ImpExp_Collection : public juce::Component,
                                     private VOReze_UPB_MDL_Manager::Listener
{
public:
    VOReze_UPB_ImpExp_Collection (VOReze_UPB_MDL_Manager* library,
                                  juce::String libraryFilePath,
                                  juce::Array<juce::File>& directories,
                                  VOReze_UPB_AlertManager& alertManager,
                                  BrowserFileServices& files = BrowserFileServices::getDefault());
    ~VOReze_UPB_ImpExp_Collection() override;

    /** Lists each collection of the library once, in the order of its first patch. The
        selected row stays on its collection, or none is selected when that one went. Called
        again whenever entries leave the library. */
    void populateList();

    /** Exports `selectedCollection` (the collection column's choice) or, from the panel's own
        button, the collection whose row is selected now: every patch of it whose own file is
        there, wherever that lies. The files are read and the collection file written on a task
        of its own behind a progress alert. The patches left out are named, each with the
        reason; a file that could not be written is named with the system's reason. */
    void exportCollection (bool useGivenName);
    /** Imports the collection file the user chooses into the User folder (see
        VOReze_UPB_MDL_Manager::importCollectionFile) on a task of its own behind a progress
        alert; its counts go to onImportFinished, a refusal is shown. */
    void importCollection();
    /** Asks, naming it, then moves the patch files of the collection whose row is selected
        in the list now to the trash; without a selected row it only says so. The question
        counts the patches whose files are gone (their files are read on the library's thread
        first): their entries are dropped. The files go to the trash on a task of their own
        behind a progress alert. Files the trash refuses are named with their paths and keep
        their entries. */
    void deleteCollection();

    /** The collection of the list's selected row; empty when no row is selected. */
    juce::String getSelectedRowCollection() const;

    /** The confirmation Delete asks for. */
    static juce::String getDeleteQuestion (const juce::String& collection);

    /** The alert text of an import or export refusal; empty for none. */
    static juce::String getErrorTitle (VOReze_UPB_MDL_Manager::ErrorFlag flag);
    static juce::String getErrorMessage (VOReze_UPB_MDL_Manager::ErrorFlag flag, const juce::String& first, const juce::String& second);
    void showErrorMessage (VOReze_UPB_MDL_Manager::ErrorFlag flag, const juce::String& first, const juce::String& second);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Imported, invalid and duplicate counts of an import that succeeded. */
    std::function<void (int, int, int)> onImportFinished;

    class ExportListBox : public juce::ListBox,
                          private juce::ListBoxModel,
                          public juce::AsyncUpdater
    {
    public:
        explicit ExportListBox (juce::ValueTree& tree);
        ~ExportListBox() override;

        void mouseDown (const juce::MouseEvent&) override;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void handleAsyncUpdate() override;

        std::function<void (juce::String)> onCollectionClicked;
        juce::ValueTree& listTree;
    };

    VOReze_UPB_AlertManager& alertManager;
    VOReze_UPB_MDL_Manager* metadataLibrary;
    juce::String libraryFile;
    BrowserFileServices& files;
    juce::ValueTree exportListTree { "expVT" };
    juce::String exportFileName;
    juce::String selectedCollection;
    int importedCount = 0;
    ExportListBox exportListBox { exportListTree };
    VOReze_UPB_ListHeader titleHeader { "IMPORT/EXPORT COLLECTION" }, footerHeader { {} };
    juce::TextButton exportButton { "Export" }, importButton { "Import" }, deleteButton { "Delete" };

private:
    VOReze_UPB_MDL_Manager::Removing removing; // the deletion's own copy, its job's while it runs
    CollectionTransfer::ImportStart importing; // the import's own copy, its job's while it runs
    CollectionTransfer::Imported importResult;
    CollectionTransfer::ExportStart exporting; // the export's own copy, its job's while it runs
    CollectionTransfer::Exported exportResult;
    bool questionPending = false, closing = false;

public:
    /** Task thread: told of each patch an import or export is about to take, by its place in
        the collection, so that a test can hold the job at an exact patch. */
    std::function<void (int)> onReachingPatch;

    /** Moves the files of a deletion the user confirmed to the trash. */
    ThreadTasks::CallableTask deleteTask;
    /** Writes the patches of a chosen collection file; destroying the panel stops it at the
        next patch and keeps the files it wrote, for the next Refresh to index. */
    ThreadTasks::CallableTask importTask;
    /** Writes a collection file; destroying the panel stops it at the next patch and leaves
        the target as it was. */
    ThreadTasks::CallableTask exportTask;

private:
    void nodeRemoved (juce::ValueTree&) override;

    void askToDelete (const juce::String& collection, const juce::StringArray& names, int gone);
    void deleteMembers (const juce::StringArray& names);
    void finishDeleting();
    void startImport (const juce::File& chosen);
    void finishImporting();
    void startExport (const juce::String& collection, const juce::File& target);
    void finishExporting();
    CollectionTransfer::Watch watchOf (ThreadTasks::CallableTask& task);

    juce::String describeLeftOut (const juce::StringArray& names, const juce::File& target) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_ImpExp_Collection)
};
