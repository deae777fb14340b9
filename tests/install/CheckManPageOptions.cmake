# The renderer's manual and its --help must not drift: every option --help lists is described
# in the manual's OPTIONS section, and the manual describes no option the program lacks.
#
# Inputs: RENDERER (the built corvath-render), MAN_PAGE (its filled-in manual, roff).

cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/RendererHelp.cmake")
corvath_renderer_help(help)

# --help's option lines start with spaces and then the option: "  -o, --out FILE  ...".
set(help_options)
string(REGEX MATCHALL "\n +-[^\n]*" option_lines "${help}")
foreach(line IN LISTS option_lines)
    string(REGEX MATCH "^\n +(-[a-zA-Z], )?--[a-z][-a-z]*" names "${line}")
    string(REGEX MATCHALL "--?[a-zA-Z][-a-zA-Z]*" names "${names}")
    list(APPEND help_options ${names})
endforeach()

# The manual's options are the tags of the paragraphs in its OPTIONS section:
# ".TP" followed by a line such as '.BR \-o ", " \-\-out " \fIFILE\fP"'.
file(READ "${MAN_PAGE}" page)
if(NOT page MATCHES "\n\\.SH OPTIONS\n(.*)")
    message(FATAL_ERROR "${MAN_PAGE} has no OPTIONS section")
endif()
string(REGEX REPLACE "\n\\.SH .*" "" section "${CMAKE_MATCH_1}")
string(REPLACE "\\-" "-" section "${section}")
set(man_options)
string(REGEX MATCHALL "\n\\.TP\n[^\n]*" tags "${section}")
foreach(tag IN LISTS tags)
    string(REGEX MATCHALL "[ \"]--?[a-zA-Z][-a-zA-Z]*" names "${tag}")
    string(REGEX REPLACE "[ \"]" "" names "${names}")
    list(APPEND man_options ${names})
endforeach()

if(NOT help_options OR NOT man_options)
    message(FATAL_ERROR "found no options in --help (${help_options}) or in the manual (${man_options})")
endif()
set(only_in_help ${help_options})
list(REMOVE_ITEM only_in_help ${man_options})
set(only_in_manual ${man_options})
list(REMOVE_ITEM only_in_manual ${help_options})
if(only_in_help OR only_in_manual)
    message(FATAL_ERROR "corvath-render's manual and --help disagree.\n"
        "Listed by --help, missing from the manual: ${only_in_help}\n"
        "Described in the manual, unknown to --help: ${only_in_manual}")
endif()
list(REMOVE_DUPLICATES help_options)
message("Both list: ${help_options}")
