#include "engine/app/CrashReporterLaunch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace Lark {

int LaunchCrashReporter(const std::string& program, const CrashReporterRequest& request) {
    std::vector<std::string> arguments = {program, "--report=" + request.reportFile};
    if (!request.title.empty())
        arguments.push_back("--title=" + request.title);
    if (!request.demoFile.empty())
        arguments.push_back("--demo=" + request.demoFile);
    if (!request.server.empty())
        arguments.push_back("--server=" + request.server);
    if (!request.product.empty())
        arguments.push_back("--product=" + request.product);
    if (!request.version.empty())
        arguments.push_back("--version=" + request.version);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Lark
