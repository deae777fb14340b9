# The renderer under cli/ is layered, and its includes may only point down:
#   Main.cpp -> demo/ -> app/ -> render/ -> settings/ | audio/ -> posix/ -> common/
# settings/ and audio/ stand side by side and never include each other. A file may include its
# own folder's headers and those of any folder below it, always named with their folder
# ("audio/InputAudioFile.h"). Only settings/ and render/ include the processor or the state gate;
# app/ may read the parameter table and the product's number reader; audio/, posix/ and common/
# know nothing of the plug-in. The system's own calls (unistd.h, fcntl.h, signals, sys/...) are
# made in posix/ alone. No file lies outside a folder but Main.cpp.
# Usage: cmake -DCLI_DIR=<cli> -DSOURCE_DIR=<source> -P CheckRendererLayers.cmake
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/IncludeLines.cmake")

set(layers common posix audio settings render app demo)
set(rank_common 0)
set(rank_posix 1)
set(rank_audio 2)
set(rank_settings 2)
set(rank_render 3)
set(rank_app 4)
set(rank_demo 5)
set(rank_main 6)

# The plug-in's own headers each layer may use (they live in source/, not under cli/).
set(product_numbers "NumberText.h")
set(processor_headers "PluginProcessor.h" "state/StateBlob.h" "Parameters.h" ${product_numbers})
set(product_main "description/PluginDescriptionJson.h")
set(product_app "Parameters.h" ${product_numbers})
set(product_demo "Parameters.h")
set(product_render ${processor_headers})
set(product_settings ${processor_headers} "state/StateText.h") # the bound of a preset's text
set(product_audio "")
set(product_posix "")
set(product_common "")
set(product_headers ${processor_headers} ${product_main} "state/StateText.h")
set(system_call_headers "unistd.h" "fcntl.h" "csignal" "signal.h" "spawn.h" "poll.h" "dirent.h")

file(GLOB loose RELATIVE "${CLI_DIR}" "${CLI_DIR}/*")
list(REMOVE_ITEM loose Main.cpp CMakeLists.txt ${layers})
set(offending "")
foreach(name IN LISTS loose)
    list(APPEND offending "${name}: outside a folder (only Main.cpp lives at the top)")
endforeach()

file(GLOB_RECURSE sources RELATIVE "${CLI_DIR}" "${CLI_DIR}/*.h" "${CLI_DIR}/*.cpp")
if(NOT sources)
    message(FATAL_ERROR "no renderer sources in ${CLI_DIR}")
endif()

foreach(source IN LISTS sources)
    if(source STREQUAL "Main.cpp")
        set(layer main)
    elseif(NOT source MATCHES "/")
        continue() # reported above
    else()
        string(REGEX REPLACE "/.*" "" layer "${source}")
        if(NOT layer IN_LIST layers)
            list(APPEND offending "${source}: in a folder that is no layer")
            continue()
        endif()
    endif()

    corvath_includes_of("${CLI_DIR}/${source}" includes)
    foreach(include IN LISTS includes)
        string(SUBSTRING "${include}" 0 1 bracket)
        string(SUBSTRING "${include}" 1 -1 header)

        if(bracket STREQUAL "<")
            string(REGEX MATCH "^sys/" system_folder "${header}")
            if(EXISTS "${CLI_DIR}/${header}" OR EXISTS "${SOURCE_DIR}/${header}" OR EXISTS "${SOURCE_DIR}/${header}.in"
               OR header IN_LIST product_headers)
                list(APPEND offending "${source}: <${header}> (ours are included with quotes, named with their folder)")
            elseif((header IN_LIST system_call_headers OR system_folder) AND NOT layer STREQUAL "posix")
                list(APPEND offending "${source}: <${header}> (system calls belong in posix/)")
            elseif(header MATCHES "^(clap|lv2)/")
                list(APPEND offending "${source}: <${header}> (the renderer hosts the processor, not a plug-in format)")
            endif()
            continue()
        endif()

        string(REGEX MATCH "^[a-z]+/" folder "${header}")
        string(REGEX REPLACE "/$" "" folder "${folder}")
        if(folder AND folder IN_LIST layers AND EXISTS "${CLI_DIR}/${header}")
            if(NOT folder STREQUAL layer AND NOT rank_${folder} LESS rank_${layer})
                list(APPEND offending "${source}: \"${header}\" (${layer}/ may not include ${folder}/)")
            endif()
        elseif(NOT header IN_LIST product_${layer})
            list(APPEND offending "${source}: \"${header}\" (not a renderer header named with its folder, nor a plug-in header ${layer}/ may use)")
        endif()
    endforeach()
endforeach()

if(offending)
    list(JOIN offending "\n  " report)
    message(FATAL_ERROR "the renderer's includes point the wrong way:\n  ${report}")
endif()
message(STATUS "every include in cli/ points down its layers")
