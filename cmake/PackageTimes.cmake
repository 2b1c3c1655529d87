# The package's file times (run by CPack once the files are staged, before the package is made):
# the sources' date (SourcesDate.cmake), else the release date, never the day of the build. CPack
# dates every entry of the package's archives by SOURCE_DATE_EPOCH, set here for the rest of its
# run, so that the same sources make the same package, byte for byte, wherever and whenever it
# is made.
set(VARNWICK_SOURCE_DIR "${CPACK_VARNWICK_SOURCE_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/SourcesDate.cmake")
if(NOT VARNWICK_SOURCES_EPOCH)
  set(VARNWICK_SOURCES_EPOCH "${CPACK_VARNWICK_RELEASE_EPOCH}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${VARNWICK_SOURCES_EPOCH}")
