// Stands in for JUCE's juce_gui_basics module in the layers without an interface.
#if ! VELLIX_INSIDE_JUCE_AUDIO_PROCESSORS
 #error "This layer has no interface: juce_gui_basics belongs to the gui, browser and editor layers"
#endif

#include_next <juce_gui_basics/juce_gui_basics.h>
