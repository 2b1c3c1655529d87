# Source files compiled on their own in the unity builds (see "Unity builds" in Varnwick.cmake),
# one path from the repository root a line; a glob pattern names several. A file's private names
# (an unnamed namespace, a static function, a macro, a using-declaration) are seen by the files
# after it in its batch, so within one library or test program they are kept distinct: two files
# of one target never define the same private name, and any split into batches compiles. A file
# belongs here only when it cannot share a batch at all; each entry says why.
set(VARNWICK_UNITY_EXCLUDE
  # Includes the X headers, whose macros (None, Bool, Status, Window) would rename what the files
  # after it in a batch declare.
  platform/window/sdl/x11_errors.cpp
)
