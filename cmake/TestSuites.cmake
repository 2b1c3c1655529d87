# Run by CTest (a test include file, see varnwick_test): registers the tests of a test program,
# read from the program's own list at test time. The suites run together in one process, the CTest
# test "<program>": a process under the sanitizers costs about half a CPU-second before its first
# test runs, which one process per suite would pay some five hundred times. Each suite starts
# in folders of its own (tests/support/test_main.cpp).
#
# In: VARNWICK_SUITES_EXE, VARNWICK_SUITES_NAME (the program's name, prefix of every test),
# VARNWICK_SUITES_DIR (working folder), VARNWICK_SUITES_LABELS, VARNWICK_SUITES_ENVIRONMENT,
# VARNWICK_SUITES_SKIP_CODE (the exit code of a run that skipped tests and failed none),
# VARNWICK_SUITES_ALONE (the suites that are CTest tests of their own, "<program>.<Suite>") and
# VARNWICK_SUITES_PROPERTIES: empty, or a file of the test folder included once for each suite
# (`suite` set, `case` empty) and, when it set `split` to TRUE there, once for each of the suite's
# tests (`case` set), each of which then is a CTest test of its own ("<program>.<Suite>.<Test>").
# It may set `alone` to TRUE (the suite is a CTest test of its own, "<program>.<Suite>", in a
# process of its own), `timeout` (seconds: the TIMEOUT property, also handed to the test as
# VARNWICK_TEST_TIMEOUT so that its own waits end first and say where it was) and `properties`
# (more set_tests_properties pairs: PROCESSORS, COST, FIXTURES_SETUP, ...); a suite given a time
# limit or properties is a test of its own too.
#
# A disabled suite or test (GoogleTest's rule: its name, or the part after a "/" in it, begins with
# "DISABLED_") is a CTest test of its own that is disabled, "<program>.<Suite>" or
# "<program>.<Suite>.<Test>": CTest shows it as "Not Run (Disabled)" and names it among the tests
# that did not run, so a case switched off is seen in every run's output instead of dropping out
# of it. Its command runs it anyway (--gtest_also_run_disabled_tests) for whoever runs it by hand.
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

# The time limit of a test whose folder gives it none: the one `./test` gives such tests.
set(VARNWICK_SUITES_DEFAULT_TIMEOUT 600)

# Registers one test running the filter, with the properties the folder's file gave it. Every test
# has a time limit, also handed to it as VARNWICK_TEST_TIMEOUT, so that each of its waits gives up
# before CTest ends it, saying what it waited for.
function(varnwick_suites_add test filter)
  set(environment ${VARNWICK_SUITES_ENVIRONMENT})
  set(more ${properties})
  if(NOT timeout)
    set(timeout ${VARNWICK_SUITES_DEFAULT_TIMEOUT})
  endif()
  list(APPEND environment "VARNWICK_TEST_TIMEOUT=${timeout}")
  list(APPEND more TIMEOUT ${timeout})
  add_test("${test}" "${VARNWICK_SUITES_EXE}" "--gtest_filter=${filter}")
  set_tests_properties("${test}" PROPERTIES
      WORKING_DIRECTORY "${VARNWICK_SUITES_DIR}"
      LABELS "${VARNWICK_SUITES_LABELS}"
      ENVIRONMENT "${environment}"
      SKIP_RETURN_CODE "${VARNWICK_SUITES_SKIP_CODE}"
      ${more})
endfunction()

# What the folder's file says of a suite (`case` empty) or of one of its tests.
macro(varnwick_suites_read_properties)
  set(split FALSE)
  set(alone FALSE)
  set(timeout "")
  set(properties "")
  list(FIND VARNWICK_SUITES_ALONE "${suite}" listed)
  if(NOT listed EQUAL -1)
    set(alone TRUE)
  endif()
  if(VARNWICK_SUITES_PROPERTIES)
    include("${VARNWICK_SUITES_PROPERTIES}")
  endif()
endmacro()

# A suite's line is its name and a dot at the start of the line ("Suite." or
# "Prefix/Suite.  # TypeParam = ..."); its tests follow indented ("  Test" or
# "  Test/0  # GetParam() = ..."). The disabled ones ("Suite" or "Suite.Test") are kept apart.
set(suites "")
set(disabled "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      list(APPEND disabled "${suite}")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(cases_of_${suite} "")
    endif()
  elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( |$)")
    set(case "${CMAKE_MATCH_1}")
    if(case MATCHES "(^|/)DISABLED_")
      list(APPEND disabled "${suite}.${case}")
    else()
      list(APPEND cases_of_${suite} "${case}")
    endif()
  endif()
endforeach()

foreach(name IN LISTS disabled)
  if(name MATCHES "\\.")
    set(filter "${name}")
  else()
    set(filter "${name}.*")
  endif()
  add_test("${VARNWICK_SUITES_NAME}.${name}" "${VARNWICK_SUITES_EXE}" "--gtest_filter=${filter}"
           --gtest_also_run_disabled_tests)
  set_tests_properties("${VARNWICK_SUITES_NAME}.${name}" PROPERTIES
      DISABLED TRUE
      WORKING_DIRECTORY "${VARNWICK_SUITES_DIR}"
      LABELS "${VARNWICK_SUITES_LABELS}"
      ENVIRONMENT "${VARNWICK_SUITES_ENVIRONMENT}")
endforeach()

set(together "")
foreach(suite IN LISTS suites)
  set(case "")
  varnwick_suites_read_properties()
  if(NOT split AND NOT alone AND timeout STREQUAL "" AND properties STREQUAL "")
    list(APPEND together "${suite}.*")
    continue()
  endif()
  if(NOT split)
    varnwick_suites_add("${VARNWICK_SUITES_NAME}.${suite}" "${suite}.*")
    continue()
  endif()
  foreach(case IN LISTS cases_of_${suite})
    varnwick_suites_read_properties()
    varnwick_suites_add("${VARNWICK_SUITES_NAME}.${suite}.${case}" "${suite}.${case}")
  endforeach()
endforeach()
if(together)
  set(timeout "")
  set(properties "")
  list(JOIN together ":" filter)
  varnwick_suites_add("${VARNWICK_SUITES_NAME}" "${filter}")
endif()
