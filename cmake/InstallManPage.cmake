# The install rule's step for the manual page (included by the install script): the page written
# from "varnwick --help" (VARNWICK_MAN_TEMPLATE) gets the folder of the game's files under the
# prefix it is installed under and its date, and goes compressed (gzip -9n: no name, no time) to
# VARNWICK_MAN_DESTINATION under the prefix, as varnwick.6.gz.
#
# The date is that of the sources, so that the same sources give the same page (SourcesDate.cmake),
# else (sources without their history) the release date VARNWICK_RELEASE_DATE.
include("${CMAKE_CURRENT_LIST_DIR}/SourcesDate.cmake")
if(VARNWICK_SOURCES_EPOCH)
  # string(TIMESTAMP) takes the time from SOURCE_DATE_EPOCH; the variable is then as it was.
  set(given_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${VARNWICK_SOURCES_EPOCH})
  string(TIMESTAMP VARNWICK_MAN_DATE "%Y-%m-%d" UTC)
  if(given_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${given_epoch}")
  endif()
else()
  set(VARNWICK_MAN_DATE "${VARNWICK_RELEASE_DATE}")
endif()

if(IS_ABSOLUTE "${VARNWICK_MAN_FILESDIR}")
  set(VARNWICK_FILES_DIR "${VARNWICK_MAN_FILESDIR}")
else()
  set(VARNWICK_FILES_DIR "${CMAKE_INSTALL_PREFIX}/${VARNWICK_MAN_FILESDIR}")
endif()
# A folder of its own for each prefix, so that two installs from one build never share a file.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
get_filename_component(page_folder "${VARNWICK_MAN_TEMPLATE}" DIRECTORY)
set(page "${page_folder}/man-${prefix_key}/varnwick.6")
configure_file("${VARNWICK_MAN_TEMPLATE}" "${page}" @ONLY)
execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
if(IS_ABSOLUTE "${VARNWICK_MAN_DESTINATION}")
  set(destination "${VARNWICK_MAN_DESTINATION}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${VARNWICK_MAN_DESTINATION}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${page}.gz")
