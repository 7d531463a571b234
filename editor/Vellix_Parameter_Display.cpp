#include "editor/Vellix_Parameter_Display.h"

#include "plugin/VellixAudioProcessor.h"

namespace
{
const juce::Identifier metadataType { "metadata" };
const juce::Identifier nameID { "name" };
} // namespace

Vellix_Parameter_Display::Vellix_Parameter_Display (juce::AudioProcessorValueTreeState& tree)
    : parameterTree (tree)
{
    addAndMakeVisible (nameLabel);
    addChildComponent (valueLabel);
    valueLabel.setEditable (true, false, false);
    valueLabel.setJustificationType (juce::Justification::centredRight);

    processor = dynamic_cast<VellixAudioProcessor*> (&tree.processor);
    patchManager = processor != nullptr ? &processor->getPatchManager() : nullptr;
    userState = processor != nullptr ? processor->getSharedUserState() : nullptr;
    undoManager = tree.undoManager;

    waitTimer.function = [this]
    {
        if (undoManager != nullptr && (undoManager->isPerformingUndoRedo()))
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

void Vellix_Parameter_Display::setText (juce::String text)
{
    const auto wasUpdating = isUpdating.exchange (true);
    displayText = text;
    nameLabel.setText (text, juce::dontSendNotification);
    valueLabel.setText ({}, juce::dontSendNotification);
    valueLabel.setVisible (false);
    isUpdating = wasUpdating;
}

void Vellix_Parameter_Display::addListeners()
{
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

    stopTimer();
}

void Vellix_Parameter_Display::patchOverwritten (VOReze_UniversalPatchManager*)
{
    setText (quickSavedText);
    startTimer (displayTimeMs);
}

void Vellix_Parameter_Display::timerCallback()
{
    patchChanged (patchManager);
    stopTimer();
}

void Vellix_Parameter_Display::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (! child.hasType (metadataType))
        return;

    setText (child[nameID].toString());
    isUpdating = true;
    waitTimer.startTimer (10);
}

void Vellix_Parameter_Display::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto n = juce::jmin (w, (int) (0.7 * w));
    nameLabel.setBounds (0, 0, juce::jmax (0, n), h);
    valueLabel.setBounds (n, 0, juce::jmax (0, w - n), h);
    const auto font = getLookAndFeel().getLabelFont (nameLabel).withHeight (0.5f * (float) h);
    nameLabel.setFont (font);
    valueLabel.setFont (font);
}
