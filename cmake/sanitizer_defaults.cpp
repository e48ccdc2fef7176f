// Linked into every executable of a sanitizer build: the sanitizers read these defaults at
// start-up, so plain runs of the binaries (tests, child processes) need no environment.
extern "C" {

const char* __asan_default_options() {
    return "detect_leaks=1";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
