# The install rule's step for the manual page (included by the install script): the page written
# from "varnwick --help" (VARNWICK_MAN_TEMPLATE) gets the folder of the game's files under the
# prefix it is installed under and its date, and goes compressed (gzip -9n: no name, no time) to
# VARNWICK_MAN_DESTINATION under the prefix, as varnwick.6.gz.
#
# The date is that of the sources, so that the same sources give the same page: SOURCE_DATE_EPOCH
# when it is set, else the last commit's date, else (sources without their history) the release
# date VARNWICK_RELEASE_DATE.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${VARNWICK_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP VARNWICK_MAN_DATE "%Y-%m-%d" UTC)
elseif(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  string(TIMESTAMP VARNWICK_MAN_DATE "%Y-%m-%d" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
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
