# What CTest knows of the game program's tests (included by cmake/TestSuites.cmake for each suite;
# `suite` names it).
#
# - GameProgram starts the sanitizer-built game some forty times, under Xvfb too: about two minutes
#   of processor time, which a run on a third or a fifth of a processor stretches to many times that
#   on the wall clock. Its limit is half an hour; its own waits judge the programs by the time they
#   had and end a tenth earlier, saying what they waited for, and a program that hangs is found
#   within minutes by its progress.
if(suite STREQUAL "GameProgram")
  set(timeout 1800)
  set(properties COST 500)
endif()
