# Writes the LV2 bundle's description (manifest.ttl, the plug-ins' and the editor's TTL) and the
# C++ header of port indices and URIs, at configure time, from the one table of the parameters
# (source/ParameterTable.def). No program runs on the built library to describe it.
#
# corvath_write_lv2_description(<bundle dir> <header>) reads, from the caller's scope:
#   CORVATH_LV2_URI             today's URI, kept for projects saved with the framework's client
#   CORVATH_LV2_STEREO_URI, CORVATH_LV2_MONO_URI, CORVATH_LV2_EDITOR_URI
#   CORVATH_LV2_MINOR_VERSION, CORVATH_LV2_MICRO_VERSION, CORVATH_LV2_OLDER_PROJECTS_MINOR_VERSION
#   CORVATH_LV2_BINARY          the file name of the shared library in the bundle

# LV2's own unit for each unit the table names.
set(corvath_lv2_unit_of_% "units:pc")
set(corvath_lv2_unit_of_ms "units:ms")
set(corvath_lv2_unit_of_dB "units:db")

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

set(corvath_lv2_prefixes [=[@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix opts:  <http://lv2plug.in/ns/ext/options#> .
@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .
]=])

# The types of every plug-in of the bundle: hosts file them by the plug-in class among them.
set(corvath_lv2_plugin_types "lv2:Plugin, lv2:DynamicsPlugin, doap:Project")

# One plug-in's description: the five control ports, then audio in and out per channel. The audio
# ports of each direction form a group of the port-groups extension (group_class: StereoGroup or
# MonoGroup), each port designated as the channel it carries, so hosts show the plug-in's inputs
# and outputs as stereo or mono rather than as discrete ports.
function(corvath_lv2_plugin_ttl out uri name group_class channel_names channel_designations)
    foreach(direction in out)
        if(direction STREQUAL "in")
            set(group_type pg:InputGroup)
            set(label Input)
            set(source "")
        else()
            set(group_type pg:OutputGroup)
            set(label Output)
            set(source " ;\n    pg:source <${uri}#main_input>")
        endif()
        string(APPEND ttl "<${uri}#main_${direction}put>\n"
            "    a pg:${group_class}, ${group_type} ;\n"
            "    lv2:name \"${label}\" ;\n"
            "    lv2:symbol \"main_${direction}put\"${source} .\n\n")
    endforeach()
    string(APPEND ttl "<${uri}>\n"
        "    a ${corvath_lv2_plugin_types} ;\n"
        "    doap:name \"${name}\" ;\n"
        "    doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        "    doap:maintainer <https://tamsinor.com/#maker> ;\n"
        "    lv2:project <https://tamsinor.com/#corvath-transient-designer> ;\n"
        "    lv2:minorVersion ${CORVATH_LV2_MINOR_VERSION} ;\n"
        "    lv2:microVersion ${CORVATH_LV2_MICRO_VERSION} ;\n"
        "    lv2:optionalFeature lv2:hardRTCapable, bufsz:boundedBlockLength, opts:options, urid:map ;\n"
        "    opts:supportedOption bufsz:maxBlockLength ;\n"
        "    ui:ui <${CORVATH_LV2_EDITOR_URI}> ;\n"
        "    pg:mainInput <${uri}#main_input> ;\n"
        "    pg:mainOutput <${uri}#main_output> ;\n"
        "    lv2:port ")
    set(index 0)
    set(separator "")
    foreach(id name start end default unit IN ZIP_LISTS corvath_parameter_ids corvath_parameter_names
            corvath_parameter_starts corvath_parameter_ends corvath_parameter_defaults corvath_parameter_units)
        string(APPEND ttl "${separator}[\n"
            "        a lv2:InputPort, lv2:ControlPort ;\n"
            "        lv2:index ${index} ;\n"
            "        lv2:symbol \"${id}\" ;\n"
            "        lv2:name \"${name}\" ;\n"
            "        lv2:default ${default} ;\n"
            "        lv2:minimum ${start} ;\n"
            "        lv2:maximum ${end} ;\n"
            "        units:unit ${unit} ;\n"
            "    ]")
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
            string(APPEND ttl ", [\n"
                "        a ${port_class}, lv2:AudioPort ;\n"
                "        lv2:index ${index} ;\n"
                "        lv2:symbol \"audio_${direction}_${channel}\" ;\n"
                "        lv2:name \"${label} ${channel_name}\" ;\n"
                "        pg:group <${uri}#main_${direction}put> ;\n"
                "        lv2:designation pg:${designation} ;\n"
                "    ]")
            math(EXPR index "${index} + 1")
            math(EXPR channel "${channel} + 1")
        endforeach()
    endforeach()
    string(APPEND ttl " .\n")
    set(${out} "${ttl}" PARENT_SCOPE)
endfunction()

# The plug-in under today's URI, for projects saved with the framework's LV2 client: the same
# ports, symbols and required features as that client declared, the parameters as properties
# set by patch messages, and the client's state interface. Its name sends users to the new ones.
function(corvath_lv2_legacy_ttl out name)
    string(APPEND ttl [=[
@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .
@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .
@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix opts:  <http://lv2plug.in/ns/ext/options#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix time:  <http://lv2plug.in/ns/ext/time#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .

]=])
    set(properties "")
    set(separator "")
    foreach(id name start end default IN ZIP_LISTS corvath_parameter_ids corvath_parameter_names
            corvath_parameter_starts corvath_parameter_ends corvath_parameter_defaults)
        string(APPEND ttl "<${CORVATH_LV2_URI}:${id}>\n"
            "    a lv2:Parameter ;\n"
            "    rdfs:label \"${name}\" ;\n"
            "    rdfs:range atom:Float ;\n"
            "    lv2:default ${default} ;\n"
            "    lv2:minimum ${start} ;\n"
            "    lv2:maximum ${end} .\n\n")
        string(APPEND properties "${separator}<${CORVATH_LV2_URI}:${id}>")
        set(separator ", ")
    endforeach()
    string(APPEND ttl "<${CORVATH_LV2_URI}:input_group_1>\n"
        "    a pg:InputGroup ;\n"
        "    lv2:name \"Input\" ;\n"
        "    lv2:symbol \"input_group_1\" .\n\n"
        "<${CORVATH_LV2_URI}:output_group_1>\n"
        "    a pg:OutputGroup ;\n"
        "    lv2:name \"Output\" ;\n"
        "    lv2:symbol \"output_group_1\" .\n\n")
    # The port-size figure is the one that client wrote: room for a patch:Set per parameter.
    math(EXPR atom_port_size "${parameter_count} * 72 + 8192")
    string(APPEND ttl "<${CORVATH_LV2_URI}>\n"
        "    a ${corvath_lv2_plugin_types} ;\n"
        "    doap:name \"${name}\" ;\n"
        "    doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        "    doap:maintainer <https://tamsinor.com/#maker> ;\n"
        "    lv2:project <https://tamsinor.com/#corvath-transient-designer> ;\n"
        "    lv2:minorVersion ${CORVATH_LV2_OLDER_PROJECTS_MINOR_VERSION} ;\n"
        "    lv2:microVersion 0 ;\n"
        "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        "    lv2:extensionData state:interface ;\n"
        "    lv2:requiredFeature urid:map, opts:options, bufs:boundedBlockLength ;\n"
        "    opts:supportedOption bufs:maxBlockLength ;\n"
        "    pg:mainInput <${CORVATH_LV2_URI}:input_group_1> ;\n"
        "    pg:mainOutput <${CORVATH_LV2_URI}:output_group_1> ;\n"
        "    patch:writable ${properties} ;\n"
        "    patch:readable ${properties} ;\n")
    string(APPEND ttl [=[
    lv2:port [
        a lv2:InputPort, lv2:AudioPort ;
        lv2:index 0 ;
        lv2:symbol "audio_in_1" ;
        lv2:name "Audio In 1" ;
        pg:group <@CORVATH_LV2_URI@:input_group_1> ;
        lv2:designation pg:left ;
    ], [
        a lv2:InputPort, lv2:AudioPort ;
        lv2:index 1 ;
        lv2:symbol "audio_in_2" ;
        lv2:name "Audio In 2" ;
        pg:group <@CORVATH_LV2_URI@:input_group_1> ;
        lv2:designation pg:right ;
    ], [
        a lv2:OutputPort, lv2:AudioPort ;
        lv2:index 2 ;
        lv2:symbol "audio_out_1" ;
        lv2:name "Audio Out 1" ;
        pg:group <@CORVATH_LV2_URI@:output_group_1> ;
        lv2:designation pg:left ;
    ], [
        a lv2:OutputPort, lv2:AudioPort ;
        lv2:index 3 ;
        lv2:symbol "audio_out_2" ;
        lv2:name "Audio Out 2" ;
        pg:group <@CORVATH_LV2_URI@:output_group_1> ;
        lv2:designation pg:right ;
    ], [
        a lv2:InputPort, atom:AtomPort ;
        rsz:minimumSize @atom_port_size@ ;
        atom:bufferType atom:Sequence ;
        atom:supports patch:Message, time:Position ;
        lv2:designation lv2:control ;
        lv2:index 4 ;
        lv2:symbol "in" ;
        lv2:name "In" ;
    ], [
        a lv2:OutputPort, atom:AtomPort ;
        rsz:minimumSize @atom_port_size@ ;
        atom:bufferType atom:Sequence ;
        atom:supports patch:Message ;
        lv2:designation lv2:control ;
        lv2:index 5 ;
        lv2:symbol "out" ;
        lv2:name "Out" ;
    ], [
        a lv2:OutputPort, lv2:ControlPort ;
        lv2:designation lv2:latency ;
        lv2:symbol "latency" ;
        lv2:name "Latency" ;
        lv2:index 6 ;
        lv2:portProperty lv2:reportsLatency, lv2:integer, lv2:connectionOptional, pprop:notOnGUI ;
        units:unit units:frame ;
    ], [
        a lv2:InputPort, lv2:ControlPort ;
        lv2:designation lv2:freeWheeling ;
        lv2:symbol "freeWheeling" ;
        lv2:name "Free Wheeling" ;
        lv2:default 0.0 ;
        lv2:minimum 0.0 ;
        lv2:maximum 1.0 ;
        lv2:index 7 ;
        lv2:portProperty lv2:toggled, lv2:connectionOptional, pprop:notOnGUI ;
    ], [
        a lv2:InputPort, lv2:ControlPort ;
        lv2:designation lv2:enabled ;
        lv2:symbol "enabled" ;
        lv2:name "Enabled" ;
        lv2:default 1.0 ;
        lv2:minimum 0.0 ;
        lv2:maximum 1.0 ;
        lv2:index 8 ;
        lv2:portProperty lv2:toggled, lv2:connectionOptional, pprop:notOnGUI ;
    ] .
]=])
    string(CONFIGURE "${ttl}" ttl @ONLY)
    set(${out} "${ttl}" PARENT_SCOPE)
endfunction()

function(corvath_write_lv2_description bundle_dir header)
    corvath_read_parameter_table("${PROJECT_SOURCE_DIR}/source/ParameterTable.def")
    list(LENGTH corvath_parameter_ids parameter_count)

    set(product "${CORVATH_PRODUCT_NAME}")
    set(manifest "${corvath_lv2_prefixes}\n")
    foreach(plugin stereo mono)
        string(TOUPPER "${plugin}" upper)
        string(APPEND manifest "<${CORVATH_LV2_${upper}_URI}>\n"
            "    a lv2:Plugin ;\n"
            "    lv2:binary <${CORVATH_LV2_BINARY}> ;\n"
            "    rdfs:seeAlso <plugins.ttl> .\n\n")
    endforeach()
    string(APPEND manifest "<${CORVATH_LV2_EDITOR_URI}>\n"
        "    a ui:X11UI ;\n"
        "    ui:binary <${CORVATH_LV2_BINARY}> ;\n"
        "    rdfs:seeAlso <editor.ttl> .\n\n")
    string(APPEND manifest "<${CORVATH_LV2_URI}>\n"
        "    a lv2:Plugin ;\n"
        "    lv2:binary <${CORVATH_LV2_BINARY}> ;\n"
        "    rdfs:seeAlso <plugins.ttl>, <older-projects.ttl> .\n")

    corvath_lv2_plugin_ttl(stereo "${CORVATH_LV2_STEREO_URI}" "${product}" StereoGroup "Left;Right" "left;right")
    corvath_lv2_plugin_ttl(mono "${CORVATH_LV2_MONO_URI}" "${product} (Mono)" MonoGroup "Mono" "center")
    string(APPEND plugins "${corvath_lv2_prefixes}\n"
        "<https://tamsinor.com/#maker>\n"
        "    a foaf:Person ;\n"
        "    foaf:name \"Tamsinor\" ;\n"
        "    foaf:homepage <https://tamsinor.com> .\n\n"
        "<https://tamsinor.com/#corvath-transient-designer>\n"
        "    a doap:Project ;\n"
        "    doap:name \"${product}\" .\n\n"
        "${stereo}\n${mono}")


    file(CONFIGURE OUTPUT "${bundle_dir}/manifest.ttl" CONTENT "${manifest}" @ONLY)
    file(CONFIGURE OUTPUT "${bundle_dir}/plugins.ttl" CONTENT "${plugins}" @ONLY)
    # The window: embedded in the host's (never a top-level window of its own), driven by port
    # events, never resized by the user.
    string(APPEND editor "${corvath_lv2_prefixes}\n"
        "<${CORVATH_LV2_EDITOR_URI}>\n"
        "    a ui:X11UI ;\n"
        "    lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
        "    lv2:optionalFeature ui:touch, ui:noUserResize ;\n"
        "    lv2:extensionData ui:idleInterface .\n")
    file(CONFIGURE OUTPUT "${bundle_dir}/editor.ttl" CONTENT "${editor}" @ONLY)
    corvath_lv2_legacy_ttl(legacy "${product} (older projects)")
    file(CONFIGURE OUTPUT "${bundle_dir}/older-projects.ttl" CONTENT "${legacy}" @ONLY)

    file(CONFIGURE OUTPUT "${header}" CONTENT [=[
// Written at configure time by source/lv2/Lv2Bundle.cmake, with the bundle's TTL: edit that file.
#pragma once

namespace corvath::lv2
{
inline constexpr const char* stereoUri = "@CORVATH_LV2_STEREO_URI@";
inline constexpr const char* monoUri = "@CORVATH_LV2_MONO_URI@";
inline constexpr const char* editorUri = "@CORVATH_LV2_EDITOR_URI@";
inline constexpr const char* olderProjectsUri = "@CORVATH_LV2_URI@";
/** The control ports come first, one per parameter in host order; then audio in, then audio out. */
inline constexpr unsigned numControlPorts = @parameter_count@;
} // namespace corvath::lv2
]=] @ONLY)
endfunction()
