#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "platform/time.h"
#include "platform/types.h"

TEST(CriticalSectionTest, ReentrantAndExclusive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);  // the owner enters again
    std::atomic<bool> other_got_it{true};
    std::thread([&] { other_got_it = TryEnterCriticalSection(&section) != FALSE; }).join();
    EXPECT_FALSE(other_got_it);
    LeaveCriticalSection(&section);
    std::thread([&] { other_got_it = TryEnterCriticalSection(&section) != FALSE; }).join();
    EXPECT_FALSE(other_got_it) << "still held once";
    LeaveCriticalSection(&section);
    std::thread([&] {
        other_got_it = TryEnterCriticalSection(&section) != FALSE;
        if (other_got_it)
            LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(other_got_it);
    DeleteCriticalSection(&section);

    platform::CriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard guard(lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(ThreadLocalSlots, EachThreadSeesItsOwnValue) {
    const DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    ASSERT_TRUE(TlsSetValue(slot, &mine));
    void* seen_before = &mine;
    void* seen_after = nullptr;
    std::thread([&] {
        seen_before = TlsGetValue(slot);
        TlsSetValue(slot, &theirs);
        seen_after = TlsGetValue(slot);
    }).join();
    EXPECT_EQ(seen_before, nullptr);
    EXPECT_EQ(seen_after, &theirs);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
}

namespace {
DWORD record_processor(LPVOID parameter) {
    *static_cast<int*>(parameter) = sched_getcpu();
    return 7;
}

// The lowest processor this process may run on (taskset or a container may leave out
// processor 0); -1 when none can be named in an affinity mask.
int first_allowed_processor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    for (int cpu = 0; cpu < static_cast<int>(sizeof(DWORD_PTR) * 8); ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    return -1;
}
}  // namespace

TEST(Threads, SuspendedThreadBoundToTheFirstProcessorRunsAfterResume) {
    // The calibration pattern: a suspended thread, the highest priority (refused for ordinary
    // users, which must not stop it), the first processor the process may use, then resume and
    // wait.
    const int first = first_allowed_processor();
    ASSERT_GE(first, 0) << "no processor of this process fits an affinity mask";
    int cpu = -1;
    HANDLE thread = CreateThread(nullptr, 0, record_processor, &cpu, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS));
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
    const DWORD_PTR previous = SetThreadAffinityMask(thread, DWORD_PTR{1} << first);
    ASSERT_NE(previous, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 20), static_cast<DWORD>(WAIT_TIMEOUT)) << "suspended";
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(cpu, first);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));

    // A mask naming no processor there is fails.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << 63), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_GE(platform::processor_count(), 1u);
}

TEST(Threads, ClosingTheHandleEarlyLeavesTheThreadRunning) {
    static std::atomic<bool> done{false};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            Sleep(20);
            done = true;
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // Waits for the thread's own end, however long a loaded machine makes it: a thread stopped
    // with its handle keeps the test waiting until CTest's time-out names it.
    while (!done)
        Sleep(2);
}

TEST(NamedMutex, SecondInstanceSeesTheFirst) {
    const std::string name = "VarnwickTest-" + std::to_string(getpid());
    platform::InstanceGuard first(name);
    EXPECT_TRUE(first.owned());
    {
        platform::InstanceGuard second(name);
        EXPECT_FALSE(second.owned()) << "same process, second guard";
    }
    // Another process sees the name taken while the first lives.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
        _exit(m && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(NamedMutex, FreeAgainWhenTheOwnerCloses) {
    const std::string name = "VarnwickTest2-" + std::to_string(getpid());
    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(second, 10), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first owns it";
    EXPECT_FALSE(ReleaseMutex(second));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(first));
    // Free now: taken at once, without waiting.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(second));
    CloseHandle(second);
    CloseHandle(first);
    platform::InstanceGuard again(name);
    EXPECT_TRUE(again.owned());
}

namespace {
std::atomic<int> g_priority_diagnostics{0};
void count_priority_diagnostic(const char*) {
    ++g_priority_diagnostics;
}
}  // namespace

// An ordinary user may not raise a thread's priority: every such user meets the refusal at every
// start, no fault, so the call answers TRUE and nothing is told (no line in the user's log each
// session). Run as user "nobody" in a child process where the test runs as root.
TEST(Threads, AnOrdinaryUsersPriorityRefusalIsNotTold) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        platform::set_diagnostic_sink(&count_priority_diagnostic);
        // Both on this thread: a child forked from a process with threads running (a test before
        // this one may leave one) must not start threads of its own under ThreadSanitizer.
        const bool answered = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != FALSE;
        const bool critical_answered =
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != FALSE;
        _exit(answered && critical_answered ? std::min(g_priority_diagnostics.load(), 99) : 101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "the child could not become an ordinary user";
    ASSERT_NE(WEXITSTATUS(status), 101) << "a refused priority answered FALSE";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "diagnostics written";
}
