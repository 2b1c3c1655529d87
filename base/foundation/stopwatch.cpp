/*
 * Measures elapsed time by keeping a start tick and subtracting it from the current one. Ticks
 * come from QueryPerformanceCounter, or from GetTickCount when no positive frequency is reported;
 * frequency() makes the same test, so ticks and unit agree.
 */
#include "base/foundation/stopwatch.h"

#include "platform/time.h"

namespace ostra {
namespace {

bool counter_available() {
    static const bool available = [] {
        LARGE_INTEGER frequency;
        return QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    }();
    return available;
}

std::int64_t counter() {
    if (counter_available()) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    }
    return static_cast<std::int64_t>(GetTickCount());
}

}  // namespace

std::int64_t Stopwatch::frequency() {
    static const std::int64_t cached = [] {
        LARGE_INTEGER frequency;
        if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
            return frequency.QuadPart;
        // GetTickCount counts milliseconds, so the fallback runs at 1000 ticks per second.
        return static_cast<LONGLONG>(1000);
    }();
    return cached;
}

Stopwatch::Stopwatch() {
    restart(0);
}

void Stopwatch::restart(std::int64_t elapsed_ticks) {
    const std::int64_t now = counter();
    // At now = 5000, an elapsed value of 200 puts the start at 4800.
    start_ = now > elapsed_ticks ? now - elapsed_ticks : 0;
    held_ = elapsed_ticks;
}

std::int64_t Stopwatch::elapsed_ticks() const {
    return stopped_ ? held_ : counter() - start_;
}

std::int64_t Stopwatch::elapsed_ms() const {
    // Split so that a long-running fine counter does not overflow.
    const std::int64_t ticks = elapsed_ticks();
    const std::int64_t f = frequency();
    // With f = 10000000, 25000000 ticks give 2 * 1000 + 500 = 2500 ms.
    return ticks / f * 1000 + ticks % f * 1000 / f;
}

}  // namespace ostra
