# The Debian packages (`cpack -G DEB`), one for each install component of
# dist/CMakeLists.txt, made as Debian makes them for such a library, so that
# lintian finds nothing to say (tests/install/check_package.sh):
#
#   libkorvinusb1     named for the soname; its shlibs file and an ldconfig
#                     trigger rather than maintainer scripts calling ldconfig
#   libkorvinusb-dev  the exact library version
#   korvin            the exact library version (it also uses the library's
#                     private driver port; debian/shlibs.local, below), and
#                     fonts-liberation recommended: the windows' fixed
#                     layouts are drawn for Arial's metrics
#
# The dependencies on other packages come from dpkg-shlibdeps over the
# packaged binaries.
# Each package carries the machine-readable copyright and the changelog.
set(version ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development program)
set(CPACK_PACKAGE_NAME ${program_package})
set(CPACK_PACKAGE_VENDOR TAVELCO)
set(CPACK_PACKAGE_VERSION ${version})
set(CPACK_PACKAGE_CONTACT "KORVIN developers <korvin@example.org>")
set(CPACK_DEBIAN_PACKAGE_SOURCE ${program_package})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs link libKORVINUSB and its driver port, which are in the
# library's package: dpkg-shlibdeps reads them in the build tree, and takes
# the dependency on that package from debian/shlibs.local (below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
foreach(library KORVINUSB korvin_driver korvinsim)
  if(TARGET ${library})
    get_target_property(dir ${library} LIBRARY_OUTPUT_DIRECTORY)
    if(NOT dir)
      get_target_property(dir ${library} BINARY_DIR)
    endif()
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)

# The first line of each description is its synopsis.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${lib_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "USB access library for the KORVIN handheld tachometer\n"
    "KORVINUSB opens the KORVIN handheld tachometer over USB, through\n"
    "libusb, and talks to it through twelve C functions: the device, its\n"
    "pipes, control transfers and descriptors.  With KORVIN_SIMULATOR=1 it\n"
    "talks to a built-in instrument simulator instead.\n"
    "\n"
    "This package holds the shared library, its private driver port and\n"
    "simulator, and the udev rule template that gives the user at the seat\n"
    "access to the instrument.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${dev_package})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${lib_package} (= ${version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "USB access library for the KORVIN tachometer - development files\n"
    "KORVINUSB opens the KORVIN handheld tachometer over USB and talks to it\n"
    "through twelve C functions.\n"
    "\n"
    "This package holds the C header korvinusb.h, the link for the linker,\n"
    "the pkg-config file (korvinusb) and the CMake package configuration:\n"
    "find_package(KORVINUSB CONFIG) gives the target KORVINUSB::KORVINUSB.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${program_package})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION electronics)
set(tools_text
    "\nIt records live readings, downloads and clears the instrument's\n"
    "memories and sets its clock, writing the program's own CSV files.\n"
    "korvin-probe checks the USB connection and says what to try when the\n"
    "instrument does not answer.  Both run on the built-in simulator with\n"
    "KORVIN_SIMULATOR=1.")
if(TARGET KORVIN)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS fonts-liberation)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
      "companion program for the KORVIN handheld tachometer\n"
      "KORVIN reads, records, prints and saves the measurements of the KORVIN\n"
      "handheld tachometer over USB, or of its built-in simulator: its live\n"
      "readings as a list and a graph, and its standard and average memories.\n"
      "\n"
      "korvin-cli does the work of the program's windows from scripts and\n"
      "headless machines." ${tools_text})
else()
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
      "command-line tools for the KORVIN handheld tachometer\n"
      "korvin-cli works the KORVIN handheld tachometer over USB from scripts\n"
      "and headless machines." ${tools_text})
endif()
foreach(component LIBRARY DEVELOPMENT PROGRAM)
  string(JOIN "" CPACK_DEBIAN_${component}_DESCRIPTION ${CPACK_DEBIAN_${component}_DESCRIPTION})
endforeach()

# The library's shlibs file and ldconfig trigger.  CPack would otherwise add
# a postinst and a postrm that call ldconfig themselves; the script run after
# the packages are made takes them out again (the trigger does their work).
set(control ${CMAKE_CURRENT_BINARY_DIR}/debian-control)
file(WRITE ${control}/shlibs
     "libKORVINUSB ${PROJECT_VERSION_MAJOR} ${lib_package} (>= ${version})\n")
file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${control}/shlibs ${control}/triggers)
set(KORVIN_LIBRARY_DEB_PREFIX ${lib_package}_)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/drop_ldconfig_scripts.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/drop_ldconfig_scripts.cmake @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/drop_ldconfig_scripts.cmake)
# The programs' dependency on the library, as dpkg-shlibdeps finds it: the
# exact version, since they also use the library's private driver port.
set(KORVIN_SHLIBS_LOCAL_COMPONENTS program)
set(KORVIN_SHLIBS_LOCAL "libKORVINUSB ${PROJECT_VERSION_MAJOR} ${lib_package} (= ${version})")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/shlibs_local.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/shlibs_local.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/shlibs_local.cmake)
include(CPack)
