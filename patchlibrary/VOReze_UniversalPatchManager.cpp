#include "patchlibrary/VOReze_UniversalPatchManager.h"

#include "patchlibrary/CollectionRename.h"
#include "patchlibrary/FileSet.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "patchlibrary/RegularFile.h"
#include "patchlibrary/ZD_GzipHandler.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
/** What a scan of some directories found, apart from the library's own index. */
struct ScanResult
{
    juce::ValueTree entries { MetadataLibraryID };
    std::set<juce::String> names;
    std::vector<juce::File> invalid, damaged, legacy, duplicates;
    juce::File stoppedAt; // where the last directory's walk was cut short by its bound
    std::optional<VOReze_UPB_MDL_Manager::FolderInPart> nextWalk; // where the last directory's next walk goes on
};

/** The tree's children, taken out of it in one pass: removing its first child again and again
    would move all the others each time. */
std::vector<juce::ValueTree> takeChildren (juce::ValueTree& tree)
{
    std::vector<juce::ValueTree> children;
    children.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
        children.push_back (child);

    tree.removeAllChildren (nullptr);
    return children;
}

/** Indexes one directory into `result` (from where an earlier walk of it stopped, when given),
    apart from the library. A name already in `result` makes the file a duplicate, as in a scan
    of all directories in order.
    @returns false when a stop ended the scan: `result` is then as it was */
bool scanDirectory (const juce::File& directory,
                    const juce::File& goOnFrom,
                    const juce::String& wildcard,
                    const std::function<bool (juce::File)>& legacyTest,
                    ScanResult& result)
{
    VOReze_UPB_MDL_Manager scanner (nullptr, {});
    scanner.wildcard = wildcard;

    const juce::Array<juce::File> directories { directory };
    juce::Array<juce::File> workingList;
    auto scan = scanner.scanPatchFiles (nullptr, directories, workingList, legacyTest, { { directory, goOnFrom } });

    if (! scan.complete)
        return false;

    const auto append = [] (std::vector<juce::File>& to, const std::vector<juce::File>& from)
    { to.insert (to.end(), from.begin(), from.end()); };

    append (result.invalid, scan.invalid);
    append (result.damaged, scan.damaged);
    append (result.legacy, scan.legacy);
    append (result.duplicates, scan.duplicates);
    result.stoppedAt = scan.walked.empty() ? juce::File() : scan.walked.front().stoppedAt;
    result.nextWalk = scan.walked.empty() ? std::nullopt : scan.walked.front().nextWalk();

    for (auto& entry : takeChildren (scan.index))
    {
        if (result.names.insert (entry[nameID].toString()).second)
            result.entries.appendChild (entry, nullptr);
        else
            result.duplicates.push_back (PatchFile::fileFromStoredPath (entry[pathID].toString()));
    }

    return true;
}

/** Whether a patch names values and none of them reads (each missing, not a number or beyond
    any parameter's range): applying it would leave every parameter as it was. */
bool namesNoReadableValue (const juce::ValueTree& parameterData)
{
    if (parameterData.getNumChildren() == 0)
        return false;

    for (const auto& child : parameterData)
        if (PatchFile::readParameterValue (child[PatchFile::valueID]))
            return false;

    return true;
}

/** The patch in a file, or an invalid tree when the file does not read as a patch the
    library would index: a damaged file must not be applied half-way. */
juce::ValueTree readUsablePatch (const juce::File& file)
{
    // Never a pipe, socket or device, whatever its name: opening a pipe waits for a writer.
    if (! isRegularFile (file))
        return {};

    auto patch = PatchFile::readFile (file);

    if (! patch.hasType (PatchFile::patchID) || VOReze_UPB_MDL_Manager::testForInvalidPatch (patch, file))
        return {};

    return patch;
}

/** Adds to a list of files those it does not hold yet, in their order: what it holds is looked
    up in a set built once. */
class AppendMissing
{
public:
    explicit AppendMissing (std::vector<juce::File>& listToUse)
        : list (listToUse)
        , held (list.begin(), list.end())
    {
    }

    void operator() (const juce::File& file)
    {
        if (held.insert (file).second)
            list.push_back (file);
    }

    void operator() (const std::vector<juce::File>& files)
    {
        for (const auto& file : files)
            (*this) (file);
    }

private:
    std::vector<juce::File>& list;
    FileSet held;
};

/** An entry of a background scan, with what the merge needs of it, taken on the scan's thread:
    making a File of a path costs more than the merge's own look-up. */
struct ScannedEntry
{
    juce::ValueTree entry;
    juce::String name, path;
    juce::File file;
};

/** One directory's background scan, as the message thread merges it. */
struct ScannedFolder
{
    VOReze_UPB_MDL_Manager::FolderInPart from; // the directory, and where its walk went on from
    bool walked = false; // false when the directory could not be walked: its mark stays
    ScanResult result;
    std::vector<ScannedEntry> entries; // of the result's entries, those whose file was there as it was handed over
};

/** Scan thread: the entries of a directory's scan whose files are there now, in scanning order,
    so that the merge on the message thread looks at no file. */
std::vector<ScannedEntry> entriesWithTheirFiles (ScanResult& result)
{
    std::vector<ScannedEntry> kept;
    kept.reserve ((size_t) result.entries.getNumChildren());

    for (auto& entry : takeChildren (result.entries))
    {
        auto path = entry[pathID].toString();
        auto file = PatchFile::fileFromStoredPath (path);

        if (file.existsAsFile())
            kept.push_back ({ entry, entry[nameID].toString(), std::move (path), std::move (file) });
    }

    return kept;
}

/** The index's patch names with their stored paths, built once for a merge. */
using PathsByName = std::unordered_map<juce::String, juce::String>;

PathsByName pathsByName (const juce::ValueTree& index)
{
    PathsByName paths;
    paths.reserve ((size_t) index.getNumChildren());

    for (const auto& entry : index)
        paths.emplace (entry[nameID].toString(), entry[pathID].toString());

    return paths;
}

/** Merges one directory's background scan into the library, on the message thread, in one pass
    with one look-up in `indexed` per entry (which it keeps up to date).
    @returns whether the library changed, and so is to be stored */
bool mergeScannedFolder (VOReze_UPB_MDL_Manager& library, PathsByName& indexed, ScannedFolder& folder, juce::ValueTree& lastAdded)
{
    // The index may have changed since the scan began (a save, or a refresh that already
    // found everything), so every entry is checked against what is there now.
    bool changed = false;
    AppendMissing addDuplicate (library.duplicateFiles);

    for (auto& scanned : folder.entries)
    {
        if (const auto [found, added] = indexed.try_emplace (scanned.name, scanned.path); ! added)
        {
            if (found->second != scanned.path)
                addDuplicate (scanned.file);

            continue;
        }

        library.libraryTree.appendChild (scanned.entry, nullptr);
        lastAdded = scanned.entry;
        changed = true;
    }

    auto& result = folder.result;
    AppendMissing (library.invalidFiles) (result.invalid);
    AppendMissing (library.damagedFiles) (result.damaged);
    AppendMissing (library.legacyFiles) (result.legacy);
    addDuplicate (result.duplicates);

    // The directory's mark follows the walk: moved on to where it stopped, whole once the walks
    // reached the end (see WalkedFolder::nextWalk). A mark a refresh changed meanwhile is that
    // refresh's word.
    auto inPart = library.getWalksToGoOn();
    const auto mark = std::find (inPart.begin(), inPart.end(), folder.from);

    if (folder.walked && mark != inPart.end())
    {
        if (result.nextWalk.has_value())
            *mark = *result.nextWalk;
        else
            inPart.erase (mark);

        library.setFoldersInPart (inPart);
        changed = true;
    }

    return changed;
}
} // namespace

//==============================================================================
/** Indexes the directories the library holds only in part (all but the Factory one at a first
    start) on its own thread, each from where its walk stopped, and hands each directory's result
    to the message thread, where the manager merges it into the library; the library's thread
    stores it. */
class VOReze_UniversalPatchManager::BackgroundScan final : public juce::Thread,
                                                           private juce::AsyncUpdater
{
public:
    using Done = ScannedFolder;

    BackgroundScan (VOReze_UniversalPatchManager& ownerToUse,
                    VOReze_UPB_MDL_Manager::FoldersInPart foldersToScan,
                    std::set<juce::String> namesAlreadyIndexed,
                    juce::String wildcardToUse,
                    std::function<bool (juce::File)> legacyTestToUse)
        : juce::Thread ("Patch library background scan")
        , owner (ownerToUse)
        , folders (std::move (foldersToScan))
        , names (std::move (namesAlreadyIndexed))
        , wildcard (std::move (wildcardToUse))
        , legacyTest (std::move (legacyTestToUse))
    {
    }

    ~BackgroundScan() override
    {
        // Asked, never killed: the directory under way keeps its mark and is scanned again at
        // the next start; those done are stored already.
        stopThread (-1);
        cancelPendingUpdate();
    }

    void run() override
    {
        for (const auto& folder : folders)
        {
            if (threadShouldExit())
                return;

            Done done { folder, folder.folder.isDirectory(), {}, {} };

            if (done.walked)
            {
                done.result.names.swap (names);
                const auto ended = scanDirectory (folder.folder, folder.stoppedAt, wildcard, legacyTest, done.result);
                names.swap (done.result.names);

                if (! ended)
                    return;

                done.entries = entriesWithTheirFiles (done.result);
            }

            // Scan thread -> message thread: a directory's result, no longer written here.
            {
                const juce::ScopedLock sl (doneLock);
                finished.push_back (std::move (done));
            }

            triggerAsyncUpdate();
        }
    }

    /** Message thread: the directories scanned since the last call, in scanning order. */
    std::vector<Done> takeFinished()
    {
        const juce::ScopedLock sl (doneLock);
        return std::exchange (finished, {});
    }

private:
    void handleAsyncUpdate() override { owner.mergeBackgroundScan(); }

    VOReze_UniversalPatchManager& owner;
    const VOReze_UPB_MDL_Manager::FoldersInPart folders;
    std::set<juce::String> names;
    const juce::String wildcard;
    const std::function<bool (juce::File)> legacyTest;

    juce::CriticalSection doneLock;
    std::vector<Done> finished;
};

//==============================================================================
VOReze_UniversalPatchManager::VOReze_UniversalPatchManager (juce::AudioProcessorValueTreeState& parameters,
                                                            juce::Array<juce::File> current,
                                                            juce::Array<juce::File> defaults,
                                                            juce::File properties,
                                                            juce::File metadataLibraryFile)
    : propertiesFile (std::move (properties))
    , currentDirectories (std::move (current))
    , defaultDirectories (std::move (defaults))
    , perUserState (std::make_shared<juce::ValueTree> (
          PerUserBrowserState::createDefaults (defaultDirectories).createCopy()))
    , undoManager (parameters.undoManager)
    , metadataLibrary (std::make_unique<VOReze_UPB_MDL_Manager> (undoManager, metadataLibraryFile.getFullPathName()))
    , programChangeReceiver (perUserState, [] (juce::String) {})
    , parameterTree (&parameters)
{
    // The stored tree replaces the defaults before anyone else holds them.
    if (auto stored = PerUserBrowserState::findStored (
            ZD_GzipHandler::getValueTreeFromFile (propertiesFile, ZD_GzipHandler::maxStartUpFileSize));
        stored.isValid())
    {
        // Checked here, where it is read: the browser's readers trust these values.
        stored = PerUserBrowserState::sanitiseStored (stored, defaultDirectories);
        perUserState = std::make_shared<juce::ValueTree> (stored);
        programChangeReceiver.perUserState = perUserState;

        // The extra folders a user added come back with the stored state; without this the
        // first properties write would store the defaults over them.
        auto restored = PerUserBrowserState::restoreDirectories (stored, defaultDirectories);

        for (const auto& directory : currentDirectories)
            restored.addIfNotAlreadyThere (directory);

        currentDirectories = std::move (restored);
    }

    programChangeReceiver.onProgramChange = [this] (juce::String name)
    { selectProgramChangePatch (name); };

    setMdlWildCard();
    metadataLibrary->directories = &currentDirectories;
    makeUserFolderIfMissing();
    fillLibrary (metadataLibraryFile);

    metadataLibrary->listeners.add (this);
    metadataLibraryTree = metadataLibrary->libraryTree;
    collectionRename = std::make_unique<CollectionRename> (*metadataLibrary, guiProperties);
}

VOReze_UniversalPatchManager::~VOReze_UniversalPatchManager()
{
    // A rename under way stops at the next file, and the library file holds what it renamed
    // before the library goes.
    collectionRename.reset();
    backgroundScan.reset();
    metadataLibrary->listeners.remove (this);
    cancelPendingUpdate();
}

void VOReze_UniversalPatchManager::makeUserFolderIfMissing() const
{
    if (defaultDirectories.size() < 2)
        return;

    // Only below a data folder that is there: a path on a drive that is not mounted must not
    // be made on the disk beneath it.
    const auto userFolder = defaultDirectories.getReference (1);

    if (! userFolder.exists() && userFolder.getParentDirectory().isDirectory())
        userFolder.createDirectory();
}

void VOReze_UniversalPatchManager::fillLibrary (const juce::File& metadataLibraryFile)
{
    // A library file that does not read would give an empty browser and no start-up patch: it
    // is rebuilt from the patch files as if it were missing, and replaced once the whole scan
    // is in. One that reads is sound whatever its entries name: each is placed or kept by
    // itself.
    metadataLibrary->removeLeftoverTemporaryFiles();

    if (metadataLibraryFile.existsAsFile())
    {
        if (metadataLibrary->populateVTFromFileAtStart())
        {
            indexFactoryDirectoryIfAbsent();
            goOnWithFoldersInPart();
            return;
        }

        metadataLibrary->keepStoredFileBeforeReplacing();
    }

    // Without a library file every directory must be scanned, and the extra directories a user
    // adds can be large. Only the Factory directory is indexed here, where the start-up patch
    // lives, so that the processor can select it as soon as this constructor returns; the rest
    // is scanned in the background and merged in on the message thread. The library is stored
    // at once, marked as holding the rest only in part, so that a start that ends before the
    // scan does leaves a library the next start goes on with.
    ScanResult factory;
    VOReze_UPB_MDL_Manager::FoldersInPart inPart;

    if (! currentDirectories.isEmpty())
    {
        const auto& folder = currentDirectories.getReference (0);

        if (! scanDirectory (folder, {}, metadataLibrary->wildcard, legacyPatchTest, factory))
            inPart.push_back ({ folder, {} });
        else if (factory.stoppedAt != juce::File())
            inPart.push_back ({ folder, factory.stoppedAt });
    }

    while (factory.entries.getNumChildren() > 0)
    {
        auto entry = factory.entries.getChild (0);
        factory.entries.removeChild (0, nullptr);
        metadataLibrary->libraryTree.appendChild (entry, nullptr);
    }

    metadataLibrary->invalidFiles = std::move (factory.invalid);
    metadataLibrary->damagedFiles = std::move (factory.damaged);
    metadataLibrary->legacyFiles = std::move (factory.legacy);
    metadataLibrary->duplicateFiles = std::move (factory.duplicates);

    for (int i = 1; i < currentDirectories.size(); ++i)
        if (currentDirectories.getReference (i).getFullPathName().isNotEmpty())
            inPart.push_back ({ currentDirectories.getReference (i), {} });

    metadataLibrary->setFoldersInPart (inPart);
    metadataLibrary->writeToFile();
    goOnWithFoldersInPart();
}

void VOReze_UniversalPatchManager::goOnWithFoldersInPart()
{
    // The directories of this list the library holds in part, in list order, so that of two
    // patches of one name the one a scan of all directories in order meets first is indexed.
    // A mark for a folder this start does not list stays for a start that does.
    VOReze_UPB_MDL_Manager::FoldersInPart toScan;
    const auto inPart = metadataLibrary->getFoldersInPart();

    for (const auto& directory : currentDirectories)
        for (const auto& folder : inPart)
            if (folder.folder == directory)
                toScan.push_back (folder);

    if (toScan.empty())
        return;

    std::set<juce::String> names;

    for (const auto& entry : metadataLibrary->libraryTree)
        names.insert (entry[nameID].toString());

    backgroundScan = std::make_unique<BackgroundScan> (*this,
                                                       std::move (toScan),
                                                       std::move (names),
                                                       metadataLibrary->wildcard,
                                                       legacyPatchTest);

    // Its results are merged on the message thread. Constructed on another thread, the owner
    // still reads the library there until ownerConstructed, so the scan waits until then.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        ownerConstructed();
}

void VOReze_UniversalPatchManager::indexFactoryDirectoryIfAbsent()
{
    // A library stored while the Factory directory could not be read (at the very first start,
    // or by a version that dropped the entries of a folder it could not see) holds none of its
    // patches, and would never offer the start-up patch again: they are indexed once it reads.
    if (currentDirectories.isEmpty())
        return;

    const auto factory = currentDirectories.getReference (0);

    if (! factory.isDirectory())
        return;

    ScanResult found;

    for (const auto& entry : metadataLibrary->libraryTree)
    {
        if (PatchFile::fileFromStoredPath (entry[pathID].toString()).isAChildOf (factory))
            return;

        found.names.insert (entry[nameID].toString());
    }

    if (! scanDirectory (factory, {}, metadataLibrary->wildcard, legacyPatchTest, found))
        return;

    // The rest of a Factory folder too large for a moment is scanned in the background.
    if (found.stoppedAt != juce::File())
    {
        auto inPart = metadataLibrary->getWalksToGoOn();
        inPart.erase (std::remove_if (inPart.begin(), inPart.end(), [&factory] (const auto& f)
                                      { return f.folder == factory; }),
                      inPart.end());
        inPart.insert (inPart.begin(), { factory, found.stoppedAt });
        metadataLibrary->setFoldersInPart (inPart);
    }

    if (found.entries.getNumChildren() == 0)
    {
        if (found.stoppedAt != juce::File())
            metadataLibrary->writeToFile();

        return;
    }

    // First, where a scan of all directories in order puts them.
    int index = 0;

    for (auto& entry : takeChildren (found.entries))
        metadataLibrary->libraryTree.addChild (entry, index++, nullptr);

    metadataLibrary->writeToFile();
}

void VOReze_UniversalPatchManager::ownerConstructed()
{
    if (backgroundScan == nullptr || backgroundScanStarted)
        return;

    backgroundScanStarted = true;
    backgroundScan->startThread();
}

void VOReze_UniversalPatchManager::mergeBackgroundScan()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (backgroundScan == nullptr)
        return;

    auto finished = backgroundScan->takeFinished();

    if (finished.empty())
        return;

    auto& library = *metadataLibrary;
    auto indexed = pathsByName (library.libraryTree);
    juce::ValueTree lastAdded;
    bool changed = false;

    for (auto& done : finished)
        changed = mergeScannedFolder (library, indexed, done, lastAdded) || changed;

    // Stored only when it changed: a folder away at every start costs no write. The store
    // merges and writes on the library's thread, after any store already under way there.
    if (changed)
        library.storeInBackground();

    // Told once, with the index whole: whoever shows it rebuilds from it once.
    if (lastAdded.isValid())
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        library.listeners.call ([&lastAdded] (VOReze_UPB_MDL_Manager::Listener& l)
                                { l.nodeAdded (lastAdded); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

//==============================================================================
void VOReze_UniversalPatchManager::handleAsyncUpdate()
{
    cancelPendingUpdate();

    // A handed-over patch announces itself; one handed over after this point triggers again.
    if (applyHandedOverPatch())
        return;

    notifyPatchChanged();
}

void VOReze_UniversalPatchManager::notifyPatchChanged()
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l)
                    { l.patchChanged (this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void VOReze_UniversalPatchManager::getDataNodesForPatchSave (juce::ValueTree&, juce::ValueTree&) { }

juce::ValueTree VOReze_UniversalPatchManager::getParameterDataFromTreeState()
{
    // From the parameters themselves: the parameter tree's own tree and its undo manager
    // belong to the message thread, and a host may ask on a thread of its own.
    return PatchFile::createParameterData (*parameterTree);
}

bool VOReze_UniversalPatchManager::isUndoingOrRedoing() const
{
    return undoManager != nullptr
        && juce::MessageManager::existsAndIsLockedByCurrentThread()
        && undoManager->isPerformingUndoRedo();
}

void VOReze_UniversalPatchManager::setDataNodesFromPatchLoad (juce::ValueTree&) { }

void VOReze_UniversalPatchManager::restoreParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    for (const auto& child : parameterData)
    {
        auto* parameter = parameterTree->getParameter (child[PatchFile::idID].toString());

        if (parameter == nullptr)
            continue;

        // A NaN would pass the range's clamp and reach the sound engine.
        const auto plain = PatchFile::readParameterValue (child[PatchFile::valueID]);

        if (! plain)
            continue;

        const auto normalised = parameter->convertTo0to1 (*plain);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void VOReze_UniversalPatchManager::restoreSessionParameters (juce::ValueTree parameterData)
{
    restoreParameters (parameterData);
}

void VOReze_UniversalPatchManager::setParameters (const juce::ValueTree& parameterData, PatchFile::ValueSource source)
{
    if (source == PatchFile::ValueSource::session)
        restoreSessionParameters (parameterData);
    else
        restoreParameters (parameterData);
}

void VOReze_UniversalPatchManager::handlePatchLoad (juce::String path)
{
    auto patch = readUsablePatch (PatchFile::fileFromStoredPath (path));

    // The path names the current patch's file only once that file has been applied; quick
    // save and the overwrite notice rely on it.
    if (! patch.isValid())
        return;

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        restoreOffMessageThread (patch, path);
        return;
    }

    restoreState (patch);
    currentPatchPath = path;
}

juce::StringArray VOReze_UniversalPatchManager::getFactoryCollectionOrder()
{
    return { InitID.toString() };
}

std::shared_ptr<juce::ValueTree>& VOReze_UniversalPatchManager::getPerUserState()
{
    PerUserBrowserState::refreshDirectoryList (*perUserState, currentDirectories);
    return perUserState;
}

void VOReze_UniversalPatchManager::convertLegacyPatches (VOReze_AlertWithThread*, juce::String) { }

void VOReze_UniversalPatchManager::setMdlWildCard()
{
    metadataLibrary->wildcard = "*.xml";
}

/** The current patch and its path before and after a selection's load, in the selection's undo
    transaction. The undo manager restores the values; the flags of the library's entries can
    restore the name only while those entries and their files are there, so this step does. */
class VOReze_UniversalPatchManager::CurrentPatchStep : public juce::UndoableAction
{
public:
    CurrentPatchStep (VOReze_UniversalPatchManager& m, RememberedPatch b, RememberedPatch a)
        : manager (m)
        , before (std::move (b))
        , after (std::move (a))
    {
    }

    bool perform() override
    {
        // The load has just made it current; from the second time on this is a redo.
        if (std::exchange (firstPerform, false))
            return true;

        manager.makeRememberedCurrent (after);
        return true;
    }

    bool undo() override
    {
        manager.makeRememberedCurrent (before);
        return true;
    }

private:
    VOReze_UniversalPatchManager& manager;
    RememberedPatch before, after;
    bool firstPerform = true;
};

void VOReze_UniversalPatchManager::nodeSelected (juce::ValueTree& entry)
{
    if (! (bool) entry[selectedID])
        return;

    // The entry's own file only, wherever it lies: a file holding another patch would sound
    // one patch while the browser names another.
    const auto path = entry[pathID].toString();
    const auto name = entry[nameID].toString();

    // An undo or redo step has made it current already, from what it remembered.
    if (isUndoingOrRedoing() && currentPatchPath == path && currentMetadata[nameID].toString() == name)
        return;

    if (! PatchFile::holdsPatchNamed (PatchFile::fileFromStoredPath (path), name))
        return;

    const auto undoable = undoManager != nullptr && juce::MessageManager::existsAndIsLockedByCurrentThread() && ! isUndoingOrRedoing();

    if (! undoable)
    {
        handlePatchLoad (path);
        return;
    }

    applyHandedOverPatch();
    RememberedPatch before { currentPatch.isValid() ? currentPatch.createCopy() : juce::ValueTree(),
                             currentPatchPath,
                             metadataLibrary->libraryTree.getChildWithProperty (nameID, currentMetadata[nameID].toString()) };
    handlePatchLoad (path);

    if (currentPatchPath == path && currentMetadata[nameID].toString() == name)
        undoManager->perform (new CurrentPatchStep (*this, std::move (before), { currentPatch.createCopy(), path, entry }));
}

void VOReze_UniversalPatchManager::makeRememberedCurrent (const RememberedPatch& side)
{
    if (! side.patch.isValid())
        return;

    cancelPendingUpdate();

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l)
                    { l.prePatchChange (this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // The undo manager sets the values, and the flag of the entry this transaction selected
    // tells the library's listeners (the browser's list and save form); nodeSelected then finds
    // the patch current. An entry that has been replaced since (the library was reloaded) is
    // marked here instead.
    makeCurrent (side.patch);
    currentPatchPath = side.path;

    auto entry = metadataLibrary->libraryTree.getChildWithProperty (nameID, currentMetadata[nameID].toString());

    if (entry != side.entry)
    {
        metadataLibrary->markSelected ({});

        if (entry.isValid())
            entry.setProperty (selectedID, true, nullptr);
    }

    handleAsyncUpdate();
}

bool VOReze_UniversalPatchManager::selectStartUpPatch (const juce::String& name)
{
    const auto entry = metadataLibrary->libraryTree.getChildWithProperty (nameID, name);

    if (! entry.isValid())
        return false;

    const auto path = entry[pathID].toString();
    const auto patch = readUsablePatch (PatchFile::fileFromStoredPath (path));

    // A start-up patch must sound: one whose values all fail to read would leave the
    // parameters at their defaults under its name.
    if (! patch.isValid() || patch.getChildWithName (metaDataID)[nameID].toString() != name
        || namesNoReadableValue (patch.getChildWithName (paramDataID)))
        return false;

    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        const auto previousPath = currentPatchPath;
        currentPatchPath = {};
        metadataLibrary->selectPatch (name, true);

        if (currentPatchPath.isNotEmpty() && currentMetadata[nameID].toString() == name)
            return true;

        currentPatchPath = previousPath;
        return false;
    }

    restoreOffMessageThread (patch, path);
    return true;
}

juce::File VOReze_UniversalPatchManager::locateStartUpPatch (const juce::String& name) const
{
    const auto entry = metadataLibrary->libraryTree.getChildWithProperty (nameID, name);
    const auto factory = currentDirectories.isEmpty() ? juce::File() : currentDirectories.getReference (0);
    const auto factoryUnreadable = factory != juce::File() && (! factory.isDirectory() || ! factory.hasReadAccess());

    if (entry.isValid())
    {
        // The library keeps the entries of a patch folder it cannot read: the folder is what
        // could not be used, not the file.
        const auto file = PatchFile::fileFromStoredPath (entry[pathID].toString());
        return factoryUnreadable && file.isAChildOf (factory) ? factory : file;
    }

    if (factory == juce::File())
        return {};

    if (factoryUnreadable)
        return factory;

    return factory.getChildFile (PatchFile::legalFileName (name) + PatchFile::fileExtension);
}

//==============================================================================
void VOReze_UniversalPatchManager::restoreOffMessageThread (const juce::ValueTree& patch,
                                                            const juce::String& path,
                                                            PatchFile::ValueSource source)
{
    // Host thread -> message thread: the parameters are atomics that the next block reads, so
    // they change here; the trees and the listeners are the message thread's.
    setParameters (patch.getChildWithName (paramDataID), source);
    handOver ({ patch.createCopy(), path, true, source == PatchFile::ValueSource::session });
}

void VOReze_UniversalPatchManager::handOver (HandedOverPatch patch)
{
    {
        const juce::ScopedLock sl (currentPatchLock);
        handedOver = std::move (patch);
    }

    triggerAsyncUpdate();
}

bool VOReze_UniversalPatchManager::applyHandedOverPatch()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    HandedOverPatch next;

    {
        const juce::ScopedLock sl (currentPatchLock);
        next = handedOver;
    }

    if (! next.patch.isValid())
        return false;

    if (next.applied)
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
        listeners.call ([this] (Listener& l)
                        { l.prePatchChange (this); });
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        setDataNodesFromPatchLoad (next.patch);
    }

    makeCurrent (next.patch);

    // Marked only: its parameters are in effect already, and a reload would set them again
    // over whatever a host has set since.
    if (next.applied)
        metadataLibrary->markSelected (currentMetadata[nameID].toString());

    if (next.session)
    {
        currentPatchPath = entryPathOf (currentMetadata[nameID].toString());
        currentIsSession = true;
    }
    else if (next.path.isNotEmpty())
        currentPatchPath = next.path;

    {
        // Another thread may have handed over a newer one meanwhile; that one stays.
        const juce::ScopedLock sl (currentPatchLock);

        if (handedOver.patch == next.patch)
            handedOver = {};
    }

    notifyPatchChanged();
    return true;
}

void VOReze_UniversalPatchManager::restoreState (juce::ValueTree& state)
{
    restore (state, PatchFile::ValueSource::patch);
}

void VOReze_UniversalPatchManager::restoreSession (juce::ValueTree& state)
{
    restore (state, PatchFile::ValueSource::session);
}

void VOReze_UniversalPatchManager::restore (juce::ValueTree& state, PatchFile::ValueSource source)
{
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        restoreOffMessageThread (state, {}, source);
        return;
    }

    cancelPendingUpdate();

    // One handed over before this comes first, so that this one ends current.
    applyHandedOverPatch();

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l)
                    { l.prePatchChange (this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // Inside an undo or redo of the selection the undo manager restores the parameters and
    // moves the library's mark itself.
    const auto applying = ! isUndoingOrRedoing();

    if (applying)
    {
        setParameters (state.getChildWithName (paramDataID), source);
        setDataNodesFromPatchLoad (state);

        // The parameter tree records the new values now, in the undo step of the selection
        // that loads the patch: an undo at once takes back the sound with the name.
        [[maybe_unused]] const auto flushed = parameterTree->copyState();
    }

    makeCurrent (state);

    // The library marks what plays, so that undoing the next selection comes back to it.
    if (applying)
        metadataLibrary->markSelected (currentMetadata[nameID].toString());

    // A session names no file, and the one a load left current belongs to another patch.
    if (source == PatchFile::ValueSource::session)
    {
        currentPatchPath = entryPathOf (currentMetadata[nameID].toString());
        currentIsSession = true;
    }

    handleAsyncUpdate();
}

juce::String VOReze_UniversalPatchManager::entryPathOf (const juce::String& name) const
{
    // The path a load of this entry leaves current. Quick save writes there only while the
    // file holds the patch, and otherwise names that file in its refusal.
    if (name.isEmpty())
        return {};

    return metadataLibrary->libraryTree.getChildWithProperty (nameID, name)[pathID].toString();
}

void VOReze_UniversalPatchManager::setCurrentPatch (juce::ValueTree patch)
{
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        handOver ({ patch.createCopy(), {}, false });
        return;
    }

    makeCurrent (patch);
    handleAsyncUpdate();
}

void VOReze_UniversalPatchManager::makeCurrent (const juce::ValueTree& patch)
{
    if (! currentPatch.isValid())
        currentPatch = createPatchTemplate();

    currentPatch.copyPropertiesAndChildrenFrom (patch, nullptr);
    currentMetadata = currentPatch.getChildWithName (metaDataID);
    currentIsSession = false;

    // Message thread -> any thread: readers get a copy nobody changes afterwards.
    auto published = currentMetadata.createCopy();
    const juce::ScopedLock sl (currentPatchLock);
    publishedMetadata = std::move (published);
}

juce::ValueTree VOReze_UniversalPatchManager::newestMetadata() const
{
    if (handedOver.patch.isValid())
        return handedOver.patch.getChildWithName (metaDataID);

    return publishedMetadata;
}

juce::ValueTree VOReze_UniversalPatchManager::copyCurrentMetadata() const
{
    const juce::ScopedLock sl (currentPatchLock);
    return newestMetadata().createCopy();
}

juce::String VOReze_UniversalPatchManager::getCurrentPatchName() const
{
    const juce::ScopedLock sl (currentPatchLock);
    return newestMetadata()[nameID].toString();
}

juce::ValueTree VOReze_UniversalPatchManager::createPatchTemplate() const
{
    juce::ValueTree metadata (metaDataID);

    for (const auto& id : { nameID, authorID, collectionID, notesID, categoryID, typesID, timbresID })
        metadata.setProperty (id, juce::String(), nullptr);

    metadata.setProperty (favID, "0", nullptr);
    metadata.setProperty (instrumentID, PatchFile::instrumentName, nullptr);

    juce::ValueTree patch (PatchFile::patchID);
    patch.appendChild (metadata, nullptr);
    patch.appendChild (juce::ValueTree (paramDataID), nullptr);
    return patch;
}

void VOReze_UniversalPatchManager::parseUserInputtedMetadata (juce::ValueTree& metadata, juce::ValueTree form)
{
    constexpr int maxListItems = 10;

    // Fields are consumed below; the caller's form (the save panel's state) keeps them.
    form = form.createCopy();

    for (const auto& key : { typesID, timbresID })
    {
        juce::String joined;

        for (int i = 0; i < maxListItems; ++i)
        {
            const juce::Identifier field (key.toString() + juce::String (i));
            const auto item = form[field].toString();

            if (item.isNotEmpty())
                joined << item << ",";

            form.removeProperty (field, nullptr);
        }

        form.setProperty (key, joined, nullptr);
    }

    for (int i = 0; i < form.getNumProperties(); ++i)
    {
        const auto name = form.getPropertyName (i);

        if (name == pathID)
            continue;

        const auto text = form[name].toString();

        if (text.isNotEmpty())
            metadata.setProperty (name, text, nullptr);
    }
}

void VOReze_UniversalPatchManager::selectProgramChangePatch (const juce::String& name)
{
    // Compared with the newest patch, one a host restored just before included.
    applyHandedOverPatch();

    if (name.isEmpty() || name == currentMetadata[nameID].toString())
        return;

    // Selected, a patch that cannot load would take the browser's highlight and information
    // while the sound stays: the current patch stays everywhere, and the user is told why.
    if (! metadataLibrary->canLoadPatch (name))
    {
        if (onProgramChangeRefused != nullptr)
            onProgramChangeRefused (describeUnloadable (name));

        return;
    }

    metadataLibrary->selectPatch (name, true);
}

juce::String VOReze_UniversalPatchManager::describeUnloadable (const juce::String& name) const
{
    const auto intro = "Program change: \"" + name + "\" ";
    const auto entry = metadataLibrary->libraryTree.getChildWithProperty (nameID, name);

    if (! entry.isValid())
        return intro + "is not in the library. The current patch stays.";

    const auto why = metadataLibrary->whyCannotLoad (name);
    return intro + "cannot be loaded: " + why.reason + " The current patch stays.\n" + why.place.getFullPathName();
}
