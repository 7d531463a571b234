#include "browser/VOReze_UPB_PatchLibrary.h"

#include "browser/BrowserIcons.h"
#include "browser/LibraryReports.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"

#include <utility>

namespace IDs = PerUserBrowserState::IDs;
using Column = LibraryFilterModel::Column;

namespace
{
/** The share of a refresh's progress bar its scan fills; storing the result fills the rest. */
constexpr double scanShareOfRefresh = 0.9;
} // namespace

VOReze_UPB_PatchLibrary::VOReze_UPB_PatchLibrary (juce::Array<juce::File>&,
                                                  VOReze_UniversalPatchManager& manager,
                                                  std::shared_ptr<juce::ValueTree>& gui,
                                                  VOReze_UPB_AlertManager& alerts,
                                                  BrowserFileServices& fileServices)
    : perUserState (manager.getPerUserState())
    , patchManager (manager)
    , alertManager (alerts)
    , metadataLibrary (manager.metadataLibrary.get())
    , guiProperties (gui)
    , files (fileServices)
    , model (gui, perUserState, manager.getFactoryCollectionOrder())
    , collectionList (model.getColumn (Column::collectionColumn), alerts)
    , categoryList (model.getColumn (Column::categoryColumn), alerts)
    , typesList (model.getColumn (Column::typesColumn), alerts)
    , timbresList (model.getColumn (Column::timbresColumn), alerts)
    , patchList (model, *manager.metadataLibrary, alerts, fileServices)
    , programChangeList (perUserState, alerts)
    , refreshTask ("REFRESHING...", true, 3000, alerts)
    , legacyTask ("CONVERTING...", true, 3000, alerts)
    , trashTask ("MOVING TO TRASH...", true, 3000, alerts)
{
    metadataLibrary->listeners.add (this);

    collectionList.edgePosition = -1;
    collectionList.initListPopup();

    for (auto* header : { &collectionHeader, &categoryHeader, &typesHeader, &timbresHeader })
        addAndMakeVisible (*header);

    for (auto* list : { &collectionList, &categoryList, &typesList, &timbresList })
        addAndMakeVisible (*list);

    patchHeader.searchMode = true;
    addAndMakeVisible (patchHeader);
    addAndMakeVisible (patchList);
    patchList.edgePosition = 1;
    addAndMakeVisible (programChangeHeader);
    addAndMakeVisible (programChangeList);

    model.patchTree.addListener (this);
    model.onPatchListChanged = [this]
    {
        patchManager.metadataLibraryTree = model.patchTree;
        patchList.updatePaintedPatchRow ({});
    };

    BrowserIcons::setImages (sortButton, BrowserIcons::sort());
    BrowserIcons::setImages (refreshButton, BrowserIcons::refresh());
    BrowserIcons::setImages (addCollectionButton, BrowserIcons::folder());
    BrowserIcons::setImages (clearProgramChangesButton, BrowserIcons::remove());
    addAndMakeVisible (sortButton);

    for (const auto& [id, text] : { std::pair { 1, "A - Z" }, std::pair { 2, "Z - A" }, std::pair { 3, "Favourites" }, std::pair { 4, "Alpha Patches" } })
        sortPopup.addItem (id, text, [this, id = id]
                           { sortTypeChanged (id); });

    sortButton.onClick = [this]
    { sortPopup.showPopupMenu ({}, this); };

    refreshTask.onLaunch = [this]
    {
        // Message thread -> task thread: the index and what was last stored, as the refresh begins.
        refreshStart = metadataLibrary->beginRefresh();
        refreshUserFolder = listedUserFolder();
    };

    refreshTask.runTask = [this]
    {
        // Task thread: the patch files, the manager's scan list, the library file and the
        // result only. The index in use is the message thread's (a program change or a host
        // restore selects in it meanwhile): the scan is applied to the index as the refresh
        // began and stored here, and onComplete only puts the result in place. The bar keeps
        // a share for that work, so that it never stands full while the work goes on.
        // The directories, like all else it reads, are those the refresh took as it began: the
        // Directories page may replace the list meanwhile.
        patchManager.makeUserFolderIfMissing();
        auto start = std::exchange (refreshStart, {});
        auto scan = VOReze_UPB_MDL_Manager::scanPatchFilesIn (start.places, &refreshTask, patchManager.scannedPatchFiles,
                                                               patchManager.legacyPatchTest, start.walks, scanShareOfRefresh);
        refreshResult = metadataLibrary->prepareRefresh (std::move (start), std::move (scan), &refreshTask);

        // The question at the end names the invalid files by kind, which takes reading each
        // damaged one again: done here, where a thousand of them hold nothing up.
        refreshInvalid = LibraryReports::sortInvalidFiles (refreshResult.invalid, refreshResult.damaged, refreshUserFolder, [this]
                                                           { return refreshTask.threadShouldExit(); });
        refreshTask.progress = 1.0;
    };

    refreshTask.onComplete = [this]
    {
        metadataLibrary->finishRefresh (std::exchange (refreshResult, {}));

        // What the library's thread still puts in (what the Refresh stored over a change made
        // while it ran) is part of what it found: the lists and reports wait for it.
        refreshEnding = true;
        metadataLibrary->whenBackgroundWorkDone ([safeThis = juce::Component::SafePointer<VOReze_UPB_PatchLibrary> (this)]
                                                 {
                                                     if (safeThis != nullptr)
                                                         safeThis->endRefresh();
                                                 });
    };

    legacyTask.runTask = [this]
    {
        // Task thread: the manager's conversion, into the user's save folder.
        const auto userFolder = patchManager.defaultDirectories.size() > 1 ? patchManager.defaultDirectories[1] : juce::File();
        patchManager.convertLegacyPatches (&legacyTask, userFolder.getFullPathName());
    };

    legacyTask.onComplete = [this]
    {
        rebuildLists();
        launchInvalidPatchesDialogue();
    };

    trashTask.runTask = [this]
    {
        // Task thread: the files and the User folder as the Yes took them, and the trash.
        const auto total = trashing.offered.size();

        for (size_t i = 0; i < total && ! trashTask.threadShouldExit(); ++i)
        {
            const auto& file = trashing.offered[i];

            // A file changed since the refresh read it (repaired, or replaced by a link) is no
            // longer the one offered.
            if (LibraryReports::mayMoveToTrash (file, trashing.userFolder))
            {
                if (const auto result = files.moveToTrash (file); ! result.moved)
                {
                    trashing.notMoved.push_back (file);
                    trashing.reasons.add (result.error);
                }
            }

            trashTask.progress = (double) (i + 1) / (double) total;
        }
    };

    trashTask.onComplete = [this]
    {
        // What the job reached is done; the rest stays where it is, as after a No.
        const auto done = std::exchange (trashing, {});

        if (! closing && ! done.notMoved.empty())
            showReport (LibraryReports::trashFailedMessage (done.notMoved, fitsAlert(), done.reasons));
    };

    refreshButton.onClick = [this]
    { refreshTask.launchThread (0); };
    clearProgramChangesButton.onClick = [this]
    { launchClearProgramChangesDialogue(); };

    addAndMakeVisible (addCollectionButton);
    addAndMakeVisible (refreshButton);
    addAndMakeVisible (clearProgramChangesButton);

    for (auto* button : { &typeAndOrButton, &timbreAndOrButton })
    {
        addAndMakeVisible (*button);
        button->setClickingTogglesState (true);
    }

    typeAndOrButton.onClick = [this]
    {
        setAndOrButtonText (typeAndOrButton);
        model.setAndMode (Column::typesColumn, typeAndOrButton.getToggleState());
    };

    timbreAndOrButton.onClick = [this]
    {
        setAndOrButtonText (timbreAndOrButton);
        model.setAndMode (Column::timbresColumn, timbreAndOrButton.getToggleState());
    };

    addAndMakeVisible (whiteBorder);

    patchManager.listeners.add (this);

    // AND/OR, sort and search come back first, then the columns with their chosen tags.
    model.restoreState();
    restoreAndOrButtons();
    sortPopup.currentItemId = model.getSortId();
    updatePatches();

    patchHeader.searchBox.addListener (this);
    patchHeader.searchBox.setText ((*guiProperties)[IDs::searchBarText].toString(), false);

    setProgramChangeShown ((bool) (*guiProperties)[IDs::showProgChange]);
}

VOReze_UPB_PatchLibrary::~VOReze_UPB_PatchLibrary()
{
    // A Yes under way stops at the next file: the files it reached are in the trash, the rest
    // stay where they are.
    closing = true;

    if (trashTask.isRunInProgress())
    {
        trashTask.signalThreadShouldExit();
        trashTask.finishRun();
    }

    cancelPendingUpdate();
    metadataLibrary->listeners.remove (this);
    model.patchTree.removeListener (this);
    model.onPatchListChanged = nullptr;
    patchManager.listeners.remove (this);
    patchHeader.searchBox.removeListener (this);
}

void VOReze_UPB_PatchLibrary::rebuildLists()
{
    // Both tasks end (finished or stopped) by rebuilding the lists from whatever the library holds.
    updatePatches();
    model.getColumn (Column::collectionColumn).setToValue (0, true);

    if (onRefreshed != nullptr)
        onRefreshed();
}

void VOReze_UPB_PatchLibrary::endRefresh()
{
    refreshEnding = false;
    rebuildLists();
        sayIfLibraryNotStored();

        if (! launchLegacyPatchesDialogue())
            launchInvalidPatchesDialogue();

        // In front of the file reports: they say why patches the user expects are not listed.
        if (! metadataLibrary->foldersCutShort.empty())
            showReport (LibraryReports::indexedInPartMessage (metadataLibrary->foldersCutShort, fitsAlert()));

        if (! metadataLibrary->foldersNotIndexed.empty())
            showReport (LibraryReports::notIndexedMessage (metadataLibrary->foldersNotIndexed, metadataLibrary->mostEntriesOfOneFolder,
                                                           fitsAlert()));
}

void VOReze_UPB_PatchLibrary::restoreAndOrButtons()
{
    typeAndOrButton.setToggleState (model.isAndMode (Column::typesColumn), juce::dontSendNotification);
    timbreAndOrButton.setToggleState (model.isAndMode (Column::timbresColumn), juce::dontSendNotification);
    setAndOrButtonText (typeAndOrButton);
    setAndOrButtonText (timbreAndOrButton);
}

void VOReze_UPB_PatchLibrary::setAndOrButtonText (juce::TextButton& button)
{
    const auto text = button.getToggleState() ? "AND" : "OR";

    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void VOReze_UPB_PatchLibrary::updatePatches()
{
    entriesListed = metadataLibrary->libraryTree.getNumChildren();
    changedElsewhere = false;
    model.setLibrary (metadataLibrary->libraryTree);

    for (auto* list : { &collectionList, &categoryList, &typesList, &timbresList })
        list->triggerAsyncUpdate();

    patchList.triggerAsyncUpdate();
}

void VOReze_UPB_PatchLibrary::setProgramChangeShown (bool shown)
{
    programChangeShown = shown;
    guiProperties->setProperty (IDs::showProgChange, shown, nullptr);
    patchList.setProgChangeMode (shown);
    columnFraction = shown ? 0.1666f : 0.2f;
    resized();
}

void VOReze_UPB_PatchLibrary::sortTypeChanged (int id)
{
    model.setSortId (id);
    sortPopup.currentItemId = id;
    patchList.updatePaintedPatchRow ({});
}

bool VOReze_UPB_PatchLibrary::launchLegacyPatchesDialogue()
{
    const auto& legacy = metadataLibrary->legacyFiles;

    if (legacy.empty())
        return false;

    alertManager.createAndShowAlert ([this] (int answer)
                                     {
                                         if (answer == 0)
                                             legacyTask.launchThread (0); },
                                     "WARNING",
                                     juce::String ((int) legacy.size())
                                         + " legacy patches/banks detected.\n Would you like to convert them to be compatible with this instrument?\n(These will be saved into your default save location).",
                                     "Yes",
                                     "No",
                                     {},
                                     false,
                                     false);
    return true;
}

void VOReze_UPB_PatchLibrary::launchInvalidPatchesDialogue()
{
    const auto& duplicates = metadataLibrary->duplicateFiles;

    if (! duplicates.empty())
        alertManager.createAndShowAlert ({}, "WARNING", LibraryReports::duplicatesMessage (duplicates), "OK", {}, {}, false, false);

    // Sorted on the Refresh's task, which read the files: nothing is read here.
    const auto& sorted = refreshInvalid;

    for (const auto& report : LibraryReports::notOfferedMessages (sorted, fitsAlert()))
        showReport (report);

    if (sorted.offered.empty())
        return;

    alertManager.createAndShowAlert ([safeThis = juce::Component::SafePointer<VOReze_UPB_PatchLibrary> (this), offered = sorted.offered] (int answer)
                                     {
                                         if (answer == 0 && safeThis != nullptr)
                                             safeThis->moveOfferedToTrash (offered); },
                                     "WARNING", LibraryReports::invalidMessage (sorted.offered), "Yes", "No", {}, false, false);
}

void VOReze_UPB_PatchLibrary::moveOfferedToTrash (std::vector<juce::File> offered)
{
    if (trashTask.isRunInProgress())
        return;

    // The job's own copy, and the folder the User row names now: the Directories page may have
    // replaced it since the question.
    trashing = { std::move (offered), listedUserFolder(), {}, {} };
    trashTask.progress = 0.0;
    trashTask.launchThread();
}

juce::File VOReze_UPB_PatchLibrary::listedUserFolder() const
{
    // The Directories page may have replaced the User row, or removed it (an empty row).
    const auto& directories = patchManager.currentDirectories;
    return directories.size() > 1 ? directories.getReference (1) : juce::File();
}

LibraryReports::Fits VOReze_UPB_PatchLibrary::fitsAlert() const
{
    return [this] (const juce::String& message)
    { return alertManager.fitsWhole (message); };
}

void VOReze_UPB_PatchLibrary::showReport (const juce::String& message)
{
    alertManager.createAndShowAlert ({}, "WARNING", message, "OK", {}, {}, false, false);
}

void VOReze_UPB_PatchLibrary::launchClearProgramChangesDialogue()
{
    alertManager.createAndShowAlert ([safeThis = juce::Component::SafePointer<VOReze_UPB_PatchLibrary> (this)] (int answer)
                                     {
                                         if (answer == 0 && safeThis != nullptr)
                                             safeThis->programChangeList.clearAll(); },
                                     "WARNING", "Clear all Program Change assignments?\nThis action cannot be undone.",
                                     "Clear", "Cancel", {}, false, false);
}

void VOReze_UPB_PatchLibrary::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &patchHeader.searchBox)
        model.setSearchText (editor.getText());
}

void VOReze_UPB_PatchLibrary::valueTreePropertyChanged (juce::ValueTree& row, const juce::Identifier& property)
{
    if (row.getParent() != model.patchTree)
        return;

    if (property == favID)
    {
        if (onFavouriteChanged != nullptr)
            onFavouriteChanged (row[favID].toString() == "1" || (bool) row[favID], row);
    }
    else if (property == alphaID)
    {
        if (onAlphaChanged != nullptr)
            onAlphaChanged (row.hasProperty (alphaID) ? (int) row[alphaID] : -1, row);
    }
}

void VOReze_UPB_PatchLibrary::nodeRemoved (juce::ValueTree&)
{
    auto* viewport = patchList.listBox.getViewport();
    const auto range = viewport->getViewedComponent() != nullptr
        ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
        : 0;
    const auto relative = range > 0 ? (double) viewport->getViewPositionY() / range : 0.0;

    // The index already holds what is left; storing it and reloading it (which drops an entry
    // whose file went meanwhile) happen off the message thread.
    metadataLibrary->storeInBackground (true);
    updatePatches();

    const auto newRange = viewport->getViewedComponent() != nullptr
        ? viewport->getViewedComponent()->getHeight() - viewport->getViewHeight()
        : 0;
    viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (0, juce::roundToInt (relative * newRange)));
}

void VOReze_UPB_PatchLibrary::storeEnded (bool)
{
    sayIfLibraryNotStored();
}

void VOReze_UPB_PatchLibrary::sayIfLibraryNotStored()
{
    if (! metadataLibrary->takeNotStoredNotice())
        return;

    const auto reason = LibraryReports::reasonLine (metadataLibrary->getNotStoredReason());
    alertManager.createAndShowAlert ({}, "WARNING",
                                     "The patch library could not be stored in:\n" + metadataLibrary->libraryFile
                                         + (reason.isEmpty() ? juce::String() : "\n" + reason)
                                         + "\nThe browser keeps your changes while the plug-in is open, but the library file does not hold them.",
                                     "OK", {}, {}, false, false);
}

void VOReze_UPB_PatchLibrary::nodeAdded (juce::ValueTree&)
{
    // A scan adds its entries one by one: the lists are rebuilt once, after the last.
    triggerAsyncUpdate();
}

void VOReze_UPB_PatchLibrary::entriesChangedElsewhere()
{
    changedElsewhere = true;
    triggerAsyncUpdate();
}

void VOReze_UPB_PatchLibrary::handleAsyncUpdate()
{
    // A save announces its entry and rebuilds the lists itself; a Refresh's end rebuilds them
    // once the library holds all it found.
    if ((metadataLibrary->libraryTree.getNumChildren() == entriesListed && ! changedElsewhere) || refreshEnding)
        return;

    updatePatches();

    if (onRefreshed != nullptr)
        onRefreshed();
}

void VOReze_UPB_PatchLibrary::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VOReze_UPB_PatchLibrary::lookAndFeelChanged()
{
    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        patchHeader.searchBox.applyFontToAllText (lf->getStyleSheet().getCustomFont(), true);
}

void VOReze_UPB_PatchLibrary::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto f = columnFraction;
    const auto hh = (int) (H * 0.1f);
    const auto lh = (int) (H - H * 0.1f);
    const auto c = (int) (W * f * 0.925f);
    const auto p = (int) (W * f * 1.3f);
    const auto q = (int) (W * f);

    int x = 0;

    for (auto [header, list] : { std::pair<juce::Component*, juce::Component*> { &collectionHeader, &collectionList },
                                 { &categoryHeader, &categoryList },
                                 { &typesHeader, &typesList },
                                 { &timbresHeader, &timbresList } })
    {
        header->setBounds (x, 0, c, hh);
        list->setBounds (x, hh, c, lh);
        x += c;
    }

    patchHeader.setBounds (x, 0, p, hh);
    patchList.setBounds (x, hh, p, lh);
    programChangeHeader.setBounds (x + p, 0, q, hh);
    programChangeList.setBounds (x + p, hh, q, lh);
    whiteBorder.setBounds (3 * c, hh, c, lh);

    const auto place = [W, H] (juce::Component& button, float fx, float fw)
    {
        button.setBounds (juce::roundToInt (W * fx), juce::roundToInt (H * 0.025f), juce::roundToInt (W * fw), juce::roundToInt (H * 0.05f));
    };

    if (programChangeShown)
    {
        place (sortButton, 0.7958015f, 0.0416f);
        place (addCollectionButton, 0.007708025f, 0.04f);
        place (refreshButton, 0.10405834f, 0.04f);
        place (typeAndOrButton, 0.4046713f, 0.0208f);
        place (timbreAndOrButton, 0.56268585f, 0.0208f);
        place (clearProgramChangesButton, 0.97f, 0.025f);
    }
    else
    {
        place (sortButton, 0.955f, 0.04f);
        place (addCollectionButton, 0.00925f, 0.05f);
        place (refreshButton, 0.124875f, 0.05f);
        place (typeAndOrButton, 0.485625f, 0.025f);
        place (timbreAndOrButton, 0.67525f, 0.025f);
        clearProgramChangesButton.setBounds ({});
    }
}

void VOReze_UPB_PatchLibrary::WhiteBorder::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.drawLine ((float) getWidth() - 2.0f, 0.0f, (float) getWidth() - 2.0f, (float) getHeight(), 2.0f);
}
