# What the built renderer prints for --help, for the checks that hold the manual and the package's
# texts to it. RENDERER names the program.
function(corvath_renderer_help out_var)
    execute_process(COMMAND "${RENDERER}" --help
        RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${RENDERER} --help failed (${result}):\n${errors}")
    endif()
    set(${out_var} "${help}" PARENT_SCOPE)
endfunction()
