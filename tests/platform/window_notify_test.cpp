// The single-instance notice between two processes: the second finds the first through the
// instance lock and its notify socket, and the first receives the registered message.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

// Carries the instance name to the child process, which cannot work it out itself because the name
// contains the parent's process id.
constexpr const char* kChildVariable = "VARNWICK_NOTIFY_CHILD";

// Global because a window procedure has no access to the fixture; SetUp empties it for each test.
std::vector<MSG> g_received;

LRESULT CALLBACK keep_messages(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Registered messages have numbers from 0xC000 up. The filter leaves out what creating a
    // window sends, so the tests can count notices exactly.
    if (message >= 0xC000)
        g_received.push_back(MSG{window, message, wparam, lparam, 0, {}});
    return DefWindowProcW(window, message, wparam, lparam);
}

void pump() {
    MSG msg;
    // PeekMessageW does not wait, so the loop ends once the queue is empty, and a notice has to
    // have been sent before pump() is called.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Runs this test program again as the second instance (the part below); answers its exit status.
int run_second_instance(const std::string& name) {
    const test_support::ChildEnd end =
        test_support::run_child_part("second-instance", {std::string(kChildVariable) + "=" + name});
    // -1 stands for a child that did not start or died of a signal, apart from the child's own
    // codes of 0 and 10 to 14.
    return end.started && end.signal == 0 ? end.exit_code : -1;
}

// A datagram keeps its boundaries, so the listener gets these bytes as one message of exactly this
// size. The send fails if no socket is bound at the path.
void send_raw(const std::string& path, const void* bytes, std::size_t size) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sendto(fd, bytes, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
              static_cast<ssize_t>(size));
    close(fd);
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<test_support::TempFolder>("varnwick-notify");
        // An unset variable is stored as an empty string, and TearDown turns an empty string back
        // into an unset variable.
        saved_runtime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        // Set before a test registers its name, so that the socket is made in the temporary folder
        // and not in the user's runtime directory.
        setenv("XDG_RUNTIME_DIR", folder_->root().c_str(), 1);
        platform::headless::reset_window();
        g_received.clear();
        name_ = "varnwick-notify-test-" + std::to_string(getpid());
    }

    void TearDown() override {
        if (!folder_)
            return;
        // The window state is reset while the folder and the variable still stand, since the
        // socket lives there.
        platform::headless::reset_window();
        if (saved_runtime_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1);
        }
        folder_.reset();
    }

    std::string socket_path() const {
        // Has to match the path the platform code builds: for user 1000 and process 42 the file is
        // varnwick-1000-varnwick-notify-test-42.notify.
        return folder_->root() + "/varnwick-" + std::to_string(getuid()) + "-" + name_ + ".notify";
    }

    std::unique_ptr<test_support::TempFolder> folder_;
    std::string saved_runtime_;
    std::string name_;
};

TEST_F(SingleInstance, TheSecondProcessReachesTheFirstThroughLockAndSocket) {
    const std::wstring wide = platform::wide_from_utf8(name_);
    // Held until the end of the test: the child must find the name taken, or it exits with 12.
    HANDLE lock = CreateMutexW(nullptr, FALSE, wide.c_str());
    ASSERT_NE(lock, nullptr);
    const UINT notice = RegisterWindowMessageW(wide.c_str());
    ASSERT_GE(notice, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(wide.c_str()), notice) << "the same name gives the same number";

    struct stat st {};
    // lstat does not follow links, so a symbolic link to a socket would fail the next check. Mode
    // 0600 keeps other users from sending.
    ASSERT_EQ(lstat(socket_path().c_str(), &st), 0) << socket_path();
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());

    WNDCLASSW wc{};
    wc.lpfnWndProc = keep_messages;
    wc.lpszClassName = L"MainWindow";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND window =
        CreateWindowExW(0, L"MainWindow", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    // The window exists by now, so the broadcast has a receiver, and the child has ended before
    // the queue is read.
    ASSERT_EQ(run_second_instance(name_), 0) << "the second instance saw the lock and posted";
    pump();
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].hwnd, window);
    EXPECT_EQ(g_received[0].message, notice);
    EXPECT_EQ(g_received[0].wParam, 0u);
    CloseHandle(lock);
}

TEST_F(SingleInstance, AnythingButTheExpectedNoticeIsIgnored) {
    const std::wstring wide = platform::wide_from_utf8(name_);
    ASSERT_NE(RegisterWindowMessageW(wide.c_str()), 0u);
    WNDCLASSW wc{};
    wc.lpfnWndProc = keep_messages;
    wc.lpszClassName = L"MainWindow";
    RegisterClassW(&wc);
    ASSERT_NE(
        CreateWindowExW(0, L"MainWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);

    // A well-formed notice is 280 bytes: magic, reserved word, 128 UTF-16 units of the name, two
    // 64-bit parameters.
    std::vector<unsigned char> good(280, 0);
    std::memcpy(good.data(), "VWN1", 4);
    const std::u16string units = platform::utf16_from_wide(platform::wide_from_utf8(name_));
    std::u16string lower(units);
    // The name travels in lower case, with only A to Z folded: 'A', 65, becomes 97. This test's
    // name has no capitals and stays as it is.
    for (auto& c : lower)
        c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // The name starts after the 4-byte magic and the 4-byte reserved word; its 256 bytes end at
    // 264, and the two parameters fill the rest up to 280.
    std::memcpy(good.data() + 8, lower.data(), lower.size() * 2);

    std::vector<unsigned char> short_one(good.begin(), good.begin() + 100);
    std::vector<unsigned char> long_one(600, 0xAB);
    // The long datagram begins with a complete valid notice, so only a check of its length can
    // turn it down.
    std::copy(good.begin(), good.end(), long_one.begin());
    std::vector<unsigned char> bad_magic(good);
    bad_magic[0] = 'X';
    std::vector<unsigned char> other_name(good);
    // Replaces the low byte of the name's first unit, so the name begins with 'z' instead of 'v'
    // and all else stays valid.
    other_name[8] = 'z';
    for (const auto* bytes : {&short_one, &long_one, &bad_magic, &other_name}) {
        send_raw(socket_path(), bytes->data(), bytes->size());
    }
    pump();
    EXPECT_TRUE(g_received.empty());
    // The untouched notice shows that the four before it were refused for their single defect, and
    // not because nothing gets through.
    send_raw(socket_path(), good.data(), good.size());
    pump();
    EXPECT_EQ(g_received.size(), 1u) << "the listener still works after the junk";
}

// The second instance's side, run by the tests above in a process of its own: it finds the name
// taken and posts the notice; the exit status says which step failed.
const bool second_instance_part = test_support::register_child_part("second-instance", [] {
    const char* name = std::getenv(kChildVariable);
    if (name == nullptr)
        return 10;
    const std::wstring wide = platform::wide_from_utf8(name);
    HANDLE lock = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (lock == nullptr)
        return 11;
    // CreateMutexW gives a valid handle for a taken name too, so only the last error tells the two
    // apart; it is read before another call can change it.
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return 12;
    const UINT notice = RegisterWindowMessageW(wide.c_str());
    if (notice == 0)
        return 13;
    if (!PostMessageW(HWND_BROADCAST, notice, 0, 0))
        return 14;
    CloseHandle(lock);
    return 0;
});

}  // namespace
