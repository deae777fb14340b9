# Qtractor's plug-in scanner, as the host runs it in a process of its own: it is handed the .clap,
# loads it through its entry and factory, makes each plug-in, reads its ports and parameters, and
# prints one line per plug-in it could use. It plays no audio. Qt draws nothing here: its
# offscreen platform keeps the scanner from needing a display.
# Usage: cmake -DSCANNER=<qtractor_plugin_scan> -DCLAP_FILE=<.clap> -DWORK_DIR=<dir> -P CheckQtractorScan.cmake
cmake_minimum_required(VERSION 3.22)

set(request "${WORK_DIR}/qtractor-scan-request.txt")
file(WRITE "${request}" "CLAP:${CLAP_FILE}\n")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${SCANNER}"
    INPUT_FILE "${request}"
    OUTPUT_VARIABLE listed ERROR_VARIABLE complaints RESULT_VARIABLE result
    TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SCANNER} failed (${result}):\n${listed}\n${complaints}")
endif()

# Each line: format, name, audio ins:outs, MIDI ins:outs, parameters ins:outs, what it offers.
foreach(expected "CLAP\\|Corvath Transient Designer \\(Mono\\)\\|1:1\\|0:0\\|5:0\\|GUI"
                 "CLAP\\|Corvath Transient Designer\\|2:2\\|0:0\\|5:0\\|GUI")
    if(NOT listed MATCHES "${expected}")
        message(FATAL_ERROR "Qtractor's scanner did not list ${expected}; it printed:\n${listed}\n${complaints}")
    endif()
endforeach()
message("Qtractor's scanner lists both plug-ins:\n${listed}")
