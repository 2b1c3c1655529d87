# What CTest knows of the game program's tests (included by cmake/TestSuites.cmake for each suite
# and, where `split` is set, each of its tests; `suite` and `case` name them).
#
# - GameProgram starts the sanitizer-built game some forty times, under Xvfb too: about two minutes
#   of processor time, which a run on a fifth of a processor of a busy machine stretches to more
#   than half an hour on the wall clock. Each of its tests is a CTest test of its own, with a limit
#   of half an hour, so that each has its own time and CTest spreads them over the processors; its
#   waits judge the programs by the time they had and end a tenth earlier, saying what they waited
#   for, and a program that hangs is found within minutes by its progress.
if(suite STREQUAL "GameProgram")
  set(split TRUE)
  set(timeout 1800)
endif()
