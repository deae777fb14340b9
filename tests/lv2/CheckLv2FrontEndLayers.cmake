# The LV2 front end under source/lv2/ sits on top of the plug-in: it may include its own headers,
# the generated port layout, LV2's headers, the standard library, the
# framework's core module and, from the plug-in, only the processor, the parameter table and the
# state text's limits. Nothing else in source/ includes anything of LV2's: the processor knows
# no format.
# Usage: cmake -DSOURCE_DIR=<source> -P CheckLv2FrontEndLayers.cmake
cmake_minimum_required(VERSION 3.22)

set(allowed_product_headers "PluginProcessor.h" "Parameters.h" "StateText.h" "Lv2PortLayout.h")
set(offending "")

function(includes_of file output_var)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    set(headers "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
        list(APPEND headers "${header}")
    endforeach()
    set(${output_var} "${headers}" PARENT_SCOPE)
endfunction()

file(GLOB front_end "${SOURCE_DIR}/lv2/*.h" "${SOURCE_DIR}/lv2/*.cpp")
if(NOT front_end)
    message(FATAL_ERROR "no LV2 front end in ${SOURCE_DIR}/lv2")
endif()
foreach(file IN LISTS front_end)
    get_filename_component(name "${file}" NAME)
    includes_of("${file}" headers)
    foreach(header IN LISTS headers)
        if(header MATCHES "^lv2/" OR header MATCHES "^juce_core/" OR NOT header MATCHES "\\.h$"
           OR EXISTS "${SOURCE_DIR}/lv2/${header}" OR header IN_LIST allowed_product_headers
)
            continue()
        endif()
        list(APPEND offending "lv2/${name}: ${header}")
    endforeach()
endforeach()

file(GLOB_RECURSE product "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(FILTER product EXCLUDE REGEX "/lv2/")
foreach(file IN LISTS product)
    includes_of("${file}" headers)
    foreach(header IN LISTS headers)
        if(header MATCHES "^lv2/|^Lv2")
            file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
            list(APPEND offending "${name}: ${header} (the plug-in knows no format)")
        endif()
    endforeach()
endforeach()

if(offending)
    list(JOIN offending "\n  " report)
    message(FATAL_ERROR "Includes that point the wrong way:\n  ${report}")
endif()
