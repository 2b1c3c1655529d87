#include "base/foundation/fps_meter.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/time.h"

namespace {

// Time moves only when the test advances the platform's virtual clock.
class FpsMeterTest : public ::testing::Test {
protected:
    void SetUp() override { platform::headless::use_virtual_clock(true, 1000); }
    void TearDown() override { platform::headless::reset(); }

    void frame(ostra::FpsMeter& meter, std::uint64_t microseconds) {
        platform::headless::advance_virtual_clock_us(microseconds);
        meter.tick();
        meter.restart_frame();
    }
};

TEST_F(FpsMeterTest, RateOfEachClosedHalfSecondPeriod) {
    ostra::FpsMeter meter;
    for (int i = 0; i < 29; ++i)
        frame(meter, 16'667);
    EXPECT_EQ(meter.fps(), 0.0f) << "no period has closed yet";
    frame(meter, 16'667);  // 500.01 ms: the first period closes
    EXPECT_NEAR(meter.fps(), 60.0f, 0.2f);
    for (int i = 0; i < 30; ++i)
        frame(meter, 16'667);
    EXPECT_NEAR(meter.fps(), 60.0f, 0.2f);
    for (int i = 0; i < 20; ++i)
        frame(meter, 40'000);  // 800 ms at 25 frames a second
    EXPECT_NEAR(meter.fps(), 25.0f, 0.2f);
}

TEST_F(FpsMeterTest, LongestFrameHoldsForTheTwoSecondWindow) {
    ostra::FpsMeter meter;
    frame(meter, 10'000);
    frame(meter, 300'000);
    EXPECT_NEAR(meter.longest_frame(), 0.3f, 1e-4f);
    for (int i = 0; i < 169; ++i)
        frame(meter, 10'000);  // the window is now 2.0 s old
    EXPECT_NEAR(meter.longest_frame(), 0.3f, 1e-4f);
    frame(meter, 20'000);  // the first tick of a window older than two seconds
    EXPECT_NEAR(meter.longest_frame(), 0.02f, 1e-4f);
    frame(meter, 10'000);
    EXPECT_NEAR(meter.longest_frame(), 0.02f, 1e-4f);
}

}  // namespace
