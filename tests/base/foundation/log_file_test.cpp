// Records in the log file: prefixes, indentation, flushing, the previous log and a whole
// program run with a settings file beside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/file.h"
#include "base/foundation/log.h"
#include "platform/types.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// A log file of its own with one info channel.
struct InfoLog {
    InfoLog(const std::string& path, const char* name)
        : stream(buffer, path.c_str(), ostra::open_mode::trunc),
          info(&stream, name, ostra::kLogInfoFlag, 0) {}
    ostra::LogFileBuf buffer;
    ostra::LogStream stream;
    ostra::LogChannel info;
};

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { ostra::reset_log_settings_for_tests(); }
    void TearDown() override { ostra::reset_log_settings_for_tests(); }
    TempFolder dir_;
};

TEST_F(LogFile, RecordsArePrefixedAndContinuationLinesIndented) {
    const std::string path = dir_ / "t.log";
    {
        ostra::LogFileBuf buffer;
        ostra::LogStream stream(buffer, path.c_str(), ostra::open_mode::trunc);
        ostra::LogChannel warning(&stream, "Logic.Game", ostra::kLogWarningFlag, 0);
        ostra::LogChannel error(&stream, "Core.X", ostra::kLogErrorFlag, 0);
        ostra::LogChannel info(&stream, "Core.X", ostra::kLogInfoFlag, 0);
        ostra::LogChannel nameless(&stream, ostra::kLogErrorFlag, 0);

        warning.record() << "A\nB" << std::endl;
        error.record() << "one\ntwo\nthree" << std::endl;
        info.record() << "plain " << 42 << std::endl;
        nameless.write("x") << std::endl;
        // Two records on one channel and kind, the first without a final flush: one piece.
        info.record() << "first ";
        info.record() << "second" << std::endl;
        // Pending text of another channel is flushed under its own prefix first.
        error.record() << "pending";
        warning.record() << "next" << std::endl;
    }
    const std::string expected = "[Logic.Game] warning: A\n" + spaces(22) + "B\n" + "[Core.X] error: one\n" +
                                 spaces(16) + "two\n" + spaces(16) + "three\n" + "[Core.X] plain 42\n" +
                                 "[] error: x\n" + "[Core.X] first second\n" +
                                 "[Core.X] error: pending[Logic.Game] warning: next\n";
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(LogFile, LongRecordsAreWrittenInPiecesWithoutExtraIndentation) {
    const std::string path = dir_ / "long.log";
    const std::string line(10000, 'x');
    {
        InfoLog log(path, "Long");
        log.info.record() << line << "\nend" << std::endl;
    }
    EXPECT_EQ(read_file(path), "[Long] " + line + "\n" + spaces(7) + "end\n");
}

TEST_F(LogFile, DisabledRecordsAndBuffersWithoutFileWriteNothing) {
    const std::string path = dir_ / "quiet.log";
    InfoLog log(path, "Quiet.Channel");
    ostra::log_levels_of("Quiet.Channel")->threshold[ostra::kLogInfo] = 2;
    EXPECT_FALSE(log.info.record(3).is_open());
    log.info.record(3) << "hidden" << std::endl;
    log.info.record(2) << "shown" << std::endl;
    ostra::flush_log_files();
    EXPECT_EQ(read_file(path), "[Quiet.Channel] shown\n");

    // The trace channels reach no file: the record opens, its text goes nowhere.
    ostra::trace_log0.record() << "trace" << std::endl;
    ostra::LogFileBuf no_file;
    ostra::LogStream bare(no_file);
    ostra::LogChannel to_nothing(&bare, "Bare", ostra::kLogInfoFlag, 0);
    to_nothing.record() << "lost" << std::endl;
    EXPECT_TRUE(no_file.path().empty());
}

TEST_F(LogFile, ANewPathTakesTheFollowingRecordsAndNoPathEndsTheFile) {
    const std::string first = dir_ / "first.log";
    const std::string second = dir_ / "second.log";
    InfoLog log(first, "Move");
    log.info.record() << "one" << std::endl;
    log.info.record() << "pending";
    log.buffer.set_path(second.c_str(), ostra::open_mode::out | ostra::open_mode::trunc);
    log.info.record() << "two" << std::endl;
    log.buffer.set_path(nullptr, 0);
    log.info.record() << "dropped" << std::endl;
    log.buffer.set_path(first.c_str(), ostra::open_mode::out | ostra::open_mode::trunc);
    log.info.record() << "three" << std::endl;
    ostra::flush_log_files();
    EXPECT_EQ(read_file(second), "[Move] two\n");
    EXPECT_EQ(read_file(first), "[Move] three\n");
    EXPECT_EQ(read_file(dir_ / "first.prev.log"), "[Move] one\n[Move] pending");
}

TEST_F(LogFile, ThePreviousLogIsKeptAndALockedLogFallsBackToANumberedName) {
    const std::string path = dir_ / "run.log";
    write_file(path, "old\n");
    {
        InfoLog first(path, "Run");
        first.info.record() << "new" << std::endl;
        ostra::flush_log_files();
        EXPECT_EQ(read_file(dir_ / "run.prev.log"), "old\n");
        EXPECT_EQ(read_file(path), "[Run] new\n");

        // While this log is open, a second one of the same name takes run_1.log.
        InfoLog second(path, "Run");
        second.info.record() << "second" << std::endl;
        ostra::flush_log_files();
        EXPECT_EQ(read_file(dir_ / "run_1.log"), "[Run] second\n");
        EXPECT_EQ(read_file(path), "[Run] new\n");
        EXPECT_EQ(read_file(dir_ / "run.prev.log"), "old\n");
    }
}

// A held log (a program whose start has not got going yet) keeps its records in memory until it
// is opened, but an error is added at once to the end of the last session's log, so that a start
// killed then leaves it there: a start that goes on opens a new session's log with every record,
// the last one kept as ".prev" as it was before the start; one that ends first adds its records to
// the last session's log and leaves both logs where they are. A second program writing the log
// meanwhile makes the start take the numbered name, as a new log would, written afresh (what an
// earlier copy left there goes). Where no session has logged yet, a start that goes on leaves no
// previous log.
TEST_F(LogFile, AHeldLogWritesErrorsAtOnceAndStartsAfreshOnlyWhenOpened) {
    const struct {
        const char* name;
        const char* last;   // the last session's log, null when there is none
        bool opened;        // the start went on
        bool other_writer;  // another program holds the log
        const char* at_once_file;
        const char* at_once;  // that file right after the error
        const char* log;
        const char* previous;                   // null when absent
        const char* numbered;                   // "run_1.log", "" when absent
        const char* numbered_before = nullptr;  // what an earlier copy left in run_1.log
    } cases[] = {
        {"a start that goes on", "last\n", true, false, "run.log", "last\n[Run] error: failed\n",
         "[Run] error: failed\n[Run] later\n", "last\n", ""},
        {"a start that ends first", "last\n", false, false, "run.log", "last\n[Run] error: failed\n",
         "last\n[Run] error: failed\n[Run] later\n", "before\n", ""},
        {"a start that ends first beside a running program", "last\n", false, true, "run_1.log",
         "[Run] error: failed\n", "last\n", "before\n", "[Run] error: failed\n[Run] later\n"},
        {"a start beside a running program, an earlier copy's log there", "last\n", false, true, "run_1.log",
         "[Run] error: failed\n", "last\n", "before\n", "[Run] error: failed\n[Run] later\n",
         "[Run] error: an earlier copy\n"},
        {"an empty last log, a start that goes on", "", true, false, "run.log", "[Run] error: failed\n",
         "[Run] error: failed\n[Run] later\n", "", ""},
        {"the first start, which goes on", nullptr, true, false, "run.log", "[Run] error: failed\n",
         "[Run] error: failed\n[Run] later\n", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir / "run.log";
        if (c.last) {
            write_file(dir / "run.prev.log", "before\n");
            write_file(path, c.last);
        }
        if (c.numbered_before)
            write_file(dir / "run_1.log", c.numbered_before);
        ostra::File running;
        if (c.other_writer) {
            ASSERT_TRUE(running.open(path.c_str(), ostra::open_mode::out | ostra::open_mode::app));
        }
        {
            ostra::LogFileBuf buffer;
            ostra::LogStream stream(buffer, path.c_str(), ostra::open_mode::trunc);
            ostra::LogChannel error(&stream, "Run", ostra::kLogErrorFlag, 0);
            ostra::LogChannel info(&stream, "Run", ostra::kLogInfoFlag, 0);
            buffer.hold();
            error.record() << "failed" << std::endl;
            EXPECT_EQ(read_file(dir / c.at_once_file), c.at_once) << "the error is in a file at once";
            EXPECT_EQ(buffer.opened_path(), "");
            if (c.opened) {
                EXPECT_TRUE(buffer.open_now());
            }
            info.record() << "later" << std::endl;
        }
        running.close();
        EXPECT_EQ(read_file(path), c.log);
        const bool previous = std::filesystem::exists(dir / "run.prev.log");
        EXPECT_EQ(previous, c.previous != nullptr);
        if (previous && c.previous) {
            EXPECT_EQ(read_file(dir / "run.prev.log"), c.previous);
        }
        const bool numbered = std::filesystem::exists(dir / "run_1.log");
        EXPECT_EQ(numbered ? read_file(dir / "run_1.log") : std::string(), c.numbered);
    }
}

TEST_F(LogFile, RecordsFromSeveralThreadsStayWhole) {
    const std::string path = dir_ / "threads.log";
    {
        InfoLog log(path, "T");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&log, t] {
                for (int r = 0; r < 200; ++r)
                    log.info.record() << t << ':' << r << "\n"
                                      << "tail" << std::endl;
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    std::istringstream lines(read_file(path));
    std::string first, second;
    int records = 0;
    while (std::getline(lines, first) && std::getline(lines, second)) {
        EXPECT_EQ(first.rfind("[T] ", 0), 0u) << first;
        EXPECT_EQ(second, spaces(4) + "tail");
        ++records;
    }
    EXPECT_EQ(records, 800);
}

// Records are gathered in memory and written in blocks: a long run of them reaches the file
// whole and in order, with an error record among them written together with all before it.
// A fault met at every frame is logged once: each key is first exactly once, whichever of the
// threads asking at the same time gives it first, and one key does not hide another.
TEST(ReportedOnce, EachKeyIsFirstOnceAmongThreads) {
    ostra::ReportedOnce reported;
    constexpr int kThreads = 4;
    constexpr int kKeys = 200;
    std::vector<int> firsts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&reported, &firsts, t] {
            for (int k = 0; k < kKeys; ++k)
                firsts[t] += reported.first("data/sounds/" + std::to_string((k + t * 37) % kKeys) + ".wav");
        });
    for (auto& thread : threads)
        thread.join();
    int total = 0;
    for (int n : firsts)
        total += n;
    EXPECT_EQ(total, kKeys);
    EXPECT_FALSE(reported.first("data/sounds/0.wav"));
    EXPECT_TRUE(reported.first("data/sounds/0.ogg"));
}

TEST_F(LogFile, ManyRecordsReachTheFileWholeAndInOrder) {
    const std::string path = dir_ / "many.log";
    InfoLog log(path, "Many");
    ostra::LogChannel error(&log.stream, "Many", ostra::kLogErrorFlag, 0);
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        log.info.record() << "record " << i << std::endl;
        expected += "[Many] record " + std::to_string(i) + "\n";
        if (i == 2500) {
            error.record() << "in between" << std::endl;
            expected += "[Many] error: in between\n";
            EXPECT_EQ(read_file(path), expected) << "an error record is written with all before it";
        }
    }
    ostra::flush_log_files();
    EXPECT_EQ(read_file(path), expected);
}

// What a process that filled its log past a file size limit showed: how it ended, its standard
// error and its log.
struct FullLogRun {
    int status = -1;
    std::string errors;
    std::string log;
};

// Runs, in a child process whose files may not grow past `limit` bytes (the limit's signal
// ignored, so that a write past it fails as on a full disk), `records` records of about 100
// bytes on a channel of the kind into the default log stream at `path`, then one more after the
// gathered ones were written; the child ends with 0 when it got through.
FullLogRun fill_log_past_limit(const std::string& path, int kind_flags, int records, rlim_t limit) {
    int ends[2];
    FullLogRun run;
    if (pipe(ends) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        const rlimit size{limit, limit};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &size) != 0)
            _exit(3);
        ostra::default_log_stream()->log_buffer().set_path(path.c_str(),
                                                           ostra::open_mode::out | ostra::open_mode::trunc);
        ostra::LogChannel channel("Full.Disk", kind_flags, 0);
        for (int i = 0; i < records; ++i)
            channel.record() << "record " << i << ' ' << std::string(80, 'x') << std::endl;
        ostra::flush_log_files();
        channel.record() << "after the log was given up" << std::endl;
        ostra::flush_log_files();
        _exit(0);
    }
    close(ends[1]);
    char chunk[512];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
        run.errors.append(chunk, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.log = read_file(path);
    return run;
}

// A log file that stops taking writes (a full disk) is given up: the program goes on, the
// standard error tells it once, and what the file took stays in it. The file layer's own report
// of the failed write goes to the log channels too, so it must not come back to the same file.
TEST_F(LogFile, ALogThatCannotBeWrittenIsGivenUpOnceAndTheProgramGoesOn) {
    constexpr rlim_t kLimit = 4096;
    const struct {
        const char* what;
        int kind_flags;
    } cases[] = {
        {"error records, each written at once", ostra::kLogErrorFlag},
        {"info records, written in blocks", ostra::kLogInfoFlag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ / "full.log";
        const FullLogRun run = fill_log_past_limit(path, c.kind_flags, 200, kLimit);
        EXPECT_EQ(run.status, 0) << run.errors.substr(0, 2000);
        const std::string told = "The log file " + path + " cannot be written";
        std::size_t times = 0;
        for (std::size_t at = run.errors.find(told); at != std::string::npos;
             at = run.errors.find(told, at + 1))
            ++times;
        EXPECT_EQ(times, 1u) << run.errors.substr(0, 2000);
        EXPECT_LE(run.log.size(), kLimit);
        EXPECT_EQ(run.log.rfind("[Full.Disk] ", 0), 0u) << run.log.substr(0, 200);
        EXPECT_EQ(run.log.find("after the log was given up"), std::string::npos);
    }
}

TEST_F(LogFile, PlatformDiagnosticsBecomeRecords) {
    platform::diagnostic("a box shown without a screen");
    ostra::flush_log_files();
    const std::string path = ostra::default_log_stream()->log_buffer().opened_path();
    ASSERT_FALSE(path.empty());
    const std::string text = read_file(path);
    const std::string record = "[platform] a box shown without a screen\n";
    ASSERT_GE(text.size(), record.size());
    EXPECT_EQ(text.substr(text.size() - record.size()), record);
}

// ---- A whole run of a program with a settings file beside it ----------------------------------

// Channels of the probe program, created before its entry switches logging off, as static
// channels of a real program are.
ostra::LogChannel probe_game("Logic.Game", ostra::kLogWarningFlag, 0);
ostra::LogChannel probe_session_error("Core.Session", ostra::kLogErrorFlag, 0);
ostra::LogChannel probe_session_info("Core.Session", ostra::kLogInfoFlag, 0);
ostra::LogChannel probe_quiet("Core.Quiet", ostra::kLogInfoFlag, 0);

// What the probe program does: the program entry's call, then records and a failure report.
void run_probe() {
    ostra::disable_log_levels(7, -2147483647);
    probe_game.record() << "A\nB" << std::endl;
    probe_session_error.record() << "failed\nbecause" << std::endl;
    probe_session_info.record(3) << "ready" << std::endl;
    probe_quiet.record() << "hidden" << std::endl;
    ostra::anonymous_log0.record() << "nameless" << std::endl;
    try {
        ostra::throw_runtime_error(ostra::SourceLocation{"..\\src\\probe", 42, "probe::run"}, "boom");
    } catch (const std::runtime_error&) {
    }
    // The last record, an info record, reaches the file as the program exits.
    probe_session_info.record() << "done" << std::endl;
}

// An installed program's entry: its logs in OSTRA_LOG_FOLDER, their settings read from
// OSTRA_LOG_SETTINGS_FOLDER, the session's log started; then one error record when
// OSTRA_LOG_RECORD names its text, none otherwise.
void run_folders_probe() {
    ostra::disable_log_levels(7, -2147483647);
    ostra::set_log_settings_folder(std::getenv("OSTRA_LOG_SETTINGS_FOLDER"));
    ostra::set_log_folder(std::getenv("OSTRA_LOG_FOLDER"));
    ostra::start_default_log();
    if (const char* text = std::getenv("OSTRA_LOG_RECORD"))
        probe_session_error.record() << text << std::endl;
}

// This test program doubles as the probe when started with OSTRA_LOG_PROBE=1 (or 2: the
// installed program's probe).
class ProbeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* probe = std::getenv("OSTRA_LOG_PROBE");
        if (probe && std::string(probe) == "1") {
            run_probe();
            std::exit(0);
        }
        if (probe && std::string(probe) == "2") {
            run_folders_probe();
            std::exit(0);
        }
    }
};
[[maybe_unused]] ::testing::Environment* const probe_environment =
    ::testing::AddGlobalTestEnvironment(new ProbeEnvironment);

// Runs the copy of this program in its folder as the probe of that number; true when it exited
// with 0.
bool run_copy(const std::string& program, const std::string& folder, const char* probe = "1") {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(3);
        setenv("OSTRA_LOG_PROBE", probe, 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LogFile, AProgramRunWritesItsLogAndKeepsThePreviousOne) {
    const std::string program = dir_ / "shop";
    std::filesystem::copy_file("/proc/self/exe", program);
    chmod(program.c_str(), 0755);
    write_file(dir_ / "shop.log", "the previous run\n");
    write_file(dir_ / "shop.log.ini", "; everything but one channel\n[!]\n*\n[Core.Quiet]\n-*\n");

    ASSERT_TRUE(run_copy(program, dir_.path()));
    const std::string expected =
        "[Logic.Game] warning: A\n" + spaces(22) + "B\n" + "[Core.Session] error: failed\n" + spaces(22) +
        "because\n" + "[Core.Session] ready\n" + "[exception] error: std::runtime_error\n" + spaces(19) +
        "    ..\\src\\probe(42) : probe::run : \n" + spaces(19) + "    boom\n" + "[Core.Session] done\n";
    EXPECT_EQ(read_file(dir_ / "shop.log"), expected);
    EXPECT_EQ(read_file(dir_ / "shop.prev.log"), "the previous run\n");

    // Without a settings file nothing is logged, not even errors, and the log is not touched.
    std::filesystem::remove(dir_ / "shop.log.ini");
    ASSERT_TRUE(run_copy(program, dir_.path()));
    EXPECT_EQ(read_file(dir_ / "shop.log"), expected);
    EXPECT_EQ(read_file(dir_ / "shop.prev.log"), "the previous run\n");
}

// A program that names its folders (an installed one: its own folder read-only) logs into the
// log folder, made when missing, by the settings of the settings folder, never beside itself; and
// each run starts its log, the last one kept as ".prev", even a run that records nothing.
TEST_F(LogFile, AProgramNamingItsFoldersStartsItsLogThereOnEveryRun) {
    std::filesystem::create_directories(dir_ / "bin");
    const std::string program = dir_ / "bin/shop";
    std::filesystem::copy_file("/proc/self/exe", program);
    chmod(program.c_str(), 0755);
    // Beside the program: settings that would switch everything off, and a stale log.
    write_file(dir_ / "bin/shop.log.ini", "[!]\n-*\n");
    write_file(dir_ / "bin/shop.log", "stale\n");
    std::filesystem::create_directories(dir_ / "files");
    write_file(dir_ / "files/shop.log.ini", "[!]\n*\n");
    const std::string logs = dir_ / "state/shop/";
    setenv("OSTRA_LOG_SETTINGS_FOLDER", (dir_ / "files").c_str(), 1);
    setenv("OSTRA_LOG_FOLDER", logs.c_str(), 1);
    struct Run {
        const char* record;  // the error the run records, null for a clean run
        std::string log, previous;
    };
    const Run runs[] = {
        {"first", "[Core.Session] error: first\n", ""},
        {nullptr, "", "[Core.Session] error: first\n"},
        {"third", "[Core.Session] error: third\n", ""},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.record ? run.record : "a clean run");
        if (run.record)
            setenv("OSTRA_LOG_RECORD", run.record, 1);
        else
            unsetenv("OSTRA_LOG_RECORD");
        ASSERT_TRUE(run_copy(program, dir_.path(), "2"));
        EXPECT_EQ(read_file(logs + "shop.log"), run.log);
        EXPECT_EQ(read_file(logs + "shop.prev.log"), run.previous);
    }
    for (const char* name : {"OSTRA_LOG_SETTINGS_FOLDER", "OSTRA_LOG_FOLDER", "OSTRA_LOG_RECORD"})
        unsetenv(name);
    EXPECT_EQ(read_file(dir_ / "bin/shop.log"), "stale\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bin/shop.prev.log"));
}

}  // namespace
