# Fails unless the dynamic symbol table of LIBRARY defines exactly the eight
# exports of the plug-in interface, each as code.
#   cmake -DNM=<nm> -DLIBRARY=<shared object> -P check_exported_symbols.cmake
if(NOT NM OR NOT LIBRARY)
    message(FATAL_ERROR "usage: cmake -DNM=<nm> -DLIBRARY=<file> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

execute_process(
    COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed (${result}): ${errors}")
endif()

set(expected
    get_version get_build_type get_compiler_name num_models_supported
    model_name get_element_handle destroy_element get_model_hook_server)

string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(failures "")
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    # "<address> <type> <name>", the address missing for absolute symbols.
    if(NOT line MATCHES "^([0-9a-fA-F]+ )?([A-Za-z]) (.+)$")
        list(APPEND failures "unreadable line of nm: '${line}'")
        continue()
    endif()
    set(type "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_3}")
    list(FIND expected "${name}" index)
    if(index LESS 0)
        list(APPEND failures "unexpected dynamic symbol ${name} (type ${type})")
        continue()
    endif()
    if(NOT type STREQUAL "T")
        list(APPEND failures "export ${name} has type ${type}, expected T (code)")
    endif()
    list(APPEND found "${name}")
endforeach()

foreach(name IN LISTS expected)
    list(FIND found "${name}" index)
    if(index LESS 0)
        list(APPEND failures "missing export ${name}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "${LIBRARY}:\n  ${text}")
endif()
list(LENGTH found count)
message(STATUS "${LIBRARY}: exactly the ${count} exports")
