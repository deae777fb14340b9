# Renders every installed manual as `man` shows it and fails on any troff warning. man exits 0
# even when troff warns, so its standard error is what counts.
#
# Input: MAN_DIR (the installed share/man/man1).

cmake_minimum_required(VERSION 3.22)

file(GLOB pages "${MAN_DIR}/*.1.gz")
if(NOT pages)
    message(FATAL_ERROR "no manuals in ${MAN_DIR}")
endif()
foreach(page IN LISTS pages)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "${page}"
        RESULT_VARIABLE result OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR rendered STREQUAL "")
        message(FATAL_ERROR "man -l ${page} (exit ${result}) warns:\n${warnings}")
    endif()
endforeach()
