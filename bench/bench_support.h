// Steady measurements for the benchmark programs, their goals and their exit status. On a shared
// machine wall time and the first touch of fresh pages swing widely, so every benchmark times with
// the calling thread's CPU clock, keeps the fastest of many runs for both its subject and its
// baseline (measured in the same loop, on the same machine state), and touches its buffers before
// timing.
//
//   bench::Best subject, baseline;
//   for (auto _ : state) {
//       baseline.add(bench::cpu_seconds_of([&] { std::memcpy(to, from, n); }));
//       subject.add(bench::cpu_seconds_of([&] { convert(...); }));
//   }
//   bench::report_ratio(state, "x_memcpy", subject, baseline);
//   bench::goal_at_most(state, "convert_x_memcpy", subject.seconds / baseline.seconds, 3.0);
//   BENCHMARK(BM_Convert)->Iterations(bench::iterations(60));
//   ...
//   BENCHMARK_MAIN();   // this header's: the exit status below
//
// Exit status: a program that includes this header ends with 1 when a benchmark failed (it called
// `state.SkipWithError`: it found that it measured the wrong thing, or could not measure) or when
// a goal line read MISSED; otherwise 0. Each goal is one line on the output,
// "goal NAME ... met" or "... MISSED", with the figure, the goal and the machine's load.
//
// Short mode (the environment variable VARNWICK_BENCH_SHORT=1, as ./test runs every benchmark
// program): one iteration of each benchmark (or the few its check needs) and, where a benchmark
// says so, small inputs, so that a benchmark that measures the wrong thing fails CI. Speed against
// a baseline is not judged there: the test build's code is instrumented and the baseline's is not
// (its goals print their figures but never fail the run), and nor is any other timed figure: a
// short run may share the machine with anything. A goal on counted work (the order generator's
// lookups a customer at two sizes of day) reads alike in both builds and at any load and is cheap
// at small inputs: it says so (bench::Judged::every_run) and is judged in short runs too, so that
// ./test fails when it is missed.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// CPU seconds the calling thread has used so far.
inline double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Thread CPU seconds of one call of f.
template <class F>
double cpu_seconds_of(F&& f) {
    const double start = thread_seconds();
    f();
    benchmark::ClobberMemory();
    return thread_seconds() - start;
}

// The fastest of the runs added: the one other work disturbed least.
struct Best {
    double seconds = 1e30;
    void add(double run) { seconds = std::min(seconds, run); }
};

// A buffer of `bytes` filled with `fill`, every page already touched.
inline std::vector<std::uint8_t> touched_buffer(std::size_t bytes, std::uint8_t fill = 0) {
    std::vector<std::uint8_t> buffer(bytes, fill);
    benchmark::DoNotOptimize(buffer.data());
    return buffer;
}

// The machine's load: the number of processes running or waiting to run, averaged over the last
// minute (/proc/loadavg); -1 where it cannot be read.
inline double load_average() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return file ? load : -1;
}

// Reports the machine's load beside the figures ("load"): a figure measured on a busy machine
// reads differently from one measured on an idle one.
inline void report_load(benchmark::State& state) {
    state.counters["load"] = load_average();
}

// Reports subject / baseline under `name`, the subject's best time in microseconds and the
// machine's load.
inline void report_ratio(benchmark::State& state, const char* name, const Best& subject,
                         const Best& baseline) {
    state.counters[name] = subject.seconds / baseline.seconds;
    state.counters["best_us"] = subject.seconds * 1e6;
    report_load(state);
}

// True in a short run (VARNWICK_BENCH_SHORT=1): one iteration, small inputs, goals against a
// baseline of other code not judged.
inline bool short_mode() {
    static const bool on = [] {
        const char* value = std::getenv("VARNWICK_BENCH_SHORT");
        return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// The iterations of a benchmark: `full` in a full run, `short_run` in a short one (two for a
// benchmark whose check compares a frame with the one before it).
inline int iterations(int full, int short_run = 1) {
    return short_mode() ? std::min(full, short_run) : full;
}

// A benchmark's minimum time: `seconds` in a full run; in a short one so little that the first
// iteration ends it.
inline double min_time(double seconds) {
    return short_mode() ? 1e-9 : seconds;
}

// What the program found so far: the goals missed.
inline int& goals_missed() {
    static int missed = 0;
    return missed;
}

// Which runs judge a goal: full runs only (a figure against a baseline of other code), or short
// runs as well (a figure that compares the same code with itself; see the top).
enum class Judged { full_runs, every_run };

// Prints the goal line "goal NAME met" or "goal NAME MISSED" with what it was judged on (`what`),
// and counts a miss; answers `met`. In a short run a goal judged in full runs only says so and
// counts nothing.
inline bool goal(const std::string& name, bool met, const std::string& what = {},
                 Judged judged = Judged::full_runs) {
    const bool judging = !short_mode() || judged == Judged::every_run;
    const char* verdict = !judging ? "not judged (short run)" : met ? "met" : "MISSED";
    std::printf("goal %-40s %s%s%s\n", name.c_str(), verdict, what.empty() ? "" : ": ", what.c_str());
    std::fflush(stdout);
    if (!met && judging)
        ++goals_missed();
    return met;
}

// A figure that must be at most (or at least) its goal: the goal line with the figure, the goal,
// its unit and the machine's load, and the counter "x_goal_NAME" (the figure over its goal).
// Answers whether it is met.
inline bool goal_bound(benchmark::State& state, const std::string& name, double figure, double limit,
                       const char* unit, bool at_most, Judged judged) {
    char what[200];
    std::snprintf(what, sizeof what, "%.4g%s, goal at %s %.4g%s, load %.2f", figure, unit,
                  at_most ? "most" : "least", limit, unit, load_average());
    state.counters["x_goal_" + name] = figure / limit;
    return goal(name, at_most ? figure <= limit : figure >= limit, what, judged);
}
inline bool goal_at_most(benchmark::State& state, const std::string& name, double figure, double limit,
                         const char* unit = "", Judged judged = Judged::full_runs) {
    return goal_bound(state, name, figure, limit, unit, true, judged);
}
inline bool goal_at_least(benchmark::State& state, const std::string& name, double figure, double limit,
                          const char* unit = "", Judged judged = Judged::full_runs) {
    return goal_bound(state, name, figure, limit, unit, false, judged);
}

// The display reporter of the program's runs: it counts the benchmarks that failed, and gives
// every run that did not report the machine's load itself the load at its end.
template <class Base>
class CountingReporter : public Base {
public:
    using Base::Base;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        std::vector<benchmark::BenchmarkReporter::Run> with_load(runs);
        for (auto& run : with_load) {
            failed += run.error_occurred ? 1 : 0;
            run.counters.try_emplace("load", load_average());
        }
        Base::ReportRuns(with_load);
    }
    int failed = 0;
};

// The benchmark program's main: runs the benchmarks the arguments pick, prints what failed and
// the goals missed, and answers the exit status described at the top.
inline int main(int argc, char** argv) {
    // A short run's benchmarks without a fixed count of iterations run once as well.
    std::vector<char*> args(argv, argv + argc);
    std::string short_time = "--benchmark_min_time=0.000000001";
    if (short_mode())
        args.insert(args.begin() + 1, short_time.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    bool json = false;
    for (int i = 1; i < argc; ++i)
        json = json || std::strcmp(argv[i], "--benchmark_format=json") == 0;
    int failed = 0;
    if (json) {
        CountingReporter<benchmark::JSONReporter> reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        failed = reporter.failed;
    } else {
        CountingReporter<benchmark::ConsoleReporter> reporter(isatty(STDOUT_FILENO)
                                                                  ? benchmark::ConsoleReporter::OO_Color
                                                                  : benchmark::ConsoleReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        failed = reporter.failed;
    }
    benchmark::Shutdown();
    if (failed > 0)
        std::printf("%d benchmark%s failed: %s measured the wrong thing or could not measure\n", failed,
                    failed == 1 ? "" : "s", failed == 1 ? "it" : "they");
    if (goals_missed() > 0)
        std::printf("%d goal%s MISSED\n", goals_missed(), goals_missed() == 1 ? "" : "s");
    return failed > 0 || goals_missed() > 0 ? 1 : 0;
}

}  // namespace bench

// Every benchmark program that includes this header ends with its exit status (see the top).
#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN()                  \
    int main(int argc, char** argv) {     \
        return ::bench::main(argc, argv); \
    }                                     \
    int main(int, char**)
