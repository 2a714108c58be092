# Fails when a header of the media libraries reaches HEADER: the engine and
# the probe keep theirs inside, so a front end never sees one. The compiler
# lists every header it opens for HEADER, with the include folders of the
# program it belongs to.
#   cmake -DCOMPILER=... -DINCLUDE_DIRS=a;b -DSOURCE_DIR=<project>/src
#         -DHEADER=app/frm_main.h -P media_headers_hidden.cmake
list(REMOVE_DUPLICATES INCLUDE_DIRS)
list(TRANSFORM INCLUDE_DIRS PREPEND "-I")
string(MAKE_C_IDENTIFIER "${HEADER}" source_name)
set(source "${CMAKE_CURRENT_BINARY_DIR}/${source_name}_alone.cpp")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -H ${INCLUDE_DIRS} "${source}"
  RESULT_VARIABLE failed
  ERROR_VARIABLE opened)
if(failed)
  message(FATAL_ERROR "${HEADER} does not compile on its own:\n${opened}")
endif()
string(REGEX MATCH "/lib(av|sw)[a-z]*/" leaked "${opened}")
if(leaked)
  # The project's headers and the libraries' headers, in the order opened:
  # the way each library header came in.
  string(REGEX MATCHALL "[^\n]*(${SOURCE_DIR}/|/lib(av|sw)[a-z]*/)[^\n]*" chain "${opened}")
  list(JOIN chain "\n" listed)
  message(FATAL_ERROR "${HEADER} opens media library headers:\n${listed}")
endif()
message(STATUS "${HEADER} opens no media library header")
