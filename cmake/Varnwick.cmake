# Build types and the helpers every folder uses.

# test: what ./test builds. Sanitizers on, undefined behaviour stops the program.
set(VARNWICK_SANITIZE "-fsanitize=address,undefined -fno-sanitize-recover=undefined")
set(CMAKE_C_FLAGS_TEST "-O1 -g -fno-omit-frame-pointer ${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_TEST "-O1 -g -fno-omit-frame-pointer ${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_TEST "${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_TEST "${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)

# Fuzz: clang with libFuzzer instrumentation; the fuzz targets link the fuzzer driver.
set(VARNWICK_FUZZ_FLAGS "-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link")
set(CMAKE_C_FLAGS_FUZZ "${VARNWICK_FUZZ_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_FUZZ "${VARNWICK_FUZZ_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "" FORCE)

add_compile_options(-Wall -Wextra)

find_package(Threads REQUIRED)

set(VARNWICK_ROOT ${CMAKE_SOURCE_DIR})

# Developer convenience: a regular expression of source files to leave out of the globs, for
# building one folder while a neighbour's file is half-written.
set(VARNWICK_EXCLUDE "" CACHE STRING "Regular expression of source files to leave out")

function(varnwick_glob out)
  file(GLOB sources CONFIGURE_DEPENDS ${ARGN})
  if(NOT VARNWICK_EXCLUDE STREQUAL "")
    list(FILTER sources EXCLUDE REGEX "${VARNWICK_EXCLUDE}")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(varnwick_glob_recurse out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARGN})
  if(NOT VARNWICK_EXCLUDE STREQUAL "")
    list(FILTER sources EXCLUDE REGEX "${VARNWICK_EXCLUDE}")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Whether a source folder is part of this build (VARNWICK_ONLY narrows it).
function(varnwick_wanted dir out)
  if(VARNWICK_ONLY STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
  elseif(dir IN_LIST VARNWICK_ONLY OR dir STREQUAL "tools")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# varnwick_library(NAME [RECURSE] [DEPS targets...] [EXTRA sources...])
# A static library of every .cpp/.c file in the current folder; with RECURSE, of its subfolders
# too (a front end with its back-end drivers in window/sdl/, window/headless/ and so on). Headers are included
# from the repository root or from src/: "platform/time.h", "ostra/log.h",
# "engine/app/Timer.h", "Core/Session.h".
function(varnwick_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;EXTRA" ${ARGN})
  if(ARG_RECURSE)
    varnwick_glob_recurse(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    varnwick_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(sources OR ARG_EXTRA)
    add_library(${name} STATIC ${sources} ${ARG_EXTRA})
    set(scope PUBLIC)
  else()
    # Headers only so far.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${VARNWICK_ROOT} ${VARNWICK_ROOT}/src)
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY VARNWICK_LIBRARIES ${name})
endfunction()

# varnwick_test(NAME LABEL label [DEPS targets...])
# One GoogleTest program of every .cpp file in the current folder; each test is
# registered with CTest under the label. Tests find the checkout through
# VARNWICK_SOURCE_DIR and run headless.
function(varnwick_test name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  varnwick_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
      VARNWICK_SOURCE_DIR="${VARNWICK_ROOT}"
      VARNWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${ARG_LABEL}
                 ENVIRONMENT "VARNWICK_HEADLESS=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# Every library built so far, for programs (benchmarks, fuzz targets, tools) that may
# touch any of them; static linking keeps only what they use.
function(varnwick_all_libraries out)
  get_property(libs GLOBAL PROPERTY VARNWICK_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
