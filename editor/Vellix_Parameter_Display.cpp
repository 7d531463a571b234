/*
 * Header display for the patch name. The constructor finds the processor, its patch manager, the
 * shared user state and the undo manager, then listens to all three. A patch change shows the new
 * name. A quick save shows its notice for displayTimeMs, after which timerCallback restores the
 * name. A new metadata child arriving during an undo or redo is held back by waitTimer until the
 * undo manager finishes.
 */
#include "editor/Vellix_Parameter_Display.h"

#include "plugin/VellixAudioProcessor.h"

namespace
{
const juce::Identifier metadataType { "metadata" };
const juce::Identifier nameID { "name" };
} // namespace

Vellix_Parameter_Display::Vellix_Parameter_Display (juce::AudioProcessorValueTreeState& tree)
    : Parameter_Display (tree)
{
    // If the processor is not a VellixAudioProcessor, the cast gives null. There is then no patch
    // manager, addListeners does nothing, and the label falls back to the welcome text.
    processor = dynamic_cast<VellixAudioProcessor*> (&tree.processor);
    patchManager = processor != nullptr ? &processor->getPatchManager() : nullptr;
    userState = processor != nullptr ? processor->getSharedUserState() : nullptr;
    undoManager = tree.undoManager;

    // A load that is being undone or redone sets its values first: the name comes back after.
    waitTimer.callback = [this]
    {
        // While an undo or redo is still running, this returns false and leaves the text alone;
        // true is returned only after the name is set.
        if (undoManager != nullptr && undoManager->isPerformingUndoRedo())
            return false;

        setText (displayText);
        isUpdating = false;
        return true;
    };

    addListeners();
    initLabelText();
}

Vellix_Parameter_Display::~Vellix_Parameter_Display()
{
    waitTimer.stopTimer();
    stopTimer();
    removeListeners();
}

void Vellix_Parameter_Display::addListeners()
{
    // The guard prevents registering twice, and without a patch manager nothing is registered.
    if (listening || patchManager == nullptr)
        return;

    patchManager->listeners.add (this);
    patchManager->currentPatch.addListener (this);

    if (userState != nullptr)
        userState->addListener (this);

    listening = true;
}

void Vellix_Parameter_Display::removeListeners()
{
    // listening is only true once patchManager was non-null, so the pointer below is set.
    if (! listening)
        return;

    patchManager->listeners.remove (this);
    patchManager->currentPatch.removeListener (this);

    if (userState != nullptr)
        userState->removeListener (this);

    listening = false;
}

void Vellix_Parameter_Display::initLabelText()
{
    const auto name = patchManager != nullptr ? patchManager->currentMetadata[nameID].toString() : juce::String();

    // An empty or missing name puts the welcome text straight on nameLabel.
    if (name.isNotEmpty())
        setText (name);
    else
        nameLabel.setText (welcomeText, juce::dontSendNotification);

    nameLabel.setJustificationType (juce::Justification::centredLeft);
}

void Vellix_Parameter_Display::patchChanged (VOReze_UniversalPatchManager* manager)
{
    if (manager != nullptr)
        setText (manager->currentMetadata[nameID].toString());

    // A patch change cancels a pending quick-save timer, so the notice cannot later overwrite the
    // new name.
    stopTimer();
}

void Vellix_Parameter_Display::patchOverwritten (VOReze_UniversalPatchManager*)
{
    setText (quickSavedText);
    // The notice stays for displayTimeMs; timerCallback then shows the current patch's name again.
    startTimer (displayTimeMs);
}

void Vellix_Parameter_Display::timerCallback()
{
    patchChanged (patchManager);
    stopTimer();
}

void Vellix_Parameter_Display::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // Only metadata children carry the patch name; any other child is ignored.
    if (! child.hasType (metadataType))
        return;

    setText (child[nameID].toString());
    // The name is shown at once, but isUpdating stays set until waitTimer sees no undo or redo
    // running and sets the text again.
    isUpdating = true;
    waitTimer.startTimer (10);
}
