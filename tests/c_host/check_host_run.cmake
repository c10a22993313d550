# Runs the C host against the library; it must succeed and print the
# expected lines (the type list is the library's own, so only its form is
# checked).
execute_process(COMMAND "${HOST}" "${LIBRARY}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HOST} ${LIBRARY} exited with ${status}: ${errors}")
endif()
file(READ "${EXPECTED}" expected)
string(REGEX REPLACE "^types:( [a-z]+)+\n" "" rest "${output}")
if(rest STREQUAL output)
    message(FATAL_ERROR "the output does not begin with the list of types:\n${output}")
endif()
if(NOT rest STREQUAL expected)
    message(FATAL_ERROR "after the list of types the output is\n${rest}\nexpected\n${expected}")
endif()
