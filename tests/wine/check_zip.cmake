# cmake -DBUILD=<windows build> -P check_zip.cmake: makes the zip with cpack
# and checks that it holds what a Windows user needs.
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP WORKING_DIRECTORY ${BUILD}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack -G ZIP failed: ${out}${err}")
endif()
file(GLOB zips ${BUILD}/korvin-*-windows-x86_64.zip)
list(LENGTH zips n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one zip in ${BUILD}, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${zips}")
endif()
foreach(entry KORVINUSB.dll korvindriver.dll korvinsim.dll korvin-probe.exe korvin-cli.exe
              doc/korvin-probe.txt doc/korvin-cli.txt doc/KORVIN.txt doc/README.md
              include/korvinusb.h lib/libKORVINUSB.dll.a)
  if(NOT listing MATCHES "/${entry}\n")
    message(FATAL_ERROR "the zip lacks ${entry}:\n${listing}")
  endif()
endforeach()
message(STATUS "the zip ${zips} holds:\n${listing}")
