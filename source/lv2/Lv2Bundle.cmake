# Writes the LV2 bundle's description (manifest.ttl, the plug-ins' and the editor's TTL) and the
# C++ header of port indices and URIs, at configure time. The TTL is text beside this file
# (*.ttl.in, *.ttl): this file only fills in what comes from the one table of the parameters
# (source/ParameterTable.def), the URIs, the versions and the port numbers. No program runs on the
# built library to describe it.
#
# corvath_write_lv2_description(<bundle dir> <header>) reads, from the caller's scope:
#   CORVATH_LV2_URI             today's URI, kept for projects saved with the framework's client
#   CORVATH_LV2_STEREO_URI, CORVATH_LV2_MONO_URI, CORVATH_LV2_EDITOR_URI
#   CORVATH_LV2_MINOR_VERSION, CORVATH_LV2_MICRO_VERSION, CORVATH_LV2_OLDER_PROJECTS_MINOR_VERSION
#   CORVATH_LV2_BINARY          the file name of the shared library in the bundle
#   CORVATH_PRODUCT_NAME, CORVATH_MONO_PRODUCT_NAME

set(corvath_lv2_templates "${CMAKE_CURRENT_LIST_DIR}")

# LV2's own unit for each unit the table names.
set(corvath_lv2_unit_of_% "units:pc")
set(corvath_lv2_unit_of_ms "units:ms")
set(corvath_lv2_unit_of_dB "units:db")

# The types of every plug-in of the bundle: hosts file them by the plug-in class among them.
set(corvath_lv2_plugin_types "lv2:Plugin, lv2:DynamicsPlugin, doap:Project")

# The ports of the plug-in for older projects, in the order the framework's client numbered them:
# each port's symbol in older-projects.ttl.in, then the name the plug-in's code gives it. Both the
# TTL (as @port_<symbol>@) and the plug-in's enum of ports (in the header) take their numbers from
# this list alone.
set(corvath_lv2_older_projects_ports
    audio_in_1:audioIn1 audio_in_2:audioIn2 audio_out_1:audioOut1 audio_out_2:audioOut2
    in:eventsIn out:eventsOut latency:latency freeWheeling:freeWheeling enabled:enabled)

# Reads the table into parallel lists: ids, names, starts, ends, defaults, units.
function(corvath_read_parameter_table table)
    file(STRINGS "${table}" rows REGEX "^CORVATH_PARAMETER\\(")
    set(number "(-?[0-9]+\\.?[0-9]*)f")
    set(text "\"([^\"]*)\"")
    set(pattern "^CORVATH_PARAMETER\\(([a-z]+), ${text}, ${number}, ${number}, ${number}, ${number}, ${number}, ${text}, ${text}\\)$")
    foreach(list ids names starts ends defaults units)
        set(${list} "")
    endforeach()
    foreach(row IN LISTS rows)
        if(NOT row MATCHES "${pattern}")
            message(FATAL_ERROR "${table}: cannot read the row\n  ${row}\nKeep each row to plain literals, as the others are.")
        endif()
        list(APPEND ids "${CMAKE_MATCH_1}")
        list(APPEND names "${CMAKE_MATCH_2}")
        list(APPEND starts "${CMAKE_MATCH_3}")
        list(APPEND ends "${CMAKE_MATCH_4}")
        list(APPEND defaults "${CMAKE_MATCH_7}")
        if(NOT DEFINED "corvath_lv2_unit_of_${CMAKE_MATCH_8}")
            message(FATAL_ERROR "${table}: the unit \"${CMAKE_MATCH_8}\" has no LV2 unit in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
        endif()
        list(APPEND units "${corvath_lv2_unit_of_${CMAKE_MATCH_8}}")
    endforeach()
    foreach(list ids names starts ends defaults units)
        set(corvath_parameter_${list} "${${list}}" PARENT_SCOPE)
    endforeach()
endfunction()

# Stops the configuration when a template names a variable the caller has not set: configure_file
# would quietly write nothing in its place, and the bundle would describe the plug-in wrongly.
function(corvath_lv2_require_template_variables template)
    file(READ "${corvath_lv2_templates}/${template}" text)
    # Every name configure_file would replace, so that none is blanked unnoticed.
    string(REGEX MATCHALL "@[A-Za-z0-9_/.+-]+@" names "${text}")
    list(REMOVE_DUPLICATES names)
    foreach(name IN LISTS names)
        string(REPLACE "@" "" variable "${name}")
        if(NOT DEFINED "${variable}")
            message(FATAL_ERROR "${corvath_lv2_templates}/${template} names ${name}, which nothing sets")
        endif()
    endforeach()
endfunction()

# Writes one of the templates beside this file to destination, filled in from the caller's variables.
function(corvath_lv2_configure template destination)
    corvath_lv2_require_template_variables("${template}")
    configure_file("${corvath_lv2_templates}/${template}" "${destination}" @ONLY)
endfunction()

# One of the templates beside this file, filled in from the caller's variables (@name@ only; TTL
# is full of semicolons, so the result is only ever passed quoted), without its final line break
# so that pieces join as the templates around them place them.
macro(corvath_lv2_fill_piece out template)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${corvath_lv2_templates}/${template}")
    corvath_lv2_require_template_variables("${template}")
    file(READ "${corvath_lv2_templates}/${template}" corvath_lv2_piece)
    string(CONFIGURE "${corvath_lv2_piece}" corvath_lv2_piece @ONLY)
    string(REGEX REPLACE "\n$" "" ${out} "${corvath_lv2_piece}")
endmacro()

# One plug-in's description: the five control ports, then audio in and out per channel. The audio
# ports of each direction form a group of the port-groups extension (group_class: StereoGroup or
# MonoGroup), each port designated as the channel it carries, so hosts show the plug-in's inputs
# and outputs as stereo or mono rather than as discrete ports.
function(corvath_lv2_plugin_ttl out uri plugin_name group_class channel_names channel_designations)
    set(ports "")
    set(separator "")
    set(index 0)
    foreach(id name start end default unit IN ZIP_LISTS corvath_parameter_ids corvath_parameter_names
            corvath_parameter_starts corvath_parameter_ends corvath_parameter_defaults corvath_parameter_units)
        corvath_lv2_fill_piece(port control-port.ttl.in)
        string(APPEND ports "${separator}${port}")
        set(separator ", ")
        math(EXPR index "${index} + 1")
    endforeach()
    foreach(direction in out)
        if(direction STREQUAL "in")
            set(port_class lv2:InputPort)
            set(label Input)
        else()
            set(port_class lv2:OutputPort)
            set(label Output)
        endif()
        set(channel 1)
        foreach(channel_name designation IN ZIP_LISTS channel_names channel_designations)
            corvath_lv2_fill_piece(port audio-port.ttl.in)
            string(APPEND ports ", ${port}")
            math(EXPR index "${index} + 1")
            math(EXPR channel "${channel} + 1")
        endforeach()
    endforeach()
    corvath_lv2_fill_piece(ttl plugin.ttl.in)
    set(${out} "${ttl}" PARENT_SCOPE)
endfunction()

# The plug-in under today's URI, for projects saved with the framework's LV2 client: the same
# ports, symbols and required features as that client declared, the parameters as properties
# set by patch messages, and the client's state interface. Its name sends users to the new ones.
# Sets older_projects_port_enumerators in the caller's scope: the ports' numbers for the header.
function(corvath_lv2_write_older_projects_ttl file plugin_name)
    set(parameters "")
    set(properties "")
    set(separator "")
    foreach(id name start end default IN ZIP_LISTS corvath_parameter_ids corvath_parameter_names
            corvath_parameter_starts corvath_parameter_ends corvath_parameter_defaults)
        corvath_lv2_fill_piece(parameter older-projects-parameter.ttl.in)
        if(parameters STREQUAL "")
            set(parameters "${parameter}")
        else()
            string(APPEND parameters "\n\n${parameter}")
        endif()
        string(APPEND properties "${separator}<${CORVATH_LV2_URI}:${id}>")
        set(separator ", ")
    endforeach()
    # The port-size figure is the one that client wrote: room for a patch:Set per parameter.
    math(EXPR atom_port_size "${parameter_count} * 72 + 8192")

    set(template "${corvath_lv2_templates}/older-projects.ttl.in")
    file(READ "${template}" text)
    string(REGEX MATCHALL "@port_[A-Za-z0-9_]+@" used "${text}")
    list(REMOVE_DUPLICATES used)
    set(index 0)
    set(enumerators "")
    set(named "")
    foreach(port IN LISTS corvath_lv2_older_projects_ports)
        string(REPLACE ":" ";" port "${port}")
        list(GET port 0 symbol)
        list(GET port 1 code_name)
        set(port_${symbol} ${index})
        list(APPEND named "@port_${symbol}@")
        string(APPEND enumerators "    ${code_name} = ${index},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    list(SORT used)
    list(SORT named)
    if(NOT used STREQUAL named)
        list(JOIN used " " used)
        list(JOIN named " " named)
        message(FATAL_ERROR "${template} numbers the ports\n  ${used}\nbut corvath_lv2_older_projects_ports in "
            "${CMAKE_CURRENT_FUNCTION_LIST_FILE} names\n  ${named}\nGive each port its number from that list.")
    endif()
    corvath_lv2_configure(older-projects.ttl.in "${file}")
    set(older_projects_port_enumerators "${enumerators}    numPorts = ${index}" PARENT_SCOPE)
endfunction()

function(corvath_write_lv2_description bundle_dir header)
    corvath_read_parameter_table("${PROJECT_SOURCE_DIR}/source/ParameterTable.def")
    list(LENGTH corvath_parameter_ids parameter_count)
    file(READ "${corvath_lv2_templates}/prefixes.ttl" corvath_lv2_prefixes)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${corvath_lv2_templates}/prefixes.ttl")

    corvath_lv2_configure(manifest.ttl.in "${bundle_dir}/manifest.ttl")
    corvath_lv2_plugin_ttl(stereo_plugin "${CORVATH_LV2_STEREO_URI}" "${CORVATH_PRODUCT_NAME}"
        StereoGroup "Left;Right" "left;right")
    corvath_lv2_plugin_ttl(mono_plugin "${CORVATH_LV2_MONO_URI}" "${CORVATH_MONO_PRODUCT_NAME}"
        MonoGroup "Mono" "center")
    corvath_lv2_configure(plugins.ttl.in "${bundle_dir}/plugins.ttl")
    corvath_lv2_configure(editor.ttl.in "${bundle_dir}/editor.ttl")
    corvath_lv2_write_older_projects_ttl("${bundle_dir}/older-projects.ttl"
        "${CORVATH_PRODUCT_NAME} (older projects)")
    corvath_lv2_configure(Lv2PortLayout.h.in "${header}")
endfunction()
