// Starts the crash reporter program ("varnwick-reporter" beside the game) for a crash report and
// waits for it. The arguments go to the program as they are, never through a shell.
//
//     Lark::LaunchCrashReporter(app.mProgramFolder + "varnwick-reporter",
//                               {"crash.txt", title, demoFile, server, product, version});
#pragma once

#include <string>

namespace Lark {

struct CrashReporterRequest {
    std::string reportFile;
    std::string title;
    std::string demoFile;  // empty: no demo
    std::string server;    // "https://host"; empty: the report cannot be sent
    std::string product;
    std::string version;
};

// The program's exit code (0: the report was sent), or -1 when it could not be started.
int LaunchCrashReporter(const std::string& program, const CrashReporterRequest& request);

}  // namespace Lark
