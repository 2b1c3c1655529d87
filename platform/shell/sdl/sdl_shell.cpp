// The shell driver for runs with a screen: the desktop's opener (xdg-open), found on PATH (never
// in the current folder) and started on one argument, without a shell and without waiting. Omits
// verbs other than "open" (the front end refuses them) and the show state. Fails when there is
// no opener or it cannot be started.

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/internal.h"
#include "platform/shell/driver.h"

namespace {

std::string find_in_path(const char* program) {
    std::string path = platform::detail::env("PATH");
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty() || folder[0] != '/')
            continue;  // never the current folder
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// Starts the desktop's opener on one argument without waiting and without leaving a zombie:
// the child starts a grandchild in a new session and ends at once.
bool launch_opener(const std::string& target) {
    const std::string opener = find_in_path("xdg-open");
    if (opener.empty())
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            char* const argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(target.c_str()),
                                  nullptr};
            execv(opener.c_str(), argv);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopShellDriver final : public platform::detail::ShellDriver {
public:
    bool open(const std::string& target) override { return launch_opener(target); }
};

}  // namespace

namespace platform::detail {

ShellDriver& sdl_shell_driver() {
    static auto* driver = new DesktopShellDriver;
    return *driver;
}

}  // namespace platform::detail
