# Build types and the helpers every folder uses.

# test: what ./test builds. Sanitizers on, undefined behaviour stops the program.
set(VARNWICK_SANITIZE "-fsanitize=address,undefined -fno-sanitize-recover=undefined")
# Line tables only (-g1): the sanitizers' reports still name file and line, at a good part less
# compile time than full debug information (the Debug build has that).
set(CMAKE_C_FLAGS_TEST "-O1 -g1 -fno-omit-frame-pointer ${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_TEST "-O1 -g1 -fno-omit-frame-pointer ${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_TEST "${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_TEST "${VARNWICK_SANITIZE}" CACHE STRING "" FORCE)

# tsan: ThreadSanitizer for the code that starts threads. ASan and TSan cannot share a build, so
# ./test makes a second, narrow build folder (build/tsan) of the folders listed here alone; their
# tests run there under the label "tsan". A test folder may name the files that exercise threads
# (varnwick_test ... TSAN files...); without such a list all of its tests run. Adding a folder is
# one line below.
set(VARNWICK_TSAN_DIRS
  platform
  base/foundation
  base/util
  base/pak
  base/resources
)
set(VARNWICK_TSAN_FLAGS "-O1 -g1 -fno-omit-frame-pointer -fsanitize=thread")
set(CMAKE_C_FLAGS_TSAN "${VARNWICK_TSAN_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_TSAN "${VARNWICK_TSAN_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "-fsanitize=thread" CACHE STRING "" FORCE)
if(CMAKE_BUILD_TYPE STREQUAL "tsan")
  set(VARNWICK_TSAN_BUILD TRUE)
  # Its few test programs compile GoogleTest's header each: making the precompiled header costs this
  # build more than it saves them.
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
else()
  set(VARNWICK_TSAN_BUILD FALSE)
endif()

# The sanitizer builds link with lld: their programs are large (instrumented code, line tables,
# every library a fuzz target or benchmark touches) and the default linker spends a good part of
# the build reading and writing them. Each link runs on one thread: the build runs several links
# and compilers at once anyway, and lld's own threads cost about a quarter more processor time
# for the same program.
if(VARNWICK_TSAN_BUILD OR CMAKE_BUILD_TYPE STREQUAL "test" OR CMAKE_BUILD_TYPE STREQUAL "Fuzz")
  find_program(VARNWICK_LLD ld.lld)
  if(VARNWICK_LLD)
    add_link_options(-fuse-ld=lld -Wl,--threads=1)
  endif()
endif()
# Their static libraries are thin archives: an archive names its objects instead of holding a second
# copy of them, which saves the build folders' disk some hundreds of megabytes. Both archivers (GNU
# ar and llvm-ar) write the symbol index as they create or append, so ranlib is not run after them.
if(VARNWICK_TSAN_BUILD OR CMAKE_BUILD_TYPE STREQUAL "test" OR CMAKE_BUILD_TYPE STREQUAL "Fuzz")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "")
  endforeach()
endif()
# The test build's programs are not position independent: a position-independent one makes the
# loader patch some 600000 addresses in every test process before its first test runs.
if(CMAKE_BUILD_TYPE STREQUAL "test")
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
# Every program of the test build carries its sanitizer defaults (cmake/sanitizer_defaults.c).
if(CMAKE_BUILD_TYPE STREQUAL "test")
  add_library(varnwick_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.c)
  link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:varnwick_sanitizer_defaults>)
endif()
# The Release build (the program players run and the package holds) is hardened as Debian builds
# its packages: checked string and memory functions, stack protection, a relocation table made
# read-only and bound at start-up, and position-independent programs. Nothing outside the program
# replaces its functions, so the libraries' position-independent code is optimised as the
# program's own (inlined across their public functions). A position-independent program's own
# addresses (some 15000 in the game's: its tables of virtual functions and of pointers) are
# relocated at every start; where the linker can, it packs them into a bitmap of a few KB that
# the loader reads instead of a relocation record of 24 bytes each.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                      -fno-semantic-interposition)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VARNWICK_LINKER_PACKS_RELOCATIONS)
  if(VARNWICK_LINKER_PACKS_RELOCATIONS)
    add_link_options(-Wl,-z,pack-relative-relocs)
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
endif()

# Fuzz: clang with libFuzzer instrumentation; the fuzz targets link the fuzzer driver. Line tables
# (-g1) are what a crash's report needs to name file and line. The build's flags are the test
# build's; the fuzzer's coverage instrumentation (-fsanitize=fuzzer-no-link) is added to the code
# the fuzz targets feed their input through (see varnwick_fuzz_coverage below), and the rest is
# compiled exactly as the test build compiles it, so that ./test, which makes the test build
# first, finds those objects in the compiler cache instead of compiling them again.
set(VARNWICK_FUZZ_FLAGS "-O1 -g1 -fno-omit-frame-pointer ${VARNWICK_SANITIZE}")
set(CMAKE_C_FLAGS_FUZZ "${VARNWICK_FUZZ_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_FUZZ "${VARNWICK_FUZZ_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "" FORCE)

add_compile_options(-Wall -Wextra)

# Unity builds: in the test, tsan and Fuzz builds every library and program compiles its sources in
# batches of VARNWICK_UNITY_BATCH_SIZE files, one compiler run a batch, so the headers its files
# share are read, and their inline code compiled, once a batch instead of once a file. The files
# of one target keep their private names distinct; a file that cannot share a batch at all is
# listed in cmake/UnityExclude.cmake and compiled alone.
# Batches of 16 compile the targets of more than 8 files in about a quarter less processor time
# than batches of 8 (most of a unit's time goes to the headers its files share); the largest unit
# takes about a seventh longer, so a build on two processors, whose time is mostly the sum of its
# units, still ends sooner.
# -DVARNWICK_UNITY=OFF compiles file by file (quicker rebuilds after editing one file).
if(CMAKE_BUILD_TYPE MATCHES "^(test|tsan|Fuzz)$")
  set(unity_default ON)
else()
  set(unity_default OFF)
endif()
option(VARNWICK_UNITY "Compile each target's sources in batches (unity build)" ${unity_default})
set(VARNWICK_UNITY_BATCH_SIZE 16 CACHE STRING "Source files a unity batch holds")
if(VARNWICK_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VARNWICK_UNITY_BATCH_SIZE})
  include(${CMAKE_CURRENT_LIST_DIR}/UnityExclude.cmake)
  # Marks the listed files in every folder of the build once all folders are read.
  function(varnwick_unity_exclude_in dir files)
    set_source_files_properties(${files} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      varnwick_unity_exclude_in(${sub} "${files}")
    endforeach()
  endfunction()
  function(varnwick_unity_exclude)
    set(files)
    foreach(pattern IN LISTS VARNWICK_UNITY_EXCLUDE)
      file(GLOB matched ${CMAKE_SOURCE_DIR}/${pattern})
      list(APPEND files ${matched})
    endforeach()
    if(files)
      varnwick_unity_exclude_in(${CMAKE_SOURCE_DIR} "${files}")
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnwick_unity_exclude)
endif()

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

# The libraries of the game's rules, screens and controls, of the application layers around them,
# and those whose work the tests hardly wait for (resource bookkeeping, fonts' descriptions, the
# sound managers, the 3D animations' records and the level tool's players: each about a thousandth
# of a game run's processor time or less), are compiled without optimisation in the test build
# (the sanitizers stay on): -O1 under the sanitizers costs about twice the compile time there and
# would win the tests less than that. The libraries the tests spend their time in (pixels,
# rasterising, decoding, parsing, the device, the files and archives below them) keep -O1, or the
# tests running through them would take longer.
set(VARNWICK_TEST_PLAIN_DIRS
  base/resources
  engine/app
  engine/font
  engine/media
  engine/widgets
  framework/a3d
  framework/app
  framework/gui
  framework/net
  framework/property_wnd
  framework/screens
  game
  tools/varnwick-level
)
function(varnwick_plain_code_options target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "test")
    return()
  endif()
  file(RELATIVE_PATH dir ${VARNWICK_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(plain IN LISTS VARNWICK_TEST_PLAIN_DIRS)
    if(dir STREQUAL plain OR dir MATCHES "^${plain}/")
      target_compile_options(${target} PRIVATE -O0)
      return()
    endif()
  endforeach()
endfunction()

# The fuzz build's instrumentation, once every folder is read: the fuzz targets themselves and every
# library a fuzz target includes a header of, or that decodes, parses or draws (the folders the test
# build keeps at -O1), get the fuzzer's coverage; the libraries of the game's rules, screens and
# application layers that no fuzz target reads input through are only linked, and are compiled as
# in the test build (-O0, no coverage).
# With -DVARNWICK_FUZZ_LIBRARY_COVERAGE=OFF nothing gets the coverage and everything, the fuzz
# targets' own files too, is compiled exactly as the test build compiles it: ./test builds the fuzz
# build so, to see every target build and link as a fuzzer, where its test build is not compiled
# with clang (a clang test build links the libFuzzer programs itself); a fuzzing campaign wants the
# default.
option(VARNWICK_FUZZ_LIBRARY_COVERAGE "Fuzz build: libFuzzer coverage in the libraries the fuzz targets read input through" ON)
if(CMAKE_BUILD_TYPE STREQUAL "Fuzz")
  function(varnwick_fuzz_coverage_in dir fuzzed)
    file(RELATIVE_PATH rel ${VARNWICK_ROOT} ${dir})
    set(plain FALSE)
    foreach(plain_dir IN LISTS VARNWICK_TEST_PLAIN_DIRS)
      if(rel STREQUAL plain_dir OR rel MATCHES "^${plain_dir}/")
        set(plain TRUE)
      endif()
    endforeach()
    set(covered TRUE)
    if(NOT VARNWICK_FUZZ_LIBRARY_COVERAGE AND NOT rel STREQUAL "fuzz")
      set(covered FALSE)
    elseif(rel IN_LIST fuzzed)
      set(plain FALSE)
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      if(plain)
        set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -O0)
      elseif(covered AND VARNWICK_FUZZ_LIBRARY_COVERAGE)
        set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
      elseif(covered)
        # Built to be seen building and linking as fuzzers, not to fuzz with: compiled as the test
        # build compiles its replay of them, without coverage.
        set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -O0 -g0)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      varnwick_fuzz_coverage_in(${sub} "${fuzzed}")
    endforeach()
  endfunction()
  function(varnwick_fuzz_coverage)
    # The folders whose headers the fuzz targets include ("game/core/..." names game/core).
    file(GLOB fuzz_files ${VARNWICK_ROOT}/fuzz/*.cpp ${VARNWICK_ROOT}/fuzz/*.h)
    set(fuzzed)
    foreach(file IN LISTS fuzz_files)
      file(STRINGS ${file} includes REGEX "^#include \"[A-Za-z0-9_-]+/[A-Za-z0-9_-]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([A-Za-z0-9_-]+/[A-Za-z0-9_-]+)/.*" "\\1" folder "${line}")
        list(APPEND fuzzed ${folder})
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES fuzzed)
    varnwick_fuzz_coverage_in(${CMAKE_SOURCE_DIR} "${fuzzed}")
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL varnwick_fuzz_coverage)
endif()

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
# too (a front end with its back-end drivers in window/sdl/, window/headless/ and so on). Headers are
# included from the repository root: "platform/time.h", "base/foundation/log.h",
# "engine/app/LarkAppBase.h", "game/core/session.h".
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
    varnwick_plain_code_options(${name})
  else()
    # Headers only so far.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${VARNWICK_ROOT})
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY VARNWICK_LIBRARIES ${name})
endfunction()

# The rasteriser's files (platform/d3d9/raster/) without the sanitizers, for the programs of the
# test build that play the game for minutes: the game program, which the end to end's runs, the
# screen checks and the install test play, the end to end's test program, which plays it in its own
# process too, and the benchmarks of levels and sessions. A game run draws every frame and spends
# about a third of its processor time in the rasteriser, the sanitizers' checks of every pixel read
# and written the larger part of it: without them there the campaign's headless run costs about a
# sixth less. The rasteriser's own tests (tests/platform: its kernels, spans, frames and worker
# pool) and every other program keep the library's sanitized objects. Linked as objects ahead of
# the library, these stand for its members of the same files, which the linker then leaves out.
# They are the platform library's own files, compiled as its other copy is (-O2, alone, not in a
# unity batch), made once, by the first program that asks; other builds link nothing more.
function(varnwick_unsanitized_rasteriser target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "test" OR NOT TARGET varnwick_platform)
    return()
  endif()
  set(objects varnwick_platform_raster_unsanitized)
  if(NOT TARGET ${objects})
    set(raster ${VARNWICK_ROOT}/platform/d3d9/raster)
    add_library(${objects} OBJECT ${raster}/raster.cpp ${raster}/pixels.cpp ${raster}/kernels.cpp)
    target_link_libraries(${objects} PRIVATE varnwick_platform)
    target_compile_options(${objects} PRIVATE -O2 -fno-sanitize=all)
    set_target_properties(${objects} PROPERTIES UNITY_BUILD OFF)
  endif()
  target_link_libraries(${target} PRIVATE ${objects})
endfunction()

# GoogleTest (with the standard headers it brings), precompiled once for every test program
# (they share the flags, so one header serves them all). Kept to GoogleTest alone: under the
# sanitizers a larger header costs more to load into every unit than it saves in parsing.
function(varnwick_test_pch)
  if(TARGET varnwick_test_pch)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/varnwick_test_pch.cpp "// The precompiled header's own unit.\n")
  add_library(varnwick_test_pch OBJECT ${CMAKE_BINARY_DIR}/varnwick_test_pch.cpp)
  target_link_libraries(varnwick_test_pch PRIVATE GTest::gtest)
  target_compile_definitions(varnwick_test_pch PRIVATE
      VARNWICK_SOURCE_DIR="${VARNWICK_ROOT}"
      VARNWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_precompile_headers(varnwick_test_pch PRIVATE <gtest/gtest.h>)
  varnwick_test_code_options(varnwick_test_pch)
endfunction()

# Test code itself is compiled without optimisation and without line tables in the sanitizer
# builds: the code under test (the libraries) keeps its flags, so reports still name its lines,
# and a failed expectation names its own file and line anyway; a test unit then compiles in
# well under half the time. The precompiled header gets the same options, or the compiler would
# not use it.
function(varnwick_test_code_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "test" OR CMAKE_BUILD_TYPE STREQUAL "tsan")
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
endfunction()

# The programs of a folder (their own sources, not the libraries they link) compiled as test code
# is: the sanitizer builds only build the benchmarks, to keep them building, and the fuzz targets'
# replays do little besides calling the readers.
function(varnwick_folder_as_test_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "OBJECT_LIBRARY")
      varnwick_test_code_options(${target})
    endif()
  endforeach()
endfunction()

# The test programs' shared entry point (tests/support/test_main.cpp), built once.
function(varnwick_test_main)
  if(TARGET varnwick_test_main)
    return()
  endif()
  add_library(varnwick_test_main OBJECT ${VARNWICK_ROOT}/tests/support/test_main.cpp)
  target_include_directories(varnwick_test_main PRIVATE ${VARNWICK_ROOT})
  target_link_libraries(varnwick_test_main PRIVATE GTest::gtest GTest::gmock)
  varnwick_test_code_options(varnwick_test_main)
endfunction()

# varnwick_test(NAME LABEL label [DEPS targets...] [TSAN files...] [ALONE suites...] [PROPERTIES file])
# One GoogleTest program of every .cpp file in the current folder; its test suites are registered
# with CTest under the label as one test "<program>" that runs them in one process, but for the
# ALONE suites, each a test "<program>.<Suite>" in a process of its own (cmake/TestSuites.cmake):
# a suite that may skip (so that a skip is reported as the suite's, not hiding the program's
# passes) or that needs a process the other suites have not used. Tests find the checkout through
# VARNWICK_SOURCE_DIR and run headless. In the tsan build only the TSAN files are built (all
# when none are named) and the label is "tsan". The PROPERTIES file (in the current folder) gives
# suites or their tests CTest properties, a time limit, or a CTest test for each of a suite's
# tests (see cmake/TestSuites.cmake).
function(varnwick_test name)
  cmake_parse_arguments(ARG "" "LABEL;PROPERTIES" "DEPS;TSAN;ALONE" ${ARGN})
  find_package(GTest REQUIRED)
  if(VARNWICK_TSAN_BUILD AND ARG_TSAN)
    list(TRANSFORM ARG_TSAN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    varnwick_glob(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  varnwick_test_main()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} varnwick_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      VARNWICK_SOURCE_DIR="${VARNWICK_ROOT}"
      VARNWICK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  varnwick_test_pch()
  target_precompile_headers(${name} REUSE_FROM varnwick_test_pch)
  varnwick_test_code_options(${name})
  if(VARNWICK_TSAN_BUILD)
    set(labels tsan)
    set(environment "VARNWICK_HEADLESS=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  else()
    set(labels ${ARG_LABEL})
    set(environment "VARNWICK_HEADLESS=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set(properties "")
  if(ARG_PROPERTIES AND NOT VARNWICK_TSAN_BUILD)
    set(properties ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_PROPERTIES})
  endif()
  # The suites are read from the program when CTest runs, so a rebuilt program needs no new
  # configuration.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(VARNWICK_SUITES_EXE [==[$<TARGET_FILE:${name}>]==])
set(VARNWICK_SUITES_NAME [==[${name}]==])
set(VARNWICK_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VARNWICK_SUITES_LABELS [==[${labels}]==])
set(VARNWICK_SUITES_ENVIRONMENT [==[${environment}]==])
set(VARNWICK_SUITES_SKIP_CODE 77)
set(VARNWICK_SUITES_PROPERTIES [==[${properties}]==])
set(VARNWICK_SUITES_ALONE [==[${ARG_ALONE}]==])
include([==[${VARNWICK_ROOT}/cmake/TestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Every library built so far, for programs (benchmarks, fuzz targets, tools) that may
# touch any of them; static linking keeps only what they use.
function(varnwick_all_libraries out)
  get_property(libs GLOBAL PROPERTY VARNWICK_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# The codec libraries opened at their first use.
include(${CMAKE_CURRENT_LIST_DIR}/OpenedLibraries.cmake)
