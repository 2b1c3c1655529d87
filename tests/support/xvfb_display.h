// A private X server for tests that need real X input: starts Xvfb on a free display number,
// points DISPLAY at it and stops it again. Tests skip (GTEST_SKIP, with the reason) when no
// server starts.
//
//     test_support::XvfbDisplay x;
//     if (!x.started()) GTEST_SKIP() << x.reason();
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

inline bool path_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Runs a program with its arguments (no shell) and answers its exit code, or -1 when it could
// not be started.
inline int run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class XvfbDisplay {
public:
    // Display numbers are tried from first_number up; test programs that may run at the same
    // time start from different numbers so that they do not race for one.
    explicit XvfbDisplay(int first_number = 260) {
        for (int number = first_number + getpid() % 50; number < first_number + 140 && server_ == 0;
             number += 7) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (path_exists(socket) || path_exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            std::string program = "Xvfb", display = ":" + std::to_string(number), screen = "0",
                        geometry = "1280x1024x24", tcp = "tcp";
            char screen_flag[] = "-screen", listen_flag[] = "-nolisten";
            char* argv[] = {program.data(),  display.data(), screen_flag, screen.data(),
                            geometry.data(), listen_flag,    tcp.data(),  nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) != 0) {
                reason_ = "Xvfb could not be started (scripts/setup installs it)";
                break;
            }
            bool up = false;
            for (int i = 0; i < 100 && !up; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                up = path_exists(socket);
                int status = 0;
                if (!up && waitpid(pid, &status, WNOHANG) == pid)
                    break;
            }
            if (up) {
                server_ = pid;
                setenv("DISPLAY", display.c_str(), 1);
            } else {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (server_ == 0 && reason_.empty())
            reason_ = "no X server could be started (Xvfb refused every display number)";
    }
    ~XvfbDisplay() {
        if (server_ != 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool started() const { return server_ != 0; }
    const std::string& reason() const { return reason_; }

private:
    pid_t server_ = 0;
    std::string reason_;
};

}  // namespace test_support
