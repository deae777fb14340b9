# The LV2 bundle as packagers and hosts check it: LV2's own validator (lv2_validate,
# which reads the bundle against the LV2 schemas with sordi) reports no error, and lilv's lv2ls
# and lv2info find every plug-in with its control ports.
#
# Inputs: LV2_BUNDLE (the .lv2 folder), LV2_VALIDATE, LV2_URIS (separated by |). LV2_PATH is set
# by the test to the bundle's folder only.

cmake_minimum_required(VERSION 3.22)

function(run_tool output_var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${output}\n${errors}")
    endif()
    set(${output_var} "${output}${errors}" PARENT_SCOPE)
endfunction()

# The validator takes the bundle's files together with LV2's own. It is a shell
# script that splits its arguments at spaces, and the bundle's folder has spaces in its name: it
# runs inside the bundle, on the bare file names.
file(GLOB bundle_ttl RELATIVE "${LV2_BUNDLE}" "${LV2_BUNDLE}/*.ttl")
if(NOT bundle_ttl)
    message(FATAL_ERROR "no TTL files in ${LV2_BUNDLE}")
endif()
execute_process(COMMAND "${LV2_VALIDATE}" ${bundle_ttl} WORKING_DIRECTORY "${LV2_BUNDLE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(validation "${output}${errors}")
# It prints each finding as "error: ..." or "warning: ..." and ends with a count of the errors.
string(REGEX MATCH "Found ([0-9]+) errors" counted "${validation}")
set(error_count "${CMAKE_MATCH_1}")
if(NOT counted OR validation MATCHES "[Ff]ail|[Cc]annot|[Nn]o such")
    message(FATAL_ERROR "lv2_validate could not check ${LV2_BUNDLE} (${result}):\n${validation}")
endif()
if(NOT error_count EQUAL 0 OR validation MATCHES "(^|\n)(error|warning):" OR NOT result EQUAL 0)
    message(FATAL_ERROR "lv2_validate reports (${result}):\n${validation}")
endif()

string(REPLACE "|" ";" uris "${LV2_URIS}")
run_tool(listed lv2ls)
foreach(uri IN LISTS uris)
    string(FIND "${listed}" "${uri}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "lv2ls does not list ${uri}:\n${listed}")
    endif()

    run_tool(info lv2info "${uri}")
    if(info MATCHES "error|warning")
        message(FATAL_ERROR "lv2info ${uri} reports a problem:\n${info}")
    endif()
    foreach(symbol punch speed release input output)
        if(NOT info MATCHES "Symbol: +${symbol}\n")
            message(FATAL_ERROR "lv2info ${uri} shows no control port ${symbol}:\n${info}")
        endif()
    endforeach()
    # Nothing beyond what every lilv host passes may be required.
    if(info MATCHES "Required Features:")
        message(FATAL_ERROR "${uri} requires a feature:\n${info}")
    endif()
endforeach()
