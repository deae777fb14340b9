# The plug-in under today's URI keeps exactly the ports, symbols and features that the
# framework's LV2 client declared for it (its TTL, kept in tests/fixtures/older-projects-lv2), so hosts
# reconnect old projects to it. lilv reads both descriptions; what it shows of the features and
# ports must be the same.
#
# Inputs: LV2_BUNDLE (ours), FIXTURE_BUNDLE (the framework client's TTL), LV2_URI (today's).

cmake_minimum_required(VERSION 3.22)

function(describe bundle output_var)
    get_filename_component(folder "${bundle}" DIRECTORY)
    set(ENV{LV2_PATH} "${folder}")
    execute_process(COMMAND lv2info "${LV2_URI}" RESULT_VARIABLE result OUTPUT_VARIABLE info ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
        message(FATAL_ERROR "lv2info ${LV2_URI} in ${bundle} failed (${result}):\n${errors}")
    endif()
    # From the features on: the name, version, binary and UI lines above them may differ.
    string(FIND "${info}" "\tRequired Features:" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "lv2info shows no required features for ${LV2_URI} in ${bundle}:\n${info}")
    endif()
    string(SUBSTRING "${info}" ${start} -1 tail)
    # The old bundle's nameless preset is gone on purpose.
    string(REGEX REPLACE "\tPresets:[^\n]*\n(\t[ \t]+[^\n]*\n)*" "" tail "${tail}")
    # lilv lists the values of one item in no fixed order: each value goes on a line of its own
    # and each block's lines are compared sorted.
    string(REGEX REPLACE "\t([A-Z][A-Za-z ]*:) +" "\t\\1\n\t" tail "${tail}")
    string(REPLACE "\n\n" "|" blocks "${tail}")
    string(REPLACE "|" ";" blocks "${blocks}")
    set(normalised "")
    foreach(block IN LISTS blocks)
        string(REPLACE "\n" ";" lines "${block}")
        list(TRANSFORM lines STRIP)
        list(REMOVE_ITEM lines "")
        list(SORT lines)
        list(JOIN lines "\n" block)
        string(APPEND normalised "${block}\n\n")
    endforeach()
    set(${output_var} "${normalised}" PARENT_SCOPE)
endfunction()

describe("${FIXTURE_BUNDLE}" expected)
describe("${LV2_BUNDLE}" actual)
if(NOT actual STREQUAL expected)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/older-projects-expected.txt" "${expected}")
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/older-projects-actual.txt" "${actual}")
    message(FATAL_ERROR "The plug-in under ${LV2_URI} differs from the framework client's:\n"
        "--- expected\n${expected}\n--- actual\n${actual}")
endif()
