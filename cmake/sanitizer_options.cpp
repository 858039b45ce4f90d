// Defaults for the address sanitizer, built into every program of a sanitizer build.
//
// intercept_tls_get_addr=0: with the interception on, the sanitizer records where each thread's
// dynamically allocated thread-local blocks lie by guessing the C library's block layout from the
// block's address; when a block happens to sit 16 bytes past a page boundary it reads two words
// of heap as the block's start and size, and the leak checker, scanning that made-up range at
// exit, crashes in its tracer ("Tracer caught signal 11") though the program was sound. Without
// the interception the leak checker still finds those blocks, since it treats everything the
// dynamic loader allocates as reachable and scans it. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
