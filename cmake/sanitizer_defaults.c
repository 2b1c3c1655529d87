/* The test build's AddressSanitizer defaults, built into each of its programs: the environment's
 * ASAN_OPTIONS still comes on top of them, and programs started with an environment of their own
 * keep them too.
 *
 * intercept_tls_get_addr=0: the sanitizer runtime of this toolchain takes a library's thread-local
 * block whose address lies 16 bytes into a page for one with an old glibc's header before it, and
 * reads that header from the allocator's own bookkeeping. The leak check at exit then scans that
 * made-up range and dies ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal
 * error") after every test of the program passed. The blocks are those of libraries loaded with
 * dlopen (SDL's video and audio drivers load Mesa, LLVM, PulseAudio), so the crash came and went
 * with where the allocator happened to put them. On the glibc this runs on the interceptor learns
 * nothing else: every other block it sees it records with no size. */
const char* __asan_default_options(void);
const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
