# Debian's hardening flags (dpkg-buildflags with every hardening feature) for the build the
# packages are made from: stack protector, stack clash protection, control-flow protection,
# _FORTIFY_SOURCE, format-security errors, full RELRO with immediate binding. Optimisation
# and debug-information flags are left to the build type, so a Release build keeps its -O3.
# On by default for Release builds on a machine with dpkg-buildflags; never for the sanitizer,
# fuzz or Windows builds.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(debian_flags_default OFF)
if(DPKG_BUILDFLAGS AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING
   AND NOT KESTROVA_SANITIZE AND NOT KESTROVA_FUZZ)
    set(debian_flags_default ON)
endif()
option(KESTROVA_DEBIAN_BUILDFLAGS "Compile and link with Debian's hardening flags" ${debian_flags_default})

if(KESTROVA_DEBIAN_BUILDFLAGS AND DPKG_BUILDFLAGS)
    function(kestrova_dpkg_buildflags name out)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS} --get ${name}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # -O and -g belong to the build type; the file prefix map names the folder
        # dpkg-buildflags ran in, which is not the source tree.
        list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
        set(${out} ${flags} PARENT_SCOPE)
    endfunction()
    kestrova_dpkg_buildflags(CPPFLAGS cpp_flags)
    kestrova_dpkg_buildflags(CFLAGS c_flags)
    kestrova_dpkg_buildflags(CXXFLAGS cxx_flags)
    kestrova_dpkg_buildflags(LDFLAGS ld_flags)
    add_compile_options(${cpp_flags} "$<$<COMPILE_LANGUAGE:C>:${c_flags}>"
                        "$<$<COMPILE_LANGUAGE:CXX>:${cxx_flags}>")
    add_link_options(${ld_flags})
    message(STATUS "Debian hardening flags: ${cpp_flags} ${cxx_flags} ${ld_flags}")
endif()
