// Starts the crash reporter program ("varnwick-reporter" beside the game, or where the application
// names it) for a crash report and waits for it. The arguments go to the program as they are,
// never through a shell.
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

// Where reports may be sent ("https://host[:port]"); empty (the default): the reporter only shows
// them.
void SetCrashReportServer(const std::string& server);
std::string GetCrashReportServer();

// The reporter program ShowCrashReport starts instead of "varnwick-reporter" in the program's
// folder (an installation keeps it among the game's helper programs, off the user's PATH); empty
// (the default): the one in the program's folder.
void SetCrashReporterProgram(const std::string& program);

// What the application shows after a crash: the report text goes to a file of its own in the
// temporary folder and the reporter program (see SetCrashReporterProgram) shows it; when that
// program cannot be started, a message box shows the text. Answers the reporter's exit code, or -1.
int ShowCrashReport(const std::string& programFolder, const std::string& product, const std::string& version,
                    const std::string& title, const std::string& text, const std::string& demoFile);

}  // namespace Lark
