#include "platform/driver_choice.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/headless.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "platform/window/driver.h"

// The back-end can be chosen freely until something of it exists; front ends follow the
// choice on their next call. Once a window, device or stream exists, switching is refused and
// the back-end stays as it was, until a test program's reset. The process keeps the headless
// back-end throughout, so that nothing here opens a real box or launches a program.
TEST(DriverChoice, SwitchingIsRefusedOnceTheBackEndIsInUse) {
    platform::reset_backend_choice();  // as a new process has it, whatever the tests before did
    ASSERT_EQ(platform::chosen_backend(), platform::Backend::headless)
        << "tests run with VARNWICK_HEADLESS=1";
    EXPECT_TRUE(platform::set_backend(platform::Backend::sdl));
    EXPECT_EQ(platform::chosen_backend(), platform::Backend::sdl);
    EXPECT_TRUE(platform::set_backend(platform::Backend::headless));

    platform::headless::reset();
    EXPECT_EQ(MessageBoxA(nullptr, "after the switch back", "Box", MB_OKCANCEL), IDOK);
    EXPECT_EQ(platform::headless::shown_message_boxes().size(), 1u) << "the headless driver showed the box";

    platform::note_backend_in_use();
    struct Case {
        platform::Backend asked;
        bool accepted;
        DWORD error;
    };
    const Case cases[] = {
        {platform::Backend::sdl, false, ERROR_BUSY},
        {platform::Backend::headless, true, 0},  // the same back-end: nothing switches
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(platform::set_backend(c.asked), c.accepted) << static_cast<int>(c.asked);
        EXPECT_EQ(GetLastError(), c.error) << static_cast<int>(c.asked);
        EXPECT_EQ(platform::chosen_backend(), platform::Backend::headless);
    }

    // A test program's reset forgets the choice and its use, as a new process starts: the
    // back-end can be switched again, and otherwise comes from the environment.
    platform::reset_backend_choice();
    EXPECT_TRUE(platform::set_backend(platform::Backend::sdl));
    EXPECT_EQ(platform::chosen_backend(), platform::Backend::sdl);
    platform::reset_backend_choice();
    EXPECT_EQ(platform::chosen_backend(), platform::Backend::headless);
}

// The window driver belongs to the choice it was made for: a test program's reset sets it aside,
// so the next use makes the driver of the back-end chosen then.
TEST(DriverChoice, ANewChoiceMakesANewWindowDriver) {
    platform::reset_backend_choice();
    ASSERT_EQ(platform::chosen_backend(), platform::Backend::headless);
    EXPECT_STREQ(platform::detail::window_driver().name(), "headless");
    EXPECT_TRUE(platform::detail::window_driver_made());
    platform::reset_backend_choice();
    EXPECT_FALSE(platform::detail::window_driver_made()) << "the reset set the driver aside";
    EXPECT_STREQ(platform::detail::window_driver().name(), "headless");
    EXPECT_TRUE(platform::detail::window_driver_made());
}

// One reset puts every headless section back: the clock, the box script and its record, the
// opened documents, and what subsystems hooked in.
TEST(HeadlessControls, ResetClearsEverySection) {
    ASSERT_EQ(platform::chosen_backend(), platform::Backend::headless);
    platform::headless::reset();
    platform::headless::use_virtual_clock(true, 500);
    platform::headless::push_message_box_answer(IDNO);
    platform::headless::push_message_box_answer(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "first", "Box", MB_YESNO), IDNO);
    ASSERT_GT(reinterpret_cast<std::uintptr_t>(
                  ShellExecuteA(nullptr, "open", "https://example.org/", nullptr, nullptr, SW_SHOW)),
              32u);
    ASSERT_EQ(platform::headless::shown_message_boxes().size(), 1u);
    ASSERT_EQ(platform::headless::opened_documents().size(), 1u);

    platform::headless::reset();
    EXPECT_FALSE(platform::headless::virtual_clock_on());
    EXPECT_TRUE(platform::headless::shown_message_boxes().empty());
    EXPECT_TRUE(platform::headless::opened_documents().empty());
    EXPECT_EQ(MessageBoxA(nullptr, "second", "Box", MB_YESNO), IDYES) << "the second scripted IDNO is gone";
}
