# The LV2 bundle as packagers and hosts check it: LV2's own validator (lv2_validate,
# which reads the bundle against the LV2 schemas with sordi) reports no error, and lilv's lv2ls
# and lv2info find every plug-in with its control ports.
#
# The new plug-ins' audio ports form stereo or mono port groups, the plug-in for older projects
# has the new ones' plug-in class, and the window asks its host for a parent window.
#
# Inputs: LV2_BUNDLE (the .lv2 folder), LV2_VALIDATE, LV2_URIS (separated by |), per URI its
# LV2_GROUP_CLASSES (StereoGroup|MonoGroup) and LV2_DESIGNATIONS (the channels, comma-separated),
# LV2_OLDER_PROJECTS_URI, LV2_EDITOR_URI, LV2_SPECIFICATIONS (the folder of LV2's own bundles). LV2_PATH
# is set by the test to the bundle's folder only.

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

# The triples of one of the bundle's files, as N-Triples with absolute URIs.
function(triples_of file output_var)
    run_tool(triples sordi "${LV2_BUNDLE}/${file}")
    set(${output_var} "${triples}" PARENT_SCOPE)
endfunction()

function(expect_triple triples subject predicate object)
    string(FIND "${triples}" "<${subject}> <${predicate}> <${object}> ." found)
    if(found EQUAL -1)
        message(FATAL_ERROR "The bundle does not say <${subject}> <${predicate}> <${object}>:\n${triples}")
    endif()
endfunction()

set(rdf_type "http://www.w3.org/1999/02/22-rdf-syntax-ns#type")
set(pg "http://lv2plug.in/ns/ext/port-groups#")
set(lv2 "http://lv2plug.in/ns/lv2core#")

# Hosts show the audio ports as a stereo or a mono pair, not as discrete ports: each direction's
# ports form a group of the port-groups extension, each port designated as its channel.
string(REPLACE "|" ";" group_classes "${LV2_GROUP_CLASSES}")
string(REPLACE "|" ";" designations_per_uri "${LV2_DESIGNATIONS}")
triples_of(plugins.ttl plugin_triples)
foreach(uri group_class designations IN ZIP_LISTS uris group_classes designations_per_uri)
    run_tool(info lv2info "${uri}")
    string(REPLACE "," ";" designations "${designations}")
    foreach(direction in out)
        set(channel 1)
        foreach(designation IN LISTS designations)
            set(symbol "audio_${direction}_${channel}")
            if(NOT info MATCHES "Symbol: +${symbol}\n\t\tName: +[^\n]*\n\t\tGroup: +([^\n]+)\n\t\tDesignation: +([^\n]+)\n")
                message(FATAL_ERROR "lv2info ${uri} shows ${symbol} without a group and a designation:\n${info}")
            endif()
            set(group "${CMAKE_MATCH_1}")
            if(NOT CMAKE_MATCH_2 STREQUAL "${pg}${designation}")
                message(FATAL_ERROR "${uri}: ${symbol} is designated ${CMAKE_MATCH_2}, not ${pg}${designation}")
            endif()
            expect_triple("${plugin_triples}" "${group}" "${rdf_type}" "${pg}${group_class}")
            math(EXPR channel "${channel} + 1")
        endforeach()
    endforeach()
endforeach()

# The plug-in for older projects is filed under the same plug-in class as the new ones. lilv
# tells the classes apart only with LV2's own descriptions of them on its path.
set(ENV{LV2_PATH} "$ENV{LV2_PATH}:${LV2_SPECIFICATIONS}")
foreach(uri IN LISTS uris ITEMS "${LV2_OLDER_PROJECTS_URI}")
    run_tool(info lv2info "${uri}")
    if(NOT info MATCHES "\n\tClass: +([^\n]+)\n")
        message(FATAL_ERROR "lv2info ${uri} shows no plug-in class:\n${info}")
    endif()
    list(APPEND classes "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES classes)
list(LENGTH classes class_count)
if(NOT class_count EQUAL 1 OR classes STREQUAL "Plugin")
    message(FATAL_ERROR "The plug-ins are filed under the classes \"${classes}\", not under one class of their own kind")
endif()

# The window only ever lives inside the host's: a host that cannot give it a parent window
# offers no UI rather than one that may end it.
triples_of(editor.ttl editor_triples)
expect_triple("${editor_triples}" "${LV2_EDITOR_URI}" "${lv2}requiredFeature"
    "http://lv2plug.in/ns/extensions/ui#parent")
