// The screen table's entries: a filled one makes its screen from the arguments and handler it is
// given; one never filled throws, naming its screen.
#include "game/app/screen_table.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/widgets/WidgetManager.h"
#include "game/app/game_screen_system.h"
#include "platform/headless.h"

namespace {

namespace gui = ostra::varnwick::gui;

// A screen system for the entries to be asked with.
struct Screens {
    Screens() { platform::headless::reset(); }
    ~Screens() { platform::headless::reset(); }
    Lark::WidgetManager manager;
    // Takes the address of manager, so manager must stay declared above it: members are built in
    // declaration order and destroyed in reverse. The table passed in has no entry filled.
    gui::ScreenSystem screens{&manager, nullptr, nullptr, gui::ScreenTable{}};
};

TEST(ScreenTable, AnEntryNeverFilledThrowsNamingItsScreen) {
    Screens s;
    const gui::ScreenTable& table = s.screens.screen_table();
    struct Case {
        const char* message;
        // Wrapping each call in a function without parameters lets entries with different argument
        // lists share one loop.
        std::function<void()> ask;
    } cases[] = {
        {"The screen table has no campaign screen", [&] { table.campaign(s.screens); }},
        {"The screen table has no main menu screen", [&] { table.main_menu(s.screens); }},
        {"The screen table has no message box screen",
         [&] { table.message_box(s.screens, "root/box", 1, L"", [](int) {}); }},
    };
    for (const Case& c : cases) {
        try {
            c.ask();
            // Reached only when the entry returns instead of throwing; the failure is recorded and
            // the loop goes on to the next case.
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ScreenTable, AFilledEntryHandsOnItsArgumentsAndHandler) {
    gui::ScreenTable table;
    std::string asked;
    int answer = 0;
    // Captures asked by reference, so a call made through a copy of the table still writes to this
    // test's local.
    table.message_box = [&](gui::ScreenSystem&, const std::string& root, unsigned buttons,
                            const std::wstring& text,
                            std::function<void(int)> on_answer) -> gui::ScreenTable::Made {
        // Narrows the text character by character, which is enough for plain ASCII such as
        // "Leave?".
        asked = root + " " + std::to_string(buttons) + " " + std::string(text.begin(), text.end());
        // Answers before returning, so the caller's handler has already set answer to 1 when the
        // call below ends.
        on_answer(1);
        return nullptr;
    };
    // Copies share the filled entries.
    const gui::ScreenTable copy = table;
    ASSERT_TRUE(copy.message_box.filled());
    EXPECT_FALSE(copy.options.filled());
    Screens s;
    EXPECT_EQ(copy.message_box(s.screens, "root/exit-confirmation", 3, L"Leave?", [&](int a) { answer = a; }),
              nullptr);
    EXPECT_EQ(asked, "root/exit-confirmation 3 Leave?");
    EXPECT_EQ(answer, 1);
}

}  // namespace
