# Install folders. GNUInstallDirs gives the multiarch library folder (lib/x86_64-linux-gnu)
# only for the /usr prefix; the library goes there under any prefix, where Debian's linker
# configuration looks too.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
        "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

# The programs find the library and their data relative to their own folder, so an installed
# tree works under any prefix and wherever it is moved.
file(RELATIVE_PATH KESTROVA_LIBDIR_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH KESTROVA_DATADIR_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/kestrova)
