// Linked into every libFuzzer program: hands the fatal signals back to libFuzzer.
//
// The foundation library installs its crash-dump handlers from its static initialisation, and
// libFuzzer does not install its own over a handler that is already there. A crash or an abort
// would then end the run through the crash dump without libFuzzer's report and without the input
// saved as an artifact. Before libFuzzer sets its handlers, the signals go back to their default
// handling, so that it takes them.
#include <csignal>
#include <initializer_list>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, SIG_DFL);
    return 0;
}
