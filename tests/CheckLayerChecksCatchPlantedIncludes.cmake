# The include checks of source/ and cli/ are only worth their green if they fail: each row plants one
# wrong include into a scratch copy of the tree and expects its check to refuse it, naming the file.
# Usage: cmake -DSOURCE_DIR=<source> -DCLI_DIR=<cli> -DCHECKS_DIR=<tests> -DWORK_DIR=<scratch>
#              -P CheckLayerChecksCatchPlantedIncludes.cmake
cmake_minimum_required(VERSION 3.22)

# tree | file the line is added to | the line | what the refusal must say
set(rows
    "source|editor/ParameterGestures.h|#include \"PluginProcessor.h\"|editor may not include plugin"
    "source|state/StateText.h|#include \"editor/FocusRing.h\"|state may not include editor"
    "source|dsp/TransientEngine.h|#include <JuceHeader.h>|the engine uses the core and audio-basics modules only"
    "source|dsp/TransientEngine.cpp|#include \"Parameters.h\"|dsp may not include base"
    "source|Parameters.h|#include \"state/StateBlob.h\"|base may not include state"
    "source|clap/ClapParameters.h|#include \"PluginProcessor.h\"|clap may not include plugin"
    "source|clap/ClapParameters.cpp|#include \"lv2/Lv2Plugin.h\"|clap may not include lv2"
    "source|PluginProcessor.cpp|#include <clap/plugin.h>|only clap/ speaks CLAP"
    "source|state/StateBlob.cpp|#include <lv2/core/lv2.h>|only lv2/ speaks LV2"
    "source|state/StateBlob.cpp|#include \"StateText.h\"|not one of ours named with its folder"
    "source|state/StateText.h|#include \"state/StateBlob.h\"|its units include each other in a loop"
    "source|editor/ParameterGestures.h|#include <PluginProcessor.h>|ours are included with quotes"
    "source|dsp/TransientEngine.h|#include <state/StateBlob.h>|ours are included with quotes"
    "source|lv2/Lv2Plugin.h|#include \"clap/ClapPlugin.h\"|lv2 may not include clap"
    "source|lv2/Lv2PortLayout.h.in|#include \"editor/FocusRing.h\"|lv2 may not include editor"
    "cli|audio/WavStream.h|#include \"render/RenderJob.h\"|audio/ may not include render/"
    "cli|audio/WavStream.h|#include <PluginProcessor.h>|ours are included with quotes"
    "cli|common/Messages.h|#include <dsp/TransientEngine.h>|ours are included with quotes"
    "source|lv2/Lv2Plugin.h|#include <lv2/Lv2PortLayout.h>|ours are included with quotes"
    "cli|common/Messages.h|#include \"PluginProcessor.h\"|not a renderer header named with its folder"
    "cli|render/FileRenderer.cpp|#include <clap/plugin.h>|not a plug-in format")

set(failures "")
set(index 0)
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 tree)
    list(GET fields 1 file)
    list(GET fields 2 line)
    list(GET fields 3 expected)
    math(EXPR index "${index} + 1")

    set(copy "${WORK_DIR}/planted-${index}")
    file(REMOVE_RECURSE "${copy}")
    if(tree STREQUAL "source")
        file(COPY "${SOURCE_DIR}/" DESTINATION "${copy}")
        set(arguments "-DSOURCE_DIR=${copy}" -P "${CHECKS_DIR}/CheckSourceLayers.cmake")
    else()
        file(COPY "${CLI_DIR}/" DESTINATION "${copy}")
        set(arguments "-DCLI_DIR=${copy}" "-DSOURCE_DIR=${SOURCE_DIR}" -P "${CHECKS_DIR}/CheckRendererLayers.cmake")
    endif()
    if(NOT EXISTS "${copy}/${file}")
        list(APPEND failures "row ${index}: ${tree}/${file} no longer exists; plant the include elsewhere")
        continue()
    endif()
    file(APPEND "${copy}/${file}" "\n${line}\n")

    execute_process(COMMAND "${CMAKE_COMMAND}" ${arguments}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(REMOVE_RECURSE "${copy}")
    # A loop is reported by unit, the file's name without its extension.
    string(REGEX REPLACE "\\.[a-z]+$" "" unit "${file}")
    string(FIND "${output}" "${unit}" names_file)
    string(FIND "${output}" "${expected}" gives_reason)
    if(status EQUAL 0)
        list(APPEND failures "row ${index}: ${line} in ${tree}/${file} passed the check")
    elseif(names_file EQUAL -1 OR gives_reason EQUAL -1)
        list(APPEND failures "row ${index}: ${line} in ${tree}/${file} was refused without naming the file and \"${expected}\":\n${output}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " report)
    message(FATAL_ERROR "an include check let a wrong include through:\n  ${report}")
endif()
message(STATUS "both include checks refused every planted include")
