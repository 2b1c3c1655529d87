// The best-results screen's numbers.
#include "game/app/best_results_screen.h"

#include <gtest/gtest.h>

namespace {

using ostra::varnwick::gui::format_number;

// Checks that numbers become plain digits without grouping: 1234567 keeps no separators.
TEST(BestResultsScreen, FormatNumber) {
    EXPECT_EQ(format_number(-5), L"-5");
    EXPECT_EQ(format_number(1234567), L"1234567");
}

}  // namespace
