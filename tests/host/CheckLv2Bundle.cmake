# Runs lilv's lv2ls and lv2info on the built LV2 bundle, as a packager would, and fails on
# anything an LV2 host would stumble over: the plug-in not found, an error while reading its
# description, missing audio ports or parameters, a wrong version, parameters out of order.
#
# Inputs: LV2_BUNDLE (the .lv2 folder), LV2_URI, WORK_DIR.

get_filename_component(lv2_dir "${LV2_BUNDLE}" DIRECTORY)
set(ENV{LV2_PATH} "${lv2_dir}")

function(run_tool output_var)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${errors}")
    endif()
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

run_tool(listed lv2ls)
string(FIND "${listed}" "${LV2_URI}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "lv2ls does not list ${LV2_URI}:\n${listed}")
endif()

set(description_file "${WORK_DIR}/lv2info-description.ttl")
file(REMOVE "${description_file}")
run_tool(info lv2info "${LV2_URI}")
message("${info}")
run_tool(ignored lv2info -p "${description_file}" "${LV2_URI}")

foreach(expected
        "Name:              Corvath Transient Designer"
        "Author:            Tamsinor"
        "Symbol:      audio_in_1" "Symbol:      audio_in_2"
        "Symbol:      audio_out_1" "Symbol:      audio_out_2"
        "Symbol:      latency" "Symbol:      enabled")
    string(FIND "${info}" "${expected}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "lv2info does not show \"${expected}\"")
    endif()
endforeach()

# The parameters are properties of the plug-in, which lv2info writes out with its description.
file(READ "${description_file}" description)
foreach(expected
        "<${LV2_URI}:punch>" "<${LV2_URI}:speed>" "<${LV2_URI}:release>"
        "<${LV2_URI}:input>" "<${LV2_URI}:output>"
        "lv2:minorVersion 3 ;" "lv2:microVersion 0 ;")
    string(FIND "${description}" "${expected}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "lv2info's description lacks ${expected}:\n${description}")
    endif()
endforeach()

# lilv writes the properties sorted; the bundle itself declares them in the host order.
file(READ "${LV2_BUNDLE}/dsp.ttl" dsp_ttl)
string(FIND "${dsp_ttl}" "doap:revision \"1.3.0\"" revision)
if(revision EQUAL -1)
    message(FATAL_ERROR "dsp.ttl does not give the release 1.3.0")
endif()

string(FIND "${dsp_ttl}" "patch:writable" writable)
string(SUBSTRING "${dsp_ttl}" ${writable} -1 writable_list)
set(previous -1)
foreach(parameter punch speed release input output)
    string(FIND "${writable_list}" "plug:${parameter}" position)
    if(position LESS_EQUAL previous)
        message(FATAL_ERROR "dsp.ttl does not declare ${parameter} in host order")
    endif()
    set(previous ${position})
endforeach()
