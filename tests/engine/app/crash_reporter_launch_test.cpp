// Starting the crash reporter: its exit code comes back, a missing program is -1, the report with
// its details reaches it as separate arguments, and a reporter the application names is started
// instead of the one in the program's folder.
#include "engine/app/CrashReporterLaunch.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(CrashReporterLaunchTest, ExitCodesComeBack) {
    Lark::CrashReporterRequest request;
    request.reportFile = "crash.txt";
    request.title = "Exception at 0001:00001234; rm -rf x";  // one argument, no shell
    EXPECT_EQ(Lark::LaunchCrashReporter("/bin/true", request), 0);
    EXPECT_EQ(Lark::LaunchCrashReporter("/bin/false", request), 1);
    EXPECT_EQ(Lark::LaunchCrashReporter("/nonexistent/varnwick-reporter", request), -1);
}

}  // namespace

namespace {

// A stand-in reporter in a folder of its own: it writes its arguments and the report it was
// given beside itself.
TEST(CrashReporterLaunchTest, TheReportAndItsDetailsReachTheReporter) {
    test_support::TempFolder folder("varnwick-launch");
    const std::string program = folder.write("varnwick-reporter",
                                             "#!/bin/sh\n"
                                             "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                                             "cat \"${1#--report=}\" > \"$(dirname \"$0\")/report.txt\"\n"
                                             "exit 0\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Lark::SetCrashReportServer("https://reports.example");
    EXPECT_EQ(Lark::ShowCrashReport(folder.root(), "Varnwick", "1.0", "Exception at 0001:00000010",
                                    "the report\r\n", "error run.dmo"),
              0);
    Lark::SetCrashReportServer("");
    const std::string args = test_support::read_file(folder.path("args.txt"));
    EXPECT_NE(args.find("\n--title=Exception at 0001:00000010\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n--demo=error run.dmo\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\n--server=https://reports.example\n"), std::string::npos) << args;
    EXPECT_EQ(test_support::read_file(folder.path("report.txt")), "the report\r\n");
    // The report's own file is gone afterwards.
    const std::string reportArg = args.substr(args.find("--report=") + 9);
    EXPECT_FALSE(std::filesystem::exists(reportArg.substr(0, reportArg.find('\n'))));
}

}  // namespace

namespace {

// An installation keeps the reporter among the game's helper programs: the one named is started,
// and without a name the program's folder (here one without a reporter) is looked in.
TEST(CrashReporterLaunchTest, TheNamedReporterIsStartedInsteadOfTheProgramFolders) {
    test_support::TempFolder helpers("varnwick-helpers");
    test_support::TempFolder program_folder("varnwick-program");
    const std::string reporter = helpers.write("reporter-helper", "#!/bin/sh\nexit 7\n");
    std::filesystem::permissions(reporter, std::filesystem::perms::owner_all);
    Lark::SetCrashReporterProgram(reporter);
    EXPECT_EQ(Lark::ShowCrashReport(program_folder.root(), "Varnwick", "1.0", "title", "text", ""), 7);
    Lark::SetCrashReporterProgram("");
    EXPECT_EQ(Lark::ShowCrashReport(program_folder.root(), "Varnwick", "1.0", "title", "text", ""), -1);
}

}  // namespace
