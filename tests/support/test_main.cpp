// The test programs' entry point. A run in which nothing failed but some test skipped (no X
// server for a real window, a read-only folder that cannot be made) ends with the code CTest
// reads as "skipped", so a skip is reported as such and never as a pass.
//
// Every program here has a second thread from its first moment (the crash reporter's writer), so
// a death test's child is started afresh from the program file rather than forked: a fork can copy
// a lock that thread holds (the sanitizers' allocator, the thread registry while it starts) and
// the child then waits on it for ever.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedExitCode = 77;
}

int main(int argc, char** argv) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedExitCode;
    return result;
}
