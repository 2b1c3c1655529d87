// Starting the crash reporter: its exit code comes back, a missing program is -1.
#include "engine/app/CrashReporterLaunch.h"

#include <gtest/gtest.h>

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
