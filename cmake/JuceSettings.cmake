# JUCE's build settings, the one list every build of the modules uses: the plug-in's shared
# code here, and the fuzz targets' own clang build of the core modules (tools/fuzz).
set (VELLIX_JUCE_SETTINGS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Logged only where tests turn a failed assertion into a failure (the fuzz build is one).
if (VELLIX_BUILD_TESTS OR NOT DEFINED VELLIX_BUILD_TESTS)
    list (APPEND VELLIX_JUCE_SETTINGS JUCE_LOG_ASSERTIONS=1)
else()
    list (APPEND VELLIX_JUCE_SETTINGS JUCE_LOG_ASSERTIONS=0)
endif()
