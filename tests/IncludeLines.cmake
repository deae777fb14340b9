# The includes of one source file, for the include checks: each as its opening bracket or quote and
# the name it includes ("<juce_core/juce_core.h" or "\"state/StateBlob.h"), in the file's order.
function(corvath_includes_of file out_var)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    set(includes "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1\\2" include "${line}")
        list(APPEND includes "${include}")
    endforeach()
    set(${out_var} "${includes}" PARENT_SCOPE)
endfunction()
