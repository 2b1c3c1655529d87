// Every test program's start (tests/support/test_main.cpp): it removes the run folders that test
// programs killed before their end left in the temporary folder, and nothing else there, and its
// own run folder goes at its end; each suite of a run starts in empty folders of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_progress.h"

extern char** environ;

namespace {

// The smoke tests link no project library, so not the shared temporary folder either: a folder
// of this test's own under the run's temporary folder, removed at its end.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnwick-runs-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }
    // Writes a file, making its folders.
    void file(const std::string& relative) const {
        const std::filesystem::path path = std::filesystem::path(root_) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "kept?";
    }

private:
    std::string root_;
};

// A process id no process has any more: that of a program started and waited for.
pid_t ended_process_id() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    test_support::wait_for_end(pid, "/bin/true's end");
    return pid;
}

// Starts this test program as a run of its own with the temporary folder `temp`, running the
// tests `filter` matches (none by default), and answers its exit code, or -1.
int start_run_in(const std::string& temp, std::string filter = "--gtest_filter=RunFolderNone.None") {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0 &&
            std::strncmp(*entry, "VARNWICK_TEST_RUN_FOLDER=", 25) != 0)
            variables.push_back(*entry);
    variables.push_back("TMPDIR=" + temp);
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0)
        return -1;
    // A run that hangs is killed, and the wait says so.
    const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the test program's run in " + temp);
    if (!end.ended)
        ADD_FAILURE() << end.why;
    return end.exit_code();
}

TEST(RunFolder, AStartRemovesOnlyTheFoldersOfEndedRuns) {
    const Scratch temp;
    ASSERT_FALSE(temp.root().empty());
    const std::string ended = std::to_string(ended_process_id());
    const std::string running = std::to_string(getpid());
    struct Entry {
        std::string name;
        bool folder;
        bool kept;
    };
    const std::vector<Entry> entries = {
        {"varnwick-run-" + ended + "-AbC123", true, false},   // a killed run's folder, with files in it
        {"varnwick-run-" + running + "-AbC123", true, true},  // a run still going
        {"varnwick-run-" + ended + "-file", false, true},     // a file is no run folder
        {"varnwick-test-" + ended + "-AbC123", true, true},   // another name
        {"varnwick-run-x", true, true},                       // no process id
    };
    for (const Entry& entry : entries)
        temp.file(entry.folder ? entry.name + "/home/saves/profiles.dat" : entry.name);

    ASSERT_EQ(start_run_in(temp.root()), 0);

    for (const Entry& entry : entries)
        EXPECT_EQ(std::filesystem::exists(temp.root() + "/" + entry.name), entry.kept) << entry.name;
    // The run's own folder went at its end: only what the test made is left.
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(temp.root()))
        ++left;
    EXPECT_EQ(left, 4u);
}

// The folders a suite may write to: the temporary one and the per-user ones.
std::vector<std::filesystem::path> suite_folders() {
    std::vector<std::filesystem::path> folders;
    for (const char* name :
         {"TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        folders.emplace_back(std::getenv(name) ? std::getenv(name) : "");
    return folders;
}

// Two suites run one after the other in one process (the run below): the first leaves a file in
// each of its folders, the second must find its own folders without them.
TEST(SuiteFolderProbeFirst, LeavesAFileInEachFolder) {
    for (const std::filesystem::path& folder : suite_folders()) {
        ASSERT_FALSE(folder.empty());
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "left-by-an-earlier-suite") << "kept?";
    }
}

TEST(SuiteFolderProbeSecond, FindsNoneOfAnEarlierSuitesFiles) {
    for (const std::filesystem::path& folder : suite_folders()) {
        ASSERT_FALSE(folder.empty());
        EXPECT_FALSE(std::filesystem::exists(folder / "left-by-an-earlier-suite")) << folder;
    }
}

TEST(RunFolder, EachSuiteStartsInEmptyFoldersOfItsOwn) {
    const Scratch temp;
    ASSERT_FALSE(temp.root().empty());
    EXPECT_EQ(start_run_in(temp.root(), "--gtest_filter=SuiteFolderProbeFirst.*:SuiteFolderProbeSecond.*"),
              0);
}

}  // namespace
