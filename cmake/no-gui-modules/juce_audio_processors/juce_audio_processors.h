// Stands in for JUCE's processor module in the layers without an interface.
//
// JUCE's own module header includes juce_gui_basics first, for its editor, plug-in list and
// hosting classes. The parameters and the engine use only the parameter classes and the
// value-tree state, which name the GUI classes by reference or pointer alone: they get JUCE's
// non-GUI modules and those headers of the processor module, in the module header's order.
// The classes are JUCE's own text, so every layer compiles the same definitions:
//  - none of these headers reads the module's configuration switches (plug-in hosting,
//    JucePlugin_*, ARA); JUCE_DEBUG and JUCE_UNIT_TESTS come from the same build settings
//    as the compiled module's;
//  - the forward declarations below name classes the full module defines, in namespace juce;
//  - the GUI attachments of the value-tree state hold their attachment by std::unique_ptr
//    and are never constructed or destroyed here (their code is in the compiled module).
//
// The state layer defines the juce::AudioProcessor subclass. JUCE's AudioProcessor holds its
// editor in a Component::SafePointer and the host's track colour by value, so it cannot be
// declared without juce_gui_basics and juce_graphics: that layer (VELLIX_WHOLE_PROCESSOR_MODULE)
// reads the whole module, and through it, and only through it, the GUI modules.
#pragma once

#if VELLIX_WHOLE_PROCESSOR_MODULE

 #define VELLIX_INSIDE_JUCE_AUDIO_PROCESSORS 1
 #include_next <juce_audio_processors/juce_audio_processors.h>
 #undef VELLIX_INSIDE_JUCE_AUDIO_PROCESSORS

#else

 #include <juce_audio_basics/juce_audio_basics.h>
 #include <juce_data_structures/juce_data_structures.h>

namespace juce
{
class AudioProcessor;
class Button;
class ButtonParameterAttachment;
class ComboBox;
class ComboBoxParameterAttachment;
class Slider;
class SliderParameterAttachment;
} // namespace juce

 #include <juce_audio_processors/processors/juce_AudioProcessorParameter.h>
 #include <juce_audio_processors/processors/juce_HostedAudioProcessorParameter.h>
 #include <juce_audio_processors/processors/juce_AudioProcessorParameterGroup.h>
 #include <juce_audio_processors/utilities/juce_AudioProcessorParameterWithID.h>
 #include <juce_audio_processors/utilities/juce_RangedAudioParameter.h>
 #include <juce_audio_processors/utilities/juce_AudioParameterFloat.h>
 #include <juce_audio_processors/utilities/juce_AudioParameterInt.h>
 #include <juce_audio_processors/utilities/juce_AudioParameterBool.h>
 #include <juce_audio_processors/utilities/juce_AudioParameterChoice.h>
 #include <juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.h>

#endif
