# Interface target carrying the project's warning policy: every warning is an error.
add_library(zeklor_warnings INTERFACE)
target_compile_options(zeklor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wformat=2 -Wno-format-nonliteral -Wold-style-cast -Werror)
