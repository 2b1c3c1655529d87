#include "base/foundation/profiler.h"

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define OSTRA_HAVE_TSC 1
#else
#define OSTRA_HAVE_TSC 0
#endif

#include "base/foundation/log.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "platform/time.h"

namespace ostra {

// A node of a thread's tree. Allocated once and kept until exit, so scopes and the report can
// hold pointers to it.
struct ProfileNode {
    std::vector<ProfileNode*> children;  // in order of first entry
    const char* name = nullptr;          // identity among siblings is this pointer
    std::int64_t time = 0;               // ticks inside the scope
    std::int64_t overhead_total = 0;     // profiler ticks in this subtree (report time)
    std::int64_t overhead = 0;           // profiler ticks opening and closing this scope
    std::int64_t start = 0;              // clock at entry; 0 while not running
    double percent = 0;                  // share of the thread's total (report time)
    int count = 0;                       // entries
    ProfileNode* return_to = nullptr;    // the current node when this scope was entered
};

// One thread's tree. The owner thread changes it under its own lock, which the report and the
// reset take too: a child appended while the report walks the tree could otherwise move the
// children vector under it, and the counters would be read half-written.
struct ProfileThread {
    std::mutex lock;
    ProfileNode* current = nullptr;
    ProfileNode root;
};

namespace {

// ---- The clock -----------------------------------------------------------------------------

constexpr std::int64_t kFallbackFrequency = 1'000'000'000;  // steady clock: nanoseconds
constexpr std::uint64_t kUnmeasuredFrequency = 100'000'000;

std::atomic<std::int64_t (*)()> test_clock{nullptr};
std::atomic<std::int64_t> test_frequency{0};

std::int64_t steady_ticks() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#if OSTRA_HAVE_TSC
std::int64_t tsc_ticks() noexcept {
    return static_cast<std::int64_t>(__rdtsc());
}

// The instruction faults only when the process asked for that; nothing else disables it.
bool tsc_usable() noexcept {
    int mode = 0;
    if (prctl(PR_GET_TSC, &mode, 0, 0, 0) != 0)
        return true;
    return mode != PR_TSC_SIGSEGV;
}
#endif

// Counter frequency measured against the high-resolution counter: the average of 20 rounds of
// 1000 counter readings each. 0 when a round cannot be measured.
std::uint64_t measure_tsc_frequency() {
#if OSTRA_HAVE_TSC
    LARGE_INTEGER performance_frequency;
    if (!QueryPerformanceFrequency(&performance_frequency) || performance_frequency.QuadPart <= 0)
        return 0;
    constexpr int kRounds = 20;
    long double sum = 0;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        const std::uint64_t tsc_start = __rdtsc();
        for (int i = 0; i < 1000; ++i)
            QueryPerformanceCounter(&end);
        const std::uint64_t tsc_end = __rdtsc();
        const std::int64_t elapsed = end.QuadPart - start.QuadPart;
        if (elapsed <= 0 || tsc_end <= tsc_start)
            return 0;
        sum += static_cast<long double>(tsc_end - tsc_start) * performance_frequency.QuadPart / elapsed;
    }
    return static_cast<std::uint64_t>(sum / kRounds);
#else
    return 0;
#endif
}

struct Clock {
    bool tsc = false;
    std::int64_t frequency = kFallbackFrequency;
};

const Clock& real_clock() {
    static const Clock clock = [] {
        Clock c;
        const TickCounter& counter = TickCounter::instance();
        if (counter.available() && counter.frequency > 0) {
            c.tsc = true;
            c.frequency = static_cast<std::int64_t>(counter.frequency);
        }
        return c;
    }();
    return clock;
}

inline std::int64_t read_clock() noexcept {
    if (auto clock = test_clock.load(std::memory_order_relaxed))
        return clock();
#if OSTRA_HAVE_TSC
    if (real_clock().tsc)
        return tsc_ticks();
#endif
    return steady_ticks();
}

// ---- Thread states -------------------------------------------------------------------------

struct ProfilerRegistry {
    std::mutex lock;  // the profiler lock
    std::vector<ProfileThread*> threads;
};

// Never destroyed: scopes may close during static destruction.
ProfilerRegistry& profiler_registry() {
    static ProfilerRegistry* r = new ProfilerRegistry;
    return *r;
}

thread_local ProfileThread* this_thread_state = nullptr;

ProfileThread* thread_state() {
    ProfileThread* state = this_thread_state;
    if (state == nullptr) {
        state = new ProfileThread;
        ProfilerRegistry& r = profiler_registry();
        std::lock_guard guard(r.lock);
        r.threads.push_back(state);
        this_thread_state = state;
    }
    return state;
}

// ---- The report ----------------------------------------------------------------------------

// A copy of one node taken under its thread's lock; the overhead correction and the
// percentages are worked out on the copy, so the live counters keep their raw values and a
// second report does not take the overhead out twice.
struct Snapshot {
    const char* name;
    std::int64_t time;
    std::int64_t overhead;
    std::int64_t overhead_total = 0;
    double percent = 0;
    int count;
    std::vector<Snapshot> children;
};

// Brings the time of a running node and its running descendants up to now; the cost of this
// is the node's overhead.
void settle_running(ProfileNode& node) {
    const std::int64_t begin = read_clock();
    if (node.start != 0) {
        node.time += begin - node.start;
        node.start = begin;
    }
    for (ProfileNode* child : node.children)
        if (child->start != 0)
            settle_running(*child);
    node.overhead += read_clock() - begin;
}

Snapshot snapshot(const ProfileNode& node) {
    Snapshot s{node.name, node.time, node.overhead, 0, 0, node.count, {}};
    s.children.reserve(node.children.size());
    for (const ProfileNode* child : node.children)
        s.children.push_back(snapshot(*child));
    return s;
}

void correct_overhead(Snapshot& node) {
    node.overhead_total = node.overhead;
    for (Snapshot& child : node.children) {
        correct_overhead(child);
        node.overhead_total += child.overhead_total;
    }
    node.time = std::max<std::int64_t>(0, node.time - node.overhead_total);
}

void set_percent(Snapshot& node, std::int64_t root_time) {
    node.percent = root_time == 0 ? 0.0 : node.time * 100.0 / root_time;
    for (Snapshot& child : node.children)
        set_percent(child, root_time);
}

double seconds(std::int64_t ticks) {
    return ticks_to_ms(ticks) / 1000.0;
}

void write_node(std::FILE* file, const std::string& indent, const char* name, const Snapshot& node,
                double threshold) {
    if (node.percent < threshold)
        return;
    const double t = seconds(node.time);
    char numbers[160];
    if (node.children.empty()) {
        std::snprintf(numbers, sizeof numbers, "%0.2f%%. time: %0.2f", node.percent, t);
    } else {
        double children_time = 0;
        for (const Snapshot& child : node.children)
            children_time += seconds(child.time);
        const double share = t == 0 ? 0.0 : children_time * 100.0 / t;
        std::snprintf(numbers, sizeof numbers, "%0.2f%%[%0.2f]. time: %0.2f", node.percent, share, t);
    }
    std::string line = indent + name + ": " + numbers;
    if (node.count >= 1) {
        char average[96];
        std::snprintf(average, sizeof average, ". n: %d. average: %0.2f", node.count,
                      t * 1000.0 / node.count);
        line += average;
    }
    line += '\n';
    std::fputs(line.c_str(), file);
    std::fflush(file);

    const std::string child_indent = indent + "  ";
    for (const Snapshot& child : node.children)
        write_node(file, child_indent, child.name, child, threshold);
}

void write_thread(std::FILE* file, ProfileThread& thread, double threshold) {
    Snapshot root;
    {
        std::lock_guard guard(thread.lock);
        for (ProfileNode* top : thread.root.children)
            if (top->start != 0)
                settle_running(*top);
        root = snapshot(thread.root);
    }

    root.time = 0;
    for (const Snapshot& top : root.children)
        root.time += top.time;

    std::int64_t lost = root.overhead;
    for (Snapshot& top : root.children) {
        correct_overhead(top);
        lost += top.overhead_total;
    }
    root.time = std::max<std::int64_t>(0, root.time - lost);
    root.overhead_total += lost;

    for (Snapshot& top : root.children)
        set_percent(top, root.time);
    root.percent = root.time == 0 ? 0.0 : 100.0;

    std::ostringstream header;
    header << "Time lost on profile: " << seconds(root.overhead_total) << '\n';
    std::fputs(header.str().c_str(), file);
    write_node(file, "", "all", root, threshold);
}

void reset_node(ProfileNode& node, std::int64_t now) {
    node.time = node.overhead = node.overhead_total = 0;
    node.percent = 0;
    node.count = 0;
    if (node.start != 0) {
        node.count = 1;
        node.start = now;
    }
    for (ProfileNode* child : node.children)
        reset_node(*child, now);
}

}  // namespace

// ---- TickCounter ---------------------------------------------------------------------------

void TickCounter::init() {
    flags = 0;
    frequency = 0;
#if OSTRA_HAVE_TSC
    bool ran = false;
    bool available = false;
    std::uint64_t measured = 0;
    std::thread probe([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        // Counters of different processors need not agree: measure on processor 0 or not at all.
        if (SetThreadAffinityMask(GetCurrentThread(), 1) == 0)
            return;
        ran = true;
        available = tsc_usable();
        if (available)
            measured = measure_tsc_frequency();
    });
    probe.join();
    // A counter that could not be measured is not used: a guessed frequency would turn every
    // figure of the report into nonsense.
    if (available && measured != 0) {
        flags = 1;
        frequency = measured;
    } else if (ran) {
        frequency = kUnmeasuredFrequency;
    }
#endif
}

const TickCounter& TickCounter::instance() {
    static const TickCounter counter = [] {
        TickCounter c;
        c.init();
        return c;
    }();
    return counter;
}

// ---- The clock -----------------------------------------------------------------------------

std::int64_t profile_clock() noexcept {
    return read_clock();
}

std::int64_t profile_clock_frequency() noexcept {
    if (test_clock.load(std::memory_order_relaxed))
        return test_frequency.load();
    return real_clock().frequency;
}

std::int64_t ticks_to_ms(std::int64_t ticks) noexcept {
    const std::int64_t f = profile_clock_frequency();
    // Split so that long runs of a fast counter do not overflow ticks * 1000.
    return ticks / f * 1000 + ticks % f * 1000 / f;
}

// ---- Scopes --------------------------------------------------------------------------------

ProfileScope::ProfileScope(const char* name, bool from_root) noexcept : node_(nullptr), thread_(nullptr) {
    const std::int64_t begin = read_clock();
    try {
        ProfileThread* thread = thread_state();
        std::lock_guard guard(thread->lock);
        ProfileNode* parent = (thread->current == nullptr || from_root) ? &thread->root : thread->current;
        ProfileNode* node = nullptr;
        for (ProfileNode* child : parent->children)
            if (child->name == name) {
                node = child;
                break;
            }
        if (node == nullptr) {
            auto fresh = std::make_unique<ProfileNode>();
            fresh->name = name;
            parent->children.push_back(fresh.get());
            node = fresh.release();
        }
        node->return_to = thread->current;
        thread->current = node;
        ++node->count;
        const std::int64_t now = read_clock();
        node->overhead += now - begin;
        node->start = now;
        node_ = node;
        thread_ = thread;
    } catch (const std::bad_alloc&) {
        // Without memory for the node the scope is simply not profiled.
    }
}

ProfileScope::~ProfileScope() {
    if (node_ == nullptr)
        return;
    std::lock_guard guard(thread_->lock);
    thread_->current = node_->return_to;
    const std::int64_t now = read_clock();
    if (node_->start != 0) {
        node_->time += now - node_->start;
        node_->start = 0;
    }
    node_->overhead += read_clock() - now;
}

// ---- Report and reset ----------------------------------------------------------------------

void Profiler::write_report(float threshold) {
    ProfilerRegistry& r = profiler_registry();
    std::lock_guard guard(r.lock);
    std::FILE* file = platform::fopen(log_folder() + "profile.log", "w");
    if (file == nullptr)
        return;
    for (ProfileThread* thread : r.threads)
        write_thread(file, *thread, threshold);
    std::fclose(file);
}

void Profiler::reset() {
    ProfilerRegistry& r = profiler_registry();
    std::lock_guard guard(r.lock);
    for (ProfileThread* thread : r.threads) {
        std::lock_guard thread_guard(thread->lock);
        reset_node(thread->root, read_clock());
    }
}

namespace testing {

void set_profile_clock(std::int64_t (*clock)(), std::int64_t frequency) {
    test_frequency.store(frequency);
    test_clock.store(clock);
}

}  // namespace testing

}  // namespace ostra
