# Writes sdlm(1) from the tool's own help: `sdlm help`, then `sdlm help NAME`
# for every command it lists.  Run as cmake -DSDLM=... -DOUTPUT=... -DVERSION=... -P.
function(help_text out)
    execute_process(COMMAND ${SDLM} help ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "sdlm help ${ARGN} failed (${status})")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff: a backslash is written \e, and a line may not start with . or '.
function(as_roff text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_text(general)
# The command names: the lines under "commands:" up to the first blank line.
string(REGEX MATCH "commands:\n([^\n]+\n)+" listing "${general}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9_-]*" names "${listing}")

as_roff("${general}" general_roff)
set(page ".TH SDLM 1 \"\" \"sys_digital_logic_models ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nsdlm \\- run benches of the digital-logic model library\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${general_roff}.fi\n")
foreach(entry IN LISTS names)
    string(STRIP "${entry}" name)
    if(name STREQUAL "help")
        continue()
    endif()
    help_text(command_help ${name})
    as_roff("${command_help}" command_roff)
    string(TOUPPER "${name}" title)
    string(APPEND page ".SH SDLM ${title}\n.nf\n${command_roff}.fi\n")
endforeach()
string(APPEND page ".SH FILES\n.TP\n.I ../lib/libsys_digital_logic_models.so\nthe library that sdlm loads by default, found from the tool's own folder\n")
string(APPEND page ".TP\n.I ../share/sys_digital_logic_models/examples/\nexample benches\n")
file(WRITE ${OUTPUT} "${page}")
