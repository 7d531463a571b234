#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace RowDrag
{
/** Starts dragging a list row, shown as its label in white at 90 % of the row's size.
    Nothing happens outside a drag container or while another drag is under way. */
void start (juce::Component& row, const juce::String& label, const juce::var& description);
} // namespace RowDrag
