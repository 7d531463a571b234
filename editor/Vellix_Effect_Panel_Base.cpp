/*
 * Implements the effect furniture. The constructor sets the switch looks, listens to the state
 * tree and shows the current lock at once. A click on the lock switch is written into the tree as
 * an undoable change. The owning panel calls addFurniture after adding its own controls, and
 * layoutFurniture from its resized.
 */
#include "editor/Vellix_Effect_Panel_Base.h"

#include "editor/Vellix_GUI_Base.h"

Vellix_Effect_Panel_Base::Vellix_Effect_Panel_Base (Vellix_GUI_Base* ownerPanel, juce::ValueTree& tree, juce::Identifier lock,
                                                    juce::StringArray group)
    : stateTree (&tree)
    , lockID (std::move (lock))
    , groupIDs (std::move (group))
    , owner (ownerPanel)
{
    // Named after its lock property so that it can be found, but bound to no parameter and
    // not learnable.
    lockSwitch.imageSwitch.setName (lockID.toString());
    onOffSwitch.imageSwitch.setLookAndFeel (&onOffLook);
    lockSwitch.imageSwitch.setLookAndFeel (&lockLook);
    stateTree->addListener (this);
    // Calls the handler directly so that a lock already set in the tree shows before any change
    // arrives.
    valueTreePropertyChanged (*stateTree, lockID);

    lockSwitch.imageSwitch.onClick = [this]
    {
        // Each click becomes its own undo step when the owner has an undo manager. Without one,
        // the flag is still written but cannot be undone.
        auto* undo = owner != nullptr ? owner->valueTreeState.undoManager : nullptr;

        if (undo != nullptr)
            undo->beginNewTransaction();

        // The tree is the source of truth. Writing it calls valueTreePropertyChanged, which sets
        // the switch again and shows or hides the overlay.
        stateTree->setProperty (lockID, lockSwitch.imageSwitch.getToggleState(), undo);
    };
}

Vellix_Effect_Panel_Base::~Vellix_Effect_Panel_Base()
{
    stateTree->removeListener (this);
    onOffSwitch.imageSwitch.setLookAndFeel (nullptr);
    lockSwitch.imageSwitch.setLookAndFeel (nullptr);
}

void Vellix_Effect_Panel_Base::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Other keys of the shared tree are ignored.
    if (property != lockID)
        return;

    // A tree without the property counts as unlocked.
    const auto locked = (bool) tree.getProperty (lockID, false);
    lockSwitch.imageSwitch.setToggleState (locked, juce::dontSendNotification);
    overlay.setVisible (locked);
}

void Vellix_Effect_Panel_Base::addFurniture (const juce::String& stateParameterID)
{
    owner->initialiseSwitch (onOffSwitch, stateParameterID, false);
    // The overlay is added hidden, above every control added before it. The lock switch goes above
    // the overlay so it can still be clicked while the effect is locked.
    owner->addChildComponent (overlay);
    owner->addAndMakeVisible (lockSwitch.imageSwitch);
}

void Vellix_Effect_Panel_Base::layoutFurniture (const juce::String& stateParameterID)
{
    overlay.setBounds (owner->getLocalBounds());
    owner->placeFromTable (onOffSwitch.imageSwitch, stateParameterID);
    owner->placeFromTable (lockSwitch.imageSwitch, lockID.toString());
}
