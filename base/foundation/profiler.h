// The always-on hierarchical profiler. A function opens a scope named with a string literal of
// its own qualified name:
//
//     void GameDesktop::Impl_::calculate(float dt) {
//         ostra::ProfileScope scope("GameDesktop::Impl_::calculate");
//         ...
//
// Nested scopes build, per thread, a tree of nodes that count entries and add up time in clock
// ticks; the profiler's own cost is measured and taken out again in the report, which
// Profiler::write_report writes to "profile.log" in the log folder (log.h; the current folder when
// none is set).
#pragma once

#include <cstdint>

namespace ostra {

// The profiling clock: the processor's time-stamp counter when it can be used, otherwise the
// platform's high-resolution counter.
std::int64_t profile_clock() noexcept;
// Ticks per second of profile_clock.
std::int64_t profile_clock_frequency() noexcept;
// ticks * 1000 / frequency, in 64-bit integers.
std::int64_t ticks_to_ms(std::int64_t ticks) noexcept;

// The time-stamp counter probe: whether the counter is usable and its measured frequency. Set
// up once, at the first clock or frequency reading.
struct TickCounter {
    std::uint64_t frequency = 0;
    std::uint8_t flags = 0;  // bit 0: available

    bool available() const noexcept { return (flags & 1) != 0; }
    // Probes the counter and measures its frequency against the high-resolution counter on a
    // short-lived thread bound to processor 0 (priority and affinity are best effort).
    void init();

    static const TickCounter& instance();
};

struct ProfileNode;
struct ProfileThread;

// One open scope; lives on the caller's stack. Scopes nest strictly per thread.
class ProfileScope {
public:
    // name must be a literal (or otherwise live until exit): its address identifies the node
    // among its siblings. from_root makes the scope a top-level node of the thread's tree.
    explicit ProfileScope(const char* name, bool from_root = false) noexcept;
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    ProfileNode* node_;
    ProfileThread* thread_;
};

class Profiler {
public:
    // Writes every thread's tree to "profile.log" in the log folder; nodes below threshold
    // percent are left out with their whole subtrees. The application passes 1.
    static void write_report(float threshold);
    // Sets every counter of every thread to 0; running scopes count as entered once, now.
    static void reset();
};

namespace testing {
// Replaces the profiling clock (null restores the real one). The test clock must not be 0.
void set_profile_clock(std::int64_t (*clock)(), std::int64_t frequency);
}  // namespace testing

}  // namespace ostra
