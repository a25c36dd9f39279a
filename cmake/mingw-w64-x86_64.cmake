# Cross-building for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64), the POSIX thread model (std::thread and
# std::mutex need it with this compiler).  Everything links statically
# against the compiler's own libraries, so the DLLs and programs need only
# Windows itself.  Tests run under Wine (wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVIN_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run through Wine; KORVIN_WINE names it (wine64 by default).
if(NOT DEFINED KORVIN_WINE)
  find_program(KORVIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(KORVIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVIN_WINE})
endif()
