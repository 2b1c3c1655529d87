// Folders nobody can write into, root included, as the game program's tests make them: a folder
// mounted read-only over itself, in a mount namespace of the test's own (unshare --mount
// --map-root-user). A test program runs threads from its start and cannot enter a new namespace
// itself, so the test runs again in a child test program started inside one; the parent reports
// the child's result, and the child makes and drops its read-only folders as it goes.
//
//     TEST(Suite, Name) {
//         if (test_support::ran_in_own_mount_namespace())
//             return;                                   // the parent: the child's result is reported
//         ...
//         test_support::make_read_only(folder);         // the child: root cannot write there now
//         ...
//         test_support::make_writable(folder);
//     }
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace test_support {

// Set in the child test program that runs inside the namespace.
constexpr const char* kOwnMountNamespaceVariable = "VARNWICK_OWN_MOUNT_NAMESPACE";

// Runs the program with its arguments, its output into the file; answers its exit status, -1
// when it could not be started, did not exit, or hung (it is then killed).
inline int run_with_output(const std::vector<std::string>& args, const std::string& output) {
    return wait_for_end(start_with_output(args, output), args.front() + "'s end").exit_code();
}

// True in the test program that started the running test: the test ran again in a child test
// program inside a mount namespace of its own, its failures and output are reported here (a skip
// when no namespace can be made, with the reason), and the caller has nothing more to do. False
// in the child, which goes on with the test.
inline bool ran_in_own_mount_namespace() {
    if (std::getenv(kOwnMountNamespaceVariable))
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    TempFolder folder("varnwick-namespace");
    const std::string unshare = "/usr/bin/unshare";
    const std::vector<std::string> inside = {unshare, "--mount", "--map-root-user", "--"};
    std::vector<std::string> probe = inside;
    probe.push_back("/bin/true");
    if (access(unshare.c_str(), X_OK) != 0 || run_with_output(probe, folder / "probe.txt") != 0) {
        const std::string why = read_file(folder / "probe.txt");
        [&] { GTEST_SKIP() << "no mount namespace of its own can be made here: " << why; }();
        return true;
    }
    char link[4096];
    const ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
    std::vector<std::string> child = inside;
    child.push_back(std::string(link, length > 0 ? static_cast<std::size_t>(length) : 0));
    child.push_back("--gtest_filter=" + name);
    setenv(kOwnMountNamespaceVariable, "1", 1);
    const int status = run_with_output(child, folder / "child.txt");
    unsetenv(kOwnMountNamespaceVariable);
    EXPECT_EQ(status, 0) << name << " in its own mount namespace:\n" << read_file(folder / "child.txt");
    return true;
}

// Mounts the folder read-only over itself (in the child of ran_in_own_mount_namespace); false
// with the system's reason in `error` when it cannot.
inline bool make_read_only(const std::string& folder, std::string* error = nullptr) {
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0 ||
        mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    // A remount in a namespace of one's own must keep the flags the mount came with.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [mounted, flag] : kept)
        if (info.f_flag & mounted)
            flags |= flag;
    if (mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0) {
        if (error)
            *error = std::strerror(errno);
        umount2(folder.c_str(), MNT_DETACH);
        return false;
    }
    return true;
}

// Takes the read-only mount away again; files held open in it keep it until they close, while
// the folder's path leads to the writable folder at once.
inline bool make_writable(const std::string& folder) {
    return umount2(folder.c_str(), MNT_DETACH) == 0;
}

}  // namespace test_support
