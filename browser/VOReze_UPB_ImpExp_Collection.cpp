#include "browser/VOReze_UPB_ImpExp_Collection.h"

#include "browser/LibraryReports.h"
#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/CollectionFile.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"

#include <unordered_set>
#include <utility>

using ErrorFlag = VOReze_UPB_MDL_Manager::ErrorFlag;

VOReze_UPB_ImpExp_Collection::ExportListBox::ExportListBox (juce::ValueTree& tree)
    : juce::ListBox ({}, nullptr)
    , listTree (tree)
{
    setModel (this);
    triggerAsyncUpdate();
    handleAsyncUpdate();
}

VOReze_UPB_ImpExp_Collection::ExportListBox::~ExportListBox()
{
    cancelPendingUpdate();
    setModel (nullptr);
}

void VOReze_UPB_ImpExp_Collection::ExportListBox::mouseDown (const juce::MouseEvent&)
{
    deselectAllRows();
}

int VOReze_UPB_ImpExp_Collection::ExportListBox::getNumRows()
{
    return listTree.isValid() ? listTree.getNumChildren() : 0;
}

void VOReze_UPB_ImpExp_Collection::ExportListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto child = listTree.getChild (row);

    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        lf->drawListboxRow (row, g, width, height, child.isValid() ? child.getType().toString() : juce::String(), selected);
}

void VOReze_UPB_ImpExp_Collection::ExportListBox::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    const auto child = listTree.getChild (row);

    if (child.isValid() && onCollectionClicked != nullptr)
        onCollectionClicked (child.getType().toString());
}

void VOReze_UPB_ImpExp_Collection::ExportListBox::handleAsyncUpdate()
{
    const auto height = juce::jmax (1, 2 * (int) (35.0f * UPB_StyleSheet::fontSizeMultiplier));
    setRowHeight (height);
    getViewport()->setSingleStepSizes (20, height);
    updateContent();
    repaint();
}

//==============================================================================
VOReze_UPB_ImpExp_Collection::VOReze_UPB_ImpExp_Collection (VOReze_UPB_MDL_Manager* library,
                                                            juce::String libraryFilePath,
                                                            juce::Array<juce::File>&,
                                                            VOReze_UPB_AlertManager& alerts,
                                                            BrowserFileServices& fileServices)
    : alertManager (alerts)
    , metadataLibrary (library)
    , libraryFile (std::move (libraryFilePath))
    , files (fileServices)
    , deleteTask ("DELETING...", true, 3000, alerts)
    , importTask ("IMPORTING...", true, 3000, alerts)
    , exportTask ("EXPORTING...", true, 3000, alerts)
{
    exportListBox.onCollectionClicked = [this] (juce::String name)
    { selectedCollection = name; };

    exportButton.onClick = [this]
    { exportCollection (false); };
    importButton.onClick = [this]
    { importCollection(); };
    deleteButton.onClick = [this]
    { deleteCollection(); };

    for (auto* child : std::initializer_list<juce::Component*> { &exportListBox, &titleHeader, &footerHeader, &exportButton, &importButton, &deleteButton })
        addAndMakeVisible (child);

    if (metadataLibrary != nullptr)
        metadataLibrary->listeners.add (this);

    importTask.runTask = [this]
    { importResult = CollectionTransfer::runImport (importing, watchOf (importTask)); };
    importTask.onComplete = [this]
    { finishImporting(); };

    exportTask.runTask = [this]
    { exportResult = CollectionTransfer::runExport (exporting, watchOf (exportTask)); };
    exportTask.onComplete = [this]
    { finishExporting(); };
}

VOReze_UPB_ImpExp_Collection::~VOReze_UPB_ImpExp_Collection()
{
    if (metadataLibrary != nullptr)
        metadataLibrary->listeners.remove (this);

    // A deletion under way stops at the next file, and what it trashed leaves the index; an
    // import stops at the next patch and keeps what it wrote, an export writes nothing.
    closing = true;

    for (auto* task : { &deleteTask, &importTask, &exportTask })
    {
        if (task->isRunInProgress())
        {
            task->signalThreadShouldExit();
            task->finishRun();
        }
    }
}

void VOReze_UPB_ImpExp_Collection::nodeRemoved (juce::ValueTree&)
{
    // A collection whose patches all left (a deletion, a folder taken off the list) must not be
    // offered for export or deletion any more.
    populateList();
}

void VOReze_UPB_ImpExp_Collection::populateList()
{
    const auto selected = getSelectedRowCollection();
    exportListTree.removeAllChildren (nullptr);

    // Each collection once, in the order met: looked up in a set, not among the rows.
    std::unordered_set<juce::String> listed;

    if (metadataLibrary != nullptr)
        for (const auto& entry : metadataLibrary->libraryTree)
        {
            const auto collection = entry[collectionID].toString();

            // An empty name cannot be a row (nor be exported by name).
            if (collection.isNotEmpty() && listed.insert (collection).second)
                exportListTree.appendChild (juce::ValueTree (collection), nullptr);
        }

    // Delete and Export act on the row selected now: a row must not turn into another
    // collection's under the user's selection as the rows move.
    const auto row = selected.isNotEmpty() ? exportListTree.indexOf (exportListTree.getChildWithName (selected)) : -1;
    exportListBox.updateContent();

    if (row >= 0)
        exportListBox.selectRow (row);
    else
        exportListBox.deselectAllRows();

    exportListBox.triggerAsyncUpdate();
}

void VOReze_UPB_ImpExp_Collection::exportCollection (bool useGivenName)
{
    // The panel's own button exports the row selected now, the collection column the one it named.
    const auto collection = useGivenName ? selectedCollection : getSelectedRowCollection();

    if (collection.isEmpty())
    {
        showErrorMessage (ErrorFlag::NoCollectionSelected, {}, {});
        return;
    }

    const auto proposed = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (juce::File::createLegalFileName (collection));
    juce::Component::SafePointer<VOReze_UPB_ImpExp_Collection> safeThis (this);

    files.chooseFileToSave ("Export your collection: " + collection, proposed, {}, [safeThis, collection] (juce::File chosen)
                            {
                                if (safeThis == nullptr)
                                    return;

                                const auto target = CollectionFile::getExportFileFor (chosen);

                                if (target == juce::File())
                                    return;

                                safeThis->exportFileName = target.getFileNameWithoutExtension();
                                safeThis->startExport (collection, target); });
}

CollectionTransfer::Watch VOReze_UPB_ImpExp_Collection::watchOf (ThreadTasks::CallableTask& task)
{
    return { [&task]
             { return task.threadShouldExit(); },
             [&task] (double done)
             { task.progress = done; },
             onReachingPatch };
}

void VOReze_UPB_ImpExp_Collection::startExport (const juce::String& collection, const juce::File& target)
{
    if (metadataLibrary == nullptr || exportTask.isRunInProgress())
        return;

    // Which patches belong is read from the index here, in one pass; their files are read and
    // packed on the task, behind the progress alert.
    exporting = CollectionTransfer::beginExport (*metadataLibrary, collection, target);
    exportTask.progress = 0.0;
    exportTask.launchThread();
}

void VOReze_UPB_ImpExp_Collection::finishExporting()
{
    const auto target = std::exchange (exporting, {}).target;
    const auto result = std::exchange (exportResult, {});

    // A stopped export wrote nothing: the target is as it was.
    if (closing || result.stopped)
        return;

    if (! result.written)
    {
        auto message = "The collection could not be written to:\n" + target.getFullPathName();

        if (const auto reason = LibraryReports::reasonLine (result.whyNotWritten); reason.isNotEmpty())
            message += "\n" + reason;

        alertManager.createAndShowAlert ({}, "WARNING", message, "OK", {}, {}, false, false);
    }
    else if (! result.leftOut.isEmpty())
    {
        alertManager.createAndShowAlert ({}, "WARNING", describeLeftOut (result.leftOut, target), "OK", {}, {}, false, false);
    }
}

juce::String VOReze_UPB_ImpExp_Collection::describeLeftOut (const juce::StringArray& names, const juce::File& target) const
{
    auto message = juce::String (names.size()) + " patch(es) could not be exported to:\n" + target.getFullPathName() + "\n";

    for (const auto& name : names)
        message += "\n\"" + name + "\": " + LibraryReports::whyNoOwnFile (*metadataLibrary, name);

    return message;
}

void VOReze_UPB_ImpExp_Collection::importCollection()
{
    juce::Component::SafePointer<VOReze_UPB_ImpExp_Collection> safeThis (this);

    files.chooseFileToOpen ("Import a collection", juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                            CollectionFile::getImportPatterns(), [safeThis] (juce::File chosen)
                            {
                                if (safeThis != nullptr && chosen.getFileName().isNotEmpty())
                                    safeThis->startImport (chosen); });
}

void VOReze_UPB_ImpExp_Collection::startImport (const juce::File& chosen)
{
    if (metadataLibrary == nullptr || importTask.isRunInProgress())
        return;

    // The job checks the patches' names against its own copy of the index's, taken here in one
    // pass; the file is read and the patches written on the task, behind the progress alert.
    importing = CollectionTransfer::beginImport (*metadataLibrary, chosen);
    importTask.progress = 0.0;
    importTask.launchThread();
}

void VOReze_UPB_ImpExp_Collection::finishImporting()
{
    importing = {};
    const auto result = std::exchange (importResult, {});

    if (closing)
        return;

    importedCount = result.imported;

    switch (result.flag)
    {
        case ErrorFlag::NoError:
            if (onImportFinished != nullptr)
                onImportFinished (result.imported, result.invalid, result.duplicates);
            break;

        case ErrorFlag::WrongInstrument:
            showErrorMessage (result.flag, result.instrument, {});
            break;

        case ErrorFlag::CollectionExists:
            showErrorMessage (result.flag, {}, result.name);
            break;

        case ErrorFlag::ImportFailed:
            // A write the system refused says why, once.
            if (const auto reason = LibraryReports::reasonLine (result.whyNotWritten); reason.isNotEmpty())
                alertManager.createAndShowAlert ([] (int) {}, getErrorTitle (result.flag), getErrorMessage (result.flag, {}, {}) + "\n" + reason,
                                                 "OK", {}, {}, false, false);
            else
                showErrorMessage (result.flag, {}, {});
            break;

        default:
            showErrorMessage (result.flag, {}, {});
            break;
    }
}

juce::String VOReze_UPB_ImpExp_Collection::getSelectedRowCollection() const
{
    const auto row = exportListBox.getSelectedRow (0);
    const auto child = exportListTree.getChild (row);
    return row >= 0 && child.isValid() ? child.getType().toString() : juce::String();
}

void VOReze_UPB_ImpExp_Collection::deleteCollection()
{
    // Only a row selected in the list now: a collection remembered from an earlier click or
    // from the collection column's export may be one the user no longer means.
    const auto collection = getSelectedRowCollection();

    if (collection.isEmpty())
    {
        showErrorMessage (ErrorFlag::NoCollectionSelected, {}, {});
        return;
    }

    // One question at a time: the count it waits for comes from the library's thread.
    if (questionPending || deleteTask.isRunInProgress())
        return;

    juce::StringArray names;

    // The patches the browser shows: a library file that could not be stored holds less.
    if (metadataLibrary != nullptr)
        for (const auto& entry : metadataLibrary->libraryTree)
            if (entry[collectionID].toString() == collection)
                names.add (entry[nameID].toString());

    if (metadataLibrary == nullptr)
    {
        askToDelete (collection, names, 0);
        return;
    }

    // Each member's file is read to count those that cannot be found: on the library's thread,
    // as a collection may hold thousands.
    questionPending = true;
    juce::Component::SafePointer<VOReze_UPB_ImpExp_Collection> safeThis (this);
    metadataLibrary->countWithoutOwnFile (names, [safeThis, collection, names] (int gone)
                                          {
                                              if (safeThis == nullptr)
                                                  return;

                                              safeThis->questionPending = false;
                                              safeThis->askToDelete (collection, names, gone); });
}

void VOReze_UPB_ImpExp_Collection::askToDelete (const juce::String& collection, const juce::StringArray& names, int gone)
{
    auto question = getDeleteQuestion (collection);

    if (gone > 0)
        question += "\n\n" + juce::String (gone)
            + " of its patches cannot be found (a folder cannot be read, or the file is gone or holds another patch): "
              "they are removed from the library and no file of theirs is touched.";

    juce::Component::SafePointer<VOReze_UPB_ImpExp_Collection> safeThis (this);

    alertManager.createAndShowAlert ([safeThis, names] (int answer)
                                     {
                                         if (answer == 0 && safeThis != nullptr)
                                             safeThis->deleteMembers (names); },
                                     "WARNING", question, "Delete", "Cancel", {}, false, false);
}

void VOReze_UPB_ImpExp_Collection::deleteMembers (const juce::StringArray& names)
{
    if (metadataLibrary == nullptr || deleteTask.isRunInProgress())
        return;

    // Undo and redo would select patches whose files go to the trash: the history goes first.
    if (metadataLibrary->undoManager != nullptr)
        metadataLibrary->undoManager->clearUndoHistory();

    // The job trashes files from its own copy of the names and paths, behind the progress
    // alert; the entries leave the index on the message thread as it completes.
    removing = metadataLibrary->beginRemoval (names);
    deleteTask.progress = 0.0;
    deleteTask.runTask = [this]
    {
        VOReze_UPB_MDL_Manager::runRemoval (
            removing, [this] (const juce::File& file)
            { return files.moveToTrash (file); },
            &deleteTask);
    };
    deleteTask.onComplete = [this]
    { finishDeleting(); };
    deleteTask.launchThread();
}

void VOReze_UPB_ImpExp_Collection::finishDeleting()
{
    // Whatever the job reached is done: a file trashed takes its entry along, even when the
    // deletion was stopped, so the index keeps exactly the entries whose files remain.
    // The list follows the entries that left as the library tells its listeners.
    const auto removal = metadataLibrary->finishRemoval (std::exchange (removing, {}), true);

    if (closing)
        return;

    // What the trash refused stays, file and entry, and is named by its folder with the
    // trash's reason.
    if (! removal.notMoved.empty())
    {
        const auto report = LibraryReports::trashFailedMessage (
            removal.notMoved, [this] (const juce::String& message)
            { return alertManager.fitsWhole (message); },
            removal.whyNotMoved);
        alertManager.createAndShowAlert ({}, "WARNING", report, "OK", {}, {}, false, false);
    }
}

juce::String VOReze_UPB_ImpExp_Collection::getDeleteQuestion (const juce::String& collection)
{
    return "Move the selected collection \"" + collection + "\" to the trash?\nThis action cannot be undone.";
}

juce::String VOReze_UPB_ImpExp_Collection::getErrorTitle (ErrorFlag flag)
{
    return flag == ErrorFlag::ImportFailed ? "ERROR" : "WARNING";
}

juce::String VOReze_UPB_ImpExp_Collection::getErrorMessage (ErrorFlag flag, const juce::String& first, const juce::String& second)
{
    switch (flag)
    {
        case ErrorFlag::WrongInstrument:
            return "The imported file belongs to a different instrument: " + first;
        case ErrorFlag::CorruptFile:
            return "The imported file is corrupted and cannot be read.";
        case ErrorFlag::NoUserDirectory:
            return "Could not place the imported patches in User Directory.\nPlease add a valid User Directory location and re-attempt the import.";
        case ErrorFlag::CollectionExists:
            return "A collection already exists with the name: " + second
                + "\nTo avoid overwriting patches, please rename or remove the existing collection and try importing again.";
        case ErrorFlag::NoCollectionSelected:
            return "Please select a collection from the list.";
        case ErrorFlag::ImportFailed:
            return "There was a problem importing the file.\nPlease try again and contact support if the problem persists.";
        case ErrorFlag::NoError:
        default:
            return {};
    }
}

void VOReze_UPB_ImpExp_Collection::showErrorMessage (ErrorFlag flag, const juce::String& first, const juce::String& second)
{
    const auto message = getErrorMessage (flag, first, second);

    if (message.isNotEmpty())
        alertManager.createAndShowAlert ([] (int) {}, getErrorTitle (flag), message, "OK", {}, {}, false, false);
}

void VOReze_UPB_ImpExp_Collection::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void VOReze_UPB_ImpExp_Collection::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto place = [w, h] (juce::Component& c, float x, float y, float cw, float ch)
    {
        c.setBounds (juce::roundToInt (x * w), juce::roundToInt (y * h), juce::roundToInt (cw * w), juce::roundToInt (ch * h));
    };

    place (titleHeader, 0.0f, 0.0f, 1.0f, 0.1f);
    place (exportListBox, 0.0f, 0.1f, 1.0f, 0.8f);
    place (footerHeader, 0.0f, 0.9f, 1.0f, 0.1f);
    place (exportButton, 0.1f, 0.915f, 0.2f, 0.07f);
    place (importButton, 0.4f, 0.915f, 0.2f, 0.07f);
    place (deleteButton, 0.7f, 0.915f, 0.2f, 0.07f);
}
