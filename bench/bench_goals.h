// The goals of a benchmark program and its exit status: each goal checked prints a line "goal
// NAME met" or "goal NAME MISSED" with the figure, the goal and the machine's load, and
// run_benchmarks ends the program with status 1 when a goal was missed or a benchmark failed
// (found that it measured the wrong thing), else 0.
//
//   bench::check_goal("archive_x_boost", ratio, bench::AtMost, 1.0);
//   int main(int argc, char** argv) { return bench::run_benchmarks(argc, argv); }
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace bench {

enum GoalSide { AtLeast, AtMost };

// The goals missed so far.
inline int g_goals_missed = 0;

// Prints the goal line of a figure that must be at least or at most `limit`, and counts a miss.
inline void check_goal(const std::string& name, double figure, GoalSide side, double limit) {
    const bool met = side == AtLeast ? figure >= limit : figure <= limit;
    std::printf("goal %-44s %s: %.4g, goal at %s %.4g, load %.2f\n", name.c_str(), met ? "met" : "MISSED",
                figure, side == AtLeast ? "least" : "most", limit, load_average());
    std::fflush(stdout);
    g_goals_missed += met ? 0 : 1;
}

// Counts the runs that failed while the console shows them.
class FailureCounter : public benchmark::ConsoleReporter {
public:
    FailureCounter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            failed += run.error_occurred ? 1 : 0;
        ConsoleReporter::ReportRuns(runs);
    }
    int failed = 0;
};

// Runs the benchmarks the command line names and returns the program's exit status: 2 for an
// unknown argument, 1 when a benchmark failed or a goal was missed, else 0.
inline int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    FailureCounter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed > 0)
        std::printf("%d benchmark(s) failed: measured the wrong thing or could not measure\n",
                    reporter.failed);
    if (g_goals_missed > 0)
        std::printf("%d goal(s) MISSED\n", g_goals_missed);
    return reporter.failed > 0 || g_goals_missed > 0 ? 1 : 0;
}

}  // namespace bench
