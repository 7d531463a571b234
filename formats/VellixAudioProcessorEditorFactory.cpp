#include "editor/VellixAudioProcessorEditor.h"
#include "gui/InterfacePictures.h"
#include "plugin/VellixAudioProcessor.h"

namespace
{
juce::AudioProcessorEditor* createVellixEditor (VellixAudioProcessor& processor)
{
    return new VellixAudioProcessorEditor (processor);
}

// Linked whole into every program that links the interface (cmake/VellixCore.cmake), so that
// the processors it makes have their editor.
[[maybe_unused]] const bool registered = []
{
    VellixAudioProcessor::setEditorFactory (createVellixEditor);
    VellixAudioProcessor::setInterfaceResourcesFactory (InterfacePictures::retain);
    return true;
}();
} // namespace
