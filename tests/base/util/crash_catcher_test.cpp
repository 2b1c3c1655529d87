// The crash report: the exception table, the report of a crashing child process and the upload
// body.
#include "base/util/CrashCatcher.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::TempFolder;

// The parent passes the folder to the child through this environment variable, and both sides use
// the same constant.
constexpr const char* kChildVariable = "VARNWICK_CRASH_CATCHER_CHILD";

TEST(CrashCatcherTest, ExceptionNamesAndSignalCodes) {
    struct Case {
        int signal;
        int code;
        std::uint32_t exception;
        const char* name;
    };
    // The signal alone does not decide the exception: SIGFPE gives two different codes depending
    // on its signal code. A null name marks an exception code for which ExceptionName must return
    // null.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005, "Access Violation"},
        {SIGFPE, FPE_INTDIV, 0xC0000094, "Integer Divide by Zero"},
        {SIGFPE, FPE_FLTDIV, 0xC000008E, "Divide by Zero"},
        {SIGILL, ILL_ILLOPC, 0xC000001D, "Illegal Instruction"},
        {SIGBUS, BUS_ADRALN, 0x80000002, "Data Type Misalignment"},
        {SIGABRT, SI_TKILL, 0x40000015, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EQ(Lark::CrashCatcher::ExceptionCode(c.signal, c.code), c.exception);
        const char* name = Lark::CrashCatcher::ExceptionName(c.exception);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
    // Zero has a name of its own, so it cannot serve as a mark for an unknown exception; a code
    // without a name gives null, as the next check shows.
    EXPECT_STREQ(Lark::CrashCatcher::ExceptionName(0), "Wait 0");
    EXPECT_EQ(Lark::CrashCatcher::ExceptionName(0xE06D7363), nullptr);
}

// The application as the crashing child sees it; it writes what it was asked into files.
class ChildHost : public Lark::CrashHost {
public:
    explicit ChildHost(std::string folder) : mFolder(std::move(folder)) {}
    void OnCrash() override { test_support::write_file(mFolder + "/oncrash", "1"); }
    std::string GetCrashInfo() override { return "Time Loaded: 01:02:05\r\n"; }
    void CopyToClipboard(const std::string&) override {}
    // The path set here comes back to ShowErrorWindow, where the parent test can see that it was
    // passed on.
    bool SaveDemoForCrash(std::string& demoFile) override {
        demoFile = mFolder + "/error.dmo";
        test_support::write_file(demoFile, "demo");
        return true;
    }
    // Title and demo path go into one file, split by a bar, so that the parent can check both
    // after this process has died.
    void ShowErrorWindow(const std::string& title, const std::string&, const std::string& demoFile) override {
        test_support::write_file(mFolder + "/window", title + "|" + demoFile);
    }

private:
    std::string mFolder;
};

// Kept out of line so that the function has its own frame and its name can be found in the report.
// The sanitizer checks are off so that the write itself raises the fault.
__attribute__((noinline, no_sanitize_address, no_sanitize("undefined"))) void CrashThroughNullWrite() {
    // The pointer is volatile as well as its target, so the compiler can neither assume that it is
    // null nor drop the store.
    volatile int* volatile target = nullptr;
    *target = 42;
}

// The crashing child of the test below, which names a folder for what it writes.
const bool crash_part = test_support::register_child_part("crash-catcher", [] {
    const char* folder = std::getenv(kChildVariable);
    // 2 means that no folder was given and 3 that the write did not fault; the parent prints the
    // exit code if the expected signal is missing.
    if (folder == nullptr)
        return 2;
    // A core size limit of zero keeps the deliberate crash from leaving a core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Static storage keeps the host alive for as long as the crash catcher may hold its pointer.
    // The host and the report path must both be set before the crash.
    static ChildHost host(folder);
    Lark::CrashCatcher::Instance().SetReportPath(std::string(folder) + "/crash.txt");
    Lark::SetCrashHost(&host);
    CrashThroughNullWrite();
    return 3;
});

TEST(CrashCatcherTest, ACrashingChildWritesTheReport) {
    TempFolder folder;
    // The sanitizer's own fault handler stays out of the way of the crash catcher.
    const test_support::ChildEnd end = test_support::run_child_part(
        "crash-catcher",
        {std::string(kChildVariable) + "=" + folder.path(), "ASAN_OPTIONS=handle_segv=0:detect_leaks=0"});
    ASSERT_TRUE(end.started);
    // The child must still die of the original signal, so writing the report may not turn the
    // crash into a normal exit.
    EXPECT_EQ(end.signal, SIGSEGV) << "exit code " << end.exit_code;

    const std::string report = read_file(folder.path() + "/crash.txt");
    // rfind with position 0 tests only the start of the text. The address that follows differs
    // between runs and is left out.
    EXPECT_EQ(report.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u) << report;
    // Only the presence of these pieces is checked, not their order. RIP and RBP are x86-64
    // registers, so the test expects that processor.
    for (const char* expected :
         {"\r\nSignal: SIGSEGV (11)\r\n",
          "\r\nModule: ", "\r\nLogical Address: 0001:", "CrashThroughNullWrite",
          "\r\nRIP:", "  RBP:", "\r\nFlags:", "\r\nSystem: Linux", "\r\nTime Loaded: 01:02:05\r\n"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(read_file(folder.path() + "/oncrash"), "1");
    const std::string window = read_file(folder.path() + "/window");
    EXPECT_EQ(window.rfind("Exception at 0001:", 0), 0u) << window;
    EXPECT_NE(window.find("|" + folder.path() + "/error.dmo"), std::string::npos) << window;
}

TEST(CrashCatcherTest, UploadBodyMatchesItsLayout) {
    const std::string b = "---------------------------7d3e1f30eec";
    // The boundary is repeated here by hand, 27 dashes and 11 characters, and the length check
    // catches a miscounted dash before the long comparison.
    ASSERT_EQ(b.size(), 38u);
    const std::string plain = Lark::BuildCrashReportBody(
        {}, "Varnwick", "1.0", "it broke", "Exception at 0001:00000010", "Exception: ...\r\n", nullptr);
    // Each part starts with two dashes and the boundary, and the last boundary has two more dashes
    // after it. The error text brings its own line end, so two stand before the closing boundary.
    const std::string expectedPlain =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nVarnwick\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.0\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\nit broke\r\n" + "--" + b +
        "\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\n"
        "Exception at 0001:00000010\r\n" +
        "--" + b +
        "\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\n"
        "Exception: ...\r\n\r\n" +
        "--" + b + "--\r\n";
    EXPECT_EQ(plain, expectedPlain);

    // The explicit length keeps the zero byte; built from a plain C string, the text would end
    // after "D".
    const std::string demo("D\0M", 3);
    const std::string full =
        Lark::BuildCrashReportBody({{"z", "2"}, {"a", "1"}}, "Varnwick", "1.0", "", "t", "e", &demo);
    // The extra fields come before the fixed ones and in the order of their names: z is given
    // first, yet a is written first.
    EXPECT_EQ(full.rfind("--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b +
                             "\r\nContent-Disposition: form-data; name=\"z\"\r\n\r\n2\r\n--" + b +
                             "\r\nContent-Disposition: form-data; name=\"prod\"",
                         0),
              0u);
    const std::string demoPart =
        "--" + b +
        "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"error.dmo\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        demo + "\r\n--" + b + "--\r\n";
    // Guards the unsigned subtraction below, which would wrap around if the body were shorter than
    // the expected ending.
    ASSERT_GE(full.size(), demoPart.size());
    EXPECT_EQ(full.substr(full.size() - demoPart.size()), demoPart);
}

}  // namespace
