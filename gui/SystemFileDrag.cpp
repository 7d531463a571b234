/*
 * Starts the framework's external drag of one file, given by its full path.
 */
#include "gui/SystemFileDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

void SystemFileDrag::dragFileOut (const juce::File& file)
{
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, nullptr, [] {});
}
