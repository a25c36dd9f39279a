# The install folders: GNUInstallDirs, except that on a multiarch system
# (Debian and its derivatives) the libraries go into the multiarch folder,
# lib/<triplet>, whatever the prefix, not only under /usr.  A tree installed
# under /usr/local and the Debian package (/usr) are then laid out alike,
# and the dynamic linker, pkg-config and CMake's find_package search that
# folder under both prefixes.  A CMAKE_INSTALL_LIBDIR that the builder gives
# (-DCMAKE_INSTALL_LIBDIR=...) is kept; a build folder configured before
# this rule, whose cache holds GNUInstallDirs' "lib", is moved over once.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{KORVIN_MULTIARCH_LIBDIR})
  set(multiarch_libdir "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_LIBDIR ${multiarch_libdir} CACHE PATH "Object code libraries (lib)")
  else()
    # A value from the command line has no type yet.
    get_property(given CACHE CMAKE_INSTALL_LIBDIR PROPERTY TYPE)
    if(NOT given STREQUAL "UNINITIALIZED" AND "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib")
      set(CMAKE_INSTALL_LIBDIR ${multiarch_libdir} CACHE PATH "Object code libraries (lib)" FORCE)
    endif()
  endif()
  set(KORVIN_MULTIARCH_LIBDIR ON CACHE INTERNAL "CMAKE_INSTALL_LIBDIR was given its default")
endif()
include(GNUInstallDirs)
