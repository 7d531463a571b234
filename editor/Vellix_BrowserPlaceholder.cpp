#include "editor/Vellix_BrowserPlaceholder.h"

namespace
{
const juce::Identifier nameID { "name" };
const juce::Identifier selectedID { "selected" };
const juce::Identifier favouriteID { "favourite" };
} // namespace

Vellix_BrowserPlaceholder::Vellix_BrowserPlaceholder (VOReze_UniversalPatchManager& manager)
    : patchManager (manager)
{
}

// Any load request leaves save mode; the collection-menu argument is ignored.
void Vellix_BrowserPlaceholder::showLoadMenu (bool) { saveMenuVisible = false; }
void Vellix_BrowserPlaceholder::showSaveMenu() { saveMenuVisible = true; }

void Vellix_BrowserPlaceholder::doQuickSave()
{
    if (quickSave)
        quickSave();
}

void Vellix_BrowserPlaceholder::setPatchFavState (bool favourite, juce::ValueTree& libraryEntry)
{
    // An invalid entry is skipped, so marking a favourite with no entry selected changes nothing.
    if (libraryEntry.isValid())
        libraryEntry.setProperty (favouriteID, favourite ? "1" : "0", nullptr);
}

void Vellix_BrowserPlaceholder::loadInitPatch()
{
    if (patchManager.metadataLibrary != nullptr)
        patchManager.metadataLibrary->selectPatch ("Init", true);
}

void Vellix_BrowserPlaceholder::selectPrev (bool) { step (-1); }
void Vellix_BrowserPlaceholder::selectNext (bool) { step (1); }

void Vellix_BrowserPlaceholder::step (int delta)
{
    if (patchManager.metadataLibrary == nullptr)
        return;

    const auto& library = patchManager.metadataLibrary->libraryTree;
    // Finds the library child whose selected property equals true. With none, indexOf gives -1 and
    // the step does nothing.
    const auto current = library.indexOf (library.getChildWithProperty (selectedID, true));

    if (current < 0)
        return;

    // Stepping past either end asks for a missing child, which is invalid, so nothing is selected.
    // For example, the selected entry at index 0 with delta -1 asks for child -1.
    const auto target = library.getChild (current + delta);

    if (target.isValid())
        patchManager.metadataLibrary->selectPatch (target[nameID].toString(), true);
}

void Vellix_BrowserPlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b2b));
    g.setColour (juce::Colours::white);
    g.setFont (48.0f);
    g.drawText ("Patch browser", getLocalBounds(), juce::Justification::centred);
}
