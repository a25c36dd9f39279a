# korvin_share_headers()
#
# Called once every target is known.  Most of a widget file's or a test's
# compile time went into parsing the same standard, GoogleTest and Qt
# headers again and again; instead each target of tests/ and of the widget
# layers (app/ui, app/windows, app/program) reuses one precompiled header
# (cmake/pch/): gui.h where GoogleTest and Qt Widgets reach it, core.h where
# only GoogleTest does, qt.h where only Qt Widgets does.  A header is chosen
# by the usage requirements that reach the target, so that it is built with
# the definitions the target has; one the compiler still finds unfit is read
# as text (a warning, never a failure).  KORVIN_PCH=OFF builds without them
# (the ThreadSanitizer build of scripts/test.sh does, so that a missing
# include still shows).
#
# Every such target is position-independent code as the Qt ones must be, so
# that one header fits executables and libraries.  gcc 12 loses track of the
# standard library's headers being system headers in a precompiled header
# and then reports its known false -Warray-bounds, -Wstringop-overflow,
# -overread and -Wrestrict inside std::string; they are off where a header
# is shared (the sanitizer builds check bounds for real).
option(KORVIN_PCH "Share precompiled headers between targets" ON)

# The names of the targets whose usage requirements reach <target>.
function(_korvin_usage_closure target out)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  while(queue)
    list(POP_FRONT queue t)
    if("${t}" IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    # Imported targets found in a subfolder are not targets here: their
    # names are enough.
    if(NOT TARGET "${t}")
      continue()
    endif()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      foreach(l IN LISTS libs)
        if(NOT l MATCHES "^\\$<")
          list(APPEND queue ${l})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_korvin_pch_host name header)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/pch/host.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} Threads::Threads)
  target_compile_options(${name} PRIVATE -fPIC)
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${header})
endfunction()

function(korvin_share_headers)
  if(NOT KORVIN_PCH)
    return()
  endif()
  set(candidates "")
  get_property(dirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS dirs)
    if(d MATCHES "^${PROJECT_SOURCE_DIR}/(tests/|app/ui$|app/windows$|app/program$)")
      get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
          list(APPEND candidates ${t})
        endif()
      endforeach()
    endif()
  endforeach()
  if(TARGET GTest::gtest)
    _korvin_pch_host(korvin_pch_core core.h GTest::gtest)
  endif()
  if(KORVIN_BUILD_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    _korvin_pch_host(korvin_pch_qt qt.h Qt6::Widgets)
    if(TARGET GTest::gtest)
      _korvin_pch_host(korvin_pch_gui gui.h GTest::gtest Qt6::Widgets)
    endif()
  endif()
  foreach(t IN LISTS candidates)
    _korvin_usage_closure(${t} uses)
    set(gtest OFF)
    if("GTest::gtest" IN_LIST uses OR "GTest::GTest" IN_LIST uses)
      set(gtest ON)
    endif()
    set(widgets OFF)
    if("Qt6::Widgets" IN_LIST uses)
      set(widgets ON)
    endif()
    if(gtest AND widgets AND TARGET korvin_pch_gui)
      set(host korvin_pch_gui)
    elseif(gtest AND TARGET korvin_pch_core)
      set(host korvin_pch_core)
    elseif(widgets AND TARGET korvin_pch_qt)
      set(host korvin_pch_qt)
    else()
      continue()
    endif()
    target_precompile_headers(${t} REUSE_FROM ${host})
    target_compile_options(${t} PRIVATE -fPIC -Wno-error=invalid-pch)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${t} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                          -Wno-stringop-overread -Wno-restrict)
    endif()
  endforeach()
endfunction()
