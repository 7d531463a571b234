/*
 * Gives a control a MIDI-learn display. An initially hidden overlay child covers the owner and
 * takes its clicks while learning is on. The mixin listens to the CC manager's state tree for the
 * learn flag, the learn target and each mapping's CC number, and draws a badge with that number.
 * The owner's component name is the parameter key in every lookup. Nothing reacts to the tree
 * until setMidiCCManager has been called.
 */
#include "gui/MidiMappable_GUI_Base.h"

#include "plugin/MidiCCManager.h"

#include <cmath>

namespace zandrel::gui
{
namespace
{
const juce::Identifier learnId ("learn");
const juce::Identifier paramId ("param");
const juce::Identifier ccId ("cc");
const juce::Identifier idId ("id");
} // namespace

MidiMappable_GUI_Base::Overlay::Overlay (MidiMappable_GUI_Base& owningMixin)
    : mixin (owningMixin)
{
    // Needed so that a click on the overlay gives it the keys, which is how focusGained hears the
    // click.
    setWantsKeyboardFocus (true);
}

void MidiMappable_GUI_Base::Overlay::focusGained (FocusChangeType cause)
{
    // Only a mouse click picks the parameter to learn; focus reached by Tab picks none.
    if (cause == focusChangedByMouseClick && mixin.ccManager != nullptr)
        mixin.ccManager->setFocussedParam (mixin.owner.getName());
}

void MidiMappable_GUI_Base::Overlay::focusLost (FocusChangeType cause)
{
    // Redraws the owner so it stops showing itself as picked.
    if (cause == focusChangedByMouseClick)
        mixin.owner.repaint();
}

void MidiMappable_GUI_Base::Overlay::mouseDoubleClick (const juce::MouseEvent&)
{
    // A double-click while learning removes this parameter's mapping, but only when one exists; -1
    // means unmapped.
    if (mixin.ccManager != nullptr && mixin.ccManager->isLearning.load() && mixin.ccNumber != -1)
        mixin.removeMapping();
}

//==============================================================================
MidiMappable_GUI_Base::MidiMappable_GUI_Base (juce::Component& ownerComponent)
    : owner (ownerComponent)
    , overlay (*this)
{
    // Added as a hidden child, so the owner takes its own clicks until learning turns the overlay
    // on.
    owner.addChildComponent (overlay);
    owner.addComponentListener (this);
}

MidiMappable_GUI_Base::~MidiMappable_GUI_Base()
{
    // This base is destroyed before the owner's Component part, which would otherwise
    // report its deletion to a listener that no longer exists.
    owner.removeComponentListener (this);
    owner.removeChildComponent (&overlay);
}

void MidiMappable_GUI_Base::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // Keeps the overlay over the whole owner whenever the owner moves or is resized.
    overlay.setBounds (0, 0, component.getWidth(), component.getHeight());
}

void MidiMappable_GUI_Base::setMidiCCManager (zandrel::MidiCCManager& manager)
{
    // A second call detaches from the previous manager's tree first, so its changes stop reaching
    // this control.
    if (ccTreeListener.tree != nullptr)
        ccTreeListener.tree->removeListener (&ccTreeListener);

    ccManager = &manager;
    auto& root = manager.getState();
    root.addListener (&ccTreeListener);
    ccTreeListener.tree = &root;

    ccNumber = manager.getCCNumberForParam (owner.getName());

    // A control connected while learning is already on (an editor reopened mid-learn)
    // shows the learn state at once instead of waiting for the next switch.
    overlay.setVisible ((bool) root.getProperty (learnId));
    isLearnTarget = (bool) root.getProperty (learnId) && root.getProperty (paramId).toString() == owner.getName();
    owner.repaint();

    // Each call replaces the callbacks. A cc change counts only on the mapping child whose id is
    // this owner's name.
    ccTreeListener.onPropertyChanged = [this] (juce::ValueTree& changed, const juce::Identifier& property)
    {
        if (ccTreeListener.tree == nullptr)
            return;

        if (property == learnId)
            learnChanged (*ccTreeListener.tree);
        else if (property == paramId)
            targetChanged (*ccTreeListener.tree);
        else if (property == ccId && changed.getProperty (idId).toString() == owner.getName())
        {
            ccNumber = (int) changed.getProperty (ccId);
            owner.repaint();
        }
    };

    // Any added mapping triggers a repaint, but only this parameter's mapping sets the number.
    ccTreeListener.onChildAdded = [this] (juce::ValueTree&, juce::ValueTree& child)
    {
        if (child.getProperty (idId).toString() == owner.getName())
            ccNumber = (int) child.getProperty (ccId);

        owner.repaint();
    };

    ccTreeListener.onChildRemoved = [this] (juce::ValueTree&, juce::ValueTree& child, int)
    {
        // Removing this parameter's mapping returns it to the unmapped value, -1.
        if (child.getProperty (idId).toString() == owner.getName())
            ccNumber = -1;

        owner.repaint();
    };
}

void MidiMappable_GUI_Base::learnChanged (juce::ValueTree& root)
{
    const auto learning = (bool) root.getProperty (learnId);
    overlay.setVisible (learning);

    // This only ever sets the target flag; targetChanged is where it can be cleared.
    if (learning && root.getProperty (paramId).toString() == owner.getName())
        isLearnTarget = true;

    owner.repaint();
}

void MidiMappable_GUI_Base::targetChanged (juce::ValueTree& root)
{
    const auto isTarget = root.getProperty (paramId).toString() == owner.getName();

    // Repaints only when the target flag actually changes.
    if (isTarget != isLearnTarget)
    {
        isLearnTarget = isTarget;
        owner.repaint();
    }
}

void MidiMappable_GUI_Base::removeMapping()
{
    if (ccManager != nullptr)
        ccManager->removeMapping (owner.getName());
}

bool MidiMappable_GUI_Base::isShowingLearnState() const
{
    return ccManager != nullptr && ccManager->isLearning.load();
}

float MidiMappable_GUI_Base::fitBadgeFontHeight (const juce::String& text, float areaWidth, float startHeight)
{
    // The start height is clamped so the font is valid. Each step lowers the height by 0.1 until
    // the rounded-up text width fits the area or the minimum height is reached.
    auto height = juce::jlimit (0.1f, 10000.0f, startHeight);
    juce::Font font (height);

    while (height > minimumBadgeFontHeight && std::ceil (font.getStringWidthFloat (text)) > areaWidth)
    {
        height = juce::jmax (minimumBadgeFontHeight, height - 0.1f);
        font.setHeight (height);
    }

    return height;
}

float MidiMappable_GUI_Base::targetRingWidth (juce::Rectangle<float> area)
{
    // Example: a 20 × 10 badge gives 0.15 × 10 = 1.5, unless the minimum width is larger.
    return juce::jmax (targetRingMinimumWidth, 0.15f * juce::jmin (area.getWidth(), area.getHeight()));
}

void MidiMappable_GUI_Base::drawMidiCCNumber (juce::Graphics& g, juce::Rectangle<float> area, float fontHeight)
{
    const auto text = getBadgeText();
    const auto height = fitBadgeFontHeight (text, area.getWidth(), fontHeight);

    g.setColour (juce::Colour (0xff808080).withAlpha (badgeAlpha));
    g.fillRect (area);

    // A blue number on grey alone is lost among the other badges at the default window
    // size, so the target is also ringed in a bright colour of its own.
    if (isLearnTarget)
    {
        const auto ring = targetRingWidth (area);
        g.setColour (juce::Colour (targetRingColour));
        // The rectangle is grown by the ring width and stroked inward by that same width, so the
        // ring lies just outside the badge and covers none of it.
        g.drawRect (area.expanded (ring), ring);
    }

    // The learn target's number is blue; every other number is white.
    g.setColour (isLearnTarget ? juce::Colour (0xff0000ff) : juce::Colour (0xffffffff));
    g.setFont (juce::Font (height));
    // If the text is still too wide at the minimum height, drawText shortens it with an ellipsis.
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace zandrel::gui
