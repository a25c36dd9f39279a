# Compiler settings shared by every target of the project.
# The value conversions depend on exact single-precision steps: no fused
# multiply-add contraction and no fast-math anywhere.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -Wformat=2 -Wundef -Wnon-virtual-dtor)
if(KORVIN_WERROR)
  add_compile_options(-Werror)
endif()
# Warnings that are only meaningful for C++ are dropped for C sources.
set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} -Wno-non-virtual-dtor")
if(CMAKE_C_COMPILER_ID STREQUAL "GNU")
  # gcc warns about C++-only options on C files; keep C sources quiet.
  set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} -Wno-pedantic")
endif()

if(KORVIN_SANITIZE)
  add_compile_options(-fsanitize=${KORVIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KORVIN_SANITIZE})
endif()

if(KORVIN_FUZZ)
  # Everything is instrumented for coverage; only the harnesses link the
  # libFuzzer driver (korvin_add_fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
