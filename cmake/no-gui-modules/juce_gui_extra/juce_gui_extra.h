// Stands in for JUCE's juce_gui_extra module in the layers without an interface.
#error "This layer has no interface: juce_gui_extra belongs to the gui, browser and editor layers"
