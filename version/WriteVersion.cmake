# Runs at every build: writes Version.cpp from the project version and the checkout's
# revision. configure_file leaves the file alone when nothing changed, so nothing rebuilds.
# Inputs: SOURCE_DIR, TEMPLATE, OUTPUT, PROJECT_VERSION.
set(KESTROVA_VERSION_TEXT "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty
                            --abbrev=10 --match=NeVeRmAtCh
                    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND NOT revision STREQUAL "")
        string(APPEND KESTROVA_VERSION_TEXT " (git ${revision})")
    endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
