# JUCE is compiled once, into the plug-in's shared-code library `Vellix`; all product
# code is compiled once, into `vellix_core`. The plug-in formats, tests, tools and
# benchmarks link the `vellix` interface target and compile only their own files.

# --- The plug-in and its JUCE modules --------------------------------------------------
juce_add_plugin (Vellix
    PRODUCT_NAME "Vellix"
    DESCRIPTION "Vellix"
    COMPANY_NAME "Zandrel"
    BUNDLE_ID "com.zandrel.vellix"
    PLUGIN_MANUFACTURER_CODE Zndr
    PLUGIN_CODE VlZD
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Synth
    FORMATS VST3 Standalone)

# JUCE's build settings: the shared list, and what only the plug-in's modules need.
include ("${CMAKE_CURRENT_LIST_DIR}/JuceSettings.cmake")
target_compile_definitions (Vellix PUBLIC
    ${VELLIX_JUCE_SETTINGS}
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1)

target_link_libraries (Vellix
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::VELLIX_CODECS
        # Debian's JUCE decodes PNG and JPEG with the system libraries.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# g++ 12 warns inside JUCE's own headers and sources; they are compiled as JUCE ships them.
target_compile_options (Vellix PRIVATE -w)

# Carries JUCE's include paths and definitions to code that links the compiled modules.
add_library (vellix_juce_api INTERFACE)
target_include_directories (vellix_juce_api SYSTEM INTERFACE $<TARGET_PROPERTY:Vellix,INCLUDE_DIRECTORIES>)
# Vellix exports its public settings and the modules it holds; its private plug-in format
# switches stay with it, so the format wrappers see only their own.
target_link_libraries (vellix_juce_api INTERFACE Vellix)

# --- Product code --------------------------------------------------------------------
file (GLOB_RECURSE VELLIX_SOURCES CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/parameters/*.cpp"
      "${CMAKE_SOURCE_DIR}/engine/*.cpp"
      "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
      "${CMAKE_SOURCE_DIR}/patchlibrary/*.cpp"
      "${CMAKE_SOURCE_DIR}/modules/*.cpp"
      "${CMAKE_SOURCE_DIR}/gui/*.cpp"
      "${CMAKE_SOURCE_DIR}/editor/*.cpp"
      "${CMAKE_SOURCE_DIR}/browser/*.cpp")

# The AAX stand-in's entry points live in its bundle alone (cmake/VellixAAX.cmake).
list (FILTER VELLIX_SOURCES EXCLUDE REGEX "/plugin/aax/")
# The Standalone's application lives in the Standalone alone.
list (FILTER VELLIX_SOURCES EXCLUDE REGEX "/plugin/standalone/")

if (VELLIX_SOURCES)
    add_library (vellix_core STATIC ${VELLIX_SOURCES})
else()
    add_library (vellix_core INTERFACE)
endif()

# The interface's two font families, compiled in (resources/fonts, with their licences).
file (GLOB VELLIX_FONT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/fonts/*.ttf")
juce_add_binary_data (vellix_fonts NAMESPACE VellixFonts HEADER_NAME VellixFonts.h SOURCES ${VELLIX_FONT_FILES})
set_target_properties (vellix_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)

if (VELLIX_SOURCES)
    target_include_directories (vellix_core PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries (vellix_core PUBLIC vellix_juce_api vellix_fonts)
    target_compile_options (vellix_core PRIVATE -Wall -Wextra -Wno-unused-parameter)
else()
    target_include_directories (vellix_core INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries (vellix_core INTERFACE vellix_juce_api)
endif()

add_library (vellix INTERFACE)
target_link_libraries (vellix INTERFACE vellix_core)

# The formats wrap the processor in vellix_core; until it exists they are not built.
foreach (format IN ITEMS VST3 Standalone)
    target_link_libraries (Vellix_${format} PRIVATE vellix_core)
    if (NOT EXISTS "${CMAKE_SOURCE_DIR}/plugin/VellixAudioProcessor.cpp")
        set_target_properties (Vellix_${format} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
endforeach()

# The framework's Standalone application, with its settings file where the user's
# configuration folder is (plugin/standalone).
target_compile_definitions (Vellix_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources (Vellix_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/plugin/standalone/VellixStandaloneApp.cpp")
