# The engine under source/dsp/ must build without a host: it may include its own headers, the
# standard library, compiler intrinsics and the framework's core and audio-basics modules, and
# nothing else (no JuceHeader.h, no processor, plug-in client or GUI module).
# Usage: cmake -DENGINE_DIR=<source/dsp> -P CheckEngineIsHostFree.cmake
cmake_minimum_required(VERSION 3.22)
file(GLOB engine_files "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cpp")
if(NOT engine_files)
    message(FATAL_ERROR "no engine sources in ${ENGINE_DIR}")
endif()

set(allowed_framework_headers "juce_core/juce_core.h" "juce_audio_basics/juce_audio_basics.h")
set(offending "")
foreach(file IN LISTS engine_files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
        get_filename_component(name "${file}" NAME)
        if(header MATCHES "^juce_" AND NOT header IN_LIST allowed_framework_headers)
            list(APPEND offending "${name}: ${header}")
        elseif(header MATCHES "JuceHeader|PluginProcessor|PluginEditor|Parameters|BinaryData")
            list(APPEND offending "${name}: ${header}")
        elseif(NOT header MATCHES "^juce_" AND header MATCHES "\\.h$" AND NOT EXISTS "${ENGINE_DIR}/${header}"
               AND NOT header MATCHES "intrin\\.h$|^immintrin|^xmmintrin")
            list(APPEND offending "${name}: ${header} (not part of the engine)")
        endif()
    endforeach()
endforeach()

if(offending)
    list(JOIN offending "\n  " report)
    message(FATAL_ERROR "the engine reaches outside itself:\n  ${report}")
endif()
message(STATUS "engine includes only itself, the standard library and the core/audio-basics modules")
