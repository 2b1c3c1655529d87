// Clocks: the wrapping millisecond tick, the 10 MHz performance counter, sleeps, and the
// virtual clock that tests select.

#include "platform/time.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/headless.h"

namespace {

// Elapsed-time readings check one flag, then use either the system's monotonic clock or a
// simulated microsecond count. Ticks and the performance counter share that count, so under the
// virtual clock they advance together, pushed forward by Sleep or advance_virtual_clock_us. The
// file time ignores the flag and follows the real clock.
std::atomic<bool> g_virtual{false};
std::atomic<std::uint64_t> g_virtual_us{0};
std::atomic<DWORD> g_virtual_start{0};

std::uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t tick_ms64() {
    if (g_virtual.load(std::memory_order_acquire)) {
        // The sum is 64-bit, so only the DWORD callers wrap: start 0xFFFFFFFF plus 1000 us gives
        // 0x100000000 here and 0 from GetTickCount.
        return g_virtual_start.load() + g_virtual_us.load() / 1000;
    }
    return monotonic_ns() / 1'000'000ULL;
}

}  // namespace

DWORD timeGetTime() {
    return static_cast<DWORD>(tick_ms64());
}
DWORD GetTickCount() {
    return static_cast<DWORD>(tick_ms64());
}
ULONGLONG GetTickCount64() {
    return tick_ms64();
}

UINT timeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}
UINT timeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count)
        return FALSE;
    if (g_virtual.load(std::memory_order_acquire)) {
        // One microsecond is ten 100 ns counts. The start tick is not added, so this counter
        // begins at 0.
        count->QuadPart = static_cast<LONGLONG>(g_virtual_us.load() * 10);
    } else {
        count->QuadPart = static_cast<LONGLONG>(monotonic_ns() / 100);
    }
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency)
        return FALSE;
    frequency->QuadPart = platform::kPerformanceFrequency;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (g_virtual.load(std::memory_order_acquire)) {
        // Widened before multiplying, since a 32-bit product would overflow above 4,294,967 ms.
        g_virtual_us.fetch_add(std::uint64_t{milliseconds} * 1000);
        return;
    }
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline so that interruptions neither shorten nor stretch the sleep.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const std::uint64_t ns =
        static_cast<std::uint64_t>(deadline.tv_nsec) + std::uint64_t{milliseconds} * 1'000'000ULL;
    // Carries whole seconds, because tv_nsec must stay below one billion: 900,000,000 ns plus 1500
    // ms becomes 2 s and 400,000,000 ns.
    deadline.tv_sec += static_cast<time_t>(ns / 1'000'000'000ULL);
    deadline.tv_nsec = static_cast<long>(ns % 1'000'000'000ULL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    if (!time)
        return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    *time = platform::to_filetime(platform::filetime_from_unix(ts.tv_sec, ts.tv_nsec));
}

namespace platform::headless {

void use_virtual_clock(bool on, DWORD start_tick_ms) {
    if (on) {
        g_virtual_us.store(0);
        g_virtual_start.store(start_tick_ms);
    }
    // Stored last with release, so a thread that sees the clock switched on also sees the reset
    // count and start tick.
    g_virtual.store(on, std::memory_order_release);
}

bool virtual_clock_on() {
    return g_virtual.load(std::memory_order_acquire);
}

void advance_virtual_clock_us(std::uint64_t microseconds) {
    if (g_virtual.load(std::memory_order_acquire))
        g_virtual_us.fetch_add(microseconds);
}

}  // namespace platform::headless

namespace platform {

std::uint64_t filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t units = seconds * 10'000'000 + nanoseconds / 100;
    // Times before 1601 clamp to 0 instead of wrapping to a huge value.
    if (units < -static_cast<std::int64_t>(kFileTimeUnixEpoch))
        return 0;
    // Negative units still work through modular arithmetic: -1 s gives the epoch minus 10,000,000.
    return kFileTimeUnixEpoch + static_cast<std::uint64_t>(units);
}

}  // namespace platform
