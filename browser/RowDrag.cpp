/*
 * Draws a row's label into an image and starts a drag with it from the row's drag container.
 */
#include "browser/RowDrag.h"

namespace RowDrag
{
void start (juce::Component& row, const juce::String& label, const juce::var& description)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&row);

    if (container == nullptr || container->isDragAndDropActive())
        return;

    // The image is at least one pixel each way, so a row with no size still gives an image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, row.getWidth()), juce::jmax (1, row.getHeight()), true);

    {
        // The block ends the drawing context before the image is rescaled and handed on.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont ((float) image.getHeight() * 0.8f);
        g.drawText (label, image.getBounds(), juce::Justification::left, true);
    }

    const auto scaled = image.rescaled (juce::jmax (1, (int) (0.9 * row.getWidth())), juce::jmax (1, (int) (0.9 * row.getHeight())));
    // Windows outside this one are not accepted as drop targets.
    container->startDragging (description, &row, juce::ScaledImage (scaled, 2.0), false);
}
} // namespace RowDrag
