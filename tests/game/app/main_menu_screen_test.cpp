// The main menu's log-off label.
#include "game/app/main_menu_screen.h"

#include <gtest/gtest.h>

namespace {

using ostra::varnwick::gui::substitute_name;

TEST(MainMenu, SubstituteName) {
    // One pass: a name holding the placeholder is written as it is.
    EXPECT_EQ(substitute_name(L"Not %name%?", L"%name%"), L"Not %name%?");
    EXPECT_EQ(substitute_name(L"%name% and %name%", L"Al"), L"Al and Al");
    EXPECT_EQ(substitute_name(L"no key", L"Al"), L"no key");
}

}  // namespace
