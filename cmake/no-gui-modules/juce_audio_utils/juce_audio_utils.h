// Stands in for JUCE's juce_audio_utils module in the layers without an interface.
#error "This layer has no interface: juce_audio_utils belongs to the gui, browser and editor layers"
