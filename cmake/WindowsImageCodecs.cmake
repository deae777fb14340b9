# The one change to the framework in the Windows build, made at configure time from Debian's
# installed sources (nothing of the framework is kept in this repository).
#
# Debian's framework package always decodes PNG and JPEG with the system's libpng and libjpeg,
# and Debian has no Windows builds of them. The graphics module's single .cpp is copied with its
# two loader includes replaced by source/windows/WicImageFormats.cpp, which does the same on the
# Windows Imaging Component; the copy is compiled against Debian's unmodified module folder.

set(corvath_graphics_module "${JUCE_MODULES_DIR}/juce_graphics")
set(corvath_graphics_source "${corvath_graphics_module}/juce_graphics.cpp")
set(corvath_graphics_copy "${CMAKE_BINARY_DIR}/juce_graphics_wic/juce_graphics.cpp")
get_filename_component(corvath_wic_formats "${CMAKE_CURRENT_LIST_DIR}/../source/windows/WicImageFormats.cpp"
                       ABSOLUTE)

file(READ "${corvath_graphics_source}" corvath_graphics_text)

function(corvath_replace_include loader replacement)
    set(line "#include \"image_formats/${loader}.cpp\"")
    string(FIND "${corvath_graphics_text}" "${line}" position)
    if(position EQUAL -1)
        message(FATAL_ERROR "${corvath_graphics_source} no longer includes ${loader}.cpp: "
                            "update cmake/WindowsImageCodecs.cmake for this framework version")
    endif()
    string(REPLACE "${line}" "${replacement}" corvath_graphics_text "${corvath_graphics_text}")
    set(corvath_graphics_text "${corvath_graphics_text}" PARENT_SCOPE)
endfunction()

corvath_replace_include(juce_JPEGLoader "")
corvath_replace_include(juce_PNGLoader "#include \"${corvath_wic_formats}\"")
file(WRITE "${corvath_graphics_copy}.new" "${corvath_graphics_text}")
# Rewritten only when it changes, so a new configure does not rebuild the module.
file(COPY_FILE "${corvath_graphics_copy}.new" "${corvath_graphics_copy}" ONLY_IF_DIFFERENT)
file(REMOVE "${corvath_graphics_copy}.new")
# A new framework package or a changed loader configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${corvath_graphics_source}")

# Every target that compiles the graphics module compiles the copy instead; its quoted includes
# find the module's own files through the module folder.
get_target_property(corvath_graphics_sources juce_graphics INTERFACE_SOURCES)
list(TRANSFORM corvath_graphics_sources REPLACE "^${corvath_graphics_source}$" "${corvath_graphics_copy}")
set_target_properties(juce_graphics PROPERTIES INTERFACE_SOURCES "${corvath_graphics_sources}")
target_include_directories(juce_graphics INTERFACE "${corvath_graphics_module}")
target_link_libraries(juce_graphics INTERFACE windowscodecs)
