# ccache only pays off with JUCE when __DATE__/__TIME__ are ignored and paths are made
# relative, so that a fresh clone in another folder hits the same cache entries.
find_program (VELLIX_CCACHE ccache)
if (VELLIX_CCACHE)
    get_filename_component (VELLIX_CCACHE_BASEDIR "${CMAKE_SOURCE_DIR}/.." ABSOLUTE)
    set (VELLIX_LAUNCHER
         ${CMAKE_COMMAND} -E env
         CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
         CCACHE_BASEDIR=${VELLIX_CCACHE_BASEDIR}
         CCACHE_NOHASHDIR=1
         ${VELLIX_CCACHE})
    set (CMAKE_C_COMPILER_LAUNCHER ${VELLIX_LAUNCHER})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${VELLIX_LAUNCHER})
endif()
