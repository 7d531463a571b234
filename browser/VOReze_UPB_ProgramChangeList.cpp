/*
 * Runs the program-change column. Each slot row accepts drops from patch rows ("ProgramChange",
 * "ProgramChangeMulti") and from other slot rows ("Reorder"), and captureDrop turns them into a
 * Drop value at the moment of the drop. The list asks ProgramChangeSlotModel whether that drop
 * needs confirmation: if it does, an alert is shown and the model's answer decides what is placed;
 * if not, the drop is applied at once. Either way finishDrop clears the patch column's marks after
 * a multiple drop placed in full, then schedules an async refresh of row height and content. Rows
 * paint only a highlight, shown while dragged over or while their menu is open.
 */
#include "browser/VOReze_UPB_ProgramChangeList.h"

#include "browser/RowDrag.h"
#include "gui/UPB_StyleSheet.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "browser/VOReze_UPB_PatchList.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PerUserBrowserState.h"

namespace
{
using Drop = ProgramChangeSlotModel::Drop;

int rowHeightForFontSize()
{
    // Scales 35 pixels by the style sheet's font multiplier and floors the result at 1, so no
    // multiplier gives a zero height; a multiplier of 1.2 gives 42.
    return juce::jmax (1, (int) (35.0f * UPB_StyleSheet::fontSizeMultiplier));
}

/** What a drop carries, read from its source at the moment of the drop. */
bool captureDrop (const juce::DragAndDropTarget::SourceDetails& details, int targetRow, Drop& drop, juce::Component*& patchColumn)
{
    // The description alone decides the kind; any other string returns false and the drop does
    // nothing.
    const auto description = details.description.toString();
    drop.targetRow = targetRow;

    if (description == "Reorder")
    {
        // A reorder must come from another slot row. Its row index is read now, so a later refresh
        // cannot change which slot moves.
        auto* source = dynamic_cast<ProgramChangeListRowComponent*> (details.sourceComponent.get());

        if (source == nullptr)
            return false;

        drop.kind = Drop::Kind::reorder;
        drop.sourceRow = source->row;
        return true;
    }

    // Both patch kinds need a patch row as their source. Each patch is captured as its row data's
    // type name paired with its path property.
    auto* source = dynamic_cast<PatchListboxRowComponent*> (details.sourceComponent.get());

    if (source == nullptr)
        return false;

    if (description == "ProgramChange")
    {
        drop.kind = Drop::Kind::single;
        drop.patches.add ({ source->rowData.getType().toString(), source->rowData[pathID].toString() });
        return true;
    }

    if (description == "ProgramChangeMulti")
    {
        drop.kind = Drop::Kind::multiple;

        // The marked rows arrive in the column's order, so the slots fill in the order the user
        // sees them.
        for (const auto& child : source->list.getSortedMultiDragChildren())
            drop.patches.add ({ child.getType().toString(), child[pathID].toString() });

        // Only a multiple drop reports the patch column, so that finishDrop can clear its marks
        // afterwards.
        patchColumn = &source->list;
        return true;
    }

    return false;
}
} // namespace

//==============================================================================
ProgramChangeListRowComponent::ProgramChangeListRowComponent (VOReze_UPB_ProgramChangeList& owner)
    : list (owner)
{
    // The lambda reads row when the item is chosen, so it clears whatever row this component shows
    // at that moment.
    popup.addItem (1, "Clear", [this]
                   { list.clearRow (row); });
}

void ProgramChangeListRowComponent::mouseDown (const juce::MouseEvent& e)
{
    // Recomputed on each press, so a changed font multiplier or popup transform takes effect.
    popup.itemHeight = TransformablePopup::itemHeightFor (list.popupTransform, UPB_StyleSheet::fontSizeMultiplier);

    if (e.mods.isPopupMenu() || e.mods.isCommandDown())
    {
        highlighted = true;
        repaint();
        // The highlight stays on until the menu's callback runs. The SafePointer covers a row
        // component deleted by a list refresh before the menu closes.
        popup.showPopupMenu ([safeThis = juce::Component::SafePointer<ProgramChangeListRowComponent> (this)] (int)
                             {
                                 if (safeThis != nullptr)
                                 {
                                     safeThis->highlighted = false;
                                     safeThis->repaint();
                                 } },
                             this);
    }
}

void ProgramChangeListRowComponent::mouseDrag (const juce::MouseEvent&)
{
    const auto patchName = list.slots.getAssignedPatch (row);

    // Only assigned slots start a drag; an empty assignment and the empty-slot placeholder name
    // are skipped.
    if (patchName.isEmpty() || patchName == PerUserBrowserState::emptySlotName)
        return;

    RowDrag::start (*this, patchName, dragDescription);
}

void ProgramChangeListRowComponent::paint (juce::Graphics& g)
{
    if (! highlighted)
        return;

    // Orange is the fallback when the look and feel is not the custom one.
    auto accent = juce::Colours::orange;

    if (auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel()))
        accent = lf->getStyleSheet().getMainAccentColour();

    // Alpha 0x40 gives a quarter-opacity overlay. The fill reaches one pixel past each edge.
    g.setColour (accent.withAlpha ((juce::uint8) 0x40));
    g.fillRect (-1, -1, getWidth() + 2, getHeight() + 2);
}

bool ProgramChangeListRowComponent::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    // These must be the same three descriptions captureDrop understands; any other drag is refused
    // before it can be dropped.
    return description == "ProgramChange" || description == "ProgramChangeMulti" || description == "Reorder";
}

void ProgramChangeListRowComponent::itemDragEnter (const SourceDetails&)
{
    highlighted = true;
    repaint();
}

void ProgramChangeListRowComponent::itemDragExit (const SourceDetails&)
{
    highlighted = false;
    repaint();
}

void ProgramChangeListRowComponent::itemDropped (const SourceDetails& details)
{
    Drop drop;
    juce::Component* patchColumn = nullptr;

    if (captureDrop (details, row, drop, patchColumn))
        list.drop (drop, patchColumn);

    // The highlight is cleared whether or not the drop was taken.
    highlighted = false;
    repaint();
}

//==============================================================================
VOReze_UPB_ProgramChangeList::VOReze_UPB_ProgramChangeList (std::shared_ptr<juce::ValueTree> perUserState, VOReze_UPB_AlertManager& alerts)
    : slots (std::move (perUserState))
    , alertManager (alerts)
    , listBox ({}, this)
{
    listBox.setRowHeight (rowHeightForFontSize());
    addAndMakeVisible (listBox);
    listBox.updateContent();
}

VOReze_UPB_ProgramChangeList::~VOReze_UPB_ProgramChangeList()
{
    // Cancels the pending update and detaches the model before the members go, so the list box no
    // longer calls back into this object.
    cancelPendingUpdate();
    listBox.setModel (nullptr);
}

void VOReze_UPB_ProgramChangeList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* lf = dynamic_cast<VOReze_UPB_LookAndFeel*> (&getLookAndFeel());

    if (lf == nullptr)
        return;

    const auto& sheet = lf->getStyleSheet();
    // A row past the last slot gives an invalid tree, and its patch name and slot name read empty.
    const auto slot = slots.getSlots().getChild (row);
    const auto patchName = slot[PerUserBrowserState::IDs::assigned_patch].toString();
    const auto slotName = slot.isValid() ? slot.getType().toString() : juce::String();

    auto background = row % 2 == 0 ? sheet.getBackgroundColour() : sheet.getDarkBackgroundColour();

    if (rowIsSelected)
    {
        // Keeps 4/7 of each channel's distance to white; a channel of 80 becomes 255 - 175 × 0.571
        // = 155.
        const auto lighten = [] (juce::uint8 c)
        { return (juce::uint8) (255 - (255 - c) * 0.5714286f); };
        background = juce::Colour (lighten (background.getRed()), lighten (background.getGreen()), lighten (background.getBlue()), background.getAlpha());
    }

    g.setColour (background);
    g.fillRect (-1, -1, width + 2, height + 2);

    auto text = lf->findColour (juce::ListBox::textColourId);

    if (patchName == PerUserBrowserState::emptySlotName)
    {
        // Scales each channel to about 5/7 and leaves alpha alone. On a selected row it is applied
        // twice, so 200 becomes 142, then 101.
        const auto dim = [] (juce::Colour c)
        {
            const auto scale = [] (juce::uint8 v)
            { return (juce::uint8) (int) (v * 0.71428573f); };
            return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
        };

        text = dim (text);

        if (rowIsSelected)
            text = dim (text);
    }

    const auto font = sheet.getCustomFont();
    g.setFont (font);
    const auto m = 0.015f;
    g.setColour (text);
    // The name's box runs from a 1.5 % margin and stops 1.2 slot-name widths short of the right,
    // leaving room for the right-justified slot name on a single line.
    g.drawFittedText (patchName, (int) (m * width), 0,
                      (int) ((1.0f - m) * width - 1.2f * std::ceil (font.getStringWidthFloat (slotName))), height,
                      juce::Justification::left, 1, 0.0f);
    // The slot name always uses the plain text colour, even when the slot is empty.
    g.setColour (lf->findColour (juce::ListBox::textColourId));
    g.drawText (slotName, (int) (m * width), 0, (int) ((1.0f - 2.0f * m) * width), height, juce::Justification::right, true);
}

juce::Component* VOReze_UPB_ProgramChangeList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // Rows past the model's slot count get no component; any existing one is deleted.
    if (row >= slots.getNumSlots())
    {
        delete existing;
        return nullptr;
    }

    // An existing component is reused only when it is a slot row; anything else is replaced.
    auto* component = dynamic_cast<ProgramChangeListRowComponent*> (existing);

    if (component == nullptr)
    {
        delete existing;
        component = new ProgramChangeListRowComponent (*this);
    }

    component->row = row;
    component->popup.itemHeight = TransformablePopup::itemHeightFor (popupTransform, UPB_StyleSheet::fontSizeMultiplier);
    return component;
}

void VOReze_UPB_ProgramChangeList::drop (const ProgramChangeSlotModel::Drop& dropped, juce::Component* patchColumn)
{
    // The SafePointer lets a patch column destroyed while the alert is open arrive as null rather
    // than dangling.
    juce::Component::SafePointer<juce::Component> column (patchColumn);

    if (slots.needsConfirmation (dropped))
    {
        const auto buttons = ProgramChangeSlotModel::getWarningButtons (dropped.kind);
        // dropped is captured by value, so the answer acts on what was dropped, whatever the lists
        // show by then.
        alertManager.createAndShowAlert ([safeThis = juce::Component::SafePointer<VOReze_UPB_ProgramChangeList> (this), dropped, column] (int answer)
                                         {
                                             if (safeThis == nullptr)
                                                 return;

                                             const auto placed = safeThis->slots.answer (dropped, answer);

                                             // For answer 2 finishDrop is skipped, so the column's
                                             // marks stay and no refresh is scheduled.
                                             if (answer != 2)
                                                 safeThis->finishDrop (dropped, placed, column.getComponent()); },
                                         "WARNING", ProgramChangeSlotModel::getWarningMessage (dropped.kind),
                                         buttons[0], buttons[1], buttons[2], false, false);
        return;
    }

    finishDrop (dropped, slots.apply (dropped), patchColumn);
}

void VOReze_UPB_ProgramChangeList::finishDrop (const ProgramChangeSlotModel::Drop& dropped, int placed, juce::Component* patchColumn)
{
    // Marks are cleared only when every dropped patch found a slot; a partial placement leaves
    // them for another drop.
    if (dropped.kind == ProgramChangeSlotModel::Drop::Kind::multiple && ProgramChangeSlotModel::placedAll (dropped, placed))
        if (auto* column = dynamic_cast<VOReze_UPB_PatchList*> (patchColumn))
            column->setAllMultiDragFalse();

    triggerAsyncUpdate();
}

void VOReze_UPB_ProgramChangeList::clearRow (int row)
{
    slots.clearRow (row);
    triggerAsyncUpdate();
}

void VOReze_UPB_ProgramChangeList::clearAll()
{
    slots.clearAll();
    triggerAsyncUpdate();
}

void VOReze_UPB_ProgramChangeList::resized()
{
    listBox.setBounds (getLocalBounds());
    // The scroll bar is 3 % of the width, at least 1 pixel.
    listBox.getViewport()->setScrollBarThickness (juce::jmax (1, (int) (0.03f * (float) getWidth())));
}

void VOReze_UPB_ProgramChangeList::handleAsyncUpdate()
{
    // The row height is recomputed here too, so a font multiplier changed since construction takes
    // effect.
    listBox.setRowHeight (rowHeightForFontSize());
    listBox.updateContent();
    repaint();
}
