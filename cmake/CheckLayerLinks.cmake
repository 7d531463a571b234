# Run as a test (cmake -P): reads the Ninja build's link lines and fails when one of TARGETS links a
# library of a layer it must not reach.
#   -DBUILD_FILE=<build.ninja> -DTARGETS=<a|b|...> -DFORBIDDEN=<libx.a|liby.a|...>
cmake_minimum_required (VERSION 3.25)

string (REPLACE "|" ";" TARGETS "${TARGETS}")
string (REPLACE "|" ";" FORBIDDEN "${FORBIDDEN}")
file (STRINGS "${BUILD_FILE}" lines REGEX "^build [^ :]+: CXX_EXECUTABLE_LINKER|^  LINK_LIBRARIES = ")

set (failures "")
set (current "")
set (checked "")

foreach (line IN LISTS lines)
    if (line MATCHES "^build ([^ :]+): CXX_EXECUTABLE_LINKER")
        get_filename_component (current "${CMAKE_MATCH_1}" NAME)
    elseif (current AND current IN_LIST TARGETS)
        list (APPEND checked "${current}")
        foreach (library IN LISTS FORBIDDEN)
            string (REPLACE "." "\\." pattern "${library}")
            if (line MATCHES "[ /]${pattern}( |$)")
                list (APPEND failures "${current} links ${library}")
            endif()
        endforeach()
        set (current "")
    endif()
endforeach()

foreach (target IN LISTS TARGETS)
    if (NOT target IN_LIST checked)
        list (APPEND failures "${target}: no link line found")
    endif()
endforeach()

if (failures)
    list (JOIN failures "\n" text)
    message (FATAL_ERROR "${text}")
endif()

list (LENGTH checked count)
message (STATUS "${count} targets link only the layers they may reach")
