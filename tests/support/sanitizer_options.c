/* How the sanitized test programs (and the test media's generator) report: any fault ends the
 * program with a stack trace. Linked only into the sanitized build. */
#ifndef OMBREL_DETECT_LEAKS
#define OMBREL_DETECT_LEAKS 1
#endif

#define OMBREL_TEXT(x) #x
#define OMBREL_VALUE(x) OMBREL_TEXT(x)

/* intercept_tls_get_addr=0: the leak check at exit otherwise walks the
 * sanitizer's record of the libraries' dynamic thread-local blocks, which
 * goes stale when a library is unloaded, and its own tracer crashes on it. */
#define OMBREL_ASAN_OPTIONS "abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"

const char* __asan_default_options(void) {
  return OMBREL_ASAN_OPTIONS ":detect_leaks=" OMBREL_VALUE(OMBREL_DETECT_LEAKS);
}

/* x265's 10-bit encoder never frees some of what it allocates as it opens
 * (the texts of its parameters, a frame filter's buffers): the library's
 * own leak, reported at every exit of a program that used it. */
const char* __lsan_default_suppressions(void) { return "leak:libx265.so\n"; }

const char* __ubsan_default_options(void) { return "print_stacktrace=1:halt_on_error=1"; }

#ifdef OMBREL_TSAN_SUPPRESSIONS
const char* __tsan_default_options(void) {
  return "halt_on_error=1:second_deadlock_stack=1:suppressions=" OMBREL_TSAN_SUPPRESSIONS;
}
#endif
