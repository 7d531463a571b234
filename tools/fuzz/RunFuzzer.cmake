# Runs one fuzzer for a bounded time, as a ctest test:
#   cmake -DFUZZER=<exe> -DWORK_DIR=<folder in the build tree> -DSEEDS=<glob|...>
#         [-DDICT=<file>] [-DARGS=<option|...>] -P RunFuzzer.cmake
# libFuzzer adds the inputs it finds to its corpus folder, so the seeds are copied into a
# fresh one in WORK_DIR, never fuzzed where they are kept. Crash inputs also land in WORK_DIR.
foreach (var IN ITEMS FUZZER WORK_DIR SEEDS)
    if (NOT DEFINED ${var})
        message (FATAL_ERROR "RunFuzzer.cmake needs -D${var}=...")
    endif()
endforeach()

string (REPLACE "|" ";" SEEDS "${SEEDS}")
string (REPLACE "|" ";" ARGS "${ARGS}")

set (corpus "${WORK_DIR}/corpus")
file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${corpus}")

foreach (pattern IN LISTS SEEDS)
    file (GLOB seeds LIST_DIRECTORIES false "${pattern}")
    if (NOT seeds)
        message (FATAL_ERROR "No seeds match ${pattern}")
    endif()
    file (COPY ${seeds} DESTINATION "${corpus}")
endforeach()

set (options ${ARGS} "-artifact_prefix=${WORK_DIR}/")

if (DICT)
    list (APPEND options "-dict=${DICT}")
endif()

execute_process (
    COMMAND "${FUZZER}" ${options} "${corpus}"
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    file (GLOB artifacts "${WORK_DIR}/crash-*" "${WORK_DIR}/leak-*" "${WORK_DIR}/timeout-*" "${WORK_DIR}/oom-*")
    message (FATAL_ERROR "${FUZZER} failed (${result}); run it on an input to reproduce: ${artifacts}")
endif()
