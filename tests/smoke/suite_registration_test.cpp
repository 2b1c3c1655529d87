// How CTest registers a test program's suites (cmake/TestSuites.cmake), run by CTest itself over a
// stand-in program that lists its suites as a GoogleTest program does: a disabled suite or test is
// a CTest test of its own that is shown as not run, and the enabled suites run together.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The stand-in's list: an ordinary suite with a disabled test, a disabled suite, a parameterised
// suite with a disabled test and a parameterised suite whose instantiation is disabled.
constexpr const char* kRegistrationList = R"(Plain.
  Runs
  DISABLED_Waits
DISABLED_Off.
  Anything
Rows/Table.
  Row/0  # GetParam() = 1
  DISABLED_Row/0  # GetParam() = 2
Later/DISABLED_Table.
  Row/0  # GetParam() = 1
)";

// CTest's wall-clock limit for the stand-in's run: it starts a shell a test and lists once.
constexpr int kRegistrationSeconds = 120;

struct CtestRun {
    int status = -1;
    std::string output;
};

// Runs CTest (verbose) in `folder`, for at most kRegistrationSeconds; its status and its output,
// errors included.
CtestRun run_ctest_in(const std::filesystem::path& folder) {
    const std::string command = "cd '" + folder.string() + "' && timeout --kill-after=5 " +
                                std::to_string(kRegistrationSeconds) + " '" + VARNWICK_CTEST + "' -V 2>&1";
    CtestRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> chunk{};
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SuiteRegistration, DisabledCasesShowAsNotRunAndTheRestRunTogether) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "registration";
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "program";
    std::ofstream(program) << "#!/bin/sh\n"
                              "if [ \"$1\" = --gtest_list_tests ]; then\n"
                              "cat <<'LIST'\n"
                           << kRegistrationList
                           << "LIST\n"
                              "exit 0\n"
                              "fi\n"
                              "echo \"ran $*\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(folder / "CTestTestfile.cmake")
        << "set(VARNWICK_SUITES_EXE [==[" << program.string() << "]==])\n"
        << "set(VARNWICK_SUITES_NAME program)\n"
        << "set(VARNWICK_SUITES_DIR [==[" << folder.string() << "]==])\n"
        << "set(VARNWICK_SUITES_LABELS smoke)\n"
        << "set(VARNWICK_SUITES_ENVIRONMENT \"\")\n"
        << "set(VARNWICK_SUITES_SKIP_CODE 77)\n"
        << "set(VARNWICK_SUITES_PROPERTIES \"\")\n"
        << "set(VARNWICK_SUITES_ALONE \"\")\n"
        << "include([==[" VARNWICK_SOURCE_DIR "/cmake/TestSuites.cmake]==])\n";

    const CtestRun run = run_ctest_in(folder);
    ASSERT_NE(run.status, 124) << "CTest did not end within " << kRegistrationSeconds << " s:\n"
                               << run.output;
    EXPECT_EQ(run.status, 0) << "a disabled test fails no run\n" << run.output;
    for (const char* disabled : {"program.Plain.DISABLED_Waits", "program.DISABLED_Off",
                                 "program.Rows/Table.DISABLED_Row/0", "program.Later/DISABLED_Table"}) {
        SCOPED_TRACE(disabled);
        const std::string name = std::string(": ") + disabled + " ";
        const std::size_t line = run.output.find(name);
        if (line == std::string::npos) {
            ADD_FAILURE() << "not registered:\n" << run.output;
            continue;
        }
        EXPECT_NE(run.output.substr(line, run.output.find('\n', line) - line).find("Not Run (Disabled)"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(std::string(" - ") + disabled + " (Disabled)"), std::string::npos)
            << "not among the tests that did not run:\n"
            << run.output;
    }
    // The enabled suites, in one process; the disabled suites are no part of its filter.
    EXPECT_NE(run.output.find("ran --gtest_filter=Plain.*:Rows/Table.*\n"), std::string::npos) << run.output;
}

}  // namespace
