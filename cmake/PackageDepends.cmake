# The Debian package's dependencies on the shared libraries its programs link, found by
# dpkg-shlibdeps (run by CPack once the files are staged, before the package is made).
#
# CPack's own scan (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) starts `file` once for every staged file to
# find the programs, a thousand processes for the game's data; the package's programs are known,
# so only they are handed to dpkg-shlibdeps.
set(programs games/varnwick lib/varnwick/varnwick-reporter)
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(found)
foreach(program IN LISTS programs)
  if(EXISTS "${staged}/${program}")
    list(APPEND found "${staged}/${program}")
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "PackageDepends: none of ${programs} is staged under ${staged}")
endif()
# dpkg-shlibdeps reads the source package's control file: an empty one will do.
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/debian")
file(TOUCH "${CPACK_TEMPORARY_DIRECTORY}/debian/control")
execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -O ${found}
                WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${CPACK_TEMPORARY_DIRECTORY}/debian")
if(NOT status EQUAL 0 OR NOT output MATCHES "shlibs:Depends=")
  message(FATAL_ERROR "PackageDepends: dpkg-shlibdeps ${found}: ${errors}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=" "" depends "${output}")
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
endif()
