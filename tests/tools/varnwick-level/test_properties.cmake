# What CTest knows of the level tool's tests (included by cmake/TestSuites.cmake for each suite;
# `suite` names it).
#
# - The days played at human speed (HumanPlayer, FirstDays) take several minutes of processor time
#   each, in processes of their own, which a loaded machine stretches to many times that on the
#   wall clock. Their limit is half an hour; their own waits judge the processes by the time they
#   had and end a tenth earlier, saying which day of which seed they waited for.
if(suite STREQUAL "HumanPlayer" OR suite STREQUAL "FirstDays")
  set(timeout 1800)
  set(properties COST 500)
endif()
