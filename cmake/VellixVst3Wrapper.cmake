# JUCE's VST3 wrapper asks, on every block, which of the ~2,700 parameters it shows a host
# changed, testing each one's flag: about 4,300 instructions a block, several times the
# processor's own fixed cost. The wrapper alone compiles against a change-flag cache of our
# own (cmake/vst3-wrapper-headers) that skips what is clear. It takes the module's place
# through the wrapper's include of <juce_audio_processors/utilities/juce_FlagCache.h>: the
# folder is searched before JUCE's modules, which come in as system headers. Nothing else
# sees it; the compiled modules keep JUCE's own.
#
# The cache follows the module's header of JUCE 7.0.5 to the letter. Another JUCE, or a
# wrapper that finds the header another way, builds with JUCE's own, and says so.

set (VELLIX_VST3_WRAPPER_HEADERS "${CMAKE_CURRENT_LIST_DIR}/vst3-wrapper-headers")

function (vellix_check_own_flag_cache)
    set (module_header "${VELLIX_JUCE_MODULES}/juce_audio_processors/utilities/juce_FlagCache.h")
    set (followed_header_sha256 "92e1f1e8af10ac08912690b785e5f34652ce0e03ba9c0c9a9fa978655425c791")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${module_header}")

    set (reason "")

    if (NOT JUCE_VERSION VERSION_EQUAL "7.0.5")
        set (reason "JUCE ${JUCE_VERSION}, not 7.0.5")
    elseif (NOT EXISTS "${module_header}")
        set (reason "no ${module_header}")
    else()
        file (SHA256 "${module_header}" module_sha256)
        file (READ "${VELLIX_PATCHED_CLIENT}/VST3/juce_VST3_Wrapper.cpp" wrapper_text)
        string (FIND "${wrapper_text}" "#include <juce_audio_processors/utilities/juce_FlagCache.h>" include_at)

        if (NOT module_sha256 STREQUAL followed_header_sha256)
            set (reason "${module_header} is not the one it follows")
        elseif (include_at EQUAL -1)
            set (reason "the wrapper does not include the cache as <juce_audio_processors/utilities/juce_FlagCache.h>")
        endif()
    endif()

    if (reason)
        message (WARNING "The VST3 wrapper builds with JUCE's own parameter change flags (${reason}): "
                         "it tests every parameter's flag on every block.")
        set (VELLIX_OWN_FLAG_CACHE OFF PARENT_SCOPE)
    else()
        set (VELLIX_OWN_FLAG_CACHE ON PARENT_SCOPE)
    endif()
endfunction()

vellix_check_own_flag_cache()

# vellix_wrapper_flag_cache (<target>): <target> compiles JUCE's VST3 wrapper with our cache.
function (vellix_wrapper_flag_cache target)
    if (VELLIX_OWN_FLAG_CACHE)
        target_include_directories (${target} BEFORE PRIVATE "${VELLIX_VST3_WRAPPER_HEADERS}")
    endif()
endfunction()

vellix_wrapper_flag_cache (Vellix_VST3)
