// JUCE's processor module header includes the GUI modules itself (its editor classes); the
// layers without an interface may see them through it, and only through it.
#pragma once

#define VELLIX_INSIDE_JUCE_AUDIO_PROCESSORS 1
#include_next <juce_audio_processors/juce_audio_processors.h>
#undef VELLIX_INSIDE_JUCE_AUDIO_PROCESSORS
