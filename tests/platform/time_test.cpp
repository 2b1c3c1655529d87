/*
 * Checks the Win32 time calls against one another, first on a virtual clock moved by sleeps and by
 * explicit advances, then on the real one. The clock setting is shared by the whole process, so a
 * guard object switches the virtual clock on and resets it, and a real-clock test first asserts
 * that it is off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless.h"
#include "platform/time.h"

namespace {
// The destructor also runs when a failed ASSERT leaves the test early, so the next test does not
// inherit the virtual clock.
struct VirtualClock {
    explicit VirtualClock(DWORD start) { platform::headless::use_virtual_clock(true, start); }
    ~VirtualClock() { platform::headless::reset(); }
};
}  // namespace

TEST(VirtualClockTest, TickWrapsAndUnsignedDifferencesStayRight) {
    VirtualClock clock(0xFFFFFFF0u);
    const DWORD before = timeGetTime();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    Sleep(0x20);
    const DWORD after = GetTickCount();
    EXPECT_LT(after, before) << "the tick wrapped";
    // Unsigned subtraction works modulo 2^32: 0x10 - 0xFFFFFFF0 = 0x20.
    EXPECT_EQ(static_cast<DWORD>(after - before), 0x20u);
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFF0ull + 0x20);
}

TEST(VirtualClockTest, PerformanceCounterFollowsTheClock) {
    VirtualClock clock(0);
    LARGE_INTEGER frequency, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    QueryPerformanceCounter(&a);
    platform::headless::advance_virtual_clock_us(2500);
    QueryPerformanceCounter(&b);
    // Ten ticks to a microsecond, so 2500 us are 25,000 ticks, while timeGetTime drops the half of
    // 2.5 ms.
    EXPECT_EQ(b.QuadPart - a.QuadPart, 25'000);
    EXPECT_EQ(timeGetTime(), 2u);
}

TEST(RealClock, MillisecondSleepsLastAboutAMillisecond) {
    ASSERT_FALSE(platform::headless::virtual_clock_on());
    std::vector<LONGLONG> durations;
    for (int i = 0; i < 21; ++i) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        Sleep(1);
        QueryPerformanceCounter(&b);
        durations.push_back(b.QuadPart - a.QuadPart);
    }
    std::sort(durations.begin(), durations.end());
    EXPECT_GE(durations.front(), 10'000) << "never shorter than 1 ms";
    // The median lets a few sleeps run long on a loaded machine; 50,000 ticks are 5 ms.
    EXPECT_LT(durations[durations.size() / 2], 50'000) << "typically about 1 ms, not a scheduler tick";
}

TEST(RealClock, FileTimeOfTheUnixEpochAndNow) {
    EXPECT_EQ(platform::filetime_from_unix(0, 0), platform::kFileTimeUnixEpoch);
    EXPECT_EQ(platform::filetime_from_unix(1, 500), platform::kFileTimeUnixEpoch + 10'000'005);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Later than 2020-01-01 (132223104000000000).
    EXPECT_GT(platform::to_u64(now), 132223104000000000ull);
    EXPECT_EQ(platform::to_u64(platform::to_filetime(0x0123456789ABCDEFull)), 0x0123456789ABCDEFull);
}
