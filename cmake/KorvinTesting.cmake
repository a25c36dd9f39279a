# korvin_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s] [GTEST])
#
# Builds one test executable and registers it with CTest.  Every test runs
# through tests/run-isolated.sh, which gives it a fresh, empty HOME (so the
# settings profile starts empty) and the offscreen Qt platform.
# GTEST links GoogleTest with its main().  Label `tsan` marks the tests the
# thread-sanitizer build runs; `umockdev` marks tests that need the preload.
find_package(GTest CONFIG QUIET)
if(NOT GTest_FOUND)
  find_package(GTest QUIET)
endif()
find_package(Threads REQUIRED)

set(KORVIN_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/tests/run-isolated.sh)

# korvin_register_test(<name> <timeout> <labels> <env> <command> [args ...])
#
# Registers a command as a test run through tests/run-isolated.sh, with a
# timeout (300 s when empty), labels and environment (none when empty).
function(korvin_register_test name timeout labels env)
  add_test(NAME ${name} COMMAND ${KORVIN_TEST_WRAPPER} ${ARGN})
  if(NOT timeout)
    set(timeout 300)
  endif()
  # The wrapper ends with 77 when a test skipped some of its cases.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

function(korvin_add_test name)
  cmake_parse_arguments(T "GTEST" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Threads::Threads)
  if(T_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  korvin_register_test(${name} "${T_TIMEOUT}" "${T_LABELS}" "${T_ENV}"
                       $<TARGET_FILE:${name}> ${T_ARGS})
  # The ThreadSanitizer build builds only what its phase runs (scripts/test.sh).
  if("tsan" IN_LIST T_LABELS)
    korvin_collect(korvin_tsan_tests ${name})
  endif()
endfunction()

# korvin_collect(<group> <target>...)
#
# Adds targets to a group target that builds them (korvin_tsan_tests: the
# tests the ThreadSanitizer build runs; korvin_fuzzers).
function(korvin_collect group)
  if(NOT TARGET ${group})
    add_custom_target(${group})
  endif()
  add_dependencies(${group} ${ARGN})
endfunction()

# korvin_add_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir> [REGRESSIONS <dir>] [SECONDS n])
#
# A libFuzzer harness (fuzz build only, clang).  CTest runs it for a bounded
# smoke run over its seed corpus (label `fuzz`); new inputs go to a scratch
# folder so the committed corpus stays as it is.  Kept crash inputs in the
# REGRESSIONS folder are replayed once by a test of their own.
set(KORVIN_FUZZ_SECONDS 60 CACHE STRING "Length of each fuzzing smoke run")
set(KORVIN_FUZZ_ENV "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
function(korvin_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;REGRESSIONS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT KORVIN_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS ${KORVIN_FUZZ_SECONDS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  korvin_collect(korvin_fuzzers ${name})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${name}
           COMMAND ${KORVIN_TEST_WRAPPER} $<TARGET_FILE:${name}> -max_total_time=${F_SECONDS}
                   -timeout=10 -rss_limit_mb=2048 ${scratch} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600 ENVIRONMENT "${KORVIN_FUZZ_ENV}"
                                           SKIP_RETURN_CODE 77)
  if(F_REGRESSIONS)
    file(GLOB kept CONFIGURE_DEPENDS ${F_REGRESSIONS}/*)
    if(kept)
      add_test(NAME ${name}_regressions
               COMMAND ${KORVIN_TEST_WRAPPER} $<TARGET_FILE:${name}> ${kept})
      set_tests_properties(${name}_regressions PROPERTIES
        LABELS fuzz TIMEOUT 300 ENVIRONMENT "${KORVIN_FUZZ_ENV}" SKIP_RETURN_CODE 77)
    endif()
  endif()
endfunction()

# korvin_add_script_test(<name> SCRIPT <file> [ARGS ...] [LABELS ...] [ENV ...] [TIMEOUT s])
#
# A test that is a script, run through tests/run-isolated.sh like every
# other test.
function(korvin_add_script_test name)
  cmake_parse_arguments(T "" "SCRIPT;TIMEOUT" "ARGS;LABELS;ENV" ${ARGN})
  korvin_register_test(${name} "${T_TIMEOUT}" "${T_LABELS}" "${T_ENV}" ${T_SCRIPT} ${T_ARGS})
endfunction()
