# The zip for Windows users (`cpack -G ZIP` in the Windows cross-build):
#
#   KORVINUSB.dll             the library, exporting its twelve functions
#   korvindriver.dll          the driver port it runs on (the instrument's
#                             installed driver, or the simulator)
#   korvinsim.dll             the simulator (KORVIN_SIMULATOR=1)
#   korvin-probe.exe          the connection diagnostic (and korvin-cli.exe
#                             where it is built)
#   doc/*.txt                 the man pages as text, with CR LF line ends
#   doc/README.md             the project's README (its section "Windows")
#   include/korvinusb.h       the library's header
#   lib/libKORVINUSB.dll.a    its import library for MinGW
#
# Everything links the compiler's libraries statically: the zip needs no
# other DLL than Windows' own.
install(TARGETS KORVINUSB korvin_driver RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
install(TARGETS korvinsim RUNTIME DESTINATION .)
foreach(program korvin-probe korvin-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/usblib/korvinusb.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION doc)

# The man pages as plain text: rendered by groff (as man-db renders them)
# without its highlighting, lines ended CR LF for Notepad.
find_program(KORVIN_GROFF groff)
if(KORVIN_GROFF)
  set(man_texts)
  foreach(program KORVIN korvin-probe korvin-cli)
    set(page ${PROJECT_SOURCE_DIR}/doc/man/${program}.1)
    set(text ${CMAKE_BINARY_DIR}/doc/${program}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${KORVIN_GROFF} -DPAGE=${page} -DTEXT=${text}
              -P ${PROJECT_SOURCE_DIR}/dist/man_to_text.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/dist/man_to_text.cmake
      COMMENT "Rendering ${program}.1 as text")
    list(APPEND man_texts ${text})
  endforeach()
  add_custom_target(korvin_man_texts ALL DEPENDS ${man_texts})
  install(FILES ${man_texts} DESTINATION doc)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvin)
set(CPACK_PACKAGE_VENDOR TAVELCO)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME korvin-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
