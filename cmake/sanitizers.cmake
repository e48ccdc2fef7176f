# Interface target that switches on AddressSanitizer and UndefinedBehaviorSanitizer
# for every target linking it, when ZEKLOR_SANITIZE is set.
add_library(zeklor_sanitizers INTERFACE)
if(ZEKLOR_SANITIZE)
  target_compile_options(zeklor_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    # g++ 12 reports uninitialised values inside libstdc++ (std::function, std::regex)
    # that only its sanitizer instrumentation makes it believe in.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  target_link_options(zeklor_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# Every executable of the project calls this once.
function(zeklor_executable target)
  target_link_libraries(${target} PRIVATE zeklor_sanitizers)
  if(ZEKLOR_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
  endif()
endfunction()
