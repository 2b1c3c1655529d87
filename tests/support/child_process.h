// Parts of a test that must run in a process of their own (a crash, a second instance of the
// program): the test program is started again with VARNWICK_TEST_CHILD naming the part, runs that
// part instead of its tests (tests/support/test_main.cpp) and ends with the part's exit code, or
// with the signal that ended it. A part is no test of its own: a run lists, runs and reports only
// the tests that start their parts, so a skipped test always means something was not checked.
//
//     const bool crash_part = test_support::register_child_part("crash", [] {
//         crash_through_null_write();
//         return 0;
//     });
//     TEST(CrashDump, X) {
//         const test_support::ChildEnd end = test_support::run_child_part("crash", {"VARNWICK_CRASH=" +
//         folder}); EXPECT_EQ(end.signal, SIGSEGV);
//     }
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_progress.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace test_support {

// Starts the program (args[0], a path) with its arguments, its standard output and error into the
// file; answers its process id, or -1 when it could not be started. In a process group of its own
// when `own_group` (the group's id is the program's): whatever it starts stays in that group, also
// after the program has ended, as processes_in_group() finds.
inline pid_t start_with_output(std::vector<std::string> args, const std::string& output,
                               bool own_group = false) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// The processes of the process group that have not ended (those ended and waiting to be reaped
// are not counted; one still ending is), each as its id and its command line (the arguments joined
// by spaces; "(ending)" for one ending, whose command line is gone already); from /proc.
inline std::vector<std::pair<pid_t, std::string>> processes_in_group(pid_t group) {
    std::vector<std::pair<pid_t, std::string>> found;
    for (const pid_t pid : processes_of_group(group)) {
        std::string command = read_file("/proc/" + std::to_string(pid) + "/cmdline");
        while (!command.empty() && command.back() == '\0')
            command.pop_back();
        std::replace(command.begin(), command.end(), '\0', ' ');
        found.emplace_back(pid, command.empty() ? "(ending)" : command);
    }
    return found;
}

// How long (seconds of their own time) the processes left in a group may use no processor time
// before a wait for their end gives them up: a process that is ending (its memory given back, its
// files closed) works until it has ended.
constexpr double kEndingStallSeconds = 10;

// Waits until the process group has no process left, on the time its processes have (a process
// killed or ending on a loaded machine waits for a processor to end), and answers those still there
// as processes_in_group does: none once the group is empty; those that used no processor time for
// `stall` seconds of their own time (they do not end, they wait), or were still there when the
// wait ran out of the test's time.
inline std::vector<std::pair<pid_t, std::string>> processes_left_in_group(
    pid_t group, double stall = kEndingStallSeconds) {
    ProgramProgress progress(group, 1e9, "the processes of group " + std::to_string(group) + " to end", stall,
                             kWaitWallSeconds, ProgramClock::Scope::group);
    while (!processes_of_group(group).empty() && progress.wait_a_moment()) {
    }
    return processes_in_group(group);
}

// The variable that names the part a test program runs instead of its tests.
constexpr const char* kChildPartVariable = "VARNWICK_TEST_CHILD";

using ChildPart = std::function<int()>;

inline std::map<std::string, ChildPart>& child_parts() {
    static std::map<std::string, ChildPart> parts;
    return parts;
}

// Registers a part under its name (at namespace scope: `const bool x = register_child_part(...)`).
inline bool register_child_part(const std::string& name, ChildPart part) {
    return child_parts().emplace(name, std::move(part)).second;
}

// Runs the part the variable names; 2 (with a line on the standard error) for a name no part has.
inline int run_named_child_part(const std::string& name) {
    const auto found = child_parts().find(name);
    if (found == child_parts().end()) {
        std::fprintf(stderr, "no child part named %s in this test program\n", name.c_str());
        return 2;
    }
    return found->second();
}

// How a child ended: its process id, its exit code, or the signal that ended it (0 for an exit);
// started is false when it could not be started.
struct ChildEnd {
    bool started = false;
    pid_t pid = 0;
    int exit_code = -1;
    int signal = 0;
};

// Starts this test program again running the named part, with the environment changed by the
// "NAME=value" entries (each replaces a variable of that name), and waits for its end.
inline ChildEnd run_child_part(const std::string& name, const std::vector<std::string>& changes = {}) {
    std::vector<std::string> variables;
    auto changed = [&](const char* entry) {
        for (const std::string& change : changes) {
            const std::size_t equals = change.find('=');
            if (std::strncmp(entry, change.c_str(), equals + 1) == 0)
                return true;
        }
        return std::strncmp(entry, kChildPartVariable, std::strlen(kChildPartVariable)) == 0 &&
               entry[std::strlen(kChildPartVariable)] == '=';
    };
    for (char** entry = environ; *entry; ++entry)
        if (!changed(*entry))
            variables.push_back(*entry);
    variables.insert(variables.end(), changes.begin(), changes.end());
    variables.push_back(std::string(kChildPartVariable) + "=" + name);
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);

    char link[4096];
    const ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
    ChildEnd end;
    if (length <= 0)
        return end;
    std::string program(link, static_cast<std::size_t>(length));
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0)
        return end;
    // A part that hangs is killed (SIGKILL) and so reported, as the wait says on the error output.
    const ProgramEnd ended = wait_for_end(pid, "the end of the test program's part " + name);
    if (!ended.ended)
        std::fprintf(stderr, "%s\n", ended.why.c_str());
    const int status = ended.status;
    end.started = true;
    end.pid = pid;
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        end.exit_code = WEXITSTATUS(status);
    return end;
}

}  // namespace test_support
