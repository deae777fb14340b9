# Fills a man page template and compresses it as Debian wants (gzip -9n: no name, no time stamp).
# The renderer's own --help is the home of what its options take: "@ARG --opt@" becomes the
# value an option's help line shows (a range such as 0..100, or 16|24|32f) and "@DEFAULT --opt@"
# the default that line names, so the manual cannot drift from the program; "@EXTENSIONS read@" and
# "@EXTENSIONS written@" become the extensions --help lists on its "read" and "written" lines, in
# italics and separated by commas. @PROJECT_VERSION@ is the project's version.
#
# Inputs: TEMPLATE, OUTPUT (the .gz to write), PROJECT_VERSION, GZIP; RENDERER when the
# template uses @ARG@, @DEFAULT@ or @EXTENSIONS@.

cmake_minimum_required(VERSION 3.22)

file(READ "${TEMPLATE}" page)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" page "${page}")

string(REGEX MATCHALL "@(ARG|DEFAULT) --[a-z-]+@|@EXTENSIONS [a-z]+@" tokens "${page}")
if(tokens)
    # A sanitizer build's renderer must not fail the build over the framework's leaks at exit.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0 "${RENDERER}" --help
        RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${RENDERER} --help failed (${result}):\n${errors}")
    endif()
endif()
list(REMOVE_DUPLICATES tokens)

foreach(token IN LISTS tokens)
    if(token MATCHES "^@EXTENSIONS ([a-z]+)@$")
        # A line of --help such as "  read      .wav .bwf .aiff".
        set(which "${CMAKE_MATCH_1}")
        # The list may go on to lines indented under its first extension.
        if(NOT help MATCHES "\n  ${which} +(\\.[^\n]+(\n +\\.[^\n]+)*)")
            message(FATAL_ERROR "${token}: --help has no '${which}' line of extensions")
        endif()
        string(STRIP "${CMAKE_MATCH_1}" extensions)
        string(REGEX REPLACE "[ \n]+" ";" extensions "${extensions}")
        set(value "")
        foreach(extension IN LISTS extensions)
            list(APPEND value "\\fI${extension}\\fP")
        endforeach()
        list(JOIN value ", " value)
        string(REPLACE "${token}" "${value}" page "${page}")
        continue()
    endif()
    string(REGEX REPLACE "@(ARG|DEFAULT) (--[a-z-]+)@" "\\1" kind "${token}")
    string(REGEX REPLACE "@(ARG|DEFAULT) (--[a-z-]+)@" "\\2" option "${token}")
    # An option's line: "  -j, --jobs N   text" or "      --punch 0..100   text"; a long value
    # may end its line, with the text below it.
    if(NOT help MATCHES "\n +(-[a-zA-Z], )?${option} ([^ \n]+)( +([^\n]*))?")
        message(FATAL_ERROR "${token}: --help shows no value for ${option}")
    endif()
    set(value "${CMAKE_MATCH_2}")
    if(kind STREQUAL "DEFAULT")
        if(NOT CMAKE_MATCH_4 MATCHES "\\(default ([^)]+)\\)")
            message(FATAL_ERROR "${token}: --help names no default for ${option}")
        endif()
        set(value "${CMAKE_MATCH_1}")
    endif()
    # A minus sign in roff is \-; a bare - may print as a hyphen.
    string(REPLACE "-" "\\-" value "${value}")
    string(REPLACE "${token}" "${value}" page "${page}")
endforeach()

# The uncompressed copy stays beside it, for the tests to read.
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND "${GZIP}" -9nc "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${plain}")
endif()
