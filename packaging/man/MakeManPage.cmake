# Writes a man page from a program's own --help and --version with help2man, adds the
# program's verbs (each verb's own --help) when it has any, and compresses it for Debian.
# Inputs: HELP2MAN, PROGRAM (path), NAME (program name), DESCRIPTION, INCLUDE (.h2m file),
# WORK (folder for intermediate files), OUTPUT (.1.gz).
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
endif()

# Verbs: the words listed under "Subcommands:" in the help of a CLI11 program.
set(verbs_file "${WORK}/${NAME}-verbs.h2m")
set(includes "--include=${INCLUDE}")
string(REGEX MATCH "Subcommands:\n(  [^\n]*\n)+" block "${help}")
if(block)
    file(WRITE "${verbs_file}" "")
    list(APPEND includes "--include=${verbs_file}")
    file(APPEND "${verbs_file}" "[COMMANDS]\n")
    string(REGEX MATCHALL "\n  ([a-z][a-z-]*)" verb_lines "${block}")
    foreach(line ${verb_lines})
        string(STRIP "${line}" verb)
        execute_process(COMMAND "${PROGRAM}" ${verb} --help OUTPUT_VARIABLE verb_help)
        # The usage line names the program as it was called: give it its plain name.
        string(REPLACE "${PROGRAM}" "${NAME}" verb_help "${verb_help}")
        string(REPLACE "\\" "\\\\" verb_help "${verb_help}")
        # Indented, so that no line is taken for a section ("[...]") of the include file.
        string(REPLACE "\n" "\n  " verb_help "  ${verb_help}")
        string(REGEX REPLACE " +$" "" verb_help "${verb_help}")
        file(APPEND "${verbs_file}" ".SS ${verb}\n.nf\n${verb_help}.fi\n")
    endforeach()
endif()

set(page "${WORK}/${NAME}.1")
execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1 --source=Kestrova "--name=${DESCRIPTION}"
            ${includes} "--output=${page}" "${PROGRAM}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${NAME}")
endif()
# --help opens with the version line, which the page already shows in its footer.
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version_line
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "-" "\\-" version_line "${version_line}")
file(READ "${page}" text)
string(REPLACE ".PP\n${version_line}\n" ".PP\n" text "${text}")
file(WRITE "${page}" "${text}")
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${page}")
endif()
file(RENAME "${page}.gz" "${OUTPUT}")
