# Writes the game's manual page from its template and the options the program itself lists:
#   cmake -DPROGRAM=<varnwick> -DTEMPLATE=<varnwick.6.in> -DOUTPUT=<varnwick.6.in>
#         -DVERSION=<version> -P ManPage.cmake
# The output keeps @VARNWICK_FILES_DIR@ and @VARNWICK_MAN_DATE@ for the install rule to fill
# (cmake/InstallManPage.cmake). Every option line of "varnwick --help" ("  -x, --long ARG   text", continued on lines indented
# to the text) becomes one tagged paragraph of the OPTIONS section, so the page lists exactly the
# options the program takes.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# Text for roff: backslashes and hyphens escaped, no line starting with a control character.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One list element a line: the text's own semicolons and brackets (which would split or join list
# elements) stand in for themselves as placeholders until the text is written.
string(REPLACE ";" "<semicolon>" usage "${usage}")
string(REPLACE "[" "<open>" usage "${usage}")
string(REPLACE "]" "<close>" usage "${usage}")
string(REPLACE "\n" ";" lines "${usage}")
set(options "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  (-[^ ].*[^ ]) [ ]+([^ ].*)$")
    # "  --script FILE       text": the option in bold, its argument words (capitals) in italics.
    roff_text("${CMAKE_MATCH_1}" name)
    roff_text("${CMAKE_MATCH_2}" text)
    string(REGEX REPLACE "([A-Z]+)" "\\\\fI\\1\\\\fB" name "${name}")
    string(APPEND options ".TP\n\\fB${name}\\fR\n${text}\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^      [ ]+([^ ].*)$" AND count GREATER 0)
    roff_text("${CMAKE_MATCH_1}" text)
    string(APPEND options "${text}\n")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help lists no options")
endif()

set(VARNWICK_VERSION "${VERSION}")
set(VARNWICK_FILES_DIR "@VARNWICK_FILES_DIR@")
set(VARNWICK_MAN_DATE "@VARNWICK_MAN_DATE@")
string(REGEX REPLACE "\n$" "" options "${options}")
string(REPLACE "<semicolon>" ";" options "${options}")
string(REPLACE "<open>" "[" options "${options}")
string(REPLACE "<close>" "]" VARNWICK_MAN_OPTIONS "${options}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
