// Stands in for JUCE's juce_graphics module in the layers without an interface.
#if ! VELLIX_INSIDE_JUCE_AUDIO_PROCESSORS
 #error "This layer has no interface: juce_graphics belongs to the gui, browser and editor layers"
#endif

#include_next <juce_graphics/juce_graphics.h>
