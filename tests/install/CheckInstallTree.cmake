# Installs the build into a scratch DESTDIR with prefix /usr, as the Debian package does, and
# compares the installed tree with the list of what must be shipped: every file in its place,
# no file missing, and nothing else, above all nothing outside the prefix.
#
# Inputs: BUILD_DIR, ROOT (the scratch DESTDIR), PACKAGE (the name the product installs under),
# STRIP (install stripped), ICONS (the committed icon folder), VST3_BUNDLE and LV2_BUNDLE (the
# bundles as the build left them), CLAP_FILE (the built .clap).

cmake_minimum_required(VERSION 3.22)

set(strip)
if(STRIP)
    set(strip --strip)
endif()
file(REMOVE_RECURSE "${ROOT}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${ROOT}"
        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr ${strip}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

# Files below a folder, relative to it, as the list of what they must become below `to`.
function(files_of folder to out_var)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    set(result)
    foreach(file IN LISTS found)
        list(APPEND result "${to}/${file}")
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

get_filename_component(vst3_name "${VST3_BUNDLE}" NAME)
get_filename_component(lv2_name "${LV2_BUNDLE}" NAME)
get_filename_component(clap_name "${CLAP_FILE}" NAME)
files_of("${VST3_BUNDLE}" "usr/lib/vst3/${vst3_name}" vst3_files)
files_of("${LV2_BUNDLE}" "usr/lib/lv2/${lv2_name}" lv2_files)
files_of("${ICONS}" "usr/share/icons" icon_files)

set(expected
    usr/bin/corvath-render
    usr/bin/${PACKAGE}
    usr/share/man/man1/corvath-render.1.gz
    usr/share/man/man1/${PACKAGE}.1.gz
    usr/share/bash-completion/completions/corvath-render
    usr/share/applications/${PACKAGE}.desktop
    usr/share/doc/${PACKAGE}/README.md
    usr/share/doc/${PACKAGE}/changelog.gz
    usr/share/doc/${PACKAGE}/copyright
    "usr/lib/clap/${clap_name}"
    ${vst3_files} ${lv2_files} ${icon_files})

foreach(must_have "usr/lib/vst3/${vst3_name}/.*\\.so$" "usr/lib/lv2/${lv2_name}/.*\\.so$"
        "usr/lib/lv2/${lv2_name}/manifest\\.ttl$" "usr/share/icons/hicolor/48x48/apps/${PACKAGE}\\.png$"
        "usr/share/icons/hicolor/scalable/apps/${PACKAGE}\\.svg$")
    set(matched ${expected})
    list(FILTER matched INCLUDE REGEX "${must_have}")
    if(NOT matched)
        message(FATAL_ERROR "nothing to install matches ${must_have}: is the build complete?")
    endif()
endforeach()

# Empty folders count too: an install must not leave any outside the prefix either.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/*")
file(GLOB top_level RELATIVE "${ROOT}" "${ROOT}/*")

set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${expected})
list(REMOVE_ITEM top_level usr)

if(missing OR unexpected OR top_level)
    list(JOIN missing "\n  " missing)
    list(JOIN unexpected "\n  " unexpected)
    message(FATAL_ERROR "The installed tree differs from what must be shipped.\n"
        "Missing:\n  ${missing}\nNot expected:\n  ${unexpected}\nOutside the prefix: ${top_level}")
endif()
list(LENGTH installed count)
message("${count} files installed below ${ROOT}/usr, each in its place")
