/*
 * Implements ExternalFileDrag with the framework's external drag-and-drop of one file.
 */
#include "engine/ExternalFileDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class SystemExternalFileDrag final : public ExternalFileDrag
{
public:
    void dragFileOut (const juce::File& file) override
    {
        // false lets the file be copied but not moved; there is no source component and the
        // completion callback is empty.
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, nullptr, [] {});
    }
};
} // namespace

std::unique_ptr<ExternalFileDrag> ExternalFileDrag::createSystemDrag()
{
    return std::make_unique<SystemExternalFileDrag>();
}
