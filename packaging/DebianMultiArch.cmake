# CPack post-build script: adds "Multi-Arch: same" to the control file of the packages named
# in CPACK_KESTROVA_MULTIARCH_SAME (CPack's DEB generator has no such field), so that the
# library of several architectures can be installed side by side. Each package is unpacked
# and built again with dpkg-deb; files, modes and owners are kept.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb ${CPACK_PACKAGE_FILES})
    get_filename_component(file ${deb} NAME)
    string(REGEX REPLACE "_.*" "" package ${file})
    if(NOT package IN_LIST CPACK_KESTROVA_MULTIARCH_SAME)
        continue()
    endif()
    get_filename_component(folder ${deb} DIRECTORY)
    set(tree ${folder}/multiarch-${package})
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${tree}/DEBIAN/control control)
    # A line feed in front lets the first field match like the others.
    set(control "\n${control}")
    if(NOT control MATCHES "\nMulti-Arch:")
        string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: same\n" control "${control}")
        string(SUBSTRING "${control}" 1 -1 control)
        file(WRITE ${tree}/DEBIAN/control "${control}")
    endif()
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
