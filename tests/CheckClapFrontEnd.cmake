# The CLAP front end under source/clap/ is a thin adapter over the product: it may include its own
# headers, CLAP's (clap/...), the standard library, the framework (JuceHeader.h, and the framework's
# shared message thread for hosts without a timer) and, of the product, only the parameter table,
# the number reader and writer and the state gate. It never reaches into the processor or the
# editor (it holds them as the framework's AudioProcessor), and nothing outside it includes CLAP.
# Usage: cmake -DSOURCE_DIR=<source> -DCLI_DIR=<cli> -P CheckClapFrontEnd.cmake
cmake_minimum_required(VERSION 3.22)

set(clap_dir "${SOURCE_DIR}/clap")
file(GLOB front_end_files "${clap_dir}/*.h" "${clap_dir}/*.cpp")
if(NOT front_end_files)
    message(FATAL_ERROR "no CLAP front end sources in ${clap_dir}")
endif()
set(allowed_product_headers Parameters.h NumberText.h StateBlob.h StateText.h JuceHeader.h
    juce_audio_plugin_client/utility/juce_LinuxMessageThread.h)

function(includes_of file out_var)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    set(headers)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
        list(APPEND headers "${header}")
    endforeach()
    set(${out_var} ${headers} PARENT_SCOPE)
endfunction()

set(offending "")
foreach(file IN LISTS front_end_files)
    get_filename_component(name "${file}" NAME)
    includes_of("${file}" headers)
    foreach(header IN LISTS headers)
        if(header MATCHES "^clap/" OR EXISTS "${clap_dir}/${header}" OR header IN_LIST allowed_product_headers
           OR NOT header MATCHES "\\.h$")
            continue()
        endif()
        if(header MATCHES "^(windows|dlfcn)\\.h$")
            continue()
        endif()
        list(APPEND offending "source/clap/${name}: ${header}")
    endforeach()
endforeach()

file(GLOB_RECURSE other_files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${CLI_DIR}/*.h" "${CLI_DIR}/*.cpp")
list(FILTER other_files EXCLUDE REGEX "^${clap_dir}/")
foreach(file IN LISTS other_files)
    includes_of("${file}" headers)
    foreach(header IN LISTS headers)
        if(header MATCHES "^clap/|/clap/|^Clap")
            file(RELATIVE_PATH relative "${SOURCE_DIR}/.." "${file}")
            list(APPEND offending "${relative}: ${header} (only source/clap/ speaks CLAP)")
        endif()
    endforeach()
endforeach()

if(offending)
    list(JOIN offending "\n  " report)
    message(FATAL_ERROR "Includes that cross the CLAP front end's boundary:\n  ${report}")
endif()
list(LENGTH front_end_files count)
message("${count} front end files include only what they may")
