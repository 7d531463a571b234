# JUCE is compiled once, into the plug-in's shared-code library `Vellix`; the product code
# is compiled once, one static library a layer (below). The plug-in formats, tests, tools
# and benchmarks link the layers they need and compile only their own files.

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

# --- Product code, one library a layer ----------------------------------------------------
# parameters (parameters/) < dsp (engine/) < state (plugin/, patchlibrary/, modules/) < layout
# (layout/) < gui (gui/) < browser (browser/) < editor (editor/); the formats (formats/) sit on
# top. A layer compiles its folders' sources (so a file added to a folder lands in its layer)
# and sees only its own headers and those of the layers it links: each layer's include root
# under the build tree holds links to its folders alone, so an include against the layers
# finds no file and fails to build.
set (VELLIX_LAYER_ROOT "${CMAKE_BINARY_DIR}/layers")

# The DSP and state layers see no JUCE GUI module: these stand-ins for the module headers stop
# the build. The processor module's stand-in gives the DSP layers its parameter classes and
# value-tree state alone; the state layer, which defines the processor, reads the whole module
# and, through it alone, the GUI modules (see the stand-in).
set (VELLIX_NO_GUI_MODULES "${CMAKE_CURRENT_LIST_DIR}/no-gui-modules")

# vellix_no_gui_scope (<target> [WHOLE_PROCESSOR_MODULE]): compiles <target>'s own sources
# with the stand-ins.
function (vellix_no_gui_scope target)
    cmake_parse_arguments (PARSE_ARGV 1 scope "WHOLE_PROCESSOR_MODULE" "" "")
    target_include_directories (${target} BEFORE PRIVATE "${VELLIX_NO_GUI_MODULES}")
    if (scope_WHOLE_PROCESSOR_MODULE)
        target_compile_definitions (${target} PRIVATE VELLIX_WHOLE_PROCESSOR_MODULE=1)
    endif()
endfunction()

# vellix_add_layer (<name> FOLDERS <dir>... [LINKS <target>...] [NO_GUI [WHOLE_PROCESSOR_MODULE]]
#                   [WITHOUT_JUCE_BUILD])
# WITHOUT_JUCE_BUILD: building the layer's target compiles the layer and the layers it links, not
# the JUCE library: a static library needs nothing it links to be built first, and JUCE's
# processor module, which the parameters derive from, brings its GUI modules with it. JUCE is
# compiled when a program links the layer.
function (vellix_add_layer name)
    cmake_parse_arguments (PARSE_ARGV 1 layer "NO_GUI;WHOLE_PROCESSOR_MODULE;WITHOUT_JUCE_BUILD" "" "FOLDERS;LINKS")
    set (root "${VELLIX_LAYER_ROOT}/${name}")
    file (REMOVE_RECURSE "${root}")
    set (sources "")

    foreach (folder IN LISTS layer_FOLDERS)
        file (GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
        list (APPEND sources ${found})
        get_filename_component (parent "${root}/${folder}" DIRECTORY)
        file (MAKE_DIRECTORY "${parent}")
        file (CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    endforeach()

    add_library (${name} STATIC ${sources})
    target_include_directories (${name} PUBLIC "${root}")
    target_link_libraries (${name} PUBLIC vellix_juce_api ${layer_LINKS})
    target_compile_options (${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)

    # The engine's own symbols stay inside each module that links it: its calls into itself
    # are then direct, not through the module's table, and may be inlined.
    if (layer_NO_GUI)
        target_compile_options (${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)

        # The audio thread's flag is thread-local and looked up every block. Through descriptors
        # a lookup in a loaded module is a short call where the loader found room in the static
        # block, and the usual lookup where it did not; the classic form always takes the latter.
        if (CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
            target_compile_options (${name} PRIVATE -mtls-dialect=gnu2)
        endif()
    endif()

    if (layer_NO_GUI AND layer_WHOLE_PROCESSOR_MODULE)
        vellix_no_gui_scope (${name} WHOLE_PROCESSOR_MODULE)
    elseif (layer_NO_GUI)
        vellix_no_gui_scope (${name})
    endif()

    if (layer_WITHOUT_JUCE_BUILD)
        set_target_properties (${name} PROPERTIES OPTIMIZE_DEPENDENCIES ON)
        if (layer_LINKS)
            add_dependencies (${name} ${layer_LINKS})
        endif()
    endif()
endfunction()

vellix_add_layer (vellix_parameters FOLDERS parameters NO_GUI WITHOUT_JUCE_BUILD)
vellix_add_layer (vellix_dsp FOLDERS engine LINKS vellix_parameters NO_GUI WITHOUT_JUCE_BUILD)
vellix_add_layer (vellix_state FOLDERS plugin patchlibrary modules LINKS vellix_dsp NO_GUI WHOLE_PROCESSOR_MODULE)
vellix_add_layer (vellix_layout FOLDERS layout LINKS vellix_dsp)
vellix_add_layer (vellix_gui FOLDERS gui LINKS vellix_state vellix_layout vellix_fonts)
vellix_add_layer (vellix_browser FOLDERS browser LINKS vellix_gui)
vellix_add_layer (vellix_editor FOLDERS editor LINKS vellix_browser)

# The processor (state) makes its editor through a factory the interface registers; the
# registration is linked into every program that links the interface, never dropped as an
# unused archive member.
# The formats' own files: formats/ itself holds that registration, formats/aax/ the AAX stand-in's
# entry points (cmake/VellixAAX.cmake) and formats/standalone/ the Standalone's application.
file (GLOB VELLIX_EDITOR_FACTORY CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/formats/*.cpp")
add_library (vellix_editor_factory OBJECT ${VELLIX_EDITOR_FACTORY})
target_link_libraries (vellix_editor_factory PRIVATE vellix_editor)
target_compile_options (vellix_editor_factory PRIVATE -Wall -Wextra -Wno-unused-parameter)

add_library (vellix_ui INTERFACE)
target_link_libraries (vellix_ui INTERFACE vellix_editor)
target_sources (vellix_ui INTERFACE $<TARGET_OBJECTS:vellix_editor_factory>)

# The layers a set of sources needs: the layer of every product header they include, directly
# or through a header of the tests' shared support (tests/support). Tests, tools and
# benchmarks link these and nothing above them.
function (vellix_layers_included out)
    set (files ${ARGN})
    set (layers "")
    set (seen "")

    while (files)
        list (POP_FRONT files file)
        file (STRINGS "${file}" lines REGEX "^#include \"[a-z]+/[A-Za-z0-9_/]+\\.h\"")

        foreach (line IN LISTS lines)
            string (REGEX REPLACE "^#include \"([a-z]+)/([A-Za-z0-9_/]+)\\.h\".*" "\\1" folder "${line}")
            string (REGEX REPLACE "^#include \"([a-z]+)/([A-Za-z0-9_/]+)\\.h\".*" "\\1/\\2" stem "${line}")

            if (folder MATCHES "^(support|tools)$")
                # Shared test support and tool headers: what they include counts too.
                set (header "${CMAKE_SOURCE_DIR}/${stem}.h")
                if (folder STREQUAL "support")
                    set (header "${CMAKE_SOURCE_DIR}/tests/${stem}.h")
                endif()
                if (NOT stem IN_LIST seen AND EXISTS "${header}")
                    list (APPEND seen ${stem})
                    list (APPEND files "${header}")
                endif()
            elseif (folder STREQUAL "layout")
                list (APPEND layers vellix_layout)
            elseif (folder STREQUAL "engine")
                list (APPEND layers vellix_dsp)
            elseif (folder STREQUAL "parameters")
                list (APPEND layers vellix_parameters)
            elseif (folder MATCHES "^(plugin|patchlibrary|modules)$")
                list (APPEND layers vellix_state)
            elseif (folder STREQUAL "gui")
                list (APPEND layers vellix_gui)
            elseif (folder STREQUAL "browser")
                list (APPEND layers vellix_browser)
            elseif (folder STREQUAL "editor")
                list (APPEND layers vellix_ui)
            endif()
        endforeach()
    endwhile()

    list (REMOVE_DUPLICATES layers)
    set (${out} ${layers} PARENT_SCOPE)
endfunction()

# The interface's two font families, compiled in (resources/fonts, with their licences).
file (GLOB VELLIX_FONT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/fonts/*.ttf")
juce_add_binary_data (vellix_fonts NAMESPACE VellixFonts HEADER_NAME VellixFonts.h SOURCES ${VELLIX_FONT_FILES})
set_target_properties (vellix_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Everything: the formats, and tools and tests that drive the whole plug-in.
add_library (vellix_core INTERFACE)
target_link_libraries (vellix_core INTERFACE vellix_ui)
add_library (vellix INTERFACE)
target_link_libraries (vellix INTERFACE vellix_core)

foreach (format IN ITEMS VST3 Standalone)
    target_link_libraries (Vellix_${format} PRIVATE vellix_core)
endforeach()

# The framework's Standalone application, with its settings file where the user's
# configuration folder is (formats/standalone).
target_compile_definitions (Vellix_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources (Vellix_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/formats/standalone/VellixStandaloneApp.cpp")
