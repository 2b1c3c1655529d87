# The date of the sources, for what the install and the package write that must come out the same
# from the same sources (the manual page's date, the package's file times): SOURCE_DATE_EPOCH when
# it is set and not empty, else the last commit's date. Included with VARNWICK_SOURCE_DIR set; sets
# VARNWICK_SOURCES_EPOCH to seconds since 1970 (UTC), empty for sources without their history.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(VARNWICK_SOURCES_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${VARNWICK_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE VARNWICK_SOURCES_EPOCH RESULT_VARIABLE sources_date_status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT sources_date_status EQUAL 0 OR NOT VARNWICK_SOURCES_EPOCH MATCHES "^[0-9]+$")
    set(VARNWICK_SOURCES_EPOCH "")
  endif()
endif()
