# Run as a test (cmake -P): asks Ninja which headers every object of a target's build read, as the
# compiler reported them, and fails when one of them belongs to a JUCE GUI module.
#   -DNINJA=<ninja> -DBUILD_DIR=<build tree> -DTARGET=<target>
# Every object `cmake --build --target <TARGET>` compiles is checked.
cmake_minimum_required (VERSION 3.25)

set (gui_modules juce_graphics juce_gui_basics juce_gui_extra juce_audio_utils)
list (JOIN gui_modules "|" gui_pattern)
set (gui_pattern "(^|/)(${gui_pattern})/")

execute_process (COMMAND "${NINJA}" -C "${BUILD_DIR}" -t commands "${TARGET}"
                 OUTPUT_VARIABLE commands RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "ninja knows no target ${TARGET}")
endif()

string (REGEX MATCHALL " -o [^ ]+\\.o " outputs "${commands}")
list (TRANSFORM outputs REPLACE "^ -o ([^ ]+) $" "\\1")

list (LENGTH outputs count)
if (count EQUAL 0)
    message (FATAL_ERROR "${TARGET} compiles no object to check")
endif()

execute_process (COMMAND "${NINJA}" -C "${BUILD_DIR}" -t deps ${outputs}
                 OUTPUT_VARIABLE deps RESULT_VARIABLE result)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "ninja -t deps failed")
endif()

# One record an object: "<object>: #deps N, ..." followed by its headers, one an indented line.
string (REPLACE ";" "\\;" deps "${deps}")
string (REPLACE "\n" ";" lines "${deps}")
set (failures "")
set (object "")
set (reported "")

foreach (line IN LISTS lines)
    if (line MATCHES "^([^ ].*\\.o): (.*)$")
        set (object "${CMAKE_MATCH_1}")
        set (reported FALSE)
        if (CMAKE_MATCH_2 MATCHES "deps not found")
            list (APPEND failures "${object} has not been built: build ${TARGET} before checking it")
        endif()
    elseif (object AND NOT reported AND line MATCHES "^    (.+)$")
        set (header "${CMAKE_MATCH_1}")
        if (header MATCHES "${gui_pattern}")
            list (APPEND failures "${object} includes ${header}")
            set (reported TRUE)
        endif()
    endif()
endforeach()

if (failures)
    list (LENGTH failures failed)
    list (JOIN failures "\n" text)
    message (FATAL_ERROR "${failed} of ${count} objects of ${TARGET} read a JUCE GUI header (the first of each shown):\n${text}")
endif()

message (STATUS "None of the ${count} objects ${TARGET} compiles reads a JUCE GUI header")
