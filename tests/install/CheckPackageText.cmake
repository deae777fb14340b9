# What the package says of the renderer must match what the renderer does: its description and
# the changelog's newest entry name every format --help says it writes, and Depends asks for the
# audio library that writes MP3 (dpkg-shlibdeps asks only for the symbols linked, which are older).
#
# Inputs: RENDERER (the built corvath-render), CPACK_CONFIG (the generated CPackConfig.cmake),
# CHANGELOG (packaging/changelog).

cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/RendererHelp.cmake")
corvath_renderer_help(help)

# "Reads and writes WAV, RF64, ..., Opus and MP3;" (wrapped over lines).
string(REGEX REPLACE "[ \n]+" " " help "${help}")
if(NOT help MATCHES "Reads and writes ([^;]*);")
    message(FATAL_ERROR "--help names no formats it writes")
endif()
string(REPLACE " and " ", " formats "${CMAKE_MATCH_1}")
string(REPLACE ", " ";" formats "${formats}")

include("${CPACK_CONFIG}")
string(REGEX REPLACE "[ \n]+" " " description "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")

# The newest entry: from the first line to its signature.
file(READ "${CHANGELOG}" changelog)
string(REGEX REPLACE "\n -- .*" "" newest_entry "${changelog}")
string(REGEX REPLACE "[ \n]+" " " newest_entry "${newest_entry}")

set(missing "")
foreach(format IN LISTS formats)
    if(NOT description MATCHES "[ ,(]${format}[ ,)]")
        list(APPEND missing "the package description lacks ${format}")
    endif()
    if(NOT newest_entry MATCHES "[ ,(]${format}[ ,)]")
        list(APPEND missing "the changelog's newest entry lacks ${format}")
    endif()
endforeach()
if(NOT CPACK_DEBIAN_PACKAGE_DEPENDS MATCHES "libsndfile1 \\(>= 1\\.1\\.0\\)")
    list(APPEND missing "Depends lacks libsndfile1 (>= 1.1.0), the first to write MP3")
endif()
if(missing)
    string(REPLACE ";" "\n" missing "${missing}")
    message(FATAL_ERROR "The package text does not match the renderer (it writes ${formats}):\n${missing}")
endif()
