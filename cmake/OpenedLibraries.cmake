# The image and sound codec libraries the program opens at their first use (platform/
# shared_library.h) instead of linking them: a start that shows no such file neither maps nor
# relocates them. The code that opens one compiles against its headers and gets its file name (the
# soname of the library built against, so that the headers and the library opened agree); the
# Debian package depends on the packages that hold them.
find_package(PkgConfig REQUIRED)

# Their pkg-config modules.
set(VARNWICK_OPENED_LIBRARIES vpx libjpeg libwebp libopenjp2 libopenmpt libmpg123 vorbisfile)

# The module's library file (its first library) and its soname in <prefix>_FILE and
# <prefix>_SONAME, beside what pkg_check_modules(<prefix>) sets.
function(varnwick_opened_library prefix module)
  pkg_check_modules(${prefix} REQUIRED QUIET ${module})
  list(GET ${prefix}_LINK_LIBRARIES 0 file)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT dynamic MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "${module}: no soname found in ${file}")
  endif()
  set(${prefix}_FILE "${file}" PARENT_SCOPE)
  set(${prefix}_SONAME "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_INCLUDE_DIRS "${${prefix}_INCLUDE_DIRS}" PARENT_SCOPE)
  set(${prefix}_VERSION "${${prefix}_VERSION}" PARENT_SCOPE)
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
# packaged one); empty where dpkg does not know the files.
function(varnwick_opened_library_depends out)
  set(depends)
  foreach(module IN LISTS VARNWICK_OPENED_LIBRARIES)
    string(MAKE_C_IDENTIFIER "${module}" id)
    string(TOUPPER "${id}" id)
    set(opened VARNWICK_OPENED_${id})
    varnwick_opened_library(${opened} ${module})
    get_filename_component(folder "${${opened}_FILE}" DIRECTORY)
    file(REAL_PATH "${folder}/${${opened}_SONAME}" library)
    execute_process(COMMAND dpkg-query -S "${library}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET)
    string(REGEX MATCH "^[0-9.]*[0-9]" version "${${opened}_VERSION}")
    if(status EQUAL 0 AND owner MATCHES "^([^:,]+)")
      list(APPEND depends "${CMAKE_MATCH_1} (>= ${version})")
    endif()
  endforeach()
  list(JOIN depends ", " depends)
  set(${out} "${depends}" PARENT_SCOPE)
endfunction()
