# A plug-in binary exports its entry points and nothing else: any other symbol, such as the
# framework's BinaryData lookups or a weak standard-library instantiation, can bind to another
# plug-in's copy of the same name when a host loads both.
#
# Inputs: BINARY (the shared object or DLL), EXPECTED (the entry points, separated by |),
# NM (ELF: nm, whose dynamic table is read) or OBJDUMP (PE: objdump, whose export table is read).

cmake_minimum_required(VERSION 3.22)

if(NM)
    execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${BINARY}"
        RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
    # Each line is "name type value size".
    set(symbol_pattern "^([^ ]+) ")
else()
    execute_process(COMMAND "${OBJDUMP}" -p "${BINARY}"
        RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
    # Below "[Ordinal/Name Pointer] Table" each export is "[ n] name".
    string(FIND "${listing}" "[Ordinal/Name Pointer] Table" table_start)
    if(table_start EQUAL -1)
        set(listing "")
    else()
        string(SUBSTRING "${listing}" ${table_start} -1 listing)
    endif()
    set(symbol_pattern "^[ \t]*\\[ *[0-9]+\\] ([^ ]+)$")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not read the symbols of ${BINARY} (${result}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
    if(line MATCHES "${symbol_pattern}")
        list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT exported)

string(REPLACE "|" ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT exported STREQUAL expected)
    list(JOIN exported "\n  " shown)
    message(FATAL_ERROR "${BINARY} exports\n  ${shown}\nwhere only ${EXPECTED} belong")
endif()
message(STATUS "${BINARY} exports ${EXPECTED} only")
