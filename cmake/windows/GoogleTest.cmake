# CMake's GoogleTest module with a longer time for listing a test program's tests: under
# wine on a loaded machine, starting a program can take longer than the default 5 s.
include(${CMAKE_ROOT}/Modules/GoogleTest.cmake)

function(gtest_discover_tests target)
    _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
endfunction()
