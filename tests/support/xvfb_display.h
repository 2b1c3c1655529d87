// A private X server for tests that need real X input: starts Xvfb on a free display number,
// points DISPLAY at it and stops it again. Without Xvfb (scripts/setup installs it) a test fails
// naming it; where Xvfb is installed but its server does not start, the test skips saying so
// (tests/support/prerequisites.h). The server's fonts are the machine's unless a font path is
// given: a test that depends on which fonts the server has (a toolkit drawing with the server's
// own fonts) names them, so that it runs alike on a machine with X core fonts and on one without.
//
//     test_support::XvfbDisplay x;
//     if (!x.started())
//         return x.missing().report();
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/prerequisites.h"
#include "tests/support/program_progress.h"

extern char** environ;

namespace test_support {

// Makes `folder` (which exists) a font folder for an X server's font path: a TrueType font of the
// system (fonts-dejavu-core, which scripts/setup installs, or a Liberation font) linked into it and
// named in its fonts.dir, as a desktop's server has fonts to draw a toolkit's text with. Answers
// what is missing when the system has none of those fonts (a failure) or the folder cannot be made.
inline Missing make_font_folder(const std::string& folder) {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
        const std::filesystem::path font = path;
        std::error_code error;
        if (!std::filesystem::exists(font, error))
            continue;
        std::filesystem::create_symlink(font, std::filesystem::path(folder) / font.filename(), error);
        std::ofstream(std::filesystem::path(folder) / "fonts.dir")
            << "1\n"
            << font.filename().string() << " -misc-sans-medium-r-normal--0-0-0-0-p-0-iso10646-1\n";
        if (error)
            return Missing::prerequisite("the font folder " + folder +
                                         " could not be made: " + error.message());
        return {};
    }
    return Missing::installed_by_setup(
        "a system font for the X server (DejaVuSans.ttf of fonts-dejavu-core, or Liberation Sans)");
}

// Runs a program with its arguments (no shell) and answers its exit code, or -1 when it could
// not be started, did not exit, or hung (it is then killed).
inline int run_program(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return wait_for_end(pid, args.front() + "'s end").exit_code();
}

class XvfbDisplay {
public:
    // The server picks a free display number itself and names it on a pipe once it accepts
    // clients (-displayfd), so that test programs running at the same time never race for a
    // number and the wait lasts exactly as long as the server's start, however loaded the machine
    // (a server that stops making progress is given up). It does not reset when its last client
    // leaves (-noreset): a server that resets refuses the clients that connect while it does, and
    // the programs a test starts connect whenever they get there, often just after the test's own
    // look at a window closed its connection, the only one. `font_path`, when given, is the
    // server's font path (its -fp: folders with a fonts.dir, and "built-ins" for the few fonts
    // the server always has).
    explicit XvfbDisplay(const std::string& font_path = {}) {
        int ready[2];
        if (pipe(ready) != 0) {
            missing_ = Missing::prerequisite("no pipe for Xvfb: " + std::string(std::strerror(errno)));
            return;
        }
        if (program_on_path("Xvfb").empty()) {
            close(ready[0]);
            close(ready[1]);
            missing_ = missing_program("Xvfb", "xvfb");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        // The server does not write into the test's output: a server outliving a test program that
        // ended without its destructors (an X I/O error exits at once) would keep CTest reading
        // that output, and waiting, for ever.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string program = "Xvfb", fd = std::to_string(ready[1]), screen = "0", geometry = "1280x1024x24",
                    tcp = "tcp";
        char fd_flag[] = "-displayfd", screen_flag[] = "-screen", listen_flag[] = "-nolisten",
             no_reset_flag[] = "-noreset", fp_flag[] = "-fp";
        std::string fonts = font_path;
        std::vector<char*> argv = {program.data(),  fd_flag,     fd.data(),  screen_flag,  screen.data(),
                                   geometry.data(), listen_flag, tcp.data(), no_reset_flag};
        if (!fonts.empty()) {
            argv.push_back(fp_flag);
            argv.push_back(fonts.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawn_error = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        const bool spawned = spawn_error == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (!spawned) {
            close(ready[0]);
            missing_ = Missing::on_this_machine("Xvfb is installed but could not be started: " +
                                                std::string(std::strerror(spawn_error)));
            return;
        }
        // The number and a line end once the server is up; nothing (the pipe closes) if it gives up.
        std::string number;
        char c = 0;
        std::string why;
        while (read_from_program(ready[0], pid, &c, 1, "Xvfb's display number", why) && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty() || c != '\n') {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            missing_ = Missing::on_this_machine("Xvfb is installed but its X server did not start" +
                                                (why.empty() ? std::string() : ": " + why));
            return;
        }
        server_ = pid;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        // The server has no graphics card: SDL's own software renderer puts the frames into the
        // window, rather than an OpenGL one emulated on the processor by several threads.
        setenv("SDL_RENDER_DRIVER", "software", 0);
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
    // The server's process: what waits for the server's work follow its progress
    // (tests/support/program_progress.h).
    pid_t pid() const { return server_; }
    // Why the server is not there: Xvfb missing (a failure) or a server that did not start (a skip).
    const Missing& missing() const { return missing_; }
    const std::string& reason() const { return missing_.message(); }

private:
    pid_t server_ = 0;
    Missing missing_;
};

}  // namespace test_support
