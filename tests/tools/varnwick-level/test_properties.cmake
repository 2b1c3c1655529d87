# What CTest knows of the level tool's tests (included by cmake/TestSuites.cmake for each suite
# and, where `split` is set, each of its tests; `suite` and `case` name them).
#
# - The days played at human speed take many seconds of processor time each, which a loaded machine
#   stretches to many times that on the wall clock. Each seed's days (Seeds/FirstDaysOfSeed, and
#   Seeds/HumanPlayerDay for each kind of player) are played by a CTest test of their own, in a
#   process of its own, so that CTest spreads them over the processors and each has its own time.
#   They keep the days they played, the fixtures that the tests over the table of seeds
#   (FirstDays, HumanPlayer) require, so that CTest runs them first; those read the kept days and
#   play only the one day that shows one seed gives one play.
# - Their limit is half an hour; their own waits judge the days' processes by the time they had and
#   end a tenth earlier, saying which day of which seed they waited for.
if(suite STREQUAL "Seeds/FirstDaysOfSeed")
  set(split TRUE)
  set(timeout 1800)
  set(properties FIXTURES_SETUP varnwick_level_first_days COST 300)
elseif(suite STREQUAL "Seeds/HumanPlayerDay")
  set(split TRUE)
  set(timeout 1800)
  set(properties FIXTURES_SETUP varnwick_level_human_days COST 100)
elseif(suite STREQUAL "FirstDays")
  set(timeout 1800)
  set(properties FIXTURES_REQUIRED varnwick_level_first_days)
elseif(suite STREQUAL "HumanPlayer")
  set(timeout 1800)
  set(properties FIXTURES_REQUIRED varnwick_level_human_days)
endif()
