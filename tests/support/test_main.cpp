// The test programs' entry point. A run in which nothing failed but some test skipped (no X
// server for a real window, a read-only folder that cannot be made) ends with the code CTest
// reads as "skipped", so a skip is reported as such and never as a pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedExitCode = 77;
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedExitCode;
    return result;
}
