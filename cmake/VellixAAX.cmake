# The AAX bundle. Without the AAX SDK (Debian builds JUCE with AAX off), the bundle carries a
# small C entry-point layer of our own, formats/aax/, over the same processor the other formats
# wrap: Vellix.aaxplugin/Contents/<arch>-linux/Vellix.aaxplugin, loaded with dlopen.

file (GLOB VELLIX_AAX_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/formats/aax/*.cpp")

# The layer is compiled once and linked into the bundle and into the test bundle of the
# host's tests, which puts a small processor of its own behind it.
add_library (vellix_aax_layer OBJECT ${VELLIX_AAX_SOURCES})
target_include_directories (vellix_aax_layer PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries (vellix_aax_layer PUBLIC vellix_juce_api)
target_compile_options (vellix_aax_layer PRIVATE -Wall -Wextra -fvisibility=hidden -fvisibility-inlines-hidden -fno-gnu-unique)

if (DEFINED JUCE_TARGET_ARCHITECTURE)
    set (VELLIX_AAX_ARCHITECTURE "${JUCE_TARGET_ARCHITECTURE}")
else()
    set (VELLIX_AAX_ARCHITECTURE "${CMAKE_SYSTEM_PROCESSOR}")
endif()

# Only the entry points are exported, so that nothing of the bundle's own copy of JUCE binds
# to another module's and no unique symbol keeps it loaded after dlclose; every symbol must
# resolve at link time.
set (VELLIX_AAX_EXPORTS "${CMAKE_SOURCE_DIR}/formats/aax/VellixAAXExports.map")

add_library (VellixAAX MODULE)
target_link_libraries (VellixAAX PRIVATE vellix_aax_layer vellix)
target_link_options (VellixAAX PRIVATE -Wl,--no-undefined "-Wl,--version-script=${VELLIX_AAX_EXPORTS}")
set_target_properties (VellixAAX PROPERTIES
    OUTPUT_NAME Vellix
    PREFIX ""
    SUFFIX ".aaxplugin"
    LINK_DEPENDS "${VELLIX_AAX_EXPORTS}"
    LIBRARY_OUTPUT_DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Vellix,LIBRARY_OUTPUT_DIRECTORY>>/AAX/Vellix.aaxplugin/Contents/${VELLIX_AAX_ARCHITECTURE}-linux")

# The bundle wraps the processor; until it exists it is not built (as the other formats).
if (NOT EXISTS "${CMAKE_SOURCE_DIR}/plugin/VellixAudioProcessor.cpp")
    set_target_properties (VellixAAX PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
