# What CTest knows of the game end to end's tests (included by cmake/TestSuites.cmake for each
# suite and, where `split` is set, each of its tests; `suite` and `case` name them).
#
# - Each script is recorded once, by Recording_<script>, the fixture its other tests require, so
#   that CTest runs it first; its high cost starts it early in a parallel run.
# - The kill tests' plays of the scripts are made once, by KillPlays (each play a CTest test of its
#   own), the fixture the kill tests require, so that CTest runs it first; its high cost starts it
#   early in a parallel run.
# - Every long test is a CTest test of its own, so that CTest spreads them over the processors:
#   ScriptedPlay's replay and real-window run, KillWhilePlaying's three plays.
# - The long runs have a limit of half an hour: a run at the pace of a loaded two-processor machine
#   takes many times its quiet time. The tests' own waits end a tenth earlier, saying where they were,
#   and a program that hangs is found within minutes by its progress.
# - The day nobody is served (UnservedDay) plays a whole day to its customers' longest patience:
#   a CTest test of its own, with the long runs' limit.
# - The real-window runs under load pin the game to two processors each and keep it from them in
#   slices: CTest counts the two, so that on a small machine they do not start beside everything.
if(suite MATCHES "^Recording_(.+)$")
  set(timeout 1800)
  set(properties FIXTURES_SETUP e2e_recording_${CMAKE_MATCH_1} COST 1000)
elseif(suite MATCHES "^ScriptedPlay_(.+)$")
  set(split TRUE)
  set(timeout 1800)
  set(properties FIXTURES_REQUIRED e2e_recording_${CMAKE_MATCH_1} COST 500)
elseif(suite MATCHES "^ClicksUnderLoad_(.+)$")
  set(timeout 1800)
  set(properties FIXTURES_REQUIRED e2e_recording_${CMAKE_MATCH_1} PROCESSORS 2 COST 500)
elseif(suite STREQUAL "UnservedDay")
  set(timeout 1800)
  set(properties COST 500)
elseif(suite STREQUAL "KillPlays")
  set(split TRUE)
  set(timeout 1800)
  set(properties FIXTURES_SETUP e2e_kill_plays COST 1000)
elseif(suite STREQUAL "KillWhilePlaying")
  set(split TRUE)
  set(timeout 1800)
  set(properties FIXTURES_REQUIRED e2e_kill_plays COST 500)
elseif(suite STREQUAL "KillHarnessRules")
  set(timeout 1800)
  set(properties FIXTURES_REQUIRED e2e_kill_plays)
endif()
