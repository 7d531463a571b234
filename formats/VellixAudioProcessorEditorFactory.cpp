#include "editor/VellixAudioProcessorEditor.h"
#include "gui/InterfacePictures.h"
#include "plugin/VellixAudioProcessor.h"

namespace
{
juce::AudioProcessorEditor* createVellixEditor (VellixAudioProcessor& processor)
{
    // Only now, and beside the thread building the editor: an instance whose editor is never
    // opened pays nothing for its pictures. What the editor did not ask for by the time it is
    // built is not decoded.
    const auto decoding = InterfacePictures::decodeAhead();
    return new VellixAudioProcessorEditor (processor);
}

// Linked whole into every program that links the interface (cmake/VellixCore.cmake), so that
// the processors it makes have their editor.
[[maybe_unused]] const bool registered = []
{
    VellixAudioProcessor::setEditorFactory (createVellixEditor);
    VellixAudioProcessor::setInterfaceResourcesFactory (InterfacePictures::keep);
    return true;
}();
} // namespace
