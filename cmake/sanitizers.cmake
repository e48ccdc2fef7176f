# Interface target that switches on AddressSanitizer and UndefinedBehaviorSanitizer
# for every target linking it, when ZEKLOR_SANITIZE is set.
add_library(zeklor_sanitizers INTERFACE)
if(ZEKLOR_SANITIZE)
  target_compile_options(zeklor_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zeklor_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
