# Run by CTest (a test include file, see varnwick_test): registers one test per GoogleTest suite
# of a test program, read from the program's own list at test time. A suite runs in one
# process: a process under the sanitizers costs about half a CPU-second before its first test
# runs, which one process per test would pay well over a thousand times.
#
# In: VARNWICK_SUITES_EXE, VARNWICK_SUITES_NAME (the program's name, prefix of every test),
# VARNWICK_SUITES_DIR (working folder), VARNWICK_SUITES_LABELS, VARNWICK_SUITES_ENVIRONMENT,
# VARNWICK_SUITES_SKIP_CODE (the exit code of a run that skipped tests and failed none).
if(NOT EXISTS "${VARNWICK_SUITES_EXE}")
  # Not built: a test that fails by naming the missing program.
  add_test("${VARNWICK_SUITES_NAME}.NOT_BUILT" "${VARNWICK_SUITES_EXE}")
  return()
endif()
execute_process(
    COMMAND "${VARNWICK_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${VARNWICK_SUITES_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${VARNWICK_SUITES_EXE} --gtest_list_tests failed (${result}):\n${output}${errors}")
endif()
string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the start of the line ("Suite." or
  # "Prefix/Suite.  # TypeParam = ..."); the tests follow indented.
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  set(test "${VARNWICK_SUITES_NAME}.${suite}")
  add_test("${test}" "${VARNWICK_SUITES_EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${test}" PROPERTIES
      WORKING_DIRECTORY "${VARNWICK_SUITES_DIR}"
      LABELS "${VARNWICK_SUITES_LABELS}"
      ENVIRONMENT "${VARNWICK_SUITES_ENVIRONMENT}"
      SKIP_RETURN_CODE "${VARNWICK_SUITES_SKIP_CODE}")
endforeach()
