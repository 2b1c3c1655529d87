#include "base/foundation/crash_dump.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/foundation/call_stack.h"
#include "base/foundation/file.h"
#include "base/foundation/log.h"
#include "base/foundation/log_registry.h"
#include "base/foundation/path.h"

namespace ostra {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// The longest a crashing thread waits for the dump: two walks and the file.
constexpr int kHandlerWaitMs = 3 * static_cast<int>(CallStack::kTimeoutMs);

// ---- Dump paths ----------------------------------------------------------------------------

std::mutex& path_lock() {
    static std::mutex lock;
    return lock;
}

// Set by nothing in the program; a dump goes to the default name.
std::string& configured_path() {
    static std::string path;
    return path;
}

std::string& last_written_path() {
    static std::string path;
    return path;
}

void write_registers(std::ostream& out, const ucontext_t* context) {
    out << "Registers:\n";
#if defined(__x86_64__)
    static constexpr struct {
        const char* name;
        int index;
    } kRegisters[] = {
        {"RIP", REG_RIP}, {"RSP", REG_RSP}, {"RBP", REG_RBP}, {"RAX", REG_RAX}, {"RBX", REG_RBX},
        {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"R8", REG_R8},
        {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13},
        {"R14", REG_R14}, {"R15", REG_R15}, {"EFL", REG_EFL}, {"ERR", REG_ERR}, {"TRAPNO", REG_TRAPNO},
        {"CR2", REG_CR2},
    };
    int column = 0;
    for (const auto& r : kRegisters) {
        char text[48];
        std::snprintf(text, sizeof text, "  %-6s 0x%016llX", r.name,
                      static_cast<unsigned long long>(context->uc_mcontext.gregs[r.index]));
        out << text;
        if (++column % 3 == 0)
            out << '\n';
    }
    if (column % 3 != 0)
        out << '\n';
#else
    (void)context;
    out << "  (not recorded on this processor)\n";
#endif
}

std::string crash_record(const ExceptionPointers* pointers) {
    std::ostringstream out;
    PathBuffer module;
    module_file_name(module);
    out << "Crash record\n";
    out << "Program: " << module.str() << '\n';
    out << "Process: " << getpid() << '\n';
    if (pointers != nullptr) {
        char address[32];
        std::snprintf(address, sizeof address, "0x%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointers->address)));
        out << "Signal: " << pointers->signal << " (" << signal_name(pointers->signal) << "), code "
            << pointers->code << ", address " << address << '\n';
        if (pointers->context != nullptr)
            write_registers(out, pointers->context);
    }
    CallStack stack;
    if (pointers != nullptr && pointers->context != nullptr)
        stack.set_context(pointers->context);
    stack.log(out);
    return out.str();
}

// The call stack goes into the log file outside any record, as a continuation of the last
// record. The log buffer's lock keeps other threads' records from mixing into it; a crash
// inside the logging itself holds that lock for good, so the wait for it is bounded.
void log_call_stack(const ExceptionPointers* pointers) {
    LogStream* stream = default_log_stream();
    if (stream == nullptr)
        return;
    std::recursive_mutex& lock = stream->log_buffer().lock();
    bool locked = false;
    for (int i = 0; i < 100 && !(locked = lock.try_lock()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CallStack stack;
    if (pointers != nullptr && pointers->context != nullptr)
        stack.set_context(pointers->context);
    stack.log(*stream);
    if (locked)
        lock.unlock();
}

// ---- The signal handler and its prepared thread --------------------------------------------

struct CrashState {
    std::atomic<bool> crashing{false};
    std::atomic<bool> done{false};
    pid_t owner = 0;                      // the process the writer thread runs in
    std::atomic<pid_t> writer_thread{0};  // its thread id
    int to_writer[2] = {-1, -1};
    int from_writer[2] = {-1, -1};
    ExceptionPointers pointers;
    struct sigaction previous[kSignalCount];
};

CrashState crash_state;
std::atomic<int> install_count{0};

pid_t thread_id() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void writer_loop() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // asynchronous signals go to other threads
    crash_state.writer_thread = thread_id();
    crash_state.writer_thread.notify_all();
    for (;;) {
        char byte;
        const ssize_t got = read(crash_state.to_writer[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return;
        crash_filter(&crash_state.pointers);
        // The records gathered in memory, the call stack among them, reach their files.
        detail::write_logs_after_crash();
        crash_state.done = true;
        while (write(crash_state.from_writer[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

void sleep_ms(int ms) {
    poll(nullptr, 0, ms);
}

void on_fatal_signal(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    CrashState& s = crash_state;
    bool first = false;
    // A fork of this process has no writer thread, and the writer must not wait for itself.
    if (getpid() == s.owner && thread_id() != s.writer_thread)
        first = !s.crashing.exchange(true);
    if (first) {
        s.pointers.signal = signal;
        s.pointers.code = info ? info->si_code : 0;
        s.pointers.address = info ? info->si_addr : nullptr;
        s.pointers.context = static_cast<const ucontext_t*>(context);
        char byte = 1;
        if (write(s.to_writer[1], &byte, 1) == 1) {
            pollfd answer{s.from_writer[0], POLLIN, 0};
            if (poll(&answer, 1, kHandlerWaitMs) == 1)
                (void)!read(s.from_writer[0], &byte, 1);
        }
    } else if (getpid() == s.owner && thread_id() != s.writer_thread) {
        // Another thread is being dumped: let it finish before the process goes down.
        for (int waited = 0; !s.done && waited < kHandlerWaitMs; waited += 50)
            sleep_ms(50);
    }

    // Hand the signal back to the handling it had before us.
    for (int i = 0; i < kSignalCount; ++i)
        if (kFatalSignals[i] == signal)
            sigaction(signal, &s.previous[i], nullptr);
    errno = saved_errno;
    // A fault returns and happens again under that handling; a sent signal is sent again.
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

alignas(16) char alternate_stack[64 * 1024];

}  // namespace

const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void install_crash_handler() {
    if (install_count.fetch_add(1) != 0)
        return;
    CrashState& s = crash_state;
    if (pipe2(s.to_writer, O_CLOEXEC) != 0 || pipe2(s.from_writer, O_CLOEXEC) != 0)
        return;
    s.owner = getpid();
    try {
        std::thread(writer_loop).detach();
    } catch (const std::system_error&) {
        return;
    }
    // Wait until the writer runs: a thread that is starting takes the allocator's and the thread
    // list's locks for moments, and a process forked in such a moment (a test's child, a death
    // test) would find them held for good.
    crash_state.writer_thread.wait(0);

    // Keep an alternate stack someone else set up; otherwise use ours, so that a stack overflow
    // of this thread can still be reported.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours{};
        ours.ss_sp = alternate_stack;
        ours.ss_size = sizeof alternate_stack;
        sigaltstack(&ours, nullptr);
    }

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kFatalSignals[i], &action, &s.previous[i]);
}

namespace {
std::atomic<CrashFilter> installed_filter{nullptr};
}  // namespace

CrashFilter set_crash_filter(CrashFilter filter) {
    return installed_filter.exchange(filter);
}

long crash_filter(const ExceptionPointers* pointers) {
    if (CrashFilter filter = installed_filter.load())
        return filter(pointers);
    write_crash_dump(pointers);
    return 0;
}

std::string dump_file_name() {
    {
        std::lock_guard guard(path_lock());
        if (!configured_path().empty())
            return configured_path();
    }
    const std::string folder = log_folder();
    PathBuffer module;
    if (module_file_name(module) == 0)
        return folder + "minidump.dmp";
    const std::string path = module.str();
    const SplitPath parts = split_path(path);
    return folder + path.substr(parts.name.first, parts.name.size()) + ".dmp";
}

bool write_crash_dump(const ExceptionPointers* pointers) {
    return write_minidump(dump_file_name().c_str(), pointers);
}

bool write_minidump(const char* path, const ExceptionPointers* pointers) {
    log_call_stack(pointers);

    File file;
    if (!open_file(file, path, open_mode::out | open_mode::trunc))
        return false;
    const std::string record = crash_record(pointers);
    const bool written =
        file.write(record.data(), static_cast<int>(record.size())) == static_cast<int>(record.size());
    const bool flushed = file.flush();
    const std::string written_path = file.path();
    const bool closed = file.close();
    if (written && flushed && closed) {
        std::lock_guard guard(path_lock());
        last_written_path() = written_path;
        return true;
    }
    return false;
}

std::string dump_path() {
    std::lock_guard guard(path_lock());
    return configured_path().empty() ? last_written_path() : configured_path();
}

// The handlers are in place from the foundation's static initialisation on.
namespace {
[[maybe_unused]] const bool crash_handler_installed = (install_crash_handler(), true);
}

}  // namespace ostra
