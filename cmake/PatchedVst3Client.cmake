# The framework's VST3 client, compiled from a patched copy made at configure time from the
# installed sources (nothing of the framework is kept in this repository beyond the patch).
#
# cmake/juce-vst3-state-trailer.patch mends how the client reads the trailer it keeps behind the
# plug-in's state (a 64-bit zero, its private data, that data's 64-bit size, "JUCEPrivateData"):
# the size came from the project file and was subtracted unchecked, so a hostile one made the host
# read outside the state or crash. Patched, the trailer counts only when all of it lies inside the
# state, its private data is read with every size checked, and the plug-in gets exactly the bytes
# before it; any other state goes to the plug-in whole, for its own gate to judge.
#
# The client's one source includes VST3/juce_VST3_Wrapper.cpp, which includes ../utility/…, so the
# copy keeps that folder shape, with utility a link to the module's own folder: the module header
# includes the same files, which would be defined twice from a copy. Everything else the client
# includes comes from the module folders.

set(corvath_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(corvath_client_unit "${corvath_client_module}/juce_audio_plugin_client_VST3.cpp")
set(corvath_client_wrapper "${corvath_client_module}/VST3/juce_VST3_Wrapper.cpp")
set(corvath_client_patch "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-state-trailer.patch")
set(corvath_client_copy "${CMAKE_BINARY_DIR}/juce_vst3_client/juce_audio_plugin_client")
set(corvath_client_staging "${CMAKE_BINARY_DIR}/juce_vst3_client/staging")

if(NOT EXISTS "${corvath_client_wrapper}")
    message(FATAL_ERROR "${corvath_client_wrapper} not found: cmake/PatchedVst3Client.cmake expects "
                        "the VST3 client of the framework's 7.0 modules")
endif()
find_program(CORVATH_PATCH_PROGRAM patch REQUIRED)

# The framework's sources have Windows line endings; the patch is kept with Unix ones.
file(REMOVE_RECURSE "${corvath_client_staging}")
file(MAKE_DIRECTORY "${corvath_client_staging}/VST3")
foreach(source juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
    file(READ "${corvath_client_module}/${source}" corvath_client_text)
    string(REPLACE "\r\n" "\n" corvath_client_text "${corvath_client_text}")
    file(WRITE "${corvath_client_staging}/${source}" "${corvath_client_text}")
endforeach()

execute_process(
    COMMAND "${CORVATH_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
            -d "${corvath_client_staging}" -i "${corvath_client_patch}"
    RESULT_VARIABLE corvath_patch_result
    OUTPUT_VARIABLE corvath_patch_output
    ERROR_VARIABLE corvath_patch_output)
if(NOT corvath_patch_result EQUAL 0)
    message(FATAL_ERROR "cmake/juce-vst3-state-trailer.patch no longer applies to ${corvath_client_wrapper}; "
                        "update it for this framework version:\n${corvath_patch_output}")
endif()

# Copied over only where a file changed, so that configuring again does not rebuild the client.
file(GLOB_RECURSE corvath_client_files RELATIVE "${corvath_client_staging}" "${corvath_client_staging}/*")
foreach(file IN LISTS corvath_client_files)
    get_filename_component(folder "${corvath_client_copy}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${corvath_client_staging}/${file}" "${corvath_client_copy}/${file}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${corvath_client_staging}")
file(REMOVE_RECURSE "${corvath_client_copy}/utility")
file(CREATE_LINK "${corvath_client_module}/utility" "${corvath_client_copy}/utility" SYMBOLIC)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${corvath_client_patch}" "${corvath_client_unit}" "${corvath_client_wrapper}")

# The VST3 target compiles the copy instead of the installed unit.
set(corvath_client_copy_unit "${corvath_client_copy}/juce_audio_plugin_client_VST3.cpp")
get_target_property(corvath_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM corvath_client_sources REPLACE "^${corvath_client_unit}$" "${corvath_client_copy_unit}"
     OUTPUT_VARIABLE corvath_client_patched_sources)
if(corvath_client_patched_sources STREQUAL corvath_client_sources)
    message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not compile ${corvath_client_unit}: "
                        "update cmake/PatchedVst3Client.cmake for this framework version")
endif()
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${corvath_client_patched_sources}")
