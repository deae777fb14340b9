# The standalone app's icon in Explorer, the Start menu and the taskbar. The plug-in's own
# ICON_BIG setting would make it, but also adds a post-build step that runs a Windows-only
# command, which breaks the Linux build; so the icon goes into a resource script of its own.
set(corvath_icon_dir "${CMAKE_BINARY_DIR}/app-icon")
set(corvath_icon_png "${PROJECT_SOURCE_DIR}/resources/app-icon.png")
file(MAKE_DIRECTORY "${corvath_icon_dir}")
get_target_property(corvath_juceaide juce::juceaide IMPORTED_LOCATION)
execute_process(COMMAND "${corvath_juceaide}" winicon "${corvath_icon_dir}/app-icon.ico" "${corvath_icon_png}"
                RESULT_VARIABLE corvath_icon_result)
if(NOT corvath_icon_result EQUAL 0)
    message(FATAL_ERROR "juceaide could not make a Windows icon of ${corvath_icon_png}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${corvath_icon_png}")
# Windows shows the icon with the lowest ID as the program's own.
file(WRITE "${corvath_icon_dir}/app-icon.rc" "1 ICON \"${corvath_icon_dir}/app-icon.ico\"\n")
target_sources(CorvathTransientDesigner_Standalone PRIVATE "${corvath_icon_dir}/app-icon.rc")
