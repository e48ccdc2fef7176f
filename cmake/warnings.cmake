# Interface target carrying the project's warning policy. Warnings are always reported;
# ZEKLOR_WERROR (on in the test command and CI) makes every warning an error, so that a
# user's plain build never stops on a warning a newer or older compiler invents.
option(ZEKLOR_WERROR "Treat warnings as errors" OFF)
add_library(zeklor_warnings INTERFACE)
target_compile_options(zeklor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wformat=2 -Wno-format-nonliteral -Wold-style-cast
  $<$<BOOL:${ZEKLOR_WERROR}>:-Werror>
  # GCC 12 warns falsely of overlapping copies when optimising string concatenations
  # ("P" + std::to_string(n)); reported, but not an error.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict>)
