# CPack: one .deb per install component. Library dependencies are computed by
# dpkg-shlibdeps; only what the programs load at run time (libvantrelvisa1, through dlopen)
# is declared here.
set(deb_version ${PROJECT_VERSION})
set(maintainer "Kestrova developers <kestrova@kestrova.invalid>")
set(packages kestrova libvantrelvisa libvantrelvisa-dev kestrova-sim machine-visa)
set(deb_names kestrova libvantrelvisa1 libvantrelvisa-dev kestrova-sim libvantrelvisa-machine-visa)

# Every package carries its copyright file and a changelog in /usr/share/doc/PACKAGE.
foreach(component deb_name IN ZIP_LISTS packages deb_names)
    set(PACKAGE ${deb_name})
    set(VERSION ${deb_version})
    set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/${deb_name}/changelog)
    configure_file(debian/changelog.in ${changelog} @ONLY)
    execute_process(COMMAND gzip -9nf ${changelog})
    install(FILES debian/copyright ${changelog}.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${deb_name} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "Kestrova developers")
set(CPACK_PACKAGE_VERSION ${deb_version})
set(CPACK_PACKAGE_CONTACT ${maintainer})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${packages})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file of libvantrelvisa1 (only packages with a shared library get one).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Dependencies between the packages, from CPACK_COMPONENT_<NAME>_DEPENDS.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${maintainer})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrova.invalid/")
# dpkg-shlibdeps finds libvantrelvisa.so.1 for the programs that link it in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)

set(CPACK_DEBIAN_KESTROVA_PACKAGE_NAME kestrova)
set(CPACK_DEBIAN_KESTROVA_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_KESTROVA_DESCRIPTION
    "firmware update wizard and command line for Vantrel instruments
Kestrova replaces the firmware of Vantrel test and measurement
instruments over GPIB, LAN or USB through a VISA I/O library: kestrova
is the four-page wizard, kestrova-cli the same update engine for
scripts and terminals (inspect, identify, update, info). The package
also holds the help, the desktop entry, the MIME type of .xs firmware
files and a udev rule giving the user access to USBTMC instruments.")
set(CPACK_COMPONENT_KESTROVA_DEPENDS libvantrelvisa)

set(CPACK_DEBIAN_LIBVANTRELVISA_PACKAGE_NAME libvantrelvisa1)
set(CPACK_DEBIAN_LIBVANTRELVISA_PACKAGE_SECTION libs)
# ldconfig runs through its trigger when the library is installed or removed.
set(CPACK_DEBIAN_LIBVANTRELVISA_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_LIBVANTRELVISA_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time only when present: Avahi's client library for mDNS discovery. (GPIB
# needs linux-gpib's user space, which Debian does not package: it is built from source.)
set(CPACK_DEBIAN_LIBVANTRELVISA_PACKAGE_RECOMMENDS "libavahi-client3")
set(CPACK_COMPONENT_LIBVANTRELVISA_DESCRIPTION
    "Vantrel's VISA I/O library
libvantrelvisa offers the VISA C interface over the LAN (VXI-11,
HiSLIP, raw socket), USB (the kernel's usbtmc driver) and GPIB
(linux-gpib, loaded when a GPIB resource is opened). Kestrova and
pyvisa load it at run time. mDNS discovery uses Avahi's client library
when it is installed; GPIB uses linux-gpib's library when it is.")

set(CPACK_DEBIAN_LIBVANTRELVISA-DEV_PACKAGE_NAME libvantrelvisa-dev)
set(CPACK_DEBIAN_LIBVANTRELVISA-DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_LIBVANTRELVISA-DEV_DEPENDS libvantrelvisa)
set(CPACK_COMPONENT_LIBVANTRELVISA-DEV_DESCRIPTION
    "Vantrel's VISA I/O library - development files
The header vantrelvisa/vantrelvisa.h, the libvantrelvisa.so link, the
pkg-config file vantrelvisa.pc and the CMake package VantrelVisa, to
build C and C++ programs against libvantrelvisa, and its manual page
libvantrelvisa(7).")

set(CPACK_DEBIAN_KESTROVA-SIM_PACKAGE_NAME kestrova-sim)
set(CPACK_DEBIAN_KESTROVA-SIM_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_KESTROVA-SIM_DESCRIPTION
    "simulated Vantrel instrument and firmware file generator
kestrova-sim serves a simulated Vantrel instrument of either update
family over HiSLIP, VXI-11 and the raw SCPI socket on loopback, with
fault injection. kestrova-xsgen writes firmware update files (.xs);
sample files are included. --announce publishes the units through
avahi-publish (avahi-utils).")
# avahi-publish runs only for --announce.
set(CPACK_DEBIAN_KESTROVA-SIM_PACKAGE_RECOMMENDS "avahi-utils")

set(CPACK_DEBIAN_MACHINE-VISA_PACKAGE_NAME libvantrelvisa-machine-visa)
set(CPACK_DEBIAN_MACHINE-VISA_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_MACHINE-VISA_DEPENDS libvantrelvisa libvantrelvisa-dev)
set(CPACK_DEBIAN_MACHINE-VISA_PACKAGE_SUGGESTS "python3-pyvisa")
set(CPACK_DEBIAN_MACHINE-VISA_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/machine-visa/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/debian/machine-visa/prerm)
set(CPACK_DEBIAN_MACHINE-VISA_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_MACHINE-VISA_DESCRIPTION
    "libvantrelvisa as the machine's VISA library
Makes libvantrelvisa the VISA library that programs written for the
published VISA interface find unchanged: the headers visa.h and
visatype.h, libvisa.so for linking with -lvisa, and pyvisa's
system-wide configuration, so that a bare pyvisa.ResourceManager()
loads it. All four are links managed by update-alternatives under the
name visa, at a low priority: a VISA library installed later with a
higher priority takes over unless this one is chosen with
update-alternatives --config visa.")

# Library packages of several architectures install side by side (dpkg-deb adds the field,
# which CPack does not write).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/DebianMultiArch.cmake)
set(CPACK_KESTROVA_MULTIARCH_SAME libvantrelvisa1 libvantrelvisa-dev)

include(CPack)
