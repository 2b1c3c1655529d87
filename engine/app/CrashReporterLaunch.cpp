/*
 * Writes a crash report's text to a temporary file, runs a separate reporter program on it and
 * waits for that program to end. The setters store the server and program under one lock, and
 * ShowCrashReport reads both when it builds its request. LaunchCrashReporter turns the request
 * into command-line arguments and its result decides whether a message box has to show the text
 * instead.
 */
#include "engine/app/CrashReporterLaunch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/messagebox.h"

extern char** environ;

namespace Lark {

namespace {

// The report server and the reporter program, set by the application, read after a crash.
std::mutex gSettingsLock;
std::string gServer;
std::string gReporterProgram;

}  // namespace

void SetCrashReportServer(const std::string& server) {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gServer = server;
}

std::string GetCrashReportServer() {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    return gServer;
}

void SetCrashReporterProgram(const std::string& program) {
    std::lock_guard<std::mutex> hold(gSettingsLock);
    gReporterProgram = program;
}

int ShowCrashReport(const std::string& programFolder, const std::string& product, const std::string& version,
                    const std::string& title, const std::string& text, const std::string& demoFile) {
    // A file of this process's own: the reporter reads the text from it.
    std::string report = platform::temp_folder();
    if (!report.empty() && report.back() != '/')
        report += '/';
    // The process id keeps two running copies from writing to the same report file.
    report += "varnwick-crash-" + std::to_string(getpid()) + ".txt";
    int result = -1;
    if (std::FILE* file = platform::fopen(report, "wb")) {
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // Buffered bytes may reach the disk only in fclose, so its result counts as well as
        // fwrite's. After a short write the reporter is not started and result stays -1.
        if (std::fclose(file) == 0 && written) {
            CrashReporterRequest request{report, title, demoFile, GetCrashReportServer(), product, version};
            std::string program;
            {
                // The lock covers just the copy, since the launch below blocks until the reporter
                // ends. GetCrashReportServer takes the same non-recursive mutex and must not be
                // called inside this block.
                std::lock_guard<std::mutex> hold(gSettingsLock);
                program = gReporterProgram;
            }
            if (program.empty()) {
                program = programFolder;
                if (!program.empty() && program.back() != '/')
                    program += '/';
                program += "varnwick-reporter";
            }
            result = LaunchCrashReporter(program, request);
        }
        // The reporter has ended by now, because LaunchCrashReporter waits for it, so nothing
        // still needs the file.
        std::remove(report.c_str());
    }
    if (result < 0)
        MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_ICONERROR);
    return result;
}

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
    // These pointers lead into the strings of arguments, which must not change or grow until the
    // spawn is done. posix_spawn finds the end of the list by the null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn answers an error number, not -1, and takes the path as given without searching
    // PATH.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal handled by this process can interrupt the wait with EINTR; the child still runs
    // then, so the wait starts again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // An exit code of 3 comes back as 3; a reporter ended by a signal has no exit code and gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Lark
