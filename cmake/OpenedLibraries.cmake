# The image and sound codec libraries the program opens at their first use (platform/
# shared_library.h) instead of linking them: a start that shows no such file neither maps nor
# relocates them. The code that opens one compiles against its headers and gets its file name (the
# soname of the library built against, so that the headers and the library opened agree); the
# Debian package depends on the packages that hold them.
find_package(PkgConfig REQUIRED)

# Their pkg-config modules.
set(VARNWICK_OPENED_LIBRARIES vpx libjpeg libwebp libopenjp2 libopenmpt libmpg123 vorbisfile)

# The module's library file (its first library) and its soname in <prefix>_FILE and
# <prefix>_SONAME, its header folders and version in <prefix>_INCLUDE_DIRS and <prefix>_VERSION.
# Each module is looked up once a configuration (pkg-config and objdump are started for it the
# first time only): the package's dependencies and every library opening it ask again.
function(varnwick_opened_library prefix module)
  get_property(known GLOBAL PROPERTY VARNWICK_OPENED_${module}_FILE SET)
  if(NOT known)
    string(MAKE_C_IDENTIFIER "${module}" id)
    string(TOUPPER "${id}" id)
    set(found VARNWICK_OPENED_${id})
    pkg_check_modules(${found} REQUIRED QUIET ${module})
    list(GET ${found}_LINK_LIBRARIES 0 file)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT dynamic MATCHES "SONAME +([^\n ]+)")
      message(FATAL_ERROR "${module}: no soname found in ${file}")
    endif()
    set_property(GLOBAL PROPERTY VARNWICK_OPENED_${module}_FILE "${file}")
    set_property(GLOBAL PROPERTY VARNWICK_OPENED_${module}_SONAME "${CMAKE_MATCH_1}")
    set_property(GLOBAL PROPERTY VARNWICK_OPENED_${module}_INCLUDE_DIRS "${${found}_INCLUDE_DIRS}")
    set_property(GLOBAL PROPERTY VARNWICK_OPENED_${module}_VERSION "${${found}_VERSION}")
  endif()
  foreach(item FILE SONAME INCLUDE_DIRS VERSION)
    get_property(value GLOBAL PROPERTY VARNWICK_OPENED_${module}_${item})
    set(${prefix}_${item} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

# varnwick_opened_libraries(<target> <module>...): the target's sources include the modules'
# headers and know each library's file name as VARNWICK_SONAME_<MODULE> ("libopenjp2" gives
# VARNWICK_SONAME_LIBOPENJP2="libopenjp2.so.7").
function(varnwick_opened_libraries target)
  foreach(module IN LISTS ARGN)
    if(NOT module IN_LIST VARNWICK_OPENED_LIBRARIES)
      message(FATAL_ERROR "${module} is not among VARNWICK_OPENED_LIBRARIES: the package would not depend on it")
    endif()
    string(MAKE_C_IDENTIFIER "${module}" id)
    string(TOUPPER "${id}" id)
    varnwick_opened_library(VARNWICK_OPENED_${id} ${module})
    target_include_directories(${target} PRIVATE ${VARNWICK_OPENED_${id}_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE VARNWICK_SONAME_${id}="${VARNWICK_OPENED_${id}_SONAME}")
  endforeach()
endfunction()

# The Debian package dependencies on the libraries, each at least at the version built against
# (its leading numbers: pkg-config versions may carry a suffix Debian's order would put above the
# packaged one); empty where dpkg does not know the files. One dpkg-query answers for all the
# files, a line each ("package: /path") for those it knows.
function(varnwick_opened_library_depends out)
  set(libraries)
  foreach(module IN LISTS VARNWICK_OPENED_LIBRARIES)
    varnwick_opened_library(opened ${module})
    get_filename_component(folder "${opened_FILE}" DIRECTORY)
    file(REAL_PATH "${folder}/${opened_SONAME}" library)
    list(APPEND libraries "${library}")
    string(REGEX MATCH "^[0-9.]*[0-9]" version_${module} "${opened_VERSION}")
    set(library_${module} "${library}")
  endforeach()
  execute_process(COMMAND dpkg-query -S ${libraries} OUTPUT_VARIABLE owners ERROR_QUIET)
  string(REPLACE "\n" ";" owners "${owners}")
  set(depends)
  foreach(module IN LISTS VARNWICK_OPENED_LIBRARIES)
    set(ending ": ${library_${module}}")
    string(LENGTH "${ending}" ending_length)
    foreach(line IN LISTS owners)
      string(LENGTH "${line}" length)
      math(EXPR start "${length} - ${ending_length}")
      if(start GREATER 0)
        string(SUBSTRING "${line}" ${start} -1 tail)
        if(tail STREQUAL ending AND line MATCHES "^([^:,]+)")
          list(APPEND depends "${CMAKE_MATCH_1} (>= ${version_${module}})")
          break()
        endif()
      endif()
    endforeach()
  endforeach()
  list(JOIN depends ", " depends)
  set(${out} "${depends}" PARENT_SCOPE)
endfunction()
