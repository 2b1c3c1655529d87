#pragma once
// Clocks and sleeps: the wrapping millisecond tick, the high-resolution counter and sleeps. Tests
// select a virtual clock that moves only when they say so (platform/headless.h).

#include <cstdint>

#include "platform/types.h"

// Milliseconds since an arbitrary start, as an unsigned 32-bit value that wraps after about
// 49.7 days; compare two readings by their unsigned difference.
DWORD timeGetTime();
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The system timer resolution; Sleep is precise to about 1 ms here anyway. Answer 0 (TIMERR_NOERROR).
UINT timeBeginPeriod(UINT period_ms);
UINT timeEndPeriod(UINT period_ms);
inline constexpr UINT TIMERR_NOERROR = 0;

// The high-resolution counter and its frequency in counts per second (10,000,000: 100 ns).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Sleeps for the given milliseconds (0 yields the processor). Under the virtual clock it
// advances the clock instead and returns at once.
void Sleep(DWORD milliseconds);

// The current time as a file time (100 ns since 1601-01-01 UTC).
void GetSystemTimeAsFileTime(FILETIME* time);

namespace platform {

inline constexpr std::int64_t kPerformanceFrequency = 10'000'000;

// A file time as one 64-bit number and back; the number of 100 ns units between 1601 and 1970.
inline constexpr std::uint64_t kFileTimeUnixEpoch = 116'444'736'000'000'000ULL;
inline std::uint64_t to_u64(const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}
inline FILETIME to_filetime(std::uint64_t v) {
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
// Seconds and nanoseconds since 1970 (as stat reports them) to a file time.
std::uint64_t filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace platform
