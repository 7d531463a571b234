# Three faults of JUCE 7.0.5 and two costs are mended in patched copies of single files, made
# here from the installed modules (cmake/juce-patches/*.patch says what changes and why):
# - the VST3 wrapper trusts two sizes a host hands it: the size field of the trailer it
#   appends to a saved state, and the size of a SysEx data event. A damaged session or a
#   malformed event crashes the plug-in inside the wrapper, before any of Vellix's code sees
#   the bytes;
# - the parameter state starts its flush timer before its table of parameters is filled, a
#   race with the message thread when a host builds the plug-in on its own thread;
# - a Linux window ticks at the display rate while nothing changes, keeping an idle editor's
#   message thread awake;
# - the VST3 wrapper remaps the host's buffers into a scratch buffer and back every block; a
#   plug-in with one output bus that the host hands over whole now renders straight into it;
# - the VST3 wrapper takes a priority-inheriting mutex and looks its bypass parameter up in a
#   map every block; a spin lock of its own and a kept pointer cost a fraction of that.
#
# A copy is rewritten only when its text changes, so reconfiguring rebuilds nothing, and it
# lies at the same place in every build tree, so ccache shares it between clones.

find_program (VELLIX_PATCH patch REQUIRED)

get_target_property (VELLIX_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)

set (VELLIX_WRAPPER_SOURCE "${VELLIX_JUCE_MODULES}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set (VELLIX_WRAPPER_PATCHES "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wrapper-host-sizes.patch"
                            "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wrapper-direct-output.patch"
                            "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-wrapper-block-costs.patch")
set (VELLIX_PATCHED_CLIENT "${CMAKE_BINARY_DIR}/juce-patched")
set (VELLIX_PATCH_WORK "${CMAKE_BINARY_DIR}/juce-patched-work")

# vellix_patch_file (<source> <patches> <output>)
# Writes <source> with each of <patches> (a list) applied in turn to <output>, failing the
# configuration if one does not apply. The modules' files end their lines with CR LF; the
# patches are kept with plain ones.
function (vellix_patch_file source patch_files output)
    get_filename_component (name "${output}" NAME)
    get_filename_component (output_dir "${output}" DIRECTORY)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" ${patch_files})

    file (READ "${source}" text)
    string (REPLACE "\r\n" "\n" text "${text}")
    file (WRITE "${VELLIX_PATCH_WORK}/${name}" "${text}")

    foreach (patch_file IN LISTS patch_files)
        file (RENAME "${VELLIX_PATCH_WORK}/${name}" "${VELLIX_PATCH_WORK}/${name}.orig")

        execute_process (
            COMMAND "${VELLIX_PATCH}" --silent --forward --reject-file=-
                    --output "${VELLIX_PATCH_WORK}/${name}" "${VELLIX_PATCH_WORK}/${name}.orig" "${patch_file}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)

        if (NOT patch_result EQUAL 0)
            message (FATAL_ERROR "${patch_file} does not apply to ${source}:\n${patch_output}")
        endif()
    endforeach()

    file (MAKE_DIRECTORY "${output_dir}")
    file (COPY_FILE "${VELLIX_PATCH_WORK}/${name}" "${output}" ONLY_IF_DIFFERENT)
endfunction()

vellix_patch_file ("${VELLIX_WRAPPER_SOURCE}" "${VELLIX_WRAPPER_PATCHES}" "${VELLIX_PATCHED_CLIENT}/VST3/juce_VST3_Wrapper.cpp")
# Includes "VST3/juce_VST3_Wrapper.cpp" beside it: the patched copy.
file (COPY_FILE "${VELLIX_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
      "${VELLIX_PATCHED_CLIENT}/juce_audio_plugin_client_VST3.cpp" ONLY_IF_DIFFERENT)

# The VST3 compiles the copy in place of the module's file. The wrapper's own includes of
# "../utility/..." resolve in the installed module, through a quote-only search path.
get_target_property (client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM client_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${VELLIX_PATCHED_CLIENT}/juce_audio_plugin_client_VST3.cpp")
set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${client_sources}")
target_compile_options (juce_audio_plugin_client_VST3 INTERFACE "SHELL:-iquote \"${VELLIX_JUCE_MODULES}/juce_audio_plugin_client/VST3\"")

# vellix_patch_module_part (<module> <part> <patch>)
# A module's one compiled file includes its parts by relative paths. Its copy includes each
# part from the installed module by full path, except the patched part, which lies beside it;
# every target that compiles the module (the plug-in's shared code, the test host) compiles
# the copy.
function (vellix_patch_module_part module part patch_file)
    set (module_dir "${VELLIX_JUCE_MODULES}/${module}")
    set (patched_dir "${CMAKE_BINARY_DIR}/juce-patched/${module}")

    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${module_dir}/${module}.cpp")
    vellix_patch_file ("${module_dir}/${part}" "${patch_file}" "${patched_dir}/${part}")

    file (READ "${module_dir}/${module}.cpp" unit_text)
    string (REPLACE "\r\n" "\n" unit_text "${unit_text}")
    string (REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${module_dir}/\\1\"" unit_text "${unit_text}")
    string (REPLACE "#include \"${module_dir}/${part}\"" "#include \"${part}\"" unit_text "${unit_text}")
    file (WRITE "${VELLIX_PATCH_WORK}/${module}.cpp" "${unit_text}")

    file (COPY_FILE "${VELLIX_PATCH_WORK}/${module}.cpp" "${patched_dir}/${module}.cpp" ONLY_IF_DIFFERENT)

    get_target_property (module_sources ${module} INTERFACE_SOURCES)
    list (TRANSFORM module_sources REPLACE ".*/${module}/${module}\\.cpp$" "${patched_dir}/${module}.cpp")
    set_target_properties (${module} PROPERTIES INTERFACE_SOURCES "${module_sources}")
endfunction()

vellix_patch_module_part (juce_audio_processors utilities/juce_AudioProcessorValueTreeState.cpp
                          "${CMAKE_CURRENT_LIST_DIR}/juce-patches/apvts-timer-after-parameters.patch")
vellix_patch_module_part (juce_gui_basics native/juce_linux_Windowing.cpp
                          "${CMAKE_CURRENT_LIST_DIR}/juce-patches/linux-vblank-rests.patch")
