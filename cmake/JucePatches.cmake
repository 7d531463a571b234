# JUCE 7.0.5's VST3 wrapper trusts two sizes a host hands it: the size field of the trailer it
# appends to a saved state, and the size of a SysEx data event. A damaged session or a
# malformed event crashes the plug-in inside the wrapper, before any of Vellix's code sees
# the bytes. The VST3 therefore compiles a patched copy of that one file, made here from the
# installed module (cmake/juce-patches/*.patch says what changes and why).
#
# The copy is rewritten only when its text changes, so reconfiguring rebuilds nothing, and it
# lies at the same place in every build tree, so ccache shares it between clones.

find_program (VELLIX_PATCH patch REQUIRED)

get_target_property (VELLIX_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)

set (VELLIX_WRAPPER_SOURCE "${VELLIX_JUCE_MODULES}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set (VELLIX_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wrapper-host-sizes.patch")
set (VELLIX_PATCHED_CLIENT "${CMAKE_BINARY_DIR}/juce-patched")
set (VELLIX_PATCH_WORK "${CMAKE_BINARY_DIR}/juce-patched-work")

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELLIX_WRAPPER_SOURCE}" "${VELLIX_WRAPPER_PATCH}")

# The module's files end their lines with CR LF; the patch is kept with plain line ends.
file (READ "${VELLIX_WRAPPER_SOURCE}" wrapper_text)
string (REPLACE "\r\n" "\n" wrapper_text "${wrapper_text}")
file (WRITE "${VELLIX_PATCH_WORK}/juce_VST3_Wrapper.cpp.orig" "${wrapper_text}")

execute_process (
    COMMAND "${VELLIX_PATCH}" --silent --forward --reject-file=-
            --output "${VELLIX_PATCH_WORK}/juce_VST3_Wrapper.cpp"
            "${VELLIX_PATCH_WORK}/juce_VST3_Wrapper.cpp.orig" "${VELLIX_WRAPPER_PATCH}"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)

if (NOT patch_result EQUAL 0)
    message (FATAL_ERROR "The VST3 wrapper patch does not apply to ${VELLIX_WRAPPER_SOURCE}:\n${patch_output}")
endif()

file (MAKE_DIRECTORY "${VELLIX_PATCHED_CLIENT}/VST3")
file (COPY_FILE "${VELLIX_PATCH_WORK}/juce_VST3_Wrapper.cpp" "${VELLIX_PATCHED_CLIENT}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
# Includes "VST3/juce_VST3_Wrapper.cpp" beside it: the patched copy.
file (COPY_FILE "${VELLIX_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
      "${VELLIX_PATCHED_CLIENT}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)

# The VST3 compiles the copy in place of the module's file. The wrapper's own includes of
# "../utility/..." resolve in the installed module, through a quote-only search path.
get_target_property (client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM client_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${VELLIX_PATCHED_CLIENT}/juce_audio_plugin_client_VST3.cpp")
set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${client_sources}")
target_compile_options (juce_audio_plugin_client_VST3 INTERFACE "SHELL:-iquote \"${VELLIX_JUCE_MODULES}/juce_audio_plugin_client/VST3\"")

# JUCE's Linux windows tick at the display rate while nothing changes
# (juce-patches/linux-vblank-rests.patch). The window code is compiled inside the module's one
# source file, so that file is copied with its includes made absolute, except the window code,
# which resolves to the patched copy beside it. Every target that compiles the module (the
# plug-in's shared code, the test host) compiles the copy.
set (VELLIX_GUI_SOURCE_DIR "${VELLIX_JUCE_MODULES}/juce_gui_basics")
set (VELLIX_WINDOWING_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-patches/linux-vblank-rests.patch")
set (VELLIX_PATCHED_GUI "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")

set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
              "${VELLIX_GUI_SOURCE_DIR}/juce_gui_basics.cpp"
              "${VELLIX_GUI_SOURCE_DIR}/native/juce_linux_Windowing.cpp"
              "${VELLIX_WINDOWING_PATCH}")

file (READ "${VELLIX_GUI_SOURCE_DIR}/native/juce_linux_Windowing.cpp" windowing_text)
string (REPLACE "\r\n" "\n" windowing_text "${windowing_text}")
file (WRITE "${VELLIX_PATCH_WORK}/juce_linux_Windowing.cpp.orig" "${windowing_text}")

execute_process (
    COMMAND "${VELLIX_PATCH}" --silent --forward --reject-file=-
            --output "${VELLIX_PATCH_WORK}/juce_linux_Windowing.cpp"
            "${VELLIX_PATCH_WORK}/juce_linux_Windowing.cpp.orig" "${VELLIX_WINDOWING_PATCH}"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)

if (NOT patch_result EQUAL 0)
    message (FATAL_ERROR "The window patch does not apply to ${VELLIX_GUI_SOURCE_DIR}/native/juce_linux_Windowing.cpp:\n${patch_output}")
endif()

file (READ "${VELLIX_GUI_SOURCE_DIR}/juce_gui_basics.cpp" gui_text)
string (REPLACE "\r\n" "\n" gui_text "${gui_text}")
string (REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${VELLIX_GUI_SOURCE_DIR}/\\1\"" gui_text "${gui_text}")
string (REPLACE "#include \"${VELLIX_GUI_SOURCE_DIR}/native/juce_linux_Windowing.cpp\"" "#include \"native/juce_linux_Windowing.cpp\"" gui_text "${gui_text}")
file (WRITE "${VELLIX_PATCH_WORK}/juce_gui_basics.cpp" "${gui_text}")

file (MAKE_DIRECTORY "${VELLIX_PATCHED_GUI}/native")
file (COPY_FILE "${VELLIX_PATCH_WORK}/juce_linux_Windowing.cpp" "${VELLIX_PATCHED_GUI}/native/juce_linux_Windowing.cpp" ONLY_IF_DIFFERENT)
file (COPY_FILE "${VELLIX_PATCH_WORK}/juce_gui_basics.cpp" "${VELLIX_PATCHED_GUI}/juce_gui_basics.cpp" ONLY_IF_DIFFERENT)

get_target_property (gui_sources juce_gui_basics INTERFACE_SOURCES)
list (TRANSFORM gui_sources REPLACE ".*/juce_gui_basics/juce_gui_basics\\.cpp$" "${VELLIX_PATCHED_GUI}/juce_gui_basics.cpp")
set_target_properties (juce_gui_basics PROPERTIES INTERFACE_SOURCES "${gui_sources}")
