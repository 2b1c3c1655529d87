// The test programs' entry point. A run in which nothing failed but some test skipped (an X
// server that does not start for a real window, a read-only folder that cannot be made) ends with
// the code CTest reads as "skipped", so a skip is reported as such and never as a pass. A program started to
// run a part of a test in a process of its own runs that part alone (tests/support/child_process.h).
//
// Every program here has a second thread from its first moment (the crash reporter's writer), so
// a death test's child is started afresh from the program file rather than forked: a fork can copy
// a lock that thread holds (the sanitizers' allocator, the thread registry while it starts) and
// the child then waits on it for ever.
//
// Everything a run leaves in the temporary folder goes into one folder of its own,
// "<temp>/varnwick-run-<pid>-XXXXXX", which TMPDIR names for the run and for every program it
// starts, and which holds the run's per-user folders (data, configuration, logs, cache and the
// runtime folder of the lock files of named mutexes, tests/support/user_folders.h): the tests'
// temporary folders, the folders of a death test's child (which ends without its destructors) and
// of the game programs a test kills. Each test suite gets folders of its own inside it, empty when
// it starts. So no test program reads or writes the machine user's own folders, and no two take
// each other's locks. The folder goes at the end of the run; a run killed before (a CTest timeout)
// leaves it, and the next test program removes it once no process of that number runs any more.
//
// A run that only lists the tests (--gtest_list_tests, as CTest does to register the suites) makes
// no run folder and ends as soon as the list is written, without the leak check and the static
// destructors: it runs no test code, and every real run of the same program makes the same static
// objects under the leak check.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/child_process.h"
#include "tests/support/user_folders.h"

namespace {

constexpr int kSkippedExitCode = 77;
constexpr const char* kRunFolderVariable = "VARNWICK_TEST_RUN_FOLDER";
constexpr const char* kRunPrefix = "varnwick-run-";

std::filesystem::path system_temp_folder() {
    const char* temp = std::getenv("TMPDIR");
    return temp && temp[0] == '/' ? std::filesystem::path(temp) : std::filesystem::path("/tmp");
}

// Removes the run folders of test programs that ended without removing theirs. Every test
// process reads the whole temporary folder, which a shared machine fills with thousands of
// entries, so the names are read as the system gives them and only a run folder's become a path.
void remove_folders_of_ended_runs(const std::filesystem::path& temp) {
    DIR* folder = opendir(temp.c_str());
    if (!folder)
        return;
    std::error_code error;
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, kRunPrefix, std::strlen(kRunPrefix)) != 0)
            continue;
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name + std::strlen(kRunPrefix)));
        const std::filesystem::path path = temp / entry->d_name;
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH && std::filesystem::is_directory(path, error))
            std::filesystem::remove_all(path, error);
    }
    closedir(folder);
}

// The run's folder, made and named in the environment; empty when this process runs inside
// another test program's run (a death test's child, a test program a test starts), whose folder
// it shares and leaves alone, or when no folder can be made.
std::string make_run_folder() {
    const char* inherited = std::getenv(kRunFolderVariable);
    std::error_code error;
    if (inherited && std::filesystem::is_directory(inherited, error))
        return {};
    const std::filesystem::path temp = system_temp_folder();
    remove_folders_of_ended_runs(temp);
    std::string pattern = (temp / (kRunPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    setenv(kRunFolderVariable, pattern.c_str(), 1);
    setenv("TMPDIR", pattern.c_str(), 1);
    test_support::use_private_user_folders(test_support::user_folders_in(pattern));
    return pattern;
}

// Gives each suite of the run folders of its own inside the run's folder: a temporary folder
// holding the per-user folders, empty when the suite starts. They stay to the end of the run, with
// the run's folder. The name is short: a socket's path inside it must stay within the system's
// limit of 107 bytes.
class SuiteFolders : public testing::EmptyTestEventListener {
public:
    explicit SuiteFolders(std::filesystem::path run) : run_(std::move(run)) {}
    void OnTestSuiteStart(const testing::TestSuite&) override {
        const std::filesystem::path folder = run_ / ("s" + std::to_string(++suites_));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        setenv("TMPDIR", folder.c_str(), 1);
        test_support::use_private_user_folders(test_support::user_folders_in(folder.string()));
    }

private:
    std::filesystem::path run_;
    int suites_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (const char* part = std::getenv(test_support::kChildPartVariable))
        return test_support::run_named_child_part(part);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        const int listed = RUN_ALL_TESTS();
        std::fflush(nullptr);
        std::_Exit(listed);
    }
    const std::string run_folder = make_run_folder();
    if (!run_folder.empty())
        testing::UnitTest::GetInstance()->listeners().Append(new SuiteFolders(run_folder));
    int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        result = kSkippedExitCode;
    if (!run_folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(run_folder, error);
    }
    return result;
}
