/*
 * Builds, checks and reads the browser's per-user state tree and the per-instance GUI tree.
 * createDefaults lays out the fixed children; sanitiseStored starts from those defaults and takes
 * over only stored values of the expected kind, so readers can count on every child being there.
 * refreshDirectoryList rebuilds the directory list from the folders in use. restoreDirectories,
 * getAssignedPatch and getLastSaveFolder read values back with their own checks and fall back to
 * the defaults. Directory entries are properties named Dir<n>, made by directoryProperty and
 * parsed by directoryIndex.
 */
#include "patchlibrary/PerUserBrowserState.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace PerUserBrowserState
{
namespace
{
// Prefix of the Dir0, Dir1, ... property names; directoryIndex and directoryProperty both rely on
// it.
const juce::String directoryPrefix { "Dir" };

/** A patch directory named by a text read from a file: any absolute path, so that a damaged
    entry cannot point the browser somewhere relative to whatever the host's working folder
    happens to be. The folder need not be there now: a drive not mounted or a folder renamed
    for a while comes back, and with it the entries the library keeps for it. */
std::optional<juce::File> directoryFromText (const juce::var& value)
{
    // A number or array stored under a Dir name gives no folder.
    if (! value.isString())
        return {};

    // Trimmed first, so spaces around a stored path do not make it fail the absolute-path test.
    const auto text = value.toString().trim();

    if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
        return {};

    return juce::File (text);
}

/** As directoryFromText, for a folder that must exist now. */
std::optional<juce::File> existingFolderFromText (const juce::var& value)
{
    const auto folder = directoryFromText (value);

    // isDirectory is false for a path that is missing now.
    if (! folder || ! folder->isDirectory())
        return {};

    return folder;
}
} // namespace

int directoryIndex (const juce::Identifier& name)
{
    const auto text = name.toString();

    // The prefix test is case-sensitive: "dir3" gives -1.
    if (! text.startsWith (directoryPrefix))
        return -1;

    const auto digits = text.substring (directoryPrefix.length());

    // At most six digits, so the value fits in an int: "Dir007" gives 7, while "Dir", "Dir-1" and
    // "Dir1234567" give -1.
    if (digits.isEmpty() || digits.length() > 6 || ! digits.containsOnly ("0123456789"))
        return -1;

    return digits.getIntValue();
}

juce::Identifier directoryProperty (int index)
{
    // directoryProperty (3) is "Dir3", which directoryIndex reads back as 3.
    return directoryPrefix + juce::String (index);
}

juce::ValueTree createDirectoryList (const juce::Array<juce::File>& directories)
{
    juce::ValueTree list (IDs::GlobalDirectoryList);

    // Names follow array positions, so with the default list Factory is Dir0 and User is Dir1.
    for (int i = 0; i < directories.size(); ++i)
        list.setProperty (directoryProperty (i), directories.getReference (i).getFullPathName(), nullptr);

    return list;
}

juce::ValueTree createDefaults (const juce::Array<juce::File>& defaultDirectories)
{
    juce::ValueTree slots (IDs::ProgChangeSlots);

    // Children are named Slot1 to Slot128, but readers go by position, so child 0 serves program
    // 0.
    for (int n = 1; n <= numProgramSlots; ++n)
    {
        juce::ValueTree slot ("Slot" + juce::String (n));
        // Each slot starts with the empty marker and an empty path.
        slot.setProperty (IDs::assigned_patch, emptySlotName, nullptr);
        slot.setProperty (IDs::path, juce::String(), nullptr);
        slots.appendChild (slot, nullptr);
    }

    juce::ValueTree andOr (IDs::AndOrStates);
    andOr.setProperty (IDs::typeAndFilterState, "or", nullptr);
    andOr.setProperty (IDs::timbreAndFilterState, "or", nullptr);

    juce::ValueTree quickSaveQuestion (IDs::QsConfimationState);
    quickSaveQuestion.setProperty (IDs::state, true, nullptr);

    juce::ValueTree overwriteWarning (IDs::ProgChangeOverwriteState);
    overwriteWarning.setProperty (IDs::state, true, nullptr);

    juce::ValueTree sort (IDs::PatchSortState);
    sort.setProperty (IDs::id, defaultPatchSortId, nullptr);

    // Entry 1 of the default list; with fewer than two entries the text is empty.
    juce::ValueTree lastSaved (IDs::LastDirectorySaved);
    lastSaved.setProperty (IDs::state,
                           defaultDirectories.size() >= 2 ? defaultDirectories.getReference (1).getFullPathName()
                                                          : juce::String(),
                           nullptr);

    juce::ValueTree perUserState (IDs::UPB_Props);

    // Child order is fixed here, and sanitiseStored keeps it since it starts from this tree.
    for (auto& child : { createDirectoryList (defaultDirectories), slots, andOr, quickSaveQuestion,
                         overwriteWarning, sort, lastSaved })
        perUserState.appendChild (child, nullptr);

    return perUserState;
}

void refreshDirectoryList (juce::ValueTree& perUserState, const juce::Array<juce::File>& currentDirectories)
{
    // Remove every copy, so that a stored tree with repeated lists ends up with one.
    for (auto stale = perUserState.getChildWithName (IDs::GlobalDirectoryList); stale.isValid();
         stale = perUserState.getChildWithName (IDs::GlobalDirectoryList))
        perUserState.removeChild (stale, nullptr);

    perUserState.appendChild (createDirectoryList (currentDirectories), nullptr);
}

juce::ValueTree findStored (const juce::ValueTree& propertiesRoot)
{
    // A copy, so that later edits leave the properties file's tree alone.
    const auto stored = propertiesRoot.getChildWithName (IDs::UPB_Props);
    return stored.isValid() ? stored.createCopy() : juce::ValueTree();
}

namespace
{
bool isSwitch (const juce::var& value)
{
    // Accepts bools and the integers 0 and 1: 2 and the text "true" are rejected.
    return value.isBool() || ((value.isInt() || value.isInt64()) && ((int) value == 0 || (int) value == 1));
}

/** Copies the property when the stored value passes the test. */
void takeIf (juce::ValueTree& target, const juce::ValueTree& stored, const juce::Identifier& key, bool (*usable) (const juce::var&))
{
    // A missing property, or a stored child that is absent and so gives an invalid tree, leaves
    // the default in place.
    if (const auto* value = stored.getPropertyPointer (key); value != nullptr && usable (*value))
        target.setProperty (key, *value, nullptr);
}

bool isText (const juce::var& value)
{
    return value.isString();
}

bool isAndOr (const juce::var& value)
{
    return value.isString() && (value.toString() == "and" || value.toString() == "or");
}

bool isPatchSort (const juce::var& value)
{
    // Integers 1 to 4 only: 0, 5 and the text "4" are rejected.
    return (value.isInt() || value.isInt64()) && (int) value >= firstPatchSortId && (int) value <= lastPatchSortId;
}
} // namespace

juce::ValueTree sanitiseStored (const juce::ValueTree& stored, const juce::Array<juce::File>& defaultDirectories)
{
    // Starting from the defaults puts every known child in its default order, whatever the stored
    // tree holds.
    auto result = createDefaults (defaultDirectories);

    // Nothing reads the root's own properties; they travel on unchanged.
    result.copyPropertiesFrom (stored, nullptr);

    // Directory texts are checked when they are turned into folders (restoreDirectories).
    if (const auto list = stored.getChildWithName (IDs::GlobalDirectoryList); list.isValid())
    {
        // A stored list replaces the default one as a whole: Dir0 and Dir1 go, and every text
        // property is kept under its own name, Dir or not; restoreDirectories filters the names.
        auto kept = result.getChildWithName (IDs::GlobalDirectoryList);
        kept.removeAllProperties (nullptr);

        for (int i = 0; i < list.getNumProperties(); ++i)
            takeIf (kept, list, list.getPropertyName (i), isText);
    }

    const auto storedSlots = stored.getChildWithName (IDs::ProgChangeSlots);
    auto slots = result.getChildWithName (IDs::ProgChangeSlots);

    // Runs over the 128 default slots only: stored slots past them are dropped, and a missing
    // stored slot is an invalid tree, so its defaults stay. Stored slots match by position,
    // whatever their names.
    for (int i = 0; i < slots.getNumChildren(); ++i)
    {
        auto slot = slots.getChild (i);
        const auto storedSlot = storedSlots.getChild (i);
        takeIf (slot, storedSlot, IDs::assigned_patch, isText);
        takeIf (slot, storedSlot, IDs::path, isText);

        // An empty name would show as an assigned slot with no patch.
        if (slot[IDs::assigned_patch].toString().isEmpty())
            slot.setProperty (IDs::assigned_patch, emptySlotName, nullptr);
    }

    auto andOr = result.getChildWithName (IDs::AndOrStates);
    // The comparison is exact, so a stored "AND" keeps the default "or".
    takeIf (andOr, stored.getChildWithName (IDs::AndOrStates), IDs::typeAndFilterState, isAndOr);
    takeIf (andOr, stored.getChildWithName (IDs::AndOrStates), IDs::timbreAndFilterState, isAndOr);

    // Both confirmation children keep their switch under the same property and test.
    for (const auto& id : { IDs::QsConfimationState, IDs::ProgChangeOverwriteState })
    {
        auto state = result.getChildWithName (id);
        takeIf (state, stored.getChildWithName (id), IDs::state, isSwitch);
    }

    auto sort = result.getChildWithName (IDs::PatchSortState);
    takeIf (sort, stored.getChildWithName (IDs::PatchSortState), IDs::id, isPatchSort);

    auto lastSaved = result.getChildWithName (IDs::LastDirectorySaved);
    // Any text is taken; getLastSaveFolder checks that the folder exists.
    takeIf (lastSaved, stored.getChildWithName (IDs::LastDirectorySaved), IDs::state, isText);

    return result;
}

juce::Array<juce::File> restoreDirectories (const juce::ValueTree& perUserState,
                                            const juce::Array<juce::File>& defaultDirectories)
{
    // Starting from the defaults keeps Factory and User first.
    juce::Array<juce::File> directories (defaultDirectories);

    // Factory and User always come from the defaults: the install may have moved since.
    constexpr int firstExtraIndex = 2;

    const auto stored = perUserState.getChildWithName (IDs::GlobalDirectoryList);
    std::vector<std::pair<int, juce::File>> extras;

    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        const auto name = stored.getPropertyName (i);
        const auto index = directoryIndex (name);

        // Unknown names give -1 and are skipped with Dir0 and Dir1.
        if (index < firstExtraIndex)
            continue;

        if (const auto folder = directoryFromText (stored.getProperty (name)))
            extras.emplace_back (index, *folder);
    }

    // Sorted by number, not by text or by their order in the tree: Dir10 and Dir3 come out as
    // Dir3, then Dir10. Stable, so "Dir7" and "Dir007" keep their tree order.
    std::stable_sort (extras.begin(), extras.end(),
                      [] (const auto& a, const auto& b)
                      { return a.first < b.first; });

    // An extra equal to Factory, User or an earlier extra is skipped.
    for (const auto& extra : extras)
        directories.addIfNotAlreadyThere (extra.second);

    return directories;
}

juce::String getAssignedPatch (const juce::ValueTree& perUserState, int programNumber)
{
    // Valid program numbers are 0 to 127.
    if (programNumber < 0 || programNumber >= numProgramSlots)
        return {};

    // A missing slot is an invalid tree, whose property is void, not a string, so the result is
    // empty.
    const auto slot = perUserState.getChildWithName (IDs::ProgChangeSlots).getChild (programNumber);
    const auto& assigned = slot.getProperty (IDs::assigned_patch);

    if (! assigned.isString())
        return {};

    const auto name = assigned.toString();
    // The empty marker reads back as an empty name.
    return name == emptySlotName ? juce::String() : name;
}

juce::File getLastSaveFolder (const juce::ValueTree& perUserState,
                              const juce::Array<juce::File>& defaultDirectories)
{
    const auto stored = perUserState.getChildWithName (IDs::LastDirectorySaved);

    if (const auto folder = existingFolderFromText (stored.getProperty (IDs::state)))
        return *folder;

    // Falls back to the User directory, or to a default File when the list has no second entry.
    return defaultDirectories.size() >= 2 ? defaultDirectories.getReference (1) : juce::File();
}

juce::ValueTree createDefaultGuiProperties()
{
    // A list-box selection is an array holding one row; the patch list starts at -1.
    const auto selection = [] (int row)
    { return juce::var (juce::Array<juce::var> { row }); };

    juce::ValueTree gui (IDs::GUIProperties);
    gui.setProperty (IDs::addCollectionVisible, false, nullptr);
    gui.setProperty (IDs::saveMenuVisible, false, nullptr);
    gui.setProperty (IDs::searchBarText, juce::String(), nullptr);
    gui.setProperty (IDs::showProgChange, false, nullptr);
    gui.setProperty (IDs::colLBState, selection (0), nullptr);
    gui.setProperty (IDs::catLBState, selection (0), nullptr);
    gui.setProperty (IDs::typLBState, selection (0), nullptr);
    gui.setProperty (IDs::timLBState, selection (0), nullptr);
    gui.setProperty (IDs::patchLBState, selection (-1), nullptr);

    juce::ValueTree form (IDs::IVT_State);
    form.setProperty ("name", "Untitled", nullptr);
    form.setProperty ("author", juce::String(), nullptr);
    form.setProperty ("collection", "Init", nullptr);
    form.setProperty ("category", juce::String(), nullptr);

    // Adds types0 to types9 and timbres0 to timbres9, each as empty text.
    for (auto key : { "types", "timbres" })
        for (int i = 0; i < 10; ++i)
            form.setProperty (key + juce::String (i), juce::String(), nullptr);

    gui.appendChild (form, nullptr);
    return gui;
}
} // namespace PerUserBrowserState
