# The install folders: GNUInstallDirs, except that on a multiarch system
# (Debian and its derivatives) the libraries go into the multiarch folder,
# lib/<triplet>, whatever the prefix, not only under /usr.  A tree installed
# under /usr/local and the Debian package (/usr) are then laid out alike,
# and the dynamic linker, pkg-config and CMake's find_package search that
# folder under both prefixes.  A CMAKE_INSTALL_LIBDIR that the builder gives
# is kept, except plain "lib" at the first configure (which is also what a
# build folder configured before this rule holds): set it again after that
# to keep "lib".
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{KORVIN_MULTIARCH_LIBDIR})
  if(NOT DEFINED CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}"
        CACHE PATH "Object code libraries (lib)" FORCE)
  endif()
  set(KORVIN_MULTIARCH_LIBDIR ON CACHE INTERNAL "CMAKE_INSTALL_LIBDIR was given its default")
endif()
include(GNUInstallDirs)
