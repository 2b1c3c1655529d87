#include "base/foundation/crash_dump.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/foundation/file.h"
#include "base/foundation/log.h"
#include "platform/files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;

constexpr const char* kChildVariable = "VARNWICK_CRASH_CHILD";
constexpr const char* kDumpFolderVariable = "VARNWICK_CRASH_DUMPS";

__attribute__((noinline, no_sanitize_address, no_sanitize("undefined"))) void crash_through_null_write() {
    volatile int* volatile target = nullptr;
    *target = 42;
}

// The crashing child of the test below, which names a folder for its log.
const bool crash_part = test_support::register_child_part("crash-dump", [] {
    const char* folder = std::getenv(kChildVariable);
    const char* dumps = std::getenv(kDumpFolderVariable);
    if (folder == nullptr || dumps == nullptr)
        return 2;
    // The dump goes to the log folder; a folder of the test's own keeps it apart from the dumps
    // of other tests of this program (a death test's abort) running at the same time.
    ostra::set_log_folder(dumps);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    ostra::default_log_stream()->log_buffer().set_path((std::string(folder) + "/crash.log").c_str(),
                                                       ostra::open_mode::out | ostra::open_mode::trunc);
    // Gathered in memory, it reaches the file through the crash handler.
    static ostra::LogChannel info("Crash.Child", ostra::kLogInfoFlag, 0);
    info.record() << "before the crash" << std::endl;
    info.record() << "just before the crash" << std::endl;
    crash_through_null_write();
    return 3;
});

// Starts this program again as the crashing child; answers its pid and the signal that ended
// it (0 when it exited).
std::pair<pid_t, int> run_crashing_child(const std::string& folder, const std::string& dumps) {
    // The sanitizer's own fault handler stays out of the way of the crash handler.
    const test_support::ChildEnd end =
        test_support::run_child_part("crash-dump", {std::string(kChildVariable) + "=" + folder,
                                                    std::string(kDumpFolderVariable) + "=" + dumps,
                                                    "ASAN_OPTIONS=handle_segv=0:detect_leaks=0"});
    return {end.started ? end.pid : 0, end.signal};
}

TEST(CrashDump, ACrashingProcessLeavesItsDumpAndCallStack) {
    TempFolder dumps;
    const std::string program = platform::program_path();
    const std::string dump = dumps / (program.substr(program.rfind('/') + 1) + ".dmp");
    const std::string previous =
        dump.substr(0, dump.size() - 4) + ".prev.dmp";  // "name.dmp" keeps "name.prev.dmp"

    TempFolder first_run;
    const auto [first_pid, first_signal] = run_crashing_child(first_run.path(), dumps.path());
    ASSERT_NE(first_pid, 0);
    EXPECT_EQ(first_signal, SIGSEGV);

    const std::string log = read_file(first_run / "crash.log");
    EXPECT_NE(log.find("[Crash.Child] before the crash\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Crash.Child] just before the crash\n"), std::string::npos) << log;
    const std::size_t header = log.find("CallStack:");
    ASSERT_NE(header, std::string::npos) << log;
    EXPECT_NE(log.find("crash_through_null_write();", header), std::string::npos) << log;

    const std::string record = read_file(dump);
    EXPECT_NE(record.find("Process: " + std::to_string(first_pid) + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("Signal: 11 (SIGSEGV), code 1, address 0x0000000000000000\n"), std::string::npos)
        << record;
    EXPECT_NE(record.find("RIP"), std::string::npos) << record;
    EXPECT_NE(record.find("crash_through_null_write();"), std::string::npos) << record;

    // A second crash keeps the first dump as the previous copy.
    TempFolder second_run;
    const auto [second_pid, second_signal] = run_crashing_child(second_run.path(), dumps.path());
    EXPECT_EQ(second_signal, SIGSEGV);
    EXPECT_NE(read_file(previous).find("Process: " + std::to_string(first_pid) + "\n"), std::string::npos);
    EXPECT_NE(read_file(dump).find("Process: " + std::to_string(second_pid) + "\n"), std::string::npos);
}

TEST(CrashDump, DumpPathIsTheFileActuallyWritten) {
    // The asked folder does not exist, so the fallback opener takes the program's folder.
    TempFolder scratch;
    const std::string asked = scratch / "missing/probe_dump_path.dmp";
    ASSERT_TRUE(ostra::write_minidump(asked.c_str(), nullptr));
    const std::string written = ostra::dump_path();
    EXPECT_EQ(platform::resolve_path(written),
              platform::resolve_path(platform::program_folder() + "probe_dump_path.dmp"));
    const std::string record = read_file(written);
    EXPECT_NE(record.find("CallStack:"), std::string::npos) << record;
    std::remove(written.c_str());
}

TEST(CrashDump, FileNameIsTheModuleBaseName) {
    const std::string program = platform::program_path();
    const std::string base = program.substr(program.rfind('/') + 1);
    EXPECT_EQ(ostra::dump_file_name(), base + ".dmp");
}

}  // namespace
