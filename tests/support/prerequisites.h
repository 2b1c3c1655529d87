// What a test needs of the machine, and what it does when that is missing. A prerequisite that
// scripts/setup installs (a package's program, a system font, the German locale) or that the build
// makes (a tool) fails the test when it is missing, naming it: a machine made ready by
// scripts/setup has it, and a skip would let a run pass without the check. Only what such a
// machine may still lack (an X server that does not start although Xvfb is installed, a mount
// namespace of its own, a sound device) makes the test skip, saying why; `./test` lists every
// skip with its reason at its end.
//
//     if (const test_support::Missing missing = test_support::missing_program("sox", "sox"))
//         return missing.report();
//     test_support::XvfbDisplay x;
//     if (!x.started())
//         return x.missing().report();
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace test_support {

// What a test lacks here: nothing (false), a prerequisite whose absence fails the test, or
// something a machine set up for the tests may lack, which makes it skip.
class Missing {
public:
    Missing() = default;

    // A prerequisite scripts/setup installs: "<what> is missing: scripts/setup installs it".
    static Missing installed_by_setup(const std::string& what) {
        return Missing(what + " is missing: scripts/setup installs it", false);
    }
    // Another prerequisite of the test run (a tool of the build), told by `why`: a failure.
    static Missing prerequisite(std::string why) { return Missing(std::move(why), false); }
    // What a machine set up by scripts/setup may still lack, told by `why`: a skip.
    static Missing on_this_machine(std::string why) { return Missing(std::move(why), true); }

    explicit operator bool() const { return !message_.empty(); }
    bool skips() const { return skips_; }
    const std::string& message() const { return message_; }

    // Records it on the running test at the caller's line: a fatal failure, or a skip; the test
    // (or its SetUp) returns right after.
    void report(const char* file = __builtin_FILE(), int line = __builtin_LINE()) const {
        if (!*this)
            return;
        if (skips_)
            GTEST_MESSAGE_AT_(file, line, message_.c_str(), ::testing::TestPartResult::kSkip);
        else
            GTEST_MESSAGE_AT_(file, line, message_.c_str(), ::testing::TestPartResult::kFatalFailure);
    }

private:
    Missing(std::string message, bool skips) : message_(std::move(message)), skips_(skips) {}

    std::string message_;
    bool skips_ = false;
};

// The program's path in a folder of PATH where it can be run; empty when none holds it.
inline std::string program_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// The program of a Debian package that scripts/setup installs, missing from PATH: a failure
// naming both; nothing when it is there.
inline Missing missing_program(const std::string& program, const std::string& package) {
    if (!program_on_path(program).empty())
        return {};
    return Missing::installed_by_setup("the program " + program + " (package " + package + ")");
}

}  // namespace test_support
